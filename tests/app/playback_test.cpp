// Playback through the controller on the simulated output: whole sections,
// loop, stop and pause with the instant rewind, slow and fast play in place
// and by reopening, with the pitch kept, jumps, Ogg Vorbis sections, and
// Ctrl+Record during playback.

#include "audio_test_support.h"
#include "controller_fixture.h"

namespace quillon::test {
namespace {

// Each test builds its own meeting through this fixture; `section` keeps the recorded PCM bytes so
// that what the simulated output played can be compared byte for byte.
class PlaybackTest : public ControllerFixture {
protected:
    // A meeting with one take of seconds (a tone, 44.1 kHz 8-bit mono unless told).
    void meetingWithTake(double seconds, int rate = 44100, bool ogg = false) {
        audio.input = QStringLiteral("tone:440");
        // Ogg meetings are made at 16 bits and PCM ones at 8, so one PCM second at the default
        // rate is 44,100 bytes.
        newMeeting(rate, 1, ogg ? 16 : 8, ogg);
        record(static_cast<int>(seconds * 1000));
        // Left empty for Ogg, so Ogg tests can only check sizes, never bytes.
        section = ogg ? QByteArray() : sectionAudio(1);
    }
    // Plays until the transport stops, at most ms.
    void playToEnd(int ms = 60000) {
        // Checks Playing before each 20 ms step and gives up after ms; the default allows 3,000
        // steps.
        for (int done = 0; done < ms && transport().Playing; done += 20) advance(20);
    }
    QByteArray section;
};

TEST_F(PlaybackTest, PlayPlaysTheSectionWholeAndEndsAtRest) {
    meetingWithTake(2.1);  // whole blocks: 2.09 s
    transport().playButtonClick();
    ASSERT_TRUE(transport().Playing);
    EXPECT_EQ(view().status(TransportButton::Play), ButtonStatus::Pressed);
    EXPECT_EQ(view().status(TransportButton::Record), ButtonStatus::UnpressedNO);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
    EXPECT_EQ(view().button(TransportButton::PreviousSection).hint, controller->messages()[53]);
    advance(1000);
    // Length first, then position: 2.09 s shows as 00:02, and one second of play as 00:01.
    EXPECT_EQ(view().counter(), QStringLiteral("00:02 / 00:01"));
    EXPECT_EQ(view().traceColour(), TraceColour::Play);
    playToEnd();
    EXPECT_FALSE(transport().Playing);
    EXPECT_EQ(played(), section);
    // AutoRewindOnStop is on by default: back at the section's start.
    EXPECT_EQ(cassette().CurrentPos(), cassette().MessageStart());
    EXPECT_EQ(view().status(TransportButton::Play), ButtonStatus::UnpressedOK);
    EXPECT_EQ(view().status(TransportButton::Pause), ButtonStatus::UnpressedNO);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("idle1.ico"));
    EXPECT_TRUE(cassette().Sleep());
}

TEST_F(PlaybackTest, AtTheEndPlayDoesNothingUnlessTheSectionLoops) {
    // With the rewind off, the position set at the end stays there, so the first click finds
    // nothing left to play.
    store.WriteSetting(QStringLiteral("AutoRewindOnStop"), QStringLiteral("OFF"));
    meetingWithTake(1.0);
    cassette().setCurrentPos(cassette().MessageEnd());
    transport().playButtonClick();
    EXPECT_FALSE(transport().Playing);
    transport().LoopMessage = true;
    transport().playButtonClick();
    ASSERT_TRUE(transport().Playing);
    // 2.5 s of a 1 s section must wrap at least twice, so the output holds two whole copies back
    // to back.
    advance(2500);
    EXPECT_TRUE(transport().Playing) << "the section starts again";
    EXPECT_GE(played().size(), section.size() * 2);
    EXPECT_EQ(played().left(section.size()), section);
    EXPECT_EQ(played().mid(section.size(), section.size()), section);
    transport().stopButtonClick();
    advance(50);
    EXPECT_FALSE(transport().Playing);
}

TEST_F(PlaybackTest, StopLeavesThePositionWhereItStoodOrAtTheStart) {
    for (const bool rewind : {false, true}) {
        SCOPED_TRACE(rewind);
        store.WriteSetting(QStringLiteral("AutoRewindOnStop"),
                           rewind ? QStringLiteral("ON") : QStringLiteral("OFF"));
        // A fresh controller and output list per pass, so the second pass reads the changed
        // setting and counts only its own sessions.
        controller.reset();
        outputs.clear();
        meetingWithTake(3.0);
        cassette().setCurrentPos(cassette().MessageStart());
        transport().playButtonClick();
        advance(1000);
        transport().stopButtonClick();
        EXPECT_EQ(view().button(TransportButton::Stop).picture, QStringLiteral("StopA.BMP"));
        advance(200);
        EXPECT_FALSE(transport().Playing);
        EXPECT_EQ(view().button(TransportButton::Stop).picture, QStringLiteral("StopM.BMP"));
        // One second of 8-bit mono at 44.1 kHz is 44,100 bytes; the 441-byte tolerance is 10 ms.
        const qint64 expected = rewind ? cassette().MessageStart() : cassette().MessageStart() + 44100;
        EXPECT_NEAR(double(cassette().CurrentPos()), double(expected), 441);
    }
}

TEST_F(PlaybackTest, PauseHoldsAndResumeRewindsALittleButNotBeforeTheStart) {
    meetingWithTake(3.0);
    transport().playButtonClick();
    advance(2000);
    transport().pauseButtonClick();
    EXPECT_TRUE(transport().PlaybackPaused);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("pause.ico"));
    EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseA.BMP"));
    const qint64 at = cassette().CurrentPos();
    advance(1000);
    // Time passing while paused must not move the position.
    EXPECT_EQ(cassette().CurrentPos(), at);
    transport().pauseButtonClick();
    EXPECT_FALSE(transport().PlaybackPaused);
    // InstantRewindInterval 3: 0.3 s of 44,100 bytes a second.
    EXPECT_EQ(cassette().CurrentPos(), at - 13230);
    advance(100);
    // What was heard plays again: the second session starts 0.3 s before
    // where the first one stopped.
    const auto& sessions = outputs.back()->played();
    // One session ends at the pause and a second starts at the resume.
    ASSERT_GE(sessions.size(), 2u);
    const qint64 pausedAt = at - cassette().MessageStart();
    // Play began at the section's start, so the first session's length equals the pause point's
    // offset.
    EXPECT_EQ(sessions[0].bytes.size(), pausedAt);
    EXPECT_EQ(sessions[1].bytes, section.mid(pausedAt - 13230, sessions[1].bytes.size()));

