/*
 * Implements the section list and the name dialog. The list dialog fills a frameless list box with
 * the caller's lines and sizes the window to them. A left click, Enter or "Go To Section" on a
 * line stores its row as choice() and accepts; the menu's delete and rename pass the selected row
 * to handlers the caller sets. The name dialog has a fixed size worked out from the font height. A
 * nested validator lets typing stop at a limit without cutting a longer name the caller put in.
 * Both dialogs open help through a replaceable opener.
 */
#include "ui/section_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QValidator>
#include <algorithm>

#include "platform/message_table.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// Tool windows with only a title and a close button, kept above other windows; both dialogs are
// created with these flags.
constexpr Qt::WindowFlags kToolWindow =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

// The line's gap below each measured text line.
constexpr int kLineGap = 3;

}  // namespace

// Typing may not make the name longer than the limit, but a longer name the
// caller put in stays editable (deleting from it is always allowed). The edit
// already holds the new text while it is validated, so the length allowed is
// kept here: set before the caller's text goes in, lowered as the user
// shortens it.
class SectionNameDialog::TypedLengthValidator : public QValidator {
public:
    // The allowance starts at the limit; each user edit (textEdited, which setText does not emit)
    // resets it to the edited length, never below the limit.
    TypedLengthValidator(QLineEdit* edit, int limit) : QValidator(edit), m_limit(limit), m_allowed(limit) {
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { allow(int(text.size())); });
    }

    // With limit 40: a 60-character name allows 60. The user deletes down to 55, which allows 55,
    // so typing a 56th character is refused. A 30-character name allows 40.
    void allow(int length) { m_allowed = std::max(m_limit, length); }
    // Invalid makes the line edit refuse the keystroke or paste. No Intermediate state is ever
    // returned, so any text within the allowance is taken as it is.
    State validate(QString& input, int&) const override {
        return input.size() <= m_allowed ? Acceptable : Invalid;
    }

private:
    int m_limit;
    int m_allowed;
};

// --- The section list ------------------------------------------------------

SectionListTexts SectionListTexts::FromSection(const QStringList& lines) {
    SectionListTexts t;
    // A shorter section keeps every English default; lines beyond the minimum are ignored.
    if (lines.size() < kMinimumLines) return t;
    t.caption = lines[0];
    t.goToSection = lines[1];
    t.deleteSection = lines[2];
    t.editSectionName = lines[3];
    return t;
}

SectionListDialog::SectionListDialog(const SectionListTexts& texts, QWidget* parent)
    : QDialog(parent, kToolWindow), m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(texts.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_messagesBox = new QListWidget(this);
    m_messagesBox->setObjectName(QStringLiteral("MessagesBox"));
    m_messagesBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without a frame the client area is exactly as high as the lines.
    m_messagesBox->setFrameShape(QFrame::NoFrame);
    m_messagesBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messagesBox->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse presses arrive at the viewport and key presses at the list box itself, so the filter
    // watches both.
    m_messagesBox->installEventFilter(this);
    m_messagesBox->viewport()->installEventFilter(this);

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_gotoMessage = m_popupMenu->addAction(texts.goToSection);
    m_gotoMessage->setObjectName(QStringLiteral("gotomessage"));
    m_popupMenu->addSeparator();
    m_delete3 = m_popupMenu->addAction(texts.deleteSection);
    m_delete3->setObjectName(QStringLiteral("Delete3"));
    m_edit3 = m_popupMenu->addAction(texts.editSectionName);
    m_edit3->setObjectName(QStringLiteral("Edit3"));
    // All three actions use currentRow(), which is -1 when no line is selected. Go-to then does
    // nothing, and delete and rename are also skipped when no handler is set.
    connect(m_gotoMessage, &QAction::triggered, this, [this] { choose(currentRow()); });
    connect(m_delete3, &QAction::triggered, this, [this] {
        const int row = currentRow();
        if (row >= 0 && m_onDelete) m_onDelete(row);
    });
    connect(m_edit3, &QAction::triggered, this, [this] {
        const int row = currentRow();
        if (row >= 0 && m_onRename) m_onRename(row);
    });

    // A starting size only; setLines resizes the window to its lines.
    resize(178, 167);
}

