/*
 * Builds the section rearrange dialog and a low-disk-space dialog that offers a custom temporary
 * folder or a return to rearranging. RearrangeDialog shows the lines of a RearrangeList in a
 * multi-selection list widget, sends each edit (move, delete, merge, select all, click on blank
 * space) to that list and then redraws the widget from it with showList, so the list model, not
 * the widget, holds the selection. Save passes the model's plan to the rebuild callback. Widget
 * positions are computed by hand in layoutAround from text widths and row counts.
 */
#include "ui/rearrange_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/message_service.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// Tool windows with a title and close button that stay above other windows; both dialogs use these
// flags.
constexpr Qt::WindowFlags kToolWindow =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

constexpr int kMargin = 8;
constexpr int kLineGap = 3;  // below each measured line
constexpr int kDesignListWidth = 200;
constexpr int kDesignListHeight = 150;
constexpr int kButtonWidth = 90;
constexpr int kButtonGap = 6;
constexpr int kBevelGap = 10;
constexpr int kButtonsToList = 10;  // from the list's right edge
constexpr int kBevelToList = 17;
constexpr int kBelowList = 5;

// Appended to both the default and the translated filter description, so a language file supplies
// only the description.
const QString kSaveFilterSuffix = QStringLiteral(" (*.odc)|*.odc");

// Sets the object name and returns the same widget, so creating and naming fit in one expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