    // Near the start the rewind stops at the start.
    transport().stopButtonClick();
    advance(100);
    transport().playButtonClick();
    // 100 ms is about 4,410 bytes, less than the 13,230-byte rewind, so the rewind is clamped at
    // the section's start.
    advance(100);
    transport().pauseButtonClick();
    transport().pauseButtonClick();
    EXPECT_EQ(cassette().CurrentPos(), cassette().MessageStart());
}

TEST_F(PlaybackTest, FastAndSlowPlayStepAndPlayReturnsToNormalSpeed) {
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "reopened");
        // Runs the same steps with the simulated output changing rate in place and with it
        // reopened.
        audio.rateInPlace = inPlace;
        controller.reset();
        outputs.clear();
        meetingWithTake(10.0);
        transport().playButtonClick();
        advance(500);
        std::vector<int> rates;
        for (int i = 0; i < 5; ++i) {
            transport().navigator().forwEButtonMouseDown();
            transport().navigator().forwEButtonMouseUp();
            advance(30);
            rates.push_back(transport().PlaybackRate);
        }
        // Each step adds 4,096: 44,100 → 48,196 → 52,292 → 56,388 → 60,484, and the fifth press
        // stays at that ceiling.
        EXPECT_EQ(rates, (std::vector<int>{48196, 52292, 56388, 60484, 60484}));
        // Without KeepPitch the device itself runs at the playback rate.
        EXPECT_EQ(outputs.back()->format().sampleRate, 60484);
        for (int i = 0; i < 9; ++i) {
            transport().navigator().rewSButtonMouseDown();
            transport().navigator().rewSButtonMouseUp();
            advance(30);
        }
        // Nine steps down from 60,484 would give 23,620; 27,716 (44,100 − 4 × 4,096) is the floor.
        EXPECT_EQ(transport().PlaybackRate, 27716);
        const qint64 before = cassette().CurrentPos();
        transport().playButtonClick();
        advance(30);
        EXPECT_EQ(transport().PlaybackRate, 44100);
        EXPECT_TRUE(transport().Playing);
        // Returning to normal speed must not jump; 2,205 bytes is 0.05 s.
        EXPECT_NEAR(double(cassette().CurrentPos()), double(before), 44100 * 0.05);
        playToEnd();
        // Every byte of the section played once, at whatever speed.
        EXPECT_EQ(played(), section);
    }
}

