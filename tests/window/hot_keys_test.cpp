// The keyboard on the private display of scripts/with-x11: the X11 hot keys
// with keys typed by xdotool while another program's window has the focus (a
// separate process, focus_client), a combination another program holds, the
// grabs given back; and the in-focus keys typed into the main window.
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "app/window/main_window.h"
#include "app/window/tray.h"
#include "audio_test_support.h"
#include "editing/audio_editor_model.h"
#include "main_window_fixture.h"
#include "platform/global_hot_keys.h"
#include "ui/audio_editor_window.h"
#include "ui/minutes_editor.h"
#include "ui/shortcuts_dialog.h"
#include "ui/skin_widgets.h"
#include "window_test_support.h"

namespace quillon::test {
namespace {

constexpr int kCtrlAlt = GlobalHotKeys::Ctrl | GlobalHotKeys::Alt;

// Waits for what the program sees on the display: generous, as the machine
// may be loaded, and the event loop runs meanwhile.
constexpr int kDeadlineMs = 20000;

// Runs xdotool to its end with the event loop running (the hot keys are read there).
bool xdotool(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kDeadlineMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool typeKeys(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

// Runs the event loop until spy has n signals.
bool waitFor(QSignalSpy& spy, int n) {
    return QTest::qWaitFor([&] { return spy.size() >= n; }, kDeadlineMs);
}

// Another X client with a window of its own, which gets the focus.
class OtherClient {
public:
    OtherClient() {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        xcb_flush(c);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // mapped by now
    }
    ~OtherClient() { xcb_disconnect(c); }
    bool grab(xcb_keycode_t code, uint16_t mods) {
        xcb_generic_error_t* e = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(e);
        return !e;
    }
    xcb_connection_t* c;
    xcb_window_t root, window;
};

// Another program on the display, in a process of its own, with a window
// that takes the focus; it may hold a key combination first.
class FocusClient {
public:
    // grab: keysym and X modifier mask of a combination to take, or none.
    bool start(xcb_keysym_t keysym = 0, uint16_t modifiers = 0) {
        QStringList arguments;
        if (keysym)
            arguments << QStringLiteral("--grab") << QString::number(keysym) << QString::number(modifiers);
        if (!m_process.start(QStringLiteral(QUILLON_BIN_DIR "/focus_client"), arguments)) return false;
        const int lines = keysym ? 2 : 1;
        if (!QTest::qWaitFor(
                [&] { return m_process.standardOutput().count('\n') >= lines || m_process.finished(); },
                kDeadlineMs))
            return false;
        const QList<QByteArray> out = m_process.standardOutput().split('\n');
        const QList<QByteArray> first = out.value(0).split(' ');
        if (first.value(0) != "window") return false;
        m_window = first.value(1).toULong();
        m_grabbed = out.value(1) == "grabbed";
        return m_window != 0;
    }
    bool grabbed() const { return m_grabbed; }
    // Gives it the focus, as a click on it would.
    bool focus() {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
    }

private:
    ChildProcess m_process;
    unsigned long m_window = 0;
    bool m_grabbed = false;
};

TEST(X11HotKeysTest, KeysReachTheProgramWhileAnotherClientHasTheFocus) {
    RequireDisplay();
    const std::unique_ptr<GlobalHotKeys> keys = CreateX11HotKeys();
    ASSERT_TRUE(keys->possible());
    OtherClient other;
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.window)}));

    ASSERT_TRUE(keys->registerKey(0, Qt::Key_Return, kCtrlAlt));
    ASSERT_TRUE(keys->registerKey(1, Qt::Key_4, kCtrlAlt | GlobalHotKeys::Keypad));
    // Typed after keys that must do nothing: once it arrives, they would have.
    ASSERT_TRUE(keys->registerKey(2, Qt::Key_Insert, kCtrlAlt));
    QSignalSpy spy(keys.get(), &GlobalHotKeys::activated);
    auto ids = [&] {
        QList<int> out;
        for (const QList<QVariant>& signal : spy) out << signal.at(0).toInt();
        return out;
    };
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(waitFor(spy, 1));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(spy.at(0).at(1).toBool());

