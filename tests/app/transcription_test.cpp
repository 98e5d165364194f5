// Transcription playback through the controller: segments with automatic
// pauses and the rewind between them, the steps by whole segments, pause and
// switching the mode off during an automatic pause, the mark and the menu
// check, for both cassette kinds.

#include <functional>
#include <random>

#include "controller_fixture.h"
#include "sound/wav_file.h"

namespace quillon::test {
namespace {

// Helpers on top of ControllerFixture express every position in bytes from the start of section 1,
// so 0 is the section's first byte. With the 8-bit mono take, 44100 bytes are one second.
// `section` keeps that section's PCM so the bytes a device played can be located in it and
// compared.
class TranscriptionTest : public ControllerFixture {
protected:
    // A meeting with one take of noise of seconds (44.1 kHz 8-bit mono, or
    // Ogg Vorbis at 22.05 kHz), in transcription mode, at rest at its start.
    void meetingWithTake(double seconds, bool ogg = false) {
        // At 44100 Hz, 8 bits, mono, a frame is one byte and a second is 44100 bytes, which is why
        // the PCM tests write seconds as multiples of 44100.
        const WaveFormat format = ogg ? WaveFormat{22050, 1, 16} : WaveFormat{44100, 1, 8};
        // A fixed seed gives the same noise on every run, and random noise makes a 4096-byte slice
        // practically unique, which lastSessionStart relies on.
        std::minstd_rand random(11);
        // The file holds one second more than the take records, so recording never runs out of
        // input: 16 s at 44100 bytes/s gives 17 × 44100 = 749,700 bytes.
        QByteArray noise(qsizetype((seconds + 1) * format.sampleRate) * format.blockAlign(),
                         Qt::Uninitialized);
        for (char& b : noise) b = char(random() >> 8);
        audio.input = root.filePath(QStringLiteral("noise.wav"));
        WavWriter w;
        ASSERT_TRUE(w.create(audio.input, format));
        ASSERT_TRUE(w.write(noise.constData(), noise.size()));
        ASSERT_TRUE(w.finish());
        newMeeting(format.sampleRate, format.channels, format.bitsPerSample, ogg);
        // The take lasts exactly seconds × 1000 ms of the manual clock; playback is then set on
        // section 1 with the cassette's stream closed before its audio is read back.
        record(int(seconds * 1000));
        transport().navigator().SelectSection(1);
        cassette().closeStream();
        // For Ogg the section stays empty, because encoded bytes cannot be matched against the
        // decoded output; the Ogg test therefore never calls lastSessionStart.
        section = ogg ? QByteArray() : sectionAudio(1);
        // The mode is switched on last, with the meeting at rest at the section start.
        controller->setTranscription(true);
    }
    // Moves the clock on in 5 ms steps until done() holds, at most ms; the
    // milliseconds it took, or -1.
    int advanceUntil(const std::function<bool()>& done, int ms) {
        // done() is checked before each step, so an already true condition returns 0. With ms =
        // 100 there are checks at 0, 5, …, 100, and the result is always a multiple of 5.
        for (int elapsed = 0; elapsed <= ms; elapsed += 5) {
            if (done()) return elapsed;
            advance(5);
        }
        // Callers assert the result is at least 0, or at least a lower bound, to check both that
        // the pause came and how long it took.
        return -1;
    }
    // Plays from the start until the first automatic pause.
    void playToFirstPause() {
        transport().playButtonClick();
        ASSERT_TRUE(transport().Playing);
        // 6000 ms covers the five-second segment with room to spare.
        ASSERT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 6000), 0);
    }
    Transcriber& transcriber() { return transport().transcriber(); }
    // The cassette's absolute position minus MessageStart, so the expectations do not depend on
    // where the section lies in the file.
    qint64 pos() { return cassette().CurrentPos() - cassette().MessageStart(); }
    qint64 segmentStart() { return transcriber().SegmentStart - cassette().MessageStart(); }
    qint64 second() {
        // A Vorbis raw second is fractional, so it is rounded with llround to compare exactly with
        // positions; PCM has a whole OneSecondBytes, 44100 here.
        return cassette().isVorbis() ? std::llround(cassette().VorbisOneSecondRawBytes())
                                     : cassette().OneSecondBytes();
    }
    // Where the output's last session began in the section.
    qint64 lastSessionStart() {
        // This is the last session of the most recently opened output device, that is, what played
        // since the last jump or resume.
        const QByteArray& bytes = outputs.back()->played().back().bytes;
        // Only the first 4096 bytes are searched for; the next check then demands that the whole
        // session is one contiguous run of the section from there.
        const qsizetype at = section.indexOf(bytes.left(4096));
        EXPECT_EQ(bytes, section.mid(at, bytes.size()));
        return at;
    }
    QByteArray section;
};