TEST_F(PlaybackTest, KeepingThePitchPlaysAtTheCassettesRateAndCountsMediaTime) {
    store.WriteSetting(QStringLiteral("KeepPitch"), QStringLiteral("YES"));
    meetingWithTake(6.1);
    transport().playButtonClick();
    // Four steps up give 60,484, a factor of about 1.37 over 44,100.
    for (int i = 0; i < 4; ++i) transport().player().SpeedUp();
    advance(100);
    EXPECT_EQ(transport().PlaybackRate, 60484);
    EXPECT_EQ(outputs.back()->format().sampleRate, 44100) << "the device keeps the cassette's rate";
    advance(2000);
    // 2 s of playing at 1.37 is 2.74 s of the section.
    EXPECT_EQ(view().counter(), QStringLiteral("00:06 / 00:03"));
    playToEnd();
    const qint64 bytes = played().size();
    // Time-stretched output is shorter than the section; 0.85 leaves room under the 1/1.37 ≈ 0.73
    // expected.
    EXPECT_LT(bytes, section.size() * 0.85) << "the section took less time to play";
    // The last 44,100 bytes, one second of output, are checked for the tone within 5 Hz.
    const ToneReport r = analyzeTone(played().right(44100), WaveFormat{44100, 1, 8}, 440);
    EXPECT_NEAR(r.hz, 440, 5) << "at its own pitch";
}

TEST_F(PlaybackTest, AJumpDuringPlaybackGoesOnFromTheNewPlace) {
    meetingWithTake(10.0);
    transport().playButtonClick();
    advance(1000);
    // One wheel step is 10 % of the 10 s section, 1 s, taken from about the 1 s mark, so about
    // 88,200 bytes in.
    transport().navigator().wheel(1, false);  // 10 % of the section forward
    const qint64 target = cassette().CurrentPos() - cassette().MessageStart();
    EXPECT_NEAR(double(target), 44100 * 2, 44100 * 0.05);
    advance(500);
    EXPECT_TRUE(transport().Playing);
    transport().stopButtonClick();
    advance(100);
    const auto& sessions = outputs.back()->played();
    ASSERT_GE(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].bytes, section.left(sessions[0].bytes.size()));
    // After the jump, output resumes exactly at the new offset.
    EXPECT_EQ(sessions[1].bytes, section.mid(target, sessions[1].bytes.size()));
}

TEST_F(PlaybackTest, ASectionShorterThanABlockPlaysAndEnds) {
    meetingWithTake(0.1);
    // A 0.1 s take is about 4,410 bytes, checked to be under one block.
    ASSERT_LT(section.size(), Player::kBlockLimit);
    transport().playButtonClick();
    playToEnd(2000);
    EXPECT_FALSE(transport().Playing);
    EXPECT_EQ(played(), section);
}

TEST_F(PlaybackTest, AnOggSectionPlaysDecoded) {
    meetingWithTake(3.0, 22050, true);
    transport().playButtonClick();
    ASSERT_TRUE(transport().Playing);
    playToEnd();
    // Decoded as 16-bit mono: 3 × 22,050 × 2 = 132,300 bytes, with a 5 % tolerance.
    EXPECT_NEAR(double(played().size()), 3.0 * 22050 * 2, 22050 * 2 * 0.05);
}

TEST_F(PlaybackTest, CtrlRecordDuringPlaybackInsertsWhereThePlaybackStopped) {
    store.WriteSetting(QStringLiteral("AutoRewindOnStop"), QStringLiteral("OFF"));
    meetingWithTake(4.0);
    cassette().setCurrentPos(cassette().MessageStart());
    transport().playButtonClick();
    advance(1000);
    // The press with the flag set, then the click, turns playback into an insert take, as
    // InsertRecording below confirms.
    transport().recButtonMouseDown(true);
    transport().recButtonClick();
    // Read before any time passes, so it is where playback stopped.
    const qint64 stoppedAt = cassette().CurrentPos() - cassette().MessageStart();
    advance(10);
    EXPECT_FALSE(transport().Playing);
    ASSERT_TRUE(transport().Recording);
    EXPECT_TRUE(transport().InsertRecording);
    advance(1000);
    transport().stopButtonClick();
    // Inserting grows the one section instead of adding another.
    EXPECT_EQ(cassette().SectionCount, 1);
    const QByteArray after = sectionAudio(1);
    const qint64 take = after.size() - section.size();
    // About one second of take, 44,100 bytes, within 2,048.
    EXPECT_NEAR(double(take), 44100, 2048);
    // The take went in where the playback stopped.
    EXPECT_EQ(after.left(stoppedAt), section.left(stoppedAt));
    // What followed the stop point now follows the take, unchanged.
    EXPECT_EQ(after.mid(stoppedAt + take), section.mid(stoppedAt));
}

}  // namespace
}  // namespace quillon::test