RearrangeDialog::RearrangeDialog(MessageService& messages, const QStringList& languageSection,
                                 const CommonCaptions& buttons, QWidget* parent)
    : QDialog(parent, kToolWindow),
      m_list(messages),
      m_buttons(buttons),
      m_openHelp([] { OpenHelpPage(); }),
      m_saveTitle(QStringLiteral("Select Blank Cassette")),
      m_saveFilter(QStringLiteral("Orvex Digital Cassette") + kSaveFilterSuffix) {
    setWindowTitle(QStringLiteral("Rearrange Sections"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_label2 = named(new QLabel(QStringLiteral("Sections:"), this), "Label2");
    m_messagesBox = named(new QListWidget(this), "MessagesBox");
    m_messagesBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_messagesBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse presses on the list's viewport reach eventFilter first, so a click on blank space can
    // clear the selection.
    m_messagesBox->viewport()->installEventFilter(this);

    m_btnMoveUp = named(new QPushButton(QStringLiteral("Move Up"), this), "btnMoveUp");
    m_btnMoveDown = named(new QPushButton(QStringLiteral("Move Down"), this), "btnMoveDown");
    m_btnDelete = named(new QPushButton(QStringLiteral("Delete"), this), "btnDelete");
    m_btnMerge = named(new QPushButton(QStringLiteral("Merge"), this), "btnMerge");
    m_bevel1 = named(new QFrame(this), "Bevel1");
    m_bevel1->setFrameShape(QFrame::HLine);
    m_bevel1->setFrameShadow(QFrame::Sunken);
    m_btnSave = named(new QPushButton(buttons.ok, this), "btnSave");
    m_btnSave->setDefault(true);
    m_btnCancel = named(new QPushButton(buttons.cancel, this), "btnCancel");
    for (QPushButton* b : {m_btnMoveUp, m_btnMoveDown, m_btnDelete, m_btnMerge, m_btnSave, m_btnCancel})
        b->setAutoDefault(false);
    // Save is made default once more after the auto-default loop, leaving it the only button Enter
    // presses.
    m_btnSave->setDefault(true);

    connect(m_btnMoveUp, &QPushButton::clicked, this, &RearrangeDialog::btnMoveUpClick);
    connect(m_btnMoveDown, &QPushButton::clicked, this, &RearrangeDialog::btnMoveDownClick);
    connect(m_btnDelete, &QPushButton::clicked, this, &RearrangeDialog::btnDeleteClick);
    connect(m_btnMerge, &QPushButton::clicked, this, &RearrangeDialog::btnMergeClick);
    connect(m_btnSave, &QPushButton::clicked, this, &RearrangeDialog::btnSaveClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_messagesBox, &QListWidget::itemSelectionChanged, this, [this] {
        // showList sets m_showing while it rebuilds the widget, so the selection signals fired
        // then are not copied back into the model.
        if (m_showing) return;
        // Selected rows are gathered into a set, so the model gets the whole selection in
        // ascending order.
        std::set<int> rows;
        for (int row = 0; row < m_messagesBox->count(); ++row)
            if (m_messagesBox->item(row)->isSelected()) rows.insert(row);
        m_list.setSelection(rows);
    });

    // A merge asks for the merged section's name through a modal section-name dialog.
    m_list.setNameAsker([this](const QString& proposed) { return askMergeName(proposed); });
    applyLanguage(languageSection);
    layoutAround(kDesignListWidth, kDesignListHeight);
}

void RearrangeDialog::applyLanguage(const QStringList& lines) {
    // A section shorter than the minimum is ignored entirely and all defaults stay.
    if (lines.size() < kLanguageMinimumLines) return;
    setWindowTitle(lines[0]);
    m_label2->setText(lines[1]);
    m_saveTitle = lines[2];
    m_saveFilter = lines[3] + kSaveFilterSuffix;
    m_btnMoveUp->setText(lines[4]);
    m_btnMoveDown->setText(lines[5]);
    m_btnDelete->setText(lines[6]);
    m_btnMerge->setText(lines[7]);
    // Texts for the model start at the ninth line, at most kTextCount of them; fewer are passed
    // when the section ends sooner.
    m_list.setTexts(lines.mid(8, RearrangeList::kTextCount));
}

int RearrangeDialog::lineWidth(const QString& line) const {
    return QFontMetrics(m_messagesBox->font()).horizontalAdvance(line);
}

int RearrangeDialog::lineHeight() const {
    // Used both for each item's size hint and for the list's total height in fill.
    return QFontMetrics(m_messagesBox->font()).height() + kLineGap;
}

void RearrangeDialog::layoutAround(int listWidth, int listHeight) {
    const int line = fontMetrics().height();
    // Buttons are 25 pixels tall or the font height plus 10, whichever is larger.
    const int buttonHeight = std::max(25, line + 10);
    m_label2->setGeometry(kMargin, kMargin, kDesignListWidth, line);
    const int listTop = kMargin + line + 4;

    // The buttons form a column right of the list; a 200-wide list puts them at 8 + 200 + 10 =
    // 218.
    const int left = kMargin + listWidth + kButtonsToList;
    int y = listTop;
    for (QPushButton* b : {m_btnMoveUp, m_btnMoveDown, m_btnDelete, m_btnMerge}) {
        b->setGeometry(left, y, kButtonWidth, buttonHeight);
        y += buttonHeight + kButtonGap;
    }
    // The bevel sits centred in the 10-pixel gap below Merge, 7 pixels further right than the
    // buttons and 14 narrower.
    m_bevel1->setGeometry(kMargin + listWidth + kBevelToList, y + kBevelGap / 2 - 1, kButtonWidth - 14, 2);
    y += kBevelGap;
    for (QPushButton* b : {m_btnSave, m_btnCancel}) {
        b->setGeometry(left, y, kButtonWidth, buttonHeight);
        y += buttonHeight + kButtonGap;
    }
    // The list reaches at least to just below the Cancel button.
    listHeight = std::max(listHeight, m_btnCancel->y() + m_btnCancel->height() + kBelowList - listTop);
    m_messagesBox->setGeometry(kMargin, listTop, listWidth, listHeight);
    // The dialog ends 10 pixels past the button column and 5 below the list, and the user cannot
    // resize it.
    setFixedSize(m_btnMoveUp->x() + m_btnMoveUp->width() + 10, listTop + listHeight + kBelowList);
}

bool RearrangeDialog::fill(const std::vector<SectionInfo>& sections, bool vorbis, qint64 oneSecondBytes) {
    // The model is filled and the widget redrawn before the empty check, so an empty fill still
    // clears earlier lines.
    m_list.fill(sections, vorbis, oneSecondBytes);
    showList();
    if (m_list.count() == 0) return false;

    int widest = 0;
    for (const QString& line : m_list.lines()) widest = std::max(widest, lineWidth(line));
    const int tall = m_list.count() * lineHeight();
    const int frame = 2 * m_messagesBox->frameWidth();
    // Lines narrower than kWideLine size the list to the text plus 20, never below the design
    // width; a wide line caps it at kMaxListWidth and the scroll bar shows the rest.
    const int width = widest < kWideLine ? std::max(kDesignListWidth, widest + 20) : kMaxListWidth;
    // Height works the same way: 10 rows of 18 pixels give 180 plus the frame, never below the
    // design height and capped at kMaxListHeight.
    const int height = tall < kMaxListHeight ? std::max(kDesignListHeight, tall + frame) : kMaxListHeight;
    layoutAround(width, height);
    return true;
}

void RearrangeDialog::showList() {
    m_showing = true;
    m_messagesBox->clear();
    const int height = lineHeight();
    for (int row = 0; row < m_list.count(); ++row) {
        auto* item = new QListWidgetItem(m_list.line(row), m_messagesBox);
        item->setSizeHint(QSize(lineWidth(m_list.line(row)), height));
        // Each item's selection is copied from the model, keeping the widget a view of it.
        item->setSelected(m_list.isSelected(row));
    }
    m_showing = false;
}

QString RearrangeDialog::askMergeName(const QString& proposed) {
    // Runs modally, and the name is returned whether the dialog was accepted or cancelled.
    SectionNameDialog dialog(m_nameTexts, m_buttons, this);
    dialog.prepareForMerge(proposed);
    dialog.exec();
    return dialog.name();
}

void RearrangeDialog::btnMoveUpClick() {
    // Each edit redraws the widget only when the model reports a change.
    if (m_list.moveUp()) showList();
}

void RearrangeDialog::btnMoveDownClick() {
    if (m_list.moveDown()) showList();
}

void RearrangeDialog::btnDeleteClick() {
    if (m_list.removeSelected()) showList();
}

void RearrangeDialog::btnMergeClick() {
    if (!m_list.merge()) return;
    showList();
    // The merged line may be wider than the list: the list grows with it
    // while it stays narrower than a wide line.
    const int row = *m_list.selection().begin();
    const int width = lineWidth(m_list.line(row));
    // Lines of kWideLine or more, and lines that already fit, leave the layout as it is; the list
    // keeps its height.
    if (width > m_messagesBox->width() && width < kWideLine)
        layoutAround(width + 20, m_messagesBox->height());
}

void RearrangeDialog::btnSaveClick() {
    // With no rebuild callback Save simply accepts; with one, a false result keeps the dialog
    // open.
    if (!m_rebuild || m_rebuild(m_list.plan())) accept();
}

bool RearrangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_messagesBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press on blank space clears the model's selection and is consumed, so the widget's own
        // press handling does not run.
        if (!m_messagesBox->itemAt(mouse->position().toPoint())) {
            m_list.clearSelection();
            showList();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RearrangeDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Select all goes through the model and then redraws, so widget and model stay in step.
        m_list.selectAll();
        showList();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape cancels, Enter is OK
}

// --- Low disk space --------------------------------------------------------

QStringList RearrangeSaveErrorDialog::DefaultMessageLines() {
    // One entry per displayed line, joined with newlines into the message label.
    return {
        QStringLiteral("Rearrange incomplete!"),
        QStringLiteral("QLN could not create a temporary file necessary for this operation"),
        QStringLiteral("because Windows reported lack of free space in temporary folder."),
        QStringLiteral("You have to clear temporary folder or select another temporary folder"),
        QStringLiteral("with more free space for Rearrange option to complete successfully."),
        QStringLiteral(" "),
        QStringLiteral("If you have another drive with enough free space you can save your"),
        QStringLiteral("work now by clicking on Custom Temp Folder option below and"),
        QStringLiteral("choosing new temporary folder. You will be able to change this"),
        QStringLiteral("selection any time later in Options/Settings dialog."),
    };
}

RearrangeSaveErrorDialog::RearrangeSaveErrorDialog(const QStringList& languageSection, QWidget* parent)
    : QDialog(parent, kToolWindow), m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(QStringLiteral("Low Disk Space"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_message = named(new QLabel(DefaultMessageLines().join(QLatin1Char('\n')), this), "Label1");
    m_btnSave = named(new QPushButton(QStringLiteral("Custom Temp Folder"), this), "btnSave");
    m_btnBack = named(new QPushButton(QStringLiteral("Back To Rearrange"), this), "btnBack");
    m_btnSave->setAutoDefault(false);
    m_btnBack->setAutoDefault(false);
    m_btnSave->setDefault(true);

    // The section is read from both ends: the first line is the title, the last two are the button
    // captions, and everything between is the message, so 13 lines give a 10-line message.
    if (languageSection.size() >= kLanguageMinimumLines) {
        const qsizetype n = languageSection.size();
        setWindowTitle(languageSection[0]);
        m_message->setText(languageSection.mid(1, n - 3).join(QLatin1Char('\n')));
        m_btnSave->setText(languageSection[n - 2]);
        m_btnBack->setText(languageSection[n - 1]);
    }

    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(m_btnSave);
    buttonsRow->addWidget(m_btnBack);
    buttonsRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(buttonsRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Custom Temp Folder accepts and Back rejects, each recording its choice first so that ask can
    // return it.
    connect(m_btnSave, &QPushButton::clicked, this, [this] {
        m_choice = Choice::CustomTempFolder;
        accept();
    });
    connect(m_btnBack, &QPushButton::clicked, this, [this] {
        m_choice = Choice::BackToRearrange;
        reject();
    });
}

RearrangeSaveErrorDialog::Choice RearrangeSaveErrorDialog::ask() {
    // Reset before each run, so closing the window or pressing Escape reports BackToRearrange.
    m_choice = Choice::BackToRearrange;
    exec();
    return m_choice;
}

void RearrangeSaveErrorDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape goes back, Enter chooses the folder
}

}  // namespace quillon