TEST_F(TranscriptionTest, SegmentsPlayFiveSecondsPauseTwelveAndStartFourSecondsApart) {
    meetingWithTake(16.0);
    transport().playButtonClick();
    // The first segment begins where playback starts, at the section's first byte.
    EXPECT_EQ(segmentStart(), 0);
    advance(5000);
    EXPECT_FALSE(transport().TranscriptionPausing) << "five seconds play";
    // No pause at exactly 5000 ms, but one within the next 100 ms.
    ASSERT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 100), 0);

    std::vector<qint64> starts{0};
    for (int segment = 1; segment <= 2; ++segment) {
        SCOPED_TRACE(segment);
        // The automatic pause: the tray keeps the playing look.
        const qint64 pausedAt = pos();
        EXPECT_GT(pausedAt - starts.back(), 5 * 44100);
        // The pause falls between 5 s and 5.05 s after the segment start: 220,500 to 222,705
        // bytes.
        EXPECT_LE(pausedAt - starts.back(), 44100 * 5.05);
        EXPECT_TRUE(transport().Playing);
        EXPECT_TRUE(transport().PlaybackPaused);
        EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
        // During an automatic pause the tray and the Pause button keep the playing pictures,
        // PauseM, unlike an ordinary pause, which shows PauseA.
        EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseM.BMP"));
        // The segment played whole (the device catches up with the clock
        // after the timers of the same 5 ms step, so it may run that much on).
        const QByteArray& played = outputs.back()->played().back().bytes;
        EXPECT_EQ(played, section.mid(starts.back(), played.size()));
        // 221 bytes is the 5 ms of one clock step at 44100 bytes/s (220.5).
        EXPECT_NEAR(double(played.size()), double(pausedAt - starts.back()), 221);
        // At 11,990 ms the pause still holds and the position has not moved; 10 ms later it ends.
        advance(12000 - 10);
        EXPECT_TRUE(transport().PlaybackPaused) << "the pause lasts twelve seconds";
        EXPECT_EQ(pos(), pausedAt);
        advance(10);
        EXPECT_FALSE(transport().PlaybackPaused);
        EXPECT_FALSE(transport().TranscriptionPausing);
        // One second back, and the next segment starts there.
        EXPECT_EQ(pos(), pausedAt - 44100);
        EXPECT_EQ(segmentStart(), pausedAt - 44100);
        starts.push_back(segmentStart());
        // Five seconds played minus the one-second rewind puts consecutive starts 4 s (176,400
        // bytes) apart, within 50 ms.
        EXPECT_NEAR(double(starts[segment] - starts[segment - 1]), 4 * 44100, 44100 * 0.05);
        // The next pause must come 4990 to 5200 ms later, so each segment plays five whole seconds
        // again.
        ASSERT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 5200), 4990);
        EXPECT_EQ(lastSessionStart(), starts.back());
    }
    transport().stopButtonClick();
    advance(100);
    EXPECT_FALSE(transport().Playing);
    EXPECT_FALSE(transport().TranscriptionPausing);
    // Stopping also ends the transcription timer, so no pause can fire after playback.
    EXPECT_FALSE(transcriber().timer().isActive());
}