    // Another shift state is another combination; Caps Lock on changes nothing.
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+shift+Return")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"),
                         QStringLiteral("ctrl+alt+Return"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Insert")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids().endsWith(2); }, kDeadlineMs));
    EXPECT_EQ(ids(), (QList<int>{0, 0, 2}));

    // Given back: the key goes to the focused client again.
    keys->unregisterKey(0);
    EXPECT_FALSE(keys->isRegistered(0));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Insert")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids().size() >= 4; }, kDeadlineMs));
    EXPECT_EQ(ids(), (QList<int>{0, 0, 2, 2}));
    EXPECT_TRUE(other.grab(36, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) << "nobody holds Ctrl+Alt+Return now";
}

TEST(X11HotKeysTest, ACombinationAnotherClientHoldsIsReportedAndTheRestWork) {
    RequireDisplay();
    // The other program takes Ctrl+Alt+P first.
    constexpr xcb_keysym_t kP = 0x70;
    FocusClient other;
    ASSERT_TRUE(other.start(kP, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    ASSERT_TRUE(other.grabbed());
    ASSERT_TRUE(other.focus());
    const std::unique_ptr<GlobalHotKeys> keys = CreateX11HotKeys();
    ASSERT_TRUE(keys->possible());
    EXPECT_FALSE(keys->registerKey(9, Qt::Key_P, kCtrlAlt));
    EXPECT_FALSE(keys->isRegistered(9));
    ASSERT_TRUE(keys->registerKey(2, Qt::Key_Insert, kCtrlAlt)) << "the rest of the group works";
    QSignalSpy spy(keys.get(), &GlobalHotKeys::activated);
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+p")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Insert")));
    ASSERT_TRUE(waitFor(spy, 1));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2) << "Ctrl+Alt+P stayed with the program that holds it";
}

// The main window around the controller on the simulated devices, with the
// real X11 hot keys; a meeting with one take of three seconds, stopped at its start.
class KeysWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        store.WriteSetting(QStringLiteral("ShowInfo"), QStringLiteral("OFF"));
        audio.input = QStringLiteral("tone:440");
    }

    // The fixture's start with the real hot keys and the window around the controller.
    void start() {
        x11HotKeys = CreateX11HotKeys();
        ASSERT_TRUE(x11HotKeys->possible());
        hotKeys = x11HotKeys.get();
        startWindow(prompts);
        newMeeting(44100, 1, 8);
        record(3000);
        cassette().setCurrentPos(cassette().MessageStart());
    }

    void TearDown() override {
        MainWindowFixture::TearDown();
        x11HotKeys.reset();
    }

    void click(const char* name) {
        QTest::mouseClick(window->button(QLatin1String(name)), Qt::LeftButton);
        deliverPosted();
    }
    // Another program has the focus: the main window is no longer the active one.
    void focusOtherProgram() {
        ASSERT_TRUE(other.start());
        ASSERT_TRUE(other.focus());
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, kDeadlineMs));
    }
    bool waitUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                deliverPosted();
                return condition();
            },
            kDeadlineMs);
    }

    std::unique_ptr<GlobalHotKeys> x11HotKeys;
    FocusClient other;
};

TEST_F(KeysWindowTest, EnterHotKeyPlaysAndPausesWhileAnotherProgramHasTheFocus) {
    store.WriteSetting(QStringLiteral("OFFShortcutsEnabled"), QStringLiteral("ON"));
    start();
    ASSERT_TRUE(controller->refusedHotKeys().isEmpty());
    focusOtherProgram();

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(waitUntil([&] { return transport().Playing; }));
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(window->tray().iconFile(), QStringLiteral("idle5.ico"))
        << "playing, the program not the active one";
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(waitUntil([&] { return transport().PlaybackPaused; }));
    EXPECT_TRUE(transport().Playing);

    // Ctrl+Shift: only that combination plays; Ctrl+Alt+Enter is the other
    // program's again. Had it acted, the second key would pause again.
    controller->setHotKeyShiftState(0, 1);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("OFFShortcuts")), QStringLiteral("1"));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+shift+Return")));
    ASSERT_TRUE(waitUntil([&] { return !transport().PlaybackPaused; }));
    EXPECT_TRUE(transport().Playing);
    advance(100);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(QApplication::activeWindow(), nullptr) << "the other program kept the focus";
}

// Num Lock on for one test, off again after it.
class NumLock {
public:
    NumLock() { m_on = typeKeys(QStringLiteral("Num_Lock")) && numLockOn(); }
    ~NumLock() {
        if (numLockOn()) typeKeys(QStringLiteral("Num_Lock"));
    }
    bool on() const { return m_on; }
    // The lock's modifier (Mod2 on the X servers the tests use) in the pointer's state.
    static bool numLockOn() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
        free(reply);
        xcb_disconnect(c);
        return on;
    }

private:
    bool m_on = false;
};

TEST_F(KeysWindowTest, NumPadNineSpeedsUpOnlyDuringPlaybackWithNumLockOn) {
    store.WriteSetting(QStringLiteral("OFFShortcutsEnabled"), QStringLiteral("ON"));
    store.WriteSetting(QStringLiteral("OFFShortcutsExEnabled"), QStringLiteral("ON"));
    start();
    ASSERT_TRUE(controller->refusedHotKeys().isEmpty());
    ASSERT_TRUE(controller->hotKeyActive(Controller::HKFast));
    focusOtherProgram();
    const NumLock numLock;
    ASSERT_TRUE(numLock.on());
    const int rate = transport().PlaybackRate;

    // Stopped: nothing; the play key after it shows it has been read.
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+KP_9")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(waitUntil([&] { return transport().Playing; }));
    EXPECT_EQ(transport().PlaybackRate, rate);

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+KP_9")));
    ASSERT_TRUE(waitUntil([&] { return transport().PlaybackRate != rate; }));
    EXPECT_EQ(transport().PlaybackRate, rate + 4096) << "one step";
    EXPECT_TRUE(transport().Playing);
}

