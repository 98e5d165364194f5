// The in-focus key table and the off-focus hot keys through the controller,
// with hot keys that record what is registered.
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "controller_fixture.h"
#include "fake_global_hot_keys.h"

namespace quillon::test {
namespace {

using A = Controller::KeyAction;
// Hot key registrations use the GlobalHotKeys flags, while in-focus keys use Qt modifiers, so both
// kinds of constant are needed.
constexpr int kCtrlAlt = GlobalHotKeys::Ctrl | GlobalHotKeys::Alt;
constexpr int kCtrlShift = GlobalHotKeys::Ctrl | GlobalHotKeys::Shift;
constexpr int kNum = GlobalHotKeys::Keypad;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;
const Qt::KeyboardModifiers kCtrlAltMods = Qt::ControlModifier | Qt::AltModifier;

// Replaces the hot keys with a fake that records each registration and can simulate presses,
// including ones held by someone else.
class ShortcutCommandsTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // This must be set after the base SetUp and before startController, which registers the
        // hot keys.
        ControllerFixture::hotKeys = &fakeHotKeys;
    }
    void start() { startController(); }
    // A meeting of two sections of 3 s (8-bit mono 44.1 kHz), stopped in the first.
    void meeting() {
        if (!controller) start();
        newMeeting(44100, 1, 8);
        record(3000);
        record(3000);
        // goToSection is called with nothing chosen and must not move the position. Section 1 is
        // then selected on the navigator.
        controller->goToSection();  // nothing chosen: stays
        transport().navigator().SelectSection(1);
    }
    void up(int key, Qt::KeyboardModifiers m) { controller->FormKeyUp(key, m); }
    // Positions are in samples, so at 44.1 kHz one second is 44100.
    qint64 pos() { return cassette().CurrentPos(); }

    FakeGlobalHotKeys fakeHotKeys;
};

// Transport keys return None and change the transport flags. Window keys return an action and
// leave the transport stopped.
TEST_F(ShortcutCommandsTest, InFocusKeysDriveTheTransportOrAskTheWindow) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool down;
        A action;
        bool playing, recording, insert;
    };
    const std::vector<Case> cases = {
        {"Alt+Enter plays", Qt::Key_Return, kAlt, false, A::None, true, false, false},
        {"Enter alone does nothing", Qt::Key_Return, Qt::NoModifier, false, A::None, false, false, false},
        {"Ctrl+Alt+Enter is not play", Qt::Key_Return, kCtrlAltMods, false, A::None, false, false, false},
        {"Alt+Insert records", Qt::Key_Insert, kAlt, false, A::None, false, true, false},
        {"Ctrl+Alt+Insert inserts", Qt::Key_Insert, kCtrlAltMods, false, A::None, false, true, true},
        {"F12", Qt::Key_F12, Qt::NoModifier, false, A::ShortcutDialog, false, false, false},
        {"F1", Qt::Key_F1, Qt::NoModifier, false, A::Help, false, false, false},
        {"F11", Qt::Key_F11, Qt::NoModifier, false, A::Help, false, false, false},
        {"Alt+H", Qt::Key_H, kAlt, false, A::Help, false, false, false},
        {"Alt+X", Qt::Key_X, kAlt, false, A::Exit, false, false, false},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, false, A::MinimizeToTray, false, false, false},
        {"Alt+S", Qt::Key_S, kAlt, false, A::SettingsMenu, false, false, false},
        {"Alt+E", Qt::Key_E, kAlt, false, A::Positioner, false, false, false},
        {"Ctrl+Left down", Qt::Key_Left, Qt::ControlModifier, true, A::Positioner, false, false, false},
        {"Alt+Up down", Qt::Key_Up, kAlt, true, A::VolumeUpPress, false, false, false},
        {"Alt+Down up", Qt::Key_Down, kAlt, false, A::VolumeDownRelease, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh meeting on the same controller.
        meeting();
        const A action =
            c.down ? controller->FormKeyDown(c.key, c.modifiers) : controller->FormKeyUp(c.key, c.modifiers);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(transport().Playing, c.playing);
        EXPECT_EQ(transport().Recording, c.recording);
        EXPECT_EQ(transport().InsertRecording, c.insert);
        advance(200);
        // Whatever a case started is stopped and allowed to settle, so the next case begins
        // stopped.
        if (transport().Recording || transport().Playing) transport().stopButtonClick();
        advance(100);
    }
}