TEST_F(TranscriptionTest, OggSegmentsCountInRawBytes) {
    meetingWithTake(16.0, true);
    playToFirstPause();
    const qint64 pausedAt = pos();
    // For Ogg the five seconds are counted in raw (encoded) bytes, within a tenth of a raw second.
    EXPECT_NEAR(double(pausedAt), 5.0 * cassette().VorbisOneSecondRawBytes(),
                0.1 * cassette().VorbisOneSecondRawBytes());
    advance(12000);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(pos(), pausedAt - second());
    EXPECT_EQ(segmentStart(), pausedAt - second());
    ASSERT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 6000), 0);
    // Five seconds of decoded audio each time.
    const auto& sessions = outputs.back()->played();
    // One session per segment, because the rewind after the pause opens the device again.
    ASSERT_EQ(sessions.size(), 2u);
    // Decoded Ogg is 22050 Hz, 16-bit mono: 22050 × 2 = 44100 bytes/s, so five seconds plus one 50
    // ms margin is about 222,705 bytes.
    for (const auto& s : sessions) EXPECT_NEAR(double(s.bytes.size()), 5.05 * 44100, 0.06 * 44100);

    // The steps go by four seconds of raw bytes.
    const qint64 L = 4 * second();
    // Both steps move by this same amount in raw bytes.
    EXPECT_EQ(transcriber().segmentAdvance(), L);
    const qint64 pausedAgain = pos();
    // During an automatic pause, Forward only ends it with the one-second rewind; it takes no
    // step.
    transcriber().TranscriptionForward();  // ends the pause
    const qint64 segment = pausedAgain - second();
    EXPECT_EQ(segmentStart(), segment);
    // Now playing, Forward moves a whole segment on.
    transcriber().TranscriptionForward();
    EXPECT_EQ(segmentStart(), segment + L);
    EXPECT_EQ(pos(), segment + L);
    transcriber().TranscriptionBack();
    // Each Back starts from a segment's first byte, which the case table shows goes to the
    // previous segment, so two Backs go from segment + L to segment − L.
    transcriber().TranscriptionBack();
    EXPECT_EQ(segmentStart(), segment - L);
    EXPECT_EQ(pos(), segment - L);
    transport().stopButtonClick();
    advance(100);
}