TEST_F(KeysWindowTest, ACombinationAnotherProgramHoldsIsReportedAndTheRestOfTheGroupWorks) {
    // The other program holds Ctrl+Alt+P before the group is switched on.
    constexpr xcb_keysym_t kP = 0x70;
    ASSERT_TRUE(other.start(kP, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    ASSERT_TRUE(other.grabbed());
    start();
    controller->setHotKeyGroupOn(0, true);
    EXPECT_EQ(controller->refusedHotKeys(), QStringList{QStringLiteral("Ctrl+Alt+P")});
    EXPECT_FALSE(controller->hotKeyActive(Controller::HKPause));
    EXPECT_TRUE(controller->hotKeyActive(Controller::HKEnter));
    ASSERT_TRUE(other.focus());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, kDeadlineMs));

    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+p")));
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+Return")));
    ASSERT_TRUE(waitUntil([&] { return transport().Playing; }));
    EXPECT_FALSE(transport().PlaybackPaused) << "Ctrl+Alt+P went to the program that holds it";
}

// The in-focus keys typed into the main window and its minutes fields.
TEST_F(KeysWindowTest, F12OpensTheShortcutsOnThePageOfTheModeAndEscAnywhereClosesThem) {
    start();
    click("Play");
    ASSERT_TRUE(transport().Playing);
    int page = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ShortcutsDialog*>(QApplication::activeModalWidget());
        if (!dialog || page >= 0 || !x11HotKeys->isRegistered(ShortcutsDialog::kEscHotKey)) return;
        page = dialog->pages()->currentIndex();
        // Esc typed while another window has the focus closes it.
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    });
    poll.start();
    QTest::keyClick(window.get(), Qt::Key_F12);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page >= 0 && !QApplication::activeModalWidget(); }, kDeadlineMs));
    EXPECT_EQ(page, int(ShortcutsDialog::PlayingMode));
    EXPECT_FALSE(x11HotKeys->isRegistered(ShortcutsDialog::kEscHotKey)) << "Esc is given back";
    EXPECT_TRUE(transport().Playing) << "the keys of the dialog are not the window's";
}

TEST_F(KeysWindowTest, AltEnterPlaysEscHidesAndAltXAsksToExit) {
    start();
    // Typed on the keyboard into the focused window: the window system's
    // event reaches the focus widget through the window.
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kDeadlineMs));
    // Enter let go before Alt, as people type it (xdotool's "alt+Return" lets go of Alt first).
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"),
                         QStringLiteral("Return"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitUntil([&] { return transport().Playing; }));
    // In a minutes field, as in the window.
    QTextEdit* agenda = window->minutes().richEdit(Minutes::kAgenda);
    QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClick(agenda, Qt::Key_Return, Qt::AltModifier);
    deliverPosted();
    EXPECT_TRUE(transport().PlaybackPaused);
    EXPECT_TRUE(agenda->toPlainText().isEmpty()) << "Alt+Enter types nothing";
    click("Stop");

    // Esc: into the tray, the program goes on.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->tray().isShown());
    window->showFromTray();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Alt+X: the unsaved take is asked about; Cancel keeps the program.
    const std::size_t asked = prompts.shown.size();
    prompts.answers.push_back(MsgResult::Cancel);
    QTest::keyClick(agenda, Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.shown.size() > asked; }, kDeadlineMs));
    EXPECT_EQ(prompts.shown.back().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(prompts.shown.back().caption, controller->messages()[68]);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(KeysWindowTest, WhileTheAudioEditorIsOpenCtrlBInTheMainWindowMarksItsBegin) {
    start();
    StillEditorHost host(60, 8000);
    AudioEditorWindow editor(host, nullptr, {}, {}, kDataFolder + QStringLiteral("Skin/Default/Editor.tga"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.model().setCurTime(12.5);
    ASSERT_FALSE(editor.model().inIsMarked());

    // A key for the main window (a field of it) while the editor is open.
    QTextEdit* agenda = window->minutes().richEdit(Minutes::kAgenda);
    QTest::keyClick(agenda, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(editor.model().inIsMarked());
    EXPECT_DOUBLE_EQ(editor.model().beginTime(), 12.5);
    EXPECT_EQ(agenda->fontWeight(), QFont::Normal) << "the key went to the editor, not to the field";
}

}  // namespace
}  // namespace quillon::test
