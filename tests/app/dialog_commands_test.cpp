// The exact time positioner's input (the mouse, Ctrl+arrows on its 40 ms
// timer, the wheel) and the transcription settings dialog's Test, Stop, OK
// and Cancel, through the controller on the manual clock.

#include <QSignalSpy>

#include "audio/positioner.h"
#include "controller_fixture.h"

namespace quillon::test {
namespace {

// Adds a meeting with one recorded take, plus two byte measures taken against the selected
// section: how far the position is into it, and its whole size.
class DialogCommandsTest : public ControllerFixture {
protected:
    // A meeting with one take of a tone of ms, at rest at its start.
    void meetingWithTake(int ms, int rate = 44100, int channels = 1, int bits = 8) {
        audio.input = QStringLiteral("tone:440");
        newMeeting(rate, channels, bits);
        record(ms);
        // Selecting section 1 leaves the position at its start, which progress() then reads as 0.
        transport().navigator().SelectSection(1);
        cassette().closeStream();
    }
    qint64 progress() { return cassette().CurrentPos() - cassette().MessageStart(); }
    qint64 length() { return cassette().MessageEnd() - cassette().MessageStart(); }
};

// --- exact time positioner

TEST_F(DialogCommandsTest, ThePositionerIsRefusedWhereItCannotMove) {
    // With no take, there is nothing to position in.
    newMeeting(44100, 1, 8);
    ExactTimePositioner positioner(transport());
    EXPECT_FALSE(positioner.available()) << "empty meeting";

    meetingWithTake(1500);
    EXPECT_TRUE(positioner.available());
    // Busy alone makes the positioner unavailable, and clearing it makes it available again.
    controller->document().state.Busy = true;
    EXPECT_FALSE(positioner.available()) << "busy";
    controller->document().state.Busy = false;
    transport().recButtonClick();
    advance(200);
    EXPECT_FALSE(positioner.available()) << "during a take";
    transport().stopButtonClick();
    advance(50);
}

// At 22050 Hz, 2 channels and 16 bits, a frame is 4 bytes.
TEST_F(DialogCommandsTest, HeldCtrlArrowsStepEveryFortyMillisecondsWithinTheSection) {
    // 16-bit stereo: every step lands on a whole frame of 4 bytes.
    meetingWithTake(3000, 22050, 2, 16);
    ExactTimePositioner positioner(transport());
    // max is the section's size in bytes. A coarse step is 10 % of it and a fine step 1 %.
    const qint64 max = length();
    const qint64 coarse = max * 10 / 100, fine = max / 100;
    // Each step is aligned before the next one is added, so the expectations below nest aligned()
    // once per step, not once at the end.
    auto aligned = [](qint64 v) { return v - v % 4; };

    // As the calls show, the first argument picks the direction and the second picks the fine
    // step.
    positioner.arrowPressed(true, false);
    // 35 ms is short of the first 40 ms tick, and 5 ms more reaches it.
    advance(35);
    EXPECT_EQ(progress(), 0) << "the first step comes with the first tick";
    advance(5);
    EXPECT_EQ(progress(), aligned(coarse));
    // 80 ms more is two further ticks, which makes three coarse steps in all.
    advance(80);
    EXPECT_EQ(progress(), aligned(aligned(aligned(coarse) + coarse) + coarse));
    positioner.arrowReleased();
    const qint64 stopped = progress();
    advance(200);
    EXPECT_EQ(progress(), stopped) << "released: no more steps";
    EXPECT_EQ(progress() % 4, 0);

    // Fine steps back (Shift or Alt), pressed again by the key's repeat.
    positioner.arrowPressed(false, true);
    // The second press, 20 ms in, leaves the timer running. The tick at 40 ms therefore makes
    // exactly one fine step back.
    advance(20);
    positioner.arrowPressed(false, true);
    advance(20);
    EXPECT_EQ(progress(), aligned(stopped - fine)) << "the repeat does not restart the timer";
    positioner.arrowReleased();

    // Far beyond either end the position stays inside the section.
    positioner.arrowPressed(true, false);
    // Fifteen ticks of 10 % would go past 100 %, so the position stops at the aligned end. Fifteen
    // ticks back stop it at 0.
    advance(40 * 15);
    EXPECT_EQ(progress(), aligned(max));
    positioner.arrowPressed(false, false);
    advance(40 * 15);
    EXPECT_EQ(progress(), 0);

    QSignalSpy closes(&positioner, &ExactTimePositioner::closeRequested);
    // Releasing Ctrl both requests the close and ends the stepping.
    positioner.controlReleased();
    EXPECT_EQ(closes.count(), 1) << "letting go of Ctrl closes the window";
    EXPECT_FALSE(positioner.stepping());
}

TEST_F(DialogCommandsTest, TheWheelAndTheMouseMoveTheGauge) {
    meetingWithTake(8000);
    ExactTimePositioner positioner(transport());
    const qint64 max = length();
    struct Case {
        const char* name;
        bool ctrl, shift;
        qint64 step;
    };
    // Each case starts from the middle, goes two wheel steps forward, then one back. At 44100 Hz,
    // 8-bit mono, a plain step of 44100 bytes is one second of audio. Ctrl steps 10 % and
    // Ctrl+Shift 1 %.
    for (const Case& c : {Case{"plain: PlaybackRate units", false, false, 44100},
                          Case{"Ctrl: MouseWheelStep percent", true, false, max * 10 / 100},
                          Case{"Ctrl+Shift: one percent", true, true, max / 100}}) {
        SCOPED_TRACE(c.name);
        positioner.setProgress(max / 2);
        positioner.wheel(2, c.ctrl, c.shift);
        EXPECT_EQ(progress(), max / 2 + 2 * c.step);
        positioner.wheel(-1, c.ctrl, c.shift);
        EXPECT_EQ(progress(), max / 2 + c.step);
    }
    // A wheel far back stops the position at the section's start.
    positioner.wheel(-1000, false, false);
    EXPECT_EQ(progress(), 0);

    // The mouse: maximum × x / width, a drag follows, the release closes.
    QSignalSpy closes(&positioner, &ExactTimePositioner::closeRequested);
    // x 54 of a 216-wide gauge is a quarter, so progress is max × 54 / 216. The label shows 25%
    // and then the part of the counter after the slash.
    positioner.mousePressed(54, 216);
    EXPECT_EQ(progress(), max * 54 / 216);
    EXPECT_EQ(positioner.label(),
              QStringLiteral("25% (%1)").arg(view().counter().section(QLatin1Char('/'), 1).trimmed()));
    // Positions past either edge stop at the section's ends.
    positioner.mouseMoved(216, 216);
    EXPECT_EQ(progress(), max);
    positioner.mouseMoved(-30, 216);
    EXPECT_EQ(progress(), 0);
    positioner.mouseReleased();
    EXPECT_EQ(closes.count(), 1);
    // After the release, further moves are ignored.
    positioner.mouseMoved(100, 216);
    EXPECT_EQ(progress(), 0) << "no drag after the release";
}

TEST_F(DialogCommandsTest, SteppingInAPausedPlaybackPlaysOnFromTheNewPlace) {
    meetingWithTake(5000);
    ExactTimePositioner positioner(transport());
    transport().playButtonClick();
    advance(500);
    transport().pauseButtonClick();
    ASSERT_TRUE(transport().PlaybackPaused);
    // One tick makes one coarse step forward, taken while playback is paused.
    positioner.arrowPressed(true, false);
    advance(40);
    positioner.arrowReleased();
    EXPECT_TRUE(transport().Playing);
    EXPECT_FALSE(transport().PlaybackPaused);
    const qint64 from = progress();
    advance(300);
    EXPECT_GT(progress(), from) << "the playback goes on";
    transport().stopButtonClick();
    advance(200);
}

// --- transcription settings

TEST_F(DialogCommandsTest, TestPlaysInTranscriptionModeAndCancelTakesEverythingBack) {
    // An 8 s take leaves room for a 2 s test segment and its pause.
    meetingWithTake(8000);
    ASSERT_FALSE(transport().Transcription);
    bool popped = false;
    prompts.transcriptionDialog =
        [&](Prompts::TranscriptionSession& s) -> std::optional<Prompts::TranscriptionValues> {
        // The settings were saved before the dialog opened.
        EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionLength")), QStringLiteral("5"));
        EXPECT_EQ(s.values().length, 5);
        EXPECT_EQ(s.values().pause, 12);
        EXPECT_DOUBLE_EQ(s.values().rewind, 1.0);
        // The dialog runs with the mode already on, though the test started with it off.
        EXPECT_TRUE(transport().Transcription) << "the mode is on while the dialog is open";
        s.stopped = [&] { popped = true; };
        // The values 2, 3 and 0.5 apply to this test playback only, not to the stored settings.
        EXPECT_TRUE(s.test({2, 3, 0.5}));
        EXPECT_TRUE(transport().Playing);
        // 2.3 s is past the tested 2 s segment, so the pause between segments has begun.
        advance(2300);
        EXPECT_TRUE(transport().TranscriptionPausing) << "the tested length made the pause";
        // Test again while playing stops; the end pops Test up.
        EXPECT_FALSE(s.test({2, 3, 0.5}));
        advance(300);
        EXPECT_FALSE(transport().Playing);
        EXPECT_TRUE(popped);
        popped = false;
        // This test is still playing when the dialog returns, as if cancelled.
        EXPECT_TRUE(s.test({2, 3, 0.5}));
        return std::nullopt;
    };
    controller->openTranscriptionSettings();
    EXPECT_EQ(prompts.transcriptionDialogs, 1);
    // Cancel turns the mode back off and keeps the stored 5, 12 and 1.0. The rewind is stored in
    // tenths, so 1.0 reads as "10".
    EXPECT_FALSE(transport().Transcription) << "the mode as it was";
    advance(300);
    EXPECT_FALSE(transport().Playing) << "closing stops the test";
    EXPECT_FALSE(popped) << "the closed dialog is not told";
    EXPECT_EQ(transport().settings.transcriptionLength, 5);
    EXPECT_EQ(transport().settings.transcriptionPause, 12);
    EXPECT_DOUBLE_EQ(transport().settings.transcriptionRewind, 1.0);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionRewind")), QStringLiteral("10"));
}

// OK with 7, 20 and 2.3 while the mode is on: the values reach both the store and the transport,
// and the mode stays on.
TEST_F(DialogCommandsTest, OkWritesTheValuesAndKeepsTheModeOn) {
    meetingWithTake(1000);
    controller->setTranscription(true);
    prompts.transcriptionDialog = [](Prompts::TranscriptionSession&) {
        return std::optional<Prompts::TranscriptionValues>({7, 20, 2.3});
    };
    controller->openTranscriptionSettings();
    EXPECT_TRUE(transport().Transcription);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionLength")), QStringLiteral("7"));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionPause")), QStringLiteral("20"));
    // 2.3 is stored in tenths as "23".
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionRewind")), QStringLiteral("23"));
    EXPECT_EQ(transport().settings.transcriptionLength, 7);
    EXPECT_EQ(transport().settings.transcriptionPause, 20);
    EXPECT_DOUBLE_EQ(transport().settings.transcriptionRewind, 2.3);
    // A later save keeps them.
    controller->core().settings().SaveSettings();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("TranscriptionRewind")), QStringLiteral("23"));
}

// A meeting with no take gives the test nothing to play.
TEST_F(DialogCommandsTest, ATestThatCannotPlayPopsUpAtOnce) {
    newMeeting(44100, 1, 8);
    bool popped = false;
    prompts.transcriptionDialog =
        [&](Prompts::TranscriptionSession& s) -> std::optional<Prompts::TranscriptionValues> {
        s.stopped = [&] { popped = true; };
        // The stopped callback runs during the failed test, before the dialog returns, so popped
        // is already true when it closes.
        EXPECT_FALSE(s.test(s.values())) << "an empty meeting has nothing to play";
        return std::nullopt;
    };
    controller->openTranscriptionSettings();
    EXPECT_TRUE(popped);
    EXPECT_FALSE(transport().Playing);
}

}  // namespace
}  // namespace quillon::test