// The step arithmetic, stopped, in a section of 10.5 s (8-bit mono, so one
// second is 44,100 bytes and a segment advances 4 s).
TEST_F(TranscriptionTest, StepsGoByWholeSegmentsWithinTheSection) {
    meetingWithTake(10.5);
    struct Case {
        const char* name;
        bool back;
        double segment, at;  // seconds into the section
        double target;
    };
    // The cases show the rules. Back within the first second of the segment (5.0 s included) goes
    // to the previous segment, later restarts it, and never goes below 0. Forward goes to the next
    // segment boundary but never past the last start in the section, 8 s here (12 s would lie
    // beyond 10.5 s).
    const std::vector<Case> cases = {
        {"back early in a segment", true, 4.0, 4.5, 0.0},
        {"back exactly a second in", true, 4.0, 5.0, 0.0},
        {"back later in a segment", true, 4.0, 6.0, 4.0},
        {"back from the segment start", true, 8.0, 8.0, 4.0},
        {"back from before the segment", true, 8.0, 3.0, 0.0},
        {"back not before the section", true, 2.0, 2.5, 0.0},
        {"forward before the segment", false, 4.0, 3.0, 4.0},
        {"forward inside a segment", false, 0.0, 1.0, 4.0},
        {"forward on a segment boundary", false, 0.0, 4.0, 8.0},
        {"forward near the end", false, 0.0, 9.5, 8.0},
        {"forward past the last segment", false, 4.0, 10.4, 8.0},
    };
    const qint64 end = cassette().MessageEnd() - cassette().MessageStart();
    // The last case's position, 10.4 s, must still lie inside the section.
    ASSERT_GT(end, qint64(10.4 * 44100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set directly with playback stopped, so each case tests only the step
        // arithmetic.
        transcriber().SegmentStart = cassette().MessageStart() + qint64(c.segment * 44100);
        cassette().setCurrentPos(cassette().MessageStart() + qint64(c.at * 44100));
        c.back ? transcriber().TranscriptionBack() : transcriber().TranscriptionForward();
        EXPECT_EQ(pos(), qint64(c.target * 44100));
        EXPECT_EQ(segmentStart(), qint64(c.target * 44100));
        // The counter shows the section's length truncated to 00:10 and the target in whole
        // seconds.
        EXPECT_EQ(view().counter(), QStringLiteral("00:10 / ") + MinutesSeconds(int(c.target)));
        // A step while stopped moves the position without starting playback.
        EXPECT_FALSE(transport().Playing);
    }
}

TEST_F(TranscriptionTest, BackEarlyInASegmentGoesToThePreviousOneAndLaterRestartsIt) {
    struct Case {
        const char* name;
        int intoSegmentMs;
        bool previous;
    };
    // 500 ms into a segment is within its first second, so Back goes to the previous one; 2500 ms
    // is past it, so Back restarts the segment.
    for (const Case c : {Case{"early", 500, true}, Case{"later", 2500, false}}) {
        SCOPED_TRACE(c.name);
        // A fresh controller and an empty list of outputs for each case, so the previous case's
        // sessions are not counted.
        controller.reset();
        outputs.clear();
        meetingWithTake(14.0);
        playToFirstPause();
        // The 12 s pause ends and the second segment starts one second before the pause point.
        advance(12000);  // the second segment starts
        const qint64 segment = segmentStart();
        // `>` against 4 × 44100 − 1 means the segment starts at 176,400 bytes or later.
        ASSERT_GT(segment, 4 * 44100 - 1);
        advance(c.intoSegmentMs);
        transcriber().TranscriptionBack();
        const qint64 target = c.previous ? segment - 4 * 44100 : segment;
        EXPECT_EQ(pos(), target);
        EXPECT_EQ(segmentStart(), target);
        advance(1000);
        EXPECT_TRUE(transport().Playing);
        EXPECT_FALSE(transport().PlaybackPaused);
        // A Back during playback keeps playing, from a new session at the target.
        EXPECT_EQ(lastSessionStart(), target);
        // The device was opened again at the target: five more seconds play.
        EXPECT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 4500), 3990);
        transport().stopButtonClick();
        advance(100);
    }
}

TEST_F(TranscriptionTest, StepsDuringAnAutomaticPausePlayOn) {
    struct Case {
        const char* name;
        bool back;
    };
    for (const Case c : {Case{"forward ends the pause", false}, Case{"back restarts the segment", true}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        outputs.clear();
        meetingWithTake(12.0);
        playToFirstPause();
        const qint64 pausedAt = pos();
        // Three seconds into the twelve-second pause.
        advance(3000);
        c.back ? transcriber().TranscriptionBack() : transcriber().TranscriptionForward();
        EXPECT_FALSE(transport().PlaybackPaused);
        EXPECT_FALSE(transport().TranscriptionPausing);
        EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
        // Forward only ends the pause (with the transcription rewind); back
        // goes to the start of the segment that paused.
        const qint64 target = c.back ? 0 : pausedAt - 44100;
        EXPECT_EQ(pos(), target);
        EXPECT_EQ(segmentStart(), target);
        advance(100);
        EXPECT_EQ(lastSessionStart(), target);
        // The next automatic pause comes after five seconds of the new segment.
        EXPECT_GE(advanceUntil([this] { return transport().TranscriptionPausing; }, 5200), 4900);
        // Five seconds of the new segment, within 60 ms.
        EXPECT_NEAR(double(pos() - target), 5 * 44100, 0.06 * 44100);
        transport().stopButtonClick();
        advance(100);
    }
}

TEST_F(TranscriptionTest, PauseDuringAnAutomaticPauseLeavesAnOrdinaryPause) {
    meetingWithTake(12.0);
    playToFirstPause();
    const qint64 pausedAt = pos();
    advance(2000);
    // Pause pressed during the automatic pause makes it an ordinary one: the pause pictures appear
    // and the transcription timer stops ending it.
    transport().pauseButtonClick();
    EXPECT_TRUE(transport().PlaybackPaused);
    EXPECT_FALSE(transport().TranscriptionPausing);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("pause.ico"));
    EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseA.BMP"));
    EXPECT_EQ(pos(), pausedAt);
    // 15,000 ms is well past the 12 s at which the automatic pause would have ended.
    advance(15000);
    EXPECT_TRUE(transport().PlaybackPaused) << "the timer no longer ends it";
    EXPECT_EQ(pos(), pausedAt);
    transport().pauseButtonClick();
    EXPECT_FALSE(transport().PlaybackPaused);
    // 13230 bytes is 0.3 s at 44100 bytes/s, the rewind an ordinary resume applies instead of the
    // transcription second.
    EXPECT_EQ(pos(), pausedAt - 13230) << "the instant rewind of an ordinary pause";
    EXPECT_EQ(segmentStart(), pausedAt - 13230);
    advance(500);
    EXPECT_EQ(lastSessionStart(), pausedAt - 13230);
    transport().stopButtonClick();
    advance(100);
}