// IgnoreNextKey swallows one key-up and clears itself. A release marked as a repeat is also
// ignored, so only the third, plain release plays.
TEST_F(ShortcutCommandsTest, KeysRepeatedOrAfterADialogAreIgnored) {
    meeting();
    controller->IgnoreNextKey = true;
    up(Qt::Key_Return, kAlt);
    EXPECT_FALSE(transport().Playing);
    EXPECT_FALSE(controller->IgnoreNextKey);
    controller->FormKeyUp(Qt::Key_Return, kAlt, true);
    EXPECT_FALSE(transport().Playing) << "a repeat's release is no key up";
    up(Qt::Key_Return, kAlt);
    EXPECT_TRUE(transport().Playing);
}

// While playing, Alt+Insert is ignored. Ctrl+Alt+Insert starts an insert recording only once
// posted events are delivered.
TEST_F(ShortcutCommandsTest, WhilePlayingAltInsertIsIgnoredAndCtrlAltInsertInserts) {
    meeting();
    transport().playButtonClick();
    advance(500);
    up(Qt::Key_Insert, kAlt);
    EXPECT_TRUE(transport().Playing);
    EXPECT_FALSE(transport().Recording);
    up(Qt::Key_Insert, kCtrlAltMods);
    deliverPosted();
    EXPECT_TRUE(transport().Recording);
    EXPECT_TRUE(transport().InsertRecording);
    advance(300);
    transport().stopButtonClick();
    advance(100);
}

// With Delete Section disabled, Alt+Delete shows the delete-all message instead. The fake prompts
// answer No, so both sections remain.
TEST_F(ShortcutCommandsTest, AltDeleteOffersDeleteAllWhenDeleteSectionIsDisabled) {
    meeting();
    view().setMenuEnabled(MenuItem::DeleteSection, false);
    const std::size_t before = prompts.shown.size();
    up(Qt::Key_Delete, kAlt);
    ASSERT_EQ(prompts.shown.size(), before + 1);
    EXPECT_EQ(prompts.shown.back().text, controller->messages()[84]);
    EXPECT_EQ(cassette().SectionCount, 2) << "answered No";
}

// The stored modifier code 1 gives Ctrl+Shift for group 0, and group 1 starts off. Group 0 has
// eight keys, so the one clash leaves 7. Switching to code 0 (Ctrl+Alt) ends the clash, and with
// both groups on, 14 are registered. Turning group 0 off leaves group 1's 6, and disableHotKeys
// clears everything.
TEST_F(ShortcutCommandsTest, SettingsChooseTheGroupsAndTheirModifiers) {
    store.WriteSetting(QStringLiteral("OFFShortcuts"), QStringLiteral("1"));
    store.WriteSetting(QStringLiteral("OFFShortcutsEnabled"), QStringLiteral("ON"));
    store.WriteSetting(QStringLiteral("OFFShortcutsEx"), QStringLiteral("0"));
    store.WriteSetting(QStringLiteral("OFFShortcutsExEnabled"), QStringLiteral("OFF"));
    // Ctrl+Shift+P is marked as already held elsewhere, so its registration is refused and
    // reported by name.
    fakeHotKeys.held.insert({Qt::Key_P, kCtrlShift});
    start();
    EXPECT_EQ(fakeHotKeys.keys.size(), 7) << "the base group less the refused Ctrl+Shift+P";
    EXPECT_EQ(fakeHotKeys.keys.value(Controller::HKEnter), qMakePair(int(Qt::Key_Return), kCtrlShift));
    EXPECT_EQ(controller->refusedHotKeys(), QStringList{QStringLiteral("Ctrl+Shift+P")});

    controller->setHotKeyGroupOn(1, true);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("OFFShortcutsExEnabled")), QStringLiteral("ON"));
    EXPECT_EQ(fakeHotKeys.keys.value(Controller::HKFast), qMakePair(int(Qt::Key_9), kCtrlAlt | kNum));

    controller->setHotKeyShiftState(0, 0);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("OFFShortcuts")), QStringLiteral("0"));
    EXPECT_EQ(fakeHotKeys.keys.value(Controller::HKTransRew), qMakePair(int(Qt::Key_Left), kCtrlAlt));
    EXPECT_TRUE(controller->refusedHotKeys().isEmpty());
    EXPECT_EQ(fakeHotKeys.keys.size(), 14);

    controller->setHotKeyGroupOn(0, false);
    EXPECT_EQ(fakeHotKeys.keys.size(), 6);
    controller->disableHotKeys();
    EXPECT_TRUE(fakeHotKeys.keys.isEmpty());
}