void SectionListDialog::setLines(const QStringList& lines) {
    m_messagesBox->clear();
    const QFontMetrics metrics(m_messagesBox->font());
    int w = 0;
    int h = 0;
    for (const QString& line : lines) {
        auto* item = new QListWidgetItem(line, m_messagesBox);
        // Each line's size hint is its text's advance width, and the font height plus kLineGap. h
        // adds up those heights and w keeps the widest text.
        const QSize measured(metrics.horizontalAdvance(line), metrics.height());
        item->setSizeHint(QSize(measured.width(), measured.height() + kLineGap));
        w = std::max(w, measured.width());
        h += measured.height() + kLineGap;
    }
    // With no selection and no current row, currentRow() is -1, so Enter and the menu do nothing
    // until a line is picked.
    m_messagesBox->clearSelection();
    m_messagesBox->setCurrentRow(-1);
    // Say the font height is 16. Each line then takes 19 pixels, so 20 lines give 380: the window
    // is w+35 wide, 380 high, with no scroll bar. 27 lines give 513, so the window is 500 high and
    // w+50 wide, with a scroll bar. Each resize runs resizeEvent, which stretches the list box
    // over the whole window.
    if (h >= kMaxListHeight) {
        m_messagesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        resize(w + kExtraWidthScrolling, kMaxListHeight);
    } else {
        m_messagesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        resize(w + kExtraWidth, h);
    }
}

QStringList SectionListDialog::lines() const {
    QStringList out;
    for (int i = 0; i < m_messagesBox->count(); ++i) out.append(m_messagesBox->item(i)->text());
    return out;
}

void SectionListDialog::setCurrentRow(int row) {
    m_messagesBox->setCurrentRow(row);
}

int SectionListDialog::currentRow() const {
    const int row = m_messagesBox->currentRow();
    // A current row that is not selected counts as none, so only a highlighted line is acted on.
    return (row >= 0 && m_messagesBox->item(row)->isSelected()) ? row : -1;
}

void SectionListDialog::choose(int row) {
    // A row of -1 is ignored. Otherwise the row is stored before accept() ends exec, so choice()
    // already holds it when the caller reads it.
    if (row < 0) return;
    m_choice = row;
    accept();
}