TEST_F(TranscriptionTest, StepsDuringAnOrdinaryPausePlayOnFromTheTarget) {
    meetingWithTake(12.0);
    transport().playButtonClick();
    advance(3000);
    transport().pauseButtonClick();
    ASSERT_TRUE(transport().PlaybackPaused);
    // Paused 3 s into the first segment, past its first second, so Back restarts segment 0 and
    // resumes playback.
    transcriber().TranscriptionBack();
    EXPECT_EQ(pos(), 0);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
    EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseM.BMP"));
    advance(1000);
    EXPECT_EQ(lastSessionStart(), 0);
    // About one second played from 0, within 10 ms (441 bytes).
    EXPECT_NEAR(double(outputs.back()->played().back().bytes.size()), 44100, 441);
    transport().pauseButtonClick();
    // After a step has resumed playback, the next Pause press pauses again rather than resuming.
    EXPECT_TRUE(transport().PlaybackPaused) << "pause and resume still pair up";
    transport().stopButtonClick();
    advance(100);
}

// The wheel and the positioner jump a paused playback and it plays on; the
// pause's timer, due 4 s after the jump, must not pause it again.
TEST_F(TranscriptionTest, JumpsDuringAnAutomaticPausePlayOn) {
    struct Case {
        const char* name;
        bool wheel;
    };
    for (const Case c : {Case{"wheel", true}, Case{"positioner", false}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        outputs.clear();
        meetingWithTake(12.0);
        playToFirstPause();
        const qint64 pausedAt = pos();
        advance(8000);
        // For the positioner case the target is one second into the section.
        qint64 target = 44100;
        if (c.wheel) {
            transport().navigator().wheel(1, false);
            // Play's instant rewind, then a tenth of the section.
            target = pausedAt - 13230 + (cassette().MessageEnd() - cassette().MessageStart()) / 10;
        } else {
            transport().navigator().setPositionerProgress(target);
        }
        EXPECT_FALSE(transport().PlaybackPaused);
        EXPECT_FALSE(transport().TranscriptionPausing);
        EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
        EXPECT_EQ(pos(), target);
        // 4500 ms passes the moment the automatic pause's timer would have been due.
        advance(4500);
        EXPECT_TRUE(transport().Playing);
        EXPECT_FALSE(transport().PlaybackPaused);
        EXPECT_EQ(lastSessionStart(), target);
        // 4.5 s in one session, within 10 ms, shows that no pause interrupted it.
        EXPECT_NEAR(double(outputs.back()->played().back().bytes.size()), 4.5 * 44100, 441);
        transport().stopButtonClick();
        advance(100);
    }
}

TEST_F(TranscriptionTest, SwitchingTheModeOffDuringAnAutomaticPauseResumesAtOnce) {
    meetingWithTake(14.0);
    playToFirstPause();
    const qint64 pausedAt = pos();
    advance(1000);
    controller->setTranscription(false);
    EXPECT_FALSE(transport().Transcription);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_FALSE(transport().TranscriptionPausing);
    EXPECT_FALSE(transcriber().timer().isActive());
    // Turning the mode off resumes with the transcription rewind of one second, not the 0.3 s of
    // an ordinary resume.
    EXPECT_EQ(pos(), pausedAt - 44100);
    EXPECT_FALSE(view().menu(MenuItem::Transcription).checked);
    EXPECT_FALSE(view().transcriptionMark());
    // Without the mode, playback runs past five seconds.
    advance(7000);
    EXPECT_TRUE(transport().Playing);
    EXPECT_FALSE(transport().PlaybackPaused);
    // Seven uninterrupted seconds, longer than any segment.
    EXPECT_NEAR(double(outputs.back()->played().back().bytes.size()), 7 * 44100, 441);
    transport().stopButtonClick();
    advance(100);
}

TEST_F(TranscriptionTest, TheMarkAndTheMenuCheckFollowTheModeAndHideDuringATake) {
    // Written before the controller starts, so the mode is on from the stored setting.
    store.WriteSetting(QStringLiteral("Transcription"), QStringLiteral("YES"));
    startController();
    EXPECT_TRUE(transport().Transcription);
    EXPECT_TRUE(view().menu(MenuItem::Transcription).checked);
    EXPECT_TRUE(view().transcriptionMark());
    audio.input = QStringLiteral("tone:440");
    transport().recButtonClick();
    ASSERT_TRUE(transport().Recording);
    // While recording, the mark is hidden but the menu keeps its check.
    EXPECT_FALSE(view().transcriptionMark());
    EXPECT_TRUE(view().menu(MenuItem::Transcription).checked);
    advance(6500);
    transport().stopButtonClick();
    EXPECT_TRUE(view().transcriptionMark());
    controller->setTranscription(false);
    EXPECT_FALSE(view().menu(MenuItem::Transcription).checked);
    EXPECT_FALSE(view().transcriptionMark());
    // Off, a playback runs past five seconds and the steps do nothing.
    transport().playButtonClick();
    advance(6000);
    EXPECT_FALSE(transport().PlaybackPaused);
    const qint64 at = pos();
    // With the mode off both steps are ignored: the position does not move and no new session
    // opens.
    transcriber().TranscriptionBack();
    transcriber().TranscriptionForward();
    EXPECT_EQ(pos(), at);
    EXPECT_EQ(outputs.back()->played().size(), 1u);
    transport().stopButtonClick();
    advance(100);
}

TEST_F(TranscriptionTest, WithoutRoomForASegmentTheStepsDoNothing) {
    struct Case {
        const char* length;
        // Tenths of a second: "20" is 2.0 s and "15" is 1.5 s, each at least as long as the
        // segment length beside it.
        const char* rewind;  // tenths of a second
    };
    for (const Case c : {Case{"2", "20"}, Case{"1", "15"}}) {
        SCOPED_TRACE(testing::Message() << c.length << " s, rewind " << c.rewind);
        controller.reset();
        outputs.clear();
        // Written after the reset and before the meeting, so the store holds them when the meeting
        // is set up.
        store.WriteSetting(QStringLiteral("TranscriptionLength"), QString::fromLatin1(c.length));
        store.WriteSetting(QStringLiteral("TranscriptionRewind"), QString::fromLatin1(c.rewind));
        meetingWithTake(6.0);
        // A rewind at least as long as the segment leaves no advance: 2 s against 2.0 s, 1 s
        // against 1.5 s.
        EXPECT_LE(transcriber().segmentAdvance(), 0);
        transport().playButtonClick();
        advance(500);
        transcriber().TranscriptionForward();
        transcriber().TranscriptionBack();
        EXPECT_EQ(segmentStart(), 0);
        advance(500);
        EXPECT_EQ(outputs.back()->played().size(), 1u) << "no jump";
        // 500 + 500 ms of play in one session, about 44,100 bytes, shows the steps neither jumped
        // nor paused.
        EXPECT_NEAR(double(outputs.back()->played().back().bytes.size()), 44100, 441);
        transport().stopButtonClick();
        advance(100);
    }
}

}  // namespace
}  // namespace quillon::test