TEST_F(ShortcutCommandsTest, HotKeysDriveTheTransport) {
    store.WriteSetting(QStringLiteral("OFFShortcutsEnabled"), QStringLiteral("ON"));
    store.WriteSetting(QStringLiteral("OFFShortcutsExEnabled"), QStringLiteral("ON"));
    meeting();
    // Stopped: rewind and forward step one second; the picture shows the step.
    transport().navigator().setPositionerProgress(2 * 44100);
    const qint64 at = pos();
    ASSERT_TRUE(fakeHotKeys.press(Qt::Key_4, kCtrlAlt | kNum));
    EXPECT_EQ(pos(), at - 44100);
    EXPECT_EQ(view().button(TransportButton::Rewind).picture, QStringLiteral("BackwardA.bmp"));
    EXPECT_TRUE(cassette().Sleep());
    advance(150);
    EXPECT_EQ(view().button(TransportButton::Rewind).picture, QStringLiteral("BackwardM.bmp"));
    fakeHotKeys.press(Qt::Key_6, kCtrlAlt | kNum, true);
    EXPECT_EQ(pos(), at);
    // Instant rewind while stopped: 0.3 s.
    fakeHotKeys.press(Qt::Key_Down, kCtrlAlt);
    EXPECT_EQ(pos(), at - 13230);

    // Num 9 does nothing while stopped, and speeds up one step per repeat while playing.
    fakeHotKeys.press(Qt::Key_9, kCtrlAlt | kNum);
    EXPECT_EQ(transport().PlaybackRate, 44100);
    fakeHotKeys.press(Qt::Key_Return, kCtrlAlt);
    EXPECT_TRUE(transport().Playing);
    advance(200);
    // While playing, each press, including a repeat, raises the rate by 4096. Two presses give
    // 44100 + 8192, and Num 3 lowers it by one step.
    fakeHotKeys.press(Qt::Key_9, kCtrlAlt | kNum);
    fakeHotKeys.press(Qt::Key_9, kCtrlAlt | kNum, true);
    EXPECT_EQ(transport().PlaybackRate, 44100 + 2 * 4096);
    fakeHotKeys.press(Qt::Key_3, kCtrlAlt | kNum);
    EXPECT_EQ(transport().PlaybackRate, 44100 + 4096);
    // Record is refused while playing; Backspace stops.
    fakeHotKeys.press(Qt::Key_Insert, kCtrlAlt);
    EXPECT_FALSE(transport().Recording);
    fakeHotKeys.press(Qt::Key_Backspace, kCtrlAlt);
    advance(100);
    EXPECT_FALSE(transport().Playing);
}

// The test runs with the hot key group on and off. When on, the grab handles Ctrl+Alt+Left first,
// and the window's later key-up must not step again. When off, the key-up alone must step back.
TEST_F(ShortcutCommandsTest, CtrlAltLeftStepsTheTranscriptionOnceNotTwice) {
    for (const bool groupOn : {true, false}) {
        SCOPED_TRACE(groupOn ? "hot key on" : "hot key off");
        store.WriteSetting(QStringLiteral("OFFShortcutsEnabled"),
                           groupOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
        // The controller is rebuilt so the new group setting is read at start.
        controller.reset();
        start();
        meeting();
        controller->setTranscription(true);
        // Half a second in; the transcription segment starts there.
        transport().navigator().setPositionerProgress(44100 / 2);
        transport().playButtonClick();
        advance(1500);
        // The position is synced after 1.5 s of play so that from is the true playback position.
        transport().player().syncPosition();
        const qint64 from = pos();
        // The grab sees the key first while the window has the focus; then the
        // window's release arrives.
        if (groupOn) {
            EXPECT_TRUE(fakeHotKeys.press(Qt::Key_Left, kCtrlAlt));
        }
        const qint64 once = pos();
        up(Qt::Key_Left, kCtrlAltMods);
        EXPECT_LT(pos(), from);
        if (groupOn) {
            EXPECT_EQ(pos(), once);
        }
        transport().stopButtonClick();
        advance(100);
        // The controller is shut down before the next pass resets it.
        controller->shutdown();
    }
}

}  // namespace
}  // namespace quillon::test
