/*
 * The About box: title and version labels from the language section or built-in English texts, the
 * program icon, and buttons that open a support mail or the home page through replaceable openers.
 * SupportMailUrl builds the mail address from the same title and version text the labels show, so
 * the subject matches what the user sees. Help keys go to the help opener instead of the dialog.
 */
#include "ui/about_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// "%1" replaced once, as every text of the program does.
QString fillFirst(QString text, const QString& placeholder, const QString& value) {
    // Only the first occurrence is replaced; a second "%1" in the text stays as it is.
    const int at = text.indexOf(placeholder);
    if (at >= 0) text.replace(at, placeholder.size(), value);
    return text;
}

QLabel* styledLabel(const QString& text, const QColor& colour, int pixels, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(pixels);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The address keeps its "@" unencoded while everything else is percent-encoded, and the whole
// subject is encoded, so "?", "&", CR or LF in the title or version line cannot start another
// field. Example: title "Quillon" and "Version 1 (build: 2)" give the subject "Support request:
// Quillon  Version 1 (build: 2)", encoded.
QUrl SupportMailUrl(const QString& address, const QString& title, const QString& versionLine) {
    const QString subject = QStringLiteral("Support request:  ") + title + QStringLiteral("  ") + versionLine;
    const QByteArray encoded =
        "mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject=" + QUrl::toPercentEncoding(subject);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

AboutDialog::AboutDialog(const AboutInfo& info, const QStringList& section, const CommonCaptions& buttons,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_info(info),
      m_open([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_help([] { OpenHelpPage(); }) {
    // Built-in English texts, in the order of the language section: caption, window title, version
    // pattern, mail line, mail button, home page line, browser button.
    QStringList t = {QStringLiteral("Quillon"),
                     QStringLiteral("About Quillon "),
                     QStringLiteral("Version %1 (build: %2)"),
                     QStringLiteral("Technical support: ") + info.mailAddress,
                     QStringLiteral("Compose New Mail Message"),
                     QStringLiteral("Home page: ") + info.homePage,
                     QStringLiteral("Open in New Browser Window")};
    // A section with fewer lines than kMinimumLines is ignored entirely; a long enough one
    // supplies only its first seven lines.
    if (section.size() >= kMinimumLines) t = section.mid(0, 7);
    setWindowTitle(t[1]);
    setFixedSize(kClientSize);

    m_title = styledLabel(t[0].trimmed(), QColor(0x00, 0x00, 0x80), 20, this);
    m_title->setObjectName(QStringLiteral("Label1"));
    // The pattern fills "%1" with the version and then "%2" with the build, each once.
    m_version = styledLabel(
        fillFirst(fillFirst(t[2], QStringLiteral("%1"), info.version), QStringLiteral("%2"), info.build),
        QColor(0x80, 0x00, 0x00), 13, this);
    m_version->setObjectName(QStringLiteral("Label2"));
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Panel1"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFrameShape(QFrame::StyledPanel);
    logo->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    logo->setMinimumHeight(120);
    auto* publisher = new QLabel(info.publisher, this);
    publisher->setAlignment(Qt::AlignCenter);
    m_mailLine = new QLabel(t[3], this);
    m_mailLine->setObjectName(QStringLiteral("labMail"));
    m_mailLine->setAlignment(Qt::AlignCenter);
    m_mail = new QPushButton(t[4], this);
    m_mail->setObjectName(QStringLiteral("btnMail"));
    m_browserLine = new QLabel(t[5], this);
    m_browserLine->setObjectName(QStringLiteral("labBrowser"));
    m_browserLine->setAlignment(Qt::AlignCenter);
    m_browser = new QPushButton(t[6], this);
    m_browser->setObjectName(QStringLiteral("btnBrowser"));
    m_close = new QPushButton(buttons.close, this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_version);
    layout->addWidget(logo, 1);
    layout->addWidget(publisher);
    layout->addWidget(m_mailLine);
    layout->addWidget(m_mail, 0, Qt::AlignHCenter);
    layout->addWidget(m_browserLine);
    layout->addWidget(m_browser, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);

    // The mail link is built when clicked, from the labels' current text.
    connect(m_mail, &QPushButton::clicked, this, [this] { m_open(mailUrl()); });
    connect(m_browser, &QPushButton::clicked, this, [this] { m_open(QUrl::fromUserInput(m_info.homePage)); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutDialog::title() const {
    return m_title->text();
}

QString AboutDialog::versionLine() const {
    return m_version->text();
}

QUrl AboutDialog::mailUrl() const {
    return SupportMailUrl(m_info.mailAddress, title(), versionLine());
}

// A help key is consumed even when no help opener is set.
void AboutDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_help) m_help();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillon
