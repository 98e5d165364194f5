/*
 * Builds a tabbed dialog of keyboard shortcuts from 89 text lines. The lines come from the
 * language section when it is complete and from the English table otherwise. Three transport-mode
 * pages are grids of (key line, action line) index pairs. Two off-focus pages add a shift-state
 * box and a switch, whose changes go straight to the host callbacks before the refused list is
 * read again. setState hands over the hot-key object on which showEvent takes plain Enter and Esc;
 * done() and the destructor give them back.
 */
#include "ui/shortcuts_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "platform/global_hot_keys.h"

namespace quillon {

namespace {

const std::array<const char*, ShortcutsDialog::kMinimumLines> kEnglish = {
    "Available Keyboard Shortcuts",
    "Stop Mode",
    "Playing Mode",
    "Recording Mode",
    "Off-Focus Mode",
    "Off-Focus Extended",
    "F12",
    "THIS WINDOW",
    "Alt+X",
    "EXIT PROGRAM",
    "Alt+UpArrow",
    "INCREASE VOLUME",
    "Alt+DownArrow",
    "DECREASE VOLUME",
    "Alt+V",
    "VOLUME CONTROLS",
    "Esc",
    "OFF",
    "F1, F11",
    "HELP",
    "Alt+H",
    "Alt+Enter",
    "PLAY",
    "PLAY/PAUSE",
    "Alt+Insert",
    "RECORD",
    "RECORD/PAUSE",
    "Alt+M",
    "SECTIONS",
    "Ctr+Alt+Insert",
    "INSERT RECORDING",
    "Alt+S",
    "SETTINGS",
    "Alt+Del",
    "DELETE SECTION",
    "Alt+PageUp",
    "NEXT SECTION",
    "FAST PLAY",
    "Alt+PageDown",
    "PREVIOUS SECTION",
    "SLOW PLAY",
    "Alt+RightArrow",
    "FORWARD",
    "Alt+LeftArrow",
    "REWIND",
    "Ctrl+RightArrow",
    "ETP FORWARD",
    "Ctrl+LeftArrow",
    "ETP REWIND",
    "Ctrl+Alt+RightArrow",
    "TRANS. FORWARD",
    "Ctrl+Alt+LeftArrow",
    "TRANS. REWIND",
    "Alt+T",
    "TRANS. MODE",
    "Alt+Backspace",
    "STOP",
    "Alt+E",
    "SHOW ETP",
    "Shift State:",
    "Ctrl+Alt",
    "Ctrl+Shift",
    "Ctrl+Alt+Shift",
    "Enter:",
    "Insert:",
    "BackSpace:",
    "P:",
    "PAUSE",
    "Up Arrow:",
    "SHOW/HIDE",
    "Down Arrow:",
    "INSTANT REWIND",
    "Left Arrow:",
    "Right Arrow:",
    "Note:",
    "Some special keys combinations may not be available on your computer due to conflicts with other "
    "applications or operating system shortcuts.",
    "Enable Off-Focus Mode Shortcuts",
    "Num 4:",
    "Num 6:",
    "Num 8:",
    "VOLUME UP",
    "Num 2:",
    "VOLUME DOWN",
    "Num 9:",
    "PLAY FASTER",
    "Num 3:",
    "PLAY SLOWER",
    "Numeric Keyboard Shortcuts will be available only if Num Lock Key is active.",
    "Enable Off-Focus Mode Extended Shortcuts"};

// Key and action lines of each mode's page.
const std::vector<std::pair<int, int>> kStopLines = {
    {21, 22}, {24, 25}, {29, 30}, {43, 44}, {41, 42}, {38, 39}, {35, 36}, {47, 48},
    {45, 46}, {57, 58}, {53, 54}, {27, 28}, {33, 34}, {31, 32}, {10, 11}, {12, 13},
    {14, 15}, {6, 7},   {18, 19}, {20, 19}, {8, 9},   {16, 17}};
// Action lines may repeat across pairs and pages: {20, 19} shows Alt+H beside the same HELP text
// as F1, F11. Here {21, 23} shows Alt+Enter as PLAY/PAUSE where the stop page shows PLAY.
const std::vector<std::pair<int, int>> kPlayingLines = {
    {21, 23}, {55, 56}, {29, 30}, {43, 44}, {41, 42}, {38, 40}, {35, 37}, {51, 52}, {49, 50}, {47, 48},
    {45, 46}, {57, 58}, {53, 54}, {10, 11}, {12, 13}, {14, 15}, {6, 7},   {18, 19}, {20, 19}, {16, 17}};
const std::vector<std::pair<int, int>> kRecordingLines = {{24, 26}, {55, 56}, {10, 11}, {12, 13}, {14, 15},
                                                          {6, 7},   {18, 19}, {20, 19}, {16, 17}};
const std::vector<std::pair<int, int>> kBaseLines = {{63, 23}, {64, 26}, {65, 56}, {66, 67},
                                                     {68, 69}, {70, 71}, {72, 52}, {73, 50}};
const std::vector<std::pair<int, int>> kExtendedLines = {{77, 44}, {78, 42}, {79, 80},
                                                         {81, 82}, {83, 84}, {85, 86}};

}  // namespace

// Any n outside 0 to 88 gives an empty string instead of reading past the table.
QString ShortcutsDialog::defaultText(int n) {
    return n >= 0 && n < kMinimumLines ? QString::fromUtf8(kEnglish[std::size_t(n)]) : QString();
}

ShortcutsDialog::ShortcutsDialog(const QStringList& aks, const CommonCaptions& captions,
                                 ShortcutsDialogHost host, QWidget* parent)
    : QDialog(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("AKSForm"));
    // The section is used only as a whole. With 89 lines or more, the first 89 are kept and the
    // rest dropped. A shorter section is replaced entirely by the English lines, not merged with
    // them, so every index used below exists.
    if (aks.size() >= kMinimumLines) {
        m_texts = aks.mid(0, kMinimumLines);
    } else {
        for (int i = 0; i < kMinimumLines; ++i) m_texts << defaultText(i);
    }
    setWindowTitle(m_texts[0]);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("ShortcutPage"));
    // Tabs are added in the order of the Page enum, so showPage can use the enum value as the tab
    // index. offFocusPage(0) and (1) also fill m_shift and m_enable, which setState reads for both
    // groups.
    m_pages->addTab(listPage(kStopLines), m_texts[1]);
    m_pages->addTab(listPage(kPlayingLines), m_texts[2]);
    m_pages->addTab(listPage(kRecordingLines), m_texts[3]);
    m_pages->addTab(offFocusPage(0), m_texts[4]);
    m_pages->addTab(offFocusPage(1), m_texts[5]);

    // Not from the language file: what the system refused, and why Wayland
    // desktops have no off-focus keys.
    m_refused = new QLabel(this);
    m_refused->setObjectName(QStringLiteral("refusedLabel"));
    m_refused->setWordWrap(true);
    m_refused->hide();
    m_wayland = new QLabel(
        tr("This desktop does not let programs take keys while another program has the focus. Set "
           "keys for Quillon in the desktop's own keyboard shortcut settings, or use the media keys: "
           "the desktop's media control drives playback."),
        this);
    m_wayland->setObjectName(QStringLiteral("waylandNote"));
    m_wayland->setWordWrap(true);
    m_wayland->hide();

    auto* close = new QPushButton(captions.close, this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(m_refused);
    layout->addWidget(m_wayland);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

ShortcutsDialog::~ShortcutsDialog() {
    // Covers a dialog destroyed without done(); after done() this runs again on the same keys.
    releaseOwnHotKeys();
}

// Builds one grid row per pair, with the key text in column 0 and the action text in column 1. An
// empty stretching row after the last pair keeps the rows packed at the top of the tab.
QWidget* ShortcutsDialog::listPage(const std::vector<std::pair<int, int>>& lines) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    for (const auto& [key, action] : lines) {
        grid->addWidget(new QLabel(m_texts[key]), row, 0);
        grid->addWidget(new QLabel(m_texts[action]), row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* ShortcutsDialog::offFocusPage(int group) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* shiftRow = new QHBoxLayout;
    shiftRow->addWidget(new QLabel(m_texts[59]));
    QComboBox* box = m_shift[group] = new QComboBox;
    box->setObjectName(group == 0 ? QStringLiteral("ShiftStateCB") : QStringLiteral("ShiftStateExCB"));
    box->addItems({m_texts[60], m_texts[61], m_texts[62]});
    shiftRow->addWidget(box);
    shiftRow->addWidget(new QLabel(QStringLiteral("+")));
    shiftRow->addStretch();
    layout->addLayout(shiftRow);

    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [key, action] : group == 0 ? kBaseLines : kExtendedLines) {
        grid->addWidget(new QLabel(m_texts[key]), row, 0);
        grid->addWidget(new QLabel(m_texts[action]), row, 1);
        ++row;
    }
    layout->addLayout(grid);

    QCheckBox* check = m_enable[group] = new QCheckBox(m_texts[group == 0 ? 76 : 88]);
    check->setObjectName(group == 0 ? QStringLiteral("InactiveShortcutsCB")
                                    : QStringLiteral("InactiveShCutsExCB"));
    layout->addWidget(check);
    auto* note = new QLabel(m_texts[74] + QLatin1Char(' ') + m_texts[75]);
    note->setWordWrap(true);
    layout->addWidget(note);
    if (group == 1) {
        auto* numLock = new QLabel(m_texts[87]);
        numLock->setWordWrap(true);
        layout->addWidget(numLock);
    }
    layout->addStretch();

    // setState sets the index itself, which also emits this signal, and m_filling stops those
    // programmatic changes from being written back to the host. An index of -1 means the box has
    // no current item and is ignored.
    connect(box, &QComboBox::currentIndexChanged, this, [this, group](int index) {
        if (m_filling || index < 0) return;
        if (m_host.setShiftState) m_host.setShiftState(group, index);
        updateRefused();
    });
    // clicked fires only on user toggles, not on setChecked, so this handler needs no m_filling
    // guard.
    connect(check, &QCheckBox::clicked, this, [this, group](bool on) {
        if (m_host.setGroupOn) m_host.setGroupOn(group, on);
        updateRefused();
    });
    return page;
}

// showEvent and releaseOwnHotKeys work on the hotKeys pointer kept here; until this runs, no hot
// keys are taken. A shift state outside 0 to 2 shows as 0, so a stored 5 selects Ctrl+Alt. When
// there is no hotKeys object, or possible() is false, all four controls are disabled and the
// Wayland note is shown.
void ShortcutsDialog::setState(const int shiftState[2], const bool on[2], GlobalHotKeys* hotKeys) {
    m_hotKeys = hotKeys;
    m_filling = true;
    const bool possible = hotKeys && hotKeys->possible();
    for (int g = 0; g < 2; ++g) {
        m_shift[g]->setCurrentIndex(shiftState[g] >= 0 && shiftState[g] <= 2 ? shiftState[g] : 0);
        m_enable[g]->setChecked(on[g]);
        m_enable[g]->setEnabled(possible);
        m_shift[g]->setEnabled(possible);
    }
    m_filling = false;
    m_wayland->setVisible(!possible);
    updateRefused();
}

void ShortcutsDialog::showPage(Page page) {
    m_pages->setCurrentIndex(int(page));
}

void ShortcutsDialog::updateRefused() {
    // The host is asked again on each call. With no callback or an empty list, the label is
    // cleared and hidden; otherwise it lists the combinations separated by commas.
    const QStringList refused = m_host.refused ? m_host.refused() : QStringList();
    m_refused->setText(
        refused.isEmpty()
            ? QString()
            : tr("In use by another program, not available: %1").arg(refused.join(QStringLiteral(", "))));
    m_refused->setVisible(!refused.isEmpty());
}

void ShortcutsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Plain Enter and Esc close the dialog from any program while it is open.
    if (m_hotKeys && m_hotKeys->possible() && !m_hotKeys->isRegistered(kEnterHotKey)) {
        m_hotKeys->registerKey(kEnterHotKey, Qt::Key_Return, 0);
        m_hotKeys->registerKey(kEscHotKey, Qt::Key_Escape, 0);
        connect(m_hotKeys, &GlobalHotKeys::activated, this, [this](int id, bool autoRepeat) {
            if (autoRepeat || !isVisible()) return;
            if (id == kEnterHotKey) accept();
            if (id == kEscHotKey) reject();
        });
    }
}

void ShortcutsDialog::done(int result) {
    // accept(), reject() and the hot-key handler all end here, so plain Enter and Esc are given
    // back as soon as the dialog closes.
    releaseOwnHotKeys();
    QDialog::done(result);
}

void ShortcutsDialog::releaseOwnHotKeys() {
    if (!m_hotKeys) return;
    disconnect(m_hotKeys, &GlobalHotKeys::activated, this, nullptr);
    m_hotKeys->unregisterKey(kEnterHotKey);
    m_hotKeys->unregisterKey(kEscHotKey);
}

void ShortcutsDialog::keyReleaseEvent(QKeyEvent* event) {
    // Keys that IsHelpKey accepts go to the host's help callback, when one is set, and are not
    // passed on. Esc rejects the dialog on key release, not on press.
    if (IsHelpKey(event)) {
        if (m_host.openHelp) m_host.openHelp();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace quillon
