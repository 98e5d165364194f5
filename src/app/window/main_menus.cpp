/*
 * Builds the main window's eight popup menus and their items, and pairs every item made through
 * item() or subMenu() with its index in the caption list. The constructor is the only place items
 * are created. setCaptions later relabels all paired items from a language's lines,
 * hideUnavailable hides the items the window does not offer, and setRecentFiles fills six fixed
 * recent-file slots in the File menu. The menus are children of the parent widget, while the
 * action groups belong to this object.
 */
#include "app/window/main_menus.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace quillon {

// Built once on first call. Its index is the "line" number passed to item() and subMenu(), and its
// length, 55, is the minimum setCaptions accepts.
const QStringList& MainMenus::DefaultCaptions() {
    static const QStringList captions = {
        QStringLiteral("Show QLN"),
        QStringLiteral("Always on Top"),
        QStringLiteral("Start Recording"),
        QStringLiteral("Play Section"),
        QStringLiteral("Loop Section"),
        QStringLiteral("Transcription Mode"),
        QStringLiteral("Settings"),
        QStringLiteral("Help"),
        QStringLiteral("About QLN"),
        QStringLiteral("Exit"),
        QStringLiteral("Send File by EMail"),
        QStringLiteral("Complete meeting (QLN) file"),
        QStringLiteral("Audio Data only"),
        QStringLiteral("Text Data only"),
        QStringLiteral("Contact Technical Support"),
        QStringLiteral("Visit Program Homepage"),
        QStringLiteral("Volume Controls"),
        QStringLiteral("Playback"),
        QStringLiteral("Recording"),
        QStringLiteral("Show Startup Dialog"),
        QStringLiteral("Available Shortcuts"),
        QStringLiteral("Delete Section"),
        QStringLiteral("Delete All Sections"),
        QStringLiteral("Rearrange Sections"),
        QStringLiteral("Go To Section"),
        QStringLiteral("Edit Section Name"),
        QStringLiteral("Speed"),
        QStringLiteral("Slow"),
        QStringLiteral("Medium"),
        QStringLiteral("Fast"),
        QStringLiteral("Direction"),
        QStringLiteral("Left"),
        QStringLiteral("Right"),
        QStringLiteral("None"),
        QStringLiteral("New"),
        QStringLiteral("Open"),
        QStringLiteral("Save"),
        QStringLiteral("Save As"),
        QStringLiteral("Export"),
        QStringLiteral("Print"),
        QStringLiteral("Close File"),
        QStringLiteral("Cut"),
        QStringLiteral("Copy"),
        QStringLiteral("Paste"),
        QStringLiteral("Audio Editor"),
        QStringLiteral("Previous Meeting Review"),
        QStringLiteral("Transcription Playback Mode"),
        QStringLiteral("Transcription Playback Settings"),
        QString(),
        QString(),
        QStringLiteral("About"),
        QStringLiteral("&Undo"),
        QStringLiteral("&Delete"),
        QStringLiteral("Select &All"),
        QStringLiteral("Import"),
    };
    return captions;
}

QAction* MainMenus::item(QMenu* menu, int line, bool checkable) {
    // QList::value gives an empty caption for an index outside the list instead of failing.
    QAction* a = menu->addAction(DefaultCaptions().value(line));
    a->setCheckable(checkable);
    // Recorded so setCaptions can later replace the caption from the same line.
    m_items.append({a, line});
    return a;
}

QMenu* MainMenus::subMenu(QMenu* menu, int line) {
    QMenu* sub = menu->addMenu(DefaultCaptions().value(line));
    m_subMenus.append({sub, line});
    return sub;
}