bool SectionListDialog::eventFilter(QObject* watched, QEvent* event) {
    // A left press on a line chooses it at once, with no release or double click needed. A right
    // press makes that line current, so the menu's actions act on it. Presses of other buttons on
    // a line go on to the list box.
    if (watched == m_messagesBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QListWidgetItem* item = m_messagesBox->itemAt(mouse->position().toPoint());
        // Empty space below the lines neither chooses nor opens the menu.
        if (!item) return true;
        const int row = m_messagesBox->row(item);
        if (mouse->button() == Qt::LeftButton) {
            choose(row);
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            m_messagesBox->setCurrentRow(row);
            m_popupMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    // Enter pressed in the list box is handled here, before the list box gets the key, and chooses
    // the selected line.
    if (watched == m_messagesBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose(currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SectionListDialog::keyPressEvent(QKeyEvent* event) {
    // The help keys only open help; Enter chooses the selected line even when the list box does
    // not have focus.
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose(currentRow());
        return;
    }
    QDialog::keyPressEvent(event);  // Escape closes without a choice
}

void SectionListDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // No layout is used: the list box always covers the whole window.
    m_messagesBox->setGeometry(rect());
}

void SectionListDialog::showEvent(QShowEvent* event) {
    // Reset on each showing, so Escape or the close box after an earlier choice reports -1.
    m_choice = -1;
    QDialog::showEvent(event);
    m_messagesBox->setFocus();
}

// --- The name dialog -------------------------------------------------------

SectionNameTexts SectionNameTexts::FromSection(const QStringList& lines) {
    SectionNameTexts t;
    if (lines.size() < kMinimumLines) return t;
    t.caption = lines[0];
    t.prompt = lines[1];
    t.mergePrompt = lines[2];
    t.editText = lines[3];
    t.sectionPrompt = lines[4];
    return t;
}

SectionNameDialog::SectionNameDialog(const SectionNameTexts& texts, const CommonCaptions& buttons,
                                     QWidget* parent)
    : QDialog(parent, kToolWindow), m_texts(texts), m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(texts.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Say the font height is 16. The label sits at y 6, the edit at 25 and 24 high, the buttons at
    // 54 and 26 high, so the window is 85 high; 71 is the smallest height for small fonts.
    constexpr int kMargin = 8;
    constexpr int kWidth = 245;
    constexpr int kButtonWidth = 75;
    const int line = fontMetrics().height();
    const int editHeight = line + 8;
    const int buttonHeight = line + 10;

    m_label1 = new QLabel(texts.prompt, this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(kMargin, 6, kWidth - 2 * kMargin, line);

    m_msgN = new QLineEdit(this);
    m_msgN->setObjectName(QStringLiteral("msgN"));
    // The edit is the validator's parent. The pointer is kept so setName can raise the allowance.
    m_lengthValidator = new TypedLengthValidator(m_msgN, kTypedLimit);
    m_msgN->setValidator(m_lengthValidator);
    m_msgN->setGeometry(kMargin, 6 + line + 3, kWidth - 2 * kMargin, editHeight);

    const int buttonTop = m_msgN->y() + editHeight + 5;
    m_button1 = new QPushButton(buttons.ok, this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK also takes Enter, so Enter cuts the name just as a click does.
    m_button1->setDefault(true);
    m_button1->setGeometry(kWidth / 2 - kButtonWidth - 4, buttonTop, kButtonWidth, buttonHeight);
    m_button2 = new QPushButton(buttons.cancel, this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_button2->setGeometry(kWidth / 2 + 4, buttonTop, kButtonWidth, buttonHeight);
    // Both buttons lie around the centre at x 122: OK spans 43 to 118 and Cancel 126 to 201.
    setFixedSize(kWidth, std::max(71, buttonTop + buttonHeight + 5));

    connect(m_button1, &QPushButton::clicked, this, [this] {
        // Typing stops at kTypedLimit, but a caller's name can be longer; only OK cuts it, to
        // kKeptLimit.
        if (m_msgN->text().size() > kKeptLimit) m_msgN->setText(m_msgN->text().left(kKeptLimit));
        accept();
    });
    connect(m_button2, &QPushButton::clicked, this, [this] {
        // Clearing before reject leaves name() empty, which the caller reads as no change.
        m_msgN->clear();
        reject();
    });
}

void SectionNameDialog::prepareForSection(int number, const QString& name) {
    setWindowTitle(m_texts.caption);
    // The number goes into the section prompt through FillPlaceholder. Both prepare methods also
    // put back the caption text and load the name through setName.
    setPrompt(FillPlaceholder(m_texts.sectionPrompt, QString::number(number)));
    setName(name);
}

void SectionNameDialog::prepareForMerge(const QString& proposed) {
    setWindowTitle(m_texts.caption);
    setPrompt(m_texts.mergePrompt);
    setName(proposed);
}

void SectionNameDialog::setPrompt(const QString& prompt) {
    m_label1->setText(prompt);
}

QString SectionNameDialog::prompt() const {
    return m_label1->text();
}

void SectionNameDialog::setName(const QString& name) {
    // The allowance is raised before setText because setText does not emit textEdited, so it would
    // not update the allowance itself.
    m_lengthValidator->allow(int(name.size()));
    m_msgN->setText(name);
}

QString SectionNameDialog::name() const {
    return m_msgN->text();
}

void SectionNameDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    // Escape closes with the edit as it is: the caller takes that name.
    QDialog::keyPressEvent(event);
}

void SectionNameDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to the edit after the base show, so typing starts in the name.
    m_msgN->setFocus();
}

}  // namespace quillon
