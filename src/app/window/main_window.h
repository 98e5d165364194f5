// The skinned main window: a picture of a cassette recorder with the
// transport buttons, the ticker, the counters, the level trace, the volume
// gauge and the minutes notepad placed on it by the skin set. It renders the
// controller's view state and forwards every press, click and menu command
// to the controller; its only logic of its own is the skin's (menu buttons
// that open on hover, the ticker's speed and direction, dragging) and the
// window shell (tray, always on top, start-up dialog, position).
#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/window/main_window_texts.h"
#include "app/window/startup_dialog.h"
#include "audio/transport_view.h"
#include "ui/marquee.h"
#include "ui/skin_set.h"

class QLabel;
class QMenu;

namespace quillon {

class Controller;
class Gauge;
class ImageButton;
class LevelTrace;
class MainMenus;
class MinutesEditor;
class SettingsStore;
class ShapedBackground;
class Tray;
class Prompts;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The picture names of the transport buttons of the view.
    static QString ButtonName(TransportButton b);
    // The wheel moves the position only over this part of the window.
    static constexpr QRect kCassetteArea{38, 68, 252, 137};
    static constexpr int kMenuHoverMs = 2000;  // MenuTimer
    static constexpr int kStartupDelayMs = 700;

    // prompts: the controller's; WindowPrompts show their dialogs over this window.
    MainWindow(Controller& controller, Prompts& prompts, SettingsStore& store, QString programFolder);
    ~MainWindow() override;

    // The skin at start-up: "CurrentSkin", else the first other installed
    // skin set that loads, which becomes "CurrentSkin". False when none is
    // usable (the program then shows message 1 and ends).
    bool chooseSkin(const QString& skinRoot);
    // Places, colours and pictures every control as the skin says.
    void applySkin(const SkinSet& skin);
    const std::optional<SkinSet>& skin() const { return m_skin; }

    // After the controller's start: the position, the always-on-top state,
    // and the window shown or left in the tray.
    void showAtStart(bool fileGiven);

    // --- window shell
    void applyOnTop();      // `ApplyOnTop`
    void setAlwaysOnTop();  // `SetAlwaysOnTop`: toggles the setting
    void minimizeToTray();  // `MinimizeToTray`: the two exit buttons
    void showFromTray();    // `ShowFromTray`
    void showStartupDialog();
    // Exit: the controller's exit sequence, then the window closes.
    void exitProgram();
    // The session ends: the minutes are written, the controller keeps what
    // is unsaved for the next start, and the window closes without a question.
    void terminate();
    // The ticker's direction from "MDirection" (`ApplyTickerDirection`).
    void applyTickerDirection();

    // --- for tests
    ImageButton* button(const QString& name) const { return m_buttons.value(name.toLower()); }
    Marquee* ticker() const { return m_ticker; }
    QLabel* counterLabel() const { return m_count; }    // Count
    QLabel* sectionLabel() const { return m_message; }  // message
    QLabel* transcriptionMark() const { return m_transMark; }
    Gauge* gauge() const { return m_gauge; }
    LevelTrace* levelTrace() const { return m_trace; }
    MinutesEditor& minutes() const { return *m_minutes; }
    MainMenus& menus() const { return *m_menus; }
    Tray& tray() const { return *m_tray; }
    ShapedBackground* background() const { return m_background; }
    StartupDialog* startupDialog() const { return m_startupDialog; }
    bool noTray() const;  // the setting, or no notification area

signals:
    // The first paint happened (start-up timing).
    void firstPainted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void connectTransport();
    void connectMenus();
    void render(TransportView::Aspect aspect);
    void renderButtons();
    void renderTicker();
    void renderMenus();
    void renderModeButtons();
    void renderWindowSettings();
    void setTopmost(bool on);
    void aroundDialog(bool before);
    void openMenu(int which);
    void menuButtonEntered(int which);
    void menuButtonLeft(int which);
    void enableFileMenu();
    void enableSettingsMenu();
    void updateCompressCaption();
    void trayMenuAboutToShow();
    void tickerPressed(Qt::MouseButton button, QPoint globalPos);
    void setTickerSpeed(Marquee::Speed speed);
    void setTickerDirection(Marquee::Direction direction);
    void rememberPosition();
    void goToSection();
    void startupTimerFired();
    // Menu items that work; the others are hidden once every part connected.
    void offer(std::initializer_list<QAction*> actions) { m_offered.append(actions); }