MainMenus::MainMenus(QWidget* parent) : QObject(parent) {
    // Each menu is parented to the widget, so the widget deletes it. m_menus holds only these
    // eight top-level menus, which are the ones hideUnavailable walks first.
    for (QMenu** m : {&tray, &settings, &ticker, &file, &edit, &options, &help, &email}) {
        *m = new QMenu(parent);
        m_menus.append(*m);
    }

    ShowQLN = item(tray, 0);
    AlwaysonTop2 = item(tray, 1, true);
    tray->addSeparator();
    Record1 = item(tray, 2);
    tray->addSeparator();
    Play1 = item(tray, 3);
    Loop1 = item(tray, 4, true);
    TranscriptionMode2 = item(tray, 5, true);
    tray->addSeparator();
    Settings1 = item(tray, 6);
    Help1 = item(tray, 7);
    tray->addSeparator();
    About1 = item(tray, 8);
    tray->addSeparator();
    Exit1 = item(tray, 9);

    Settings2 = item(settings, 6);
    AvailableSpace1 = item(settings, 19);
    AlwaysonTop1 = item(settings, 1, true);
    settings->addSeparator();
    Volumes1 = subMenu(settings, 16);
    Playback1 = item(Volumes1, 17);
    Recording1 = item(Volumes1, 18);
    AvailableShortcuts1 = item(settings, 20);
    SendEmail1 = subMenu(settings, 10);
    EMailAll1 = item(SendEmail1, 11);
    EMailAudio1 = item(SendEmail1, 12);
    EMailText1 = item(SendEmail1, 13);
    // Made without item(), so setCaptions leaves it alone; its text comes only from
    // setCompressCaption.
    Compress1 = settings->addAction(QStringLiteral("Compress Meeting file"));
    settings->addSeparator();
    Help2 = item(settings, 7);
    About2 = item(settings, 8);
    settings->addSeparator();
    Exit2 = item(settings, 9);

    delMsg = item(ticker, 21);
    ticker->addSeparator();
    DeleteCassette1 = item(ticker, 22);
    RearrangeCassette1 = item(ticker, 23);
    ticker->addSeparator();
    ListNotations1 = item(ticker, 24);
    EnterNote1 = item(ticker, 25);
    ticker->addSeparator();
    Speed1 = subMenu(ticker, 26);
    Slow1 = item(Speed1, 27, true);
    Medium1 = item(Speed1, 28, true);
    Fast1 = item(Speed1, 29, true);
    Direction1 = subMenu(ticker, 30);
    Left1 = item(Direction1, 31, true);
    Right1 = item(Direction1, 32, true);
    None1 = item(Direction1, 33, true);
    // Only the chosen item of each group carries the check.
    auto* speeds = new QActionGroup(this);
    // QActionGroup is exclusive by default, so checking one speed or direction unchecks the others
    // in its group.
    for (QAction* a : {Slow1, Medium1, Fast1}) speeds->addAction(a);
    auto* directions = new QActionGroup(this);
    for (QAction* a : {Left1, Right1, None1}) directions->addAction(a);

    New1 = item(file, 34);
    Open2 = item(file, 35);
    // The six recent slots sit between Open and the separator, hidden and empty until
    // setRecentFiles fills them.
    for (QAction*& r : recent) {
        r = file->addAction(QString());
        r->setVisible(false);
    }
    file->addSeparator();
    Save1 = item(file, 36);
    SaveAs1 = item(file, 37);
    file->addSeparator();
    Import1 = item(file, 54);
    Export1 = item(file, 38);
    Compress2 = file->addAction(QStringLiteral("Compress Meeting file"));
    Print1 = item(file, 39);
    file->addSeparator();
    Close1 = item(file, 40);

    Cut1 = item(edit, 41);
    Copy1 = item(edit, 42);
    Paste1 = item(edit, 43);
    edit->addSeparator();
    AudioEditor1 = item(edit, 44);
    PreviousMeetingReview1 = item(edit, 45);

    Settings3 = item(options, 6);
    AvailableSpace2 = item(options, 19);
    AlwaysonTop3 = item(options, 1, true);
    options->addSeparator();
    TranscriptionMode1 = item(options, 46, true);
    TranscriptionSettings1 = item(options, 47);
    Loop2 = item(options, 4, true);
    options->addSeparator();
    VolumeControl1 = subMenu(options, 16);
    VolumeControl1->setTitle(QStringLiteral("Volume Control"));
    Playback2 = item(VolumeControl1, 17);
    Recording2 = item(VolumeControl1, 18);
    Shortcuts1 = item(options, 20);

    Help3 = item(help, 7);
    help->addSeparator();
    Homepage1 = item(help, 15);
    Support1 = item(help, 14);
    help->addSeparator();
    About3 = item(help, 50);

    EMailAll2 = item(email, 11);
    EMailAudio2 = item(email, 12);
    EMailText2 = item(email, 13);
}

MainMenus::~MainMenus() = default;

void MainMenus::setCaptions(const QStringList& lines) {
    // With fewer lines nothing changes. Every registered line is at most 54, so with 55 or more
    // lines each at() stays in range; extra lines are ignored.
    if (lines.size() < DefaultCaptions().size()) return;
    for (const Item& i : m_items) i.action->setText(lines.at(i.line));
    for (const SubMenu& s : m_subMenus) s.menu->setTitle(lines.at(s.line));
}

void MainMenus::setCompressCaption(const QString& caption) {
    Compress1->setText(caption);
    Compress2->setText(caption);
}

// Only hides, never shows: an item hidden once stays hidden, even if a later call offers it.
void MainMenus::hideUnavailable(const QList<QAction*>& available) {
    for (QMenu* menu : m_menus) {
        const QList<QAction*> actions = menu->actions();
        for (QAction* a : actions) {
            // Sub-menu entries are skipped here and decided by the second loop; recent slots are
            // skipped because setRecentFiles owns their visibility.
            if (a->isSeparator() || a->menu()) continue;
            if (std::find(recent.begin(), recent.end(), a) != recent.end()) continue;
            if (!available.contains(a)) a->setVisible(false);
        }
    }
    // Sub-menus whose items are all hidden go too.
    for (const SubMenu& s : m_subMenus) {
        // Example: neither Playback1 nor Recording1 is in the window's offered list, so both are
        // hidden and the settings menu's "Volume Controls" entry disappears, while Speed1 keeps
        // its entry because its three items are offered.
        const QList<QAction*> actions = s.menu->actions();
        bool any = false;
        for (QAction* a : actions) {
            if (a->isSeparator()) continue;
            if (!available.contains(a)) a->setVisible(false);
            any = any || a->isVisible();
        }
        // An entry whose menu has only separators is hidden as well, since any stays false.
        s.menu->menuAction()->setVisible(any);
    }
}

// Always rewrites all six slots. Example: with two paths "a/x.qln" and "b/y.qln", slots one and
// two show "&1 x.qln" and "&2 y.qln", and slots three to six get empty paths and are hidden; paths
// beyond the sixth are ignored.
void MainMenus::setRecentFiles(const QStringList& paths) {
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString path = paths.value(i);
        recent[i]->setVisible(!path.isEmpty());
        // The path is kept in the action's data; the window reads it when the item is triggered.
        recent[i]->setData(path);
        // "&1 name.qln": the folder is in the tooltip.
        recent[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        recent[i]->setToolTip(path);
    }
}

}  // namespace quillon
