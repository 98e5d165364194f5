// The menus of the main window: the tray menu, the settings menu of the
// settings button, the ticker's menu, and the File, Edit, Options, Help and
// e-mail menus of the skin's menu buttons. The items keep the names the
// program's texts refer to; their captions are the "Main-Menus" lines.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <array>

class QAction;
class QMenu;
class QWidget;

namespace quillon {

class MainMenus : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFiles = 6;
    // The English captions, one per "Main-Menus" line (55 lines).
    static const QStringList& DefaultCaptions();

    explicit MainMenus(QWidget* parent);
    ~MainMenus() override;

    // Captions from the "Main-Menus" lines; fewer than 55 lines change nothing.
    void setCaptions(const QStringList& lines);
    // "Compress Meeting file" (message 83) for the two compress items.
    void setCompressCaption(const QString& caption);

    // The items whose command the program does not offer yet are hidden.
    void hideUnavailable(const QList<QAction*>& available);
    // The recent-file items: their captions and paths; empty paths hide them.
    void setRecentFiles(const QStringList& paths);

    // --- menus
    QMenu* tray;      // PopupMenu1
    QMenu* settings;  // PopupMenu2: the settings button
    QMenu* ticker;    // PopupMenu3
    QMenu* file;
    QMenu* edit;
    QMenu* options;
    QMenu* help;
    QMenu* email;  // EMailMenu: the send button

    // --- tray
    QAction* ShowQLN;
    QAction* AlwaysonTop2;
    QAction* Record1;
    QAction* Play1;
    QAction* Loop1;
    QAction* TranscriptionMode2;
    QAction* Settings1;
    QAction* Help1;
    QAction* About1;
    QAction* Exit1;

    // --- settings menu
    QAction* Settings2;
    QAction* AvailableSpace1;
    QAction* AlwaysonTop1;
    QMenu* Volumes1;
    QAction* Playback1;
    QAction* Recording1;
    QAction* AvailableShortcuts1;
    QMenu* SendEmail1;
    QAction* EMailAll1;
    QAction* EMailAudio1;
    QAction* EMailText1;
    QAction* Compress1;
    QAction* Help2;
    QAction* About2;
    QAction* Exit2;

    // --- ticker menu
    QAction* delMsg;
    QAction* DeleteCassette1;
    QAction* RearrangeCassette1;
    QAction* ListNotations1;
    QAction* EnterNote1;
    QMenu* Speed1;
    QAction* Slow1;
    QAction* Medium1;
    QAction* Fast1;
    QMenu* Direction1;
    QAction* Left1;
    QAction* Right1;
    QAction* None1;

    // --- file menu
    QAction* New1;
    QAction* Open2;
    std::array<QAction*, kRecentFiles> recent{};
    QAction* Save1;
    QAction* SaveAs1;
    QAction* Import1;
    QAction* Export1;
    QAction* Compress2;
    QAction* Print1;
    QAction* Close1;

    // --- edit menu
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* AudioEditor1;
    QAction* PreviousMeetingReview1;

    // --- options menu
    QAction* Settings3;
    QAction* AvailableSpace2;
    QAction* AlwaysonTop3;
    QAction* TranscriptionMode1;
    QAction* TranscriptionSettings1;
    QAction* Loop2;
    QMenu* VolumeControl1;
    QAction* Playback2;
    QAction* Recording2;
    QAction* Shortcuts1;

    // --- help menu
    QAction* Help3;
    QAction* Homepage1;
    QAction* Support1;
    QAction* About3;

    // --- e-mail menu
    QAction* EMailAll2;
    QAction* EMailAudio2;
    QAction* EMailText2;

    // The three "Always on Top" items, the two loop items, the two
    // transcription items, ... for keeping their checks together.
    std::array<QAction*, 3> alwaysOnTop() const { return {AlwaysonTop1, AlwaysonTop2, AlwaysonTop3}; }

private:
    struct Item {
        QAction* action;
        int line;
    };
    struct SubMenu {
        QMenu* menu;
        int line;
    };
    QAction* item(QMenu* menu, int line, bool checkable = false);
    QMenu* subMenu(QMenu* menu, int line);

    QList<Item> m_items;
    QList<SubMenu> m_subMenus;
    QList<QMenu*> m_menus;
};

}  // namespace quillon