    // --- keys and global hot keys (main_window_keys.cpp)
    void connectShortcuts();
    // The in-focus keys of the window and its minutes fields, and the audio
    // editor's keys wherever the focus is while the editor is open.
    bool hookKey(QObject* receiver, QKeyEvent* event);
    void keyAction(int action);  // Controller::KeyAction
    // "Available Shortcuts" (`Shortcuts1Click`): on the page of the mode.
    void openShortcutsDialog();

    // --- volume and the settings dialog (main_window_volume.cpp)
    void connectVolume();
    // The gauge and the volume buttons' pictures from the view.
    void renderVolume();
    // The logo and its link from the settings, when they changed.
    void showLogo();

    // --- positioner, transcription settings, about, calendar (main_window_dialogs.cpp)
    void connectSmallDialogs();
    // The exact time positioner at the mouse cursor (`CountClick`).
    void showPositioner();

    // --- print, e-mail, review (main_window_output.cpp)
    void connectOutput();
    // `EMailMenuPopup`, `PopupMenu2Popup`: the three e-mail items as the meeting allows.
    void enableSendItems();

    // --- language sections (main_window_language.cpp)
    // The window's own sections of the language file (`ApplyLanguage` of them).
    void applyLanguageTexts();
    // `ReloadLanguage`: the index and the core's text lists read again, then applied.
    void reloadLanguage();

    Controller& m_controller;
    Prompts& m_prompts;
    SettingsStore& m_store;
    QString m_programFolder;
    std::optional<SkinSet> m_skin;

    ShapedBackground* m_background = nullptr;
    QHash<QString, ImageButton*> m_buttons;  // by lower-case picture name
    ImageButton* m_logo = nullptr;           // UserBMP
    Gauge* m_gauge = nullptr;                // CGauge1
    Marquee* m_ticker = nullptr;             // mname
    QLabel* m_message = nullptr;             // the section counter
    QLabel* m_count = nullptr;               // the time counter
    QLabel* m_transMark = nullptr;           // TransMarkImage
    LevelTrace* m_trace = nullptr;           // PaintBox1
    QWidget* m_traceLine = nullptr;          // Shape2
    std::unique_ptr<MinutesEditor> m_minutes;
    MainMenus* m_menus = nullptr;
    Tray* m_tray = nullptr;
    QPointer<StartupDialog> m_startupDialog;

    std::array<QString, 4> m_tickerPrefixes;
    QTimer m_menuTimer;  // MenuTimer
    int m_hoveredMenu = -1;
    QTimer m_startupTimer;
    QTimer m_positionTimer;        // writes the position once a move settled
    bool m_startupPending = true;  // StartupPending
    bool m_exiting = false;
    bool m_topmostSuspended = false;
    bool m_ignoreNextKey = false;  // IgnoreNextKey
    QList<QAction*> m_offered;

    // --- keys and global hot keys (main_window_keys.cpp)
    QObject* m_keyHook = nullptr;  // the application-wide key hook

    // --- volume and the settings dialog (main_window_volume.cpp)
    QString m_shownLogo, m_shownUrl;

    // --- positioner, transcription settings, about, calendar (main_window_dialogs.cpp)

    // --- print, e-mail, review (main_window_output.cpp)

    // --- language sections (main_window_language.cpp)
    MainWindowTexts m_texts;

public:
    // What the window took from the language file (the file dialogs read the same).
    const MainWindowTexts& texts() const { return m_texts; }
};

}  // namespace quillon
