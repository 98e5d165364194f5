// Moving through a meeting through the controller: rewind and forward held
// while stopped and while playing, previous and next section (and slow and
// fast play while playing), the mouse wheel, the exact time positioner and
// the counter, for both cassette kinds.

#include <random>

#include "audio_test_support.h"
#include "controller_fixture.h"
#include "platform/file_system.h"
#include "sound/wav_file.h"

namespace quillon::test {
namespace {

// Each cassette kind for the tests: its sample rate, channel count, bits per sample, and whether
// sections are kept as Ogg Vorbis files. It feeds both `newMeeting` and the WaveFormat of the
// noise input.
struct Kind {
    const char* name;
    int rate, channels, bits;
    bool ogg;
};
// 8-bit mono: a step of SampleRate bytes is one second; 16-bit stereo: a
// quarter of one; Ogg Vorbis: raw bytes of the section file.
constexpr Kind kPcm8{"pcm 44.1 kHz 8-bit mono", 44100, 1, 8, false};
// A frame here is 2 channels × 16 bits = 4 bytes. A step of 22,050 bytes leaves 22,050 % 4 = 2, so
// stepped positions must be rounded down to a frame.
constexpr Kind kPcm16{"pcm 22.05 kHz 16-bit stereo", 22050, 2, 16, false};
// Positions in this kind count bytes of the compressed section file, not samples.
constexpr Kind kOgg{"ogg 22.05 kHz mono", 22050, 1, 16, true};

// Noise, so that any stretch of a section is found at one place only.
QString WriteNoiseWav(const QString& path, const WaveFormat& format, double seconds) {
    // A fixed seed makes the noise, and so every position the tests derive from it, the same on
    // every run.
    std::minstd_rand random(7);
    // The size is frames × bytes per frame. For example, 2.5 s at 44,100 Hz 8-bit mono is 110,250
    // bytes. The buffer is left uninitialized because the next loop writes every byte.
    QByteArray noise(qsizetype(seconds * format.sampleRate) * format.blockAlign(), Qt::Uninitialized);
    // The shift drops the lowest eight bits of each generator value; the char conversion then
    // keeps the next eight.
    for (char& b : noise) b = char(random() >> 8);
    WavWriter w;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // failed write is reported and the path is still returned.
    EXPECT_TRUE(w.create(path, format));
    EXPECT_TRUE(w.write(noise.constData(), noise.size()));
    EXPECT_TRUE(w.finish());
    return path;
}

class NavigationTest : public ControllerFixture {
protected:
    // A new meeting with a take of each length (noise), at rest in section
    // `current`.
    void meeting(const Kind& kind, std::initializer_list<int> takesMs, int current = 1) {
        // The noise input holds one second more than all the takes together; each take is a length
        // in milliseconds, so {1000, 3300, 1000} gives 6.3 s of noise.
        int total = 1000;
        for (const int ms : takesMs) total += ms;
        // Each `record` call in this method takes its audio from this noise file, so every section
        // is a different stretch of the same random bytes.
        audio.input = WriteNoiseWav(root.filePath(QStringLiteral("noise.wav")),
                                    WaveFormat{kind.rate, kind.channels, kind.bits}, total / 1000.0);
        // Dropping the controller and the output records from an earlier pass of a test's loop
        // means `outputs.back()` later refers to this meeting's output only.
        controller.reset();
        outputs.clear();
        newMeeting(kind.rate, kind.channels, kind.bits, kind.ogg);
        for (const int ms : takesMs) record(ms);
        // Selecting the section, closing its stream and then waiting the kTimer3Ms period leaves
        // the cassette at rest. The delayed work that timer schedules after a section change has
        // then already run before the test starts.
        navigator().SelectSection(current);
        cassette().closeStream();
        advance(Navigator::kTimer3Ms);
    }
    // A take of ms with larger clock steps (long takes).
    void longTake(int ms) {
        // Used where a take lasts minutes: the clock moves in 50 ms steps instead of the default.
        // `deliverPosted` then hands over the events posted by the stop before the test reads the
        // cassette.
        transport().recButtonClick();
        ASSERT_TRUE(transport().Recording);
        advance(ms, 50);
        transport().stopButtonClick();
        deliverPosted();
    }
    // Shortcuts. Positions are byte offsets in the cassette; `start` and `end` bound the current
    // section, so `pos() - start()` is the offset into it.
    Navigator& navigator() { return transport().navigator(); }
    qint64 start() { return cassette().MessageStart(); }
    qint64 end() { return cassette().MessageEnd(); }
    qint64 pos() { return cassette().CurrentPos(); }
    // Where each output session began in the section, checked against the
    // section's audio: every session plays the section from its start on.
    std::vector<qint64> sessionStarts(const QByteArray& section) {
        // The first 4096 bytes of each session are looked up in the section. Because the section
        // is noise, that stretch matches at one place only. The whole session is then compared
        // byte for byte from that offset, and an unmatched session records -1.
        std::vector<qint64> starts;
        // Only the sessions of the most recent output are read, which is why `meeting` clears
        // `outputs`.
        for (const auto& s : outputs.back()->played()) {
            const qsizetype at = section.indexOf(s.bytes.left(4096));
            starts.push_back(at);
            EXPECT_EQ(s.bytes, section.mid(at, s.bytes.size())) << "session " << starts.size();
        }
        return starts;
    }
};

// --- rewind and forward

TEST_F(NavigationTest, HeldWhileStoppedTheyStepEveryTickAndStopAtTheSectionsEnds) {
    for (const Kind& kind : {kPcm8, kPcm16, kOgg}) {
        SCOPED_TRACE(kind.name);
        // Compressed noise takes some 7 kB a second: a longer section.
        if (kind.ogg)
            meeting(kind, {1000, 12500, 1000}, 2);
        else
            meeting(kind, {1000, 3300, 1000}, 2);
        // One step is `rate` bytes per tick: one second for 8-bit mono, a quarter second for
        // 16-bit stereo, and a stretch of compressed bytes for Ogg.
        const qint64 step = kind.rate;
        // The section must be longer than two steps and not a whole number of steps. This makes
        // the last forward step and the last rewind step land clipped at the section's end or
        // start. For example, 3.3 s of 8-bit mono is about 145,530 bytes, which is not a multiple
        // of 44,100.
        ASSERT_GT(end() - start(), 2 * step);
        ASSERT_NE((end() - start()) % step, 0);
        // An uncompressed position stays on a whole frame (a step of 22,050
        // bytes is not one of 16-bit stereo).
        const qint64 frame = kind.ogg ? 1 : kind.channels * kind.bits / 8;
        // Rounds down to a frame boundary counted from the section start. Positions at or past
        // either end are passed through unchanged so that clipping compares with the ends exactly.
        // For 16-bit stereo, start + 22,050 becomes start + 22,048.
        auto frameDown = [&](qint64 at) {
            return at <= start() || at >= end() ? at : at - (at - start()) % frame;
        };

        navigator().forwButtonMouseDown();
        // Pressing forward wakes the cassette before any step is taken.
        EXPECT_FALSE(cassette().Sleep());
        advance(Navigator::kTimer1Ms - 1);
        EXPECT_EQ(pos(), start()) << "the first step comes at the first tick";
        std::vector<qint64> got, expected;
        // Each tick adds one step and rounds down to a frame. The first position at or past the
        // end is recorded as the end, and the loop stops there.
        for (qint64 at = frameDown(start() + step);; at = frameDown(at + step)) {
            expected.push_back(std::min(at, end()));
            if (at >= end()) break;
        }
        expected.push_back(end());  // held at the end, it stays there
        for (size_t i = 0; i < expected.size(); ++i) {
            // The first advance is 1 ms, completing the kTimer1Ms period begun above; each later
            // advance is one full period, so one step is taken per iteration.
            advance(i == 0 ? 1 : Navigator::kTimer1Ms);
            got.push_back(pos());
        }
        EXPECT_EQ(got, expected);
        navigator().forwButtonMouseUp();
        EXPECT_TRUE(cassette().Sleep());
        EXPECT_FALSE(navigator().timer1().isActive());
        // At the end of the section the position equals the duration, so both halves of the
        // counter read the same.
        const QString duration = MinutesSeconds(cassette().MessageDuration());
        EXPECT_EQ(view().counter(), duration + " / " + duration);

        navigator().rewButtonMouseDown();
        got.clear();
        expected.clear();
        // The rewind mirrors the forward run: steps back from the end, rounded to frames and
        // clipped at the section start.
        for (qint64 at = frameDown(end() - step);; at = frameDown(at - step)) {
            expected.push_back(std::max(at, start()));
            if (at <= start()) break;
        }
        expected.push_back(start());
        for (size_t i = 0; i < expected.size(); ++i) {
            advance(Navigator::kTimer1Ms);
            got.push_back(pos());
        }
        EXPECT_EQ(got, expected);
        navigator().rewButtonMouseUp();
        EXPECT_EQ(view().counter(), duration + " / 00:00");
        EXPECT_EQ(cassette().MessageNumber(), 2) << "the steps stay in the section";
    }
}

TEST_F(NavigationTest, AClickShorterThanATickMovesNothing) {
    // Each case pairs a button's press and release handlers, as member function pointers, so one
    // loop body tests all four buttons.
    struct Case {
        const char* name;
        void (Navigator::*down)();
        void (Navigator::*up)();
    };
    for (const Case c :
         {Case{"forward", &Navigator::forwButtonMouseDown, &Navigator::forwButtonMouseUp},
          Case{"rewind", &Navigator::rewButtonMouseDown, &Navigator::rewButtonMouseUp},
          Case{"next section", &Navigator::forwEButtonMouseDown, &Navigator::forwEButtonMouseUp},
          Case{"previous section", &Navigator::rewSButtonMouseDown, &Navigator::rewSButtonMouseUp}}) {
        SCOPED_TRACE(c.name);
        meeting(kPcm8, {1200, 3200, 1200}, 2);
        // 44,100 bytes is one second into section 2 for 8-bit mono. Rewind and previous section
        // would therefore have somewhere to go if a press moved anything.
        navigator().setPositionerProgress(44100);
        const qint64 at = pos();
        (navigator().*c.down)();
        // The release comes 1 ms before the first tick would be due.
        advance(Navigator::kTimer1Ms - 1);
        (navigator().*c.up)();
        // The extra half second would let a late tick show up as a moved position or a changed
        // section.
        advance(500);
        EXPECT_EQ(pos(), at);
        EXPECT_EQ(cassette().MessageNumber(), 2);
        EXPECT_FALSE(navigator().timer1().isActive());
        EXPECT_TRUE(cassette().Sleep());
    }
}

TEST_F(NavigationTest, HeldWhilePlayingTheyJumpEveryTick) {
    // The expected effect of each jump, compared with where the session before it stopped.
    enum Move { Ahead, Stays, Back, ToStart };
    struct Case {
        const char* name;
        bool forward;
        double from;  // seconds into the section where playback starts
        bool fast;    // fast play before the jumps
        std::vector<Move> moves;
    };
    const std::vector<Case> cases = {
        {"forward", true, 1.0, false, {Ahead, Ahead, Ahead}},
        {"forward during fast play", true, 1.0, true, {Ahead}},
        {"forward near the end", true, 8.5, false, {Ahead, Stays, Stays, Stays}},
        {"rewind", false, 4.0, false, {Back, Back}},
        {"rewind near the start", false, 1.5, false, {Back, ToStart, ToStart}},
    };
    // One jump's worth in 8-bit mono at 44,100 Hz: one second of section bytes.
    const qint64 step = 44100;
    // The devices catch up with the clock after the timers of the same step:
    // what a jump takes as played may trail the device by that step (1 ms, at
    // up to 48,196 Hz).
    const double slack = 49;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single 10.5 s take gives section 1 and enough room for several one-second jumps either
        // way.
        meeting(kPcm8, {10500});
        const QByteArray section = sectionAudio(1);
        // The start offset is seconds × 44,100 bytes. For example, 8.5 s gives 374,850.
        navigator().setPositionerProgress(qint64(c.from * 44100));
        transport().playButtonClick();
        advance(200);
        if (c.fast) {
            // SpeedUp raises the rate to 48,196 Hz, which starts a second output session before
            // the jumps.
            transport().player().SpeedUp();
            advance(100);
            ASSERT_EQ(transport().PlaybackRate, 48196);
        }
        c.forward ? navigator().forwButtonMouseDown() : navigator().rewButtonMouseDown();
        // One tick per expected jump, advanced in 1 ms clock steps so the devices follow the
        // timers closely.
        for (size_t i = 0; i < c.moves.size(); ++i) advance(Navigator::kTimer1Ms, 1);
        c.forward ? navigator().forwButtonMouseUp() : navigator().rewButtonMouseUp();
        EXPECT_TRUE(transport().Playing);
        EXPECT_EQ(transport().PlaybackRate, 44100) << "a jump returns to normal speed";
        advance(100);
        transport().stopButtonClick();
        advance(100);

        // One output session before the jumps (two with the speed change in
        // place), then one per jump, each where the jump went.
        const auto& sessions = outputs.back()->played();
        const std::vector<qint64> starts = sessionStarts(section);
        // The index of the session that was playing when the first jump came. It is 0 for normal
        // speed and 1 when fast play added a session.
        const size_t first = sessions.size() - c.moves.size() - 1;
        ASSERT_EQ(first, c.fast ? 1u : 0u);
        EXPECT_EQ(sessions.back().format.sampleRate, 44100);
        for (size_t i = 0; i < c.moves.size(); ++i) {
            SCOPED_TRACE(i);
            // Where playback had got to when the jump came: the session's start in the section
            // plus the bytes it played.
            const qint64 reached = starts[first + i] + sessions[first + i].bytes.size();
            const qint64 next = starts[first + i + 1];
            switch (c.moves[i]) {
                case Ahead:
                    EXPECT_NEAR(next, reached + step, slack);
                    break;
                case Stays:
                    // Once a further step would go past the section's end, the next session begins
                    // where the last one stopped.
                    EXPECT_NEAR(next, reached, slack) << "near the end playback restarts where it is";
                    break;
                case Back:
                    EXPECT_NEAR(next, reached - step, slack);
                    break;
                case ToStart:
                    // A rewind step that would go below the section start begins the next session
                    // at offset 0.
                    EXPECT_EQ(next, 0);
                    break;
            }
        }
    }
}

// --- sections

TEST_F(NavigationTest, HeldSectionButtonsMoveOneSectionPerTickAndTheDisplaysFollow) {
    for (const Kind& kind : {kPcm8, kOgg}) {
        SCOPED_TRACE(kind.name);
        // Four sections, starting at section 1, so the first forward tick goes to section 2.
        meeting(kind, {1200, 2200, 3200, 1200});
        // Only section 3 is named. Sections 2 and 4 show the standing text `unnamed`.
        ASSERT_TRUE(cassette().WriteSectionName(3, QStringLiteral("Budget")));
        cassette().closeStream();
        // The two colours are prefixed to the ticker's text, the first while it stands and the
        // third while it scrolls, as the checks below compare.
        const QString c1 = controller->document().state.mnameTextColor1;
        const QString c3 = controller->document().state.mnameTextColor3;
        // At section 1 there is no previous section, so that button shows UnpressedNO.
        EXPECT_EQ(view().status(TransportButton::PreviousSection), ButtonStatus::UnpressedNO);
        EXPECT_EQ(view().status(TransportButton::NextSection), ButtonStatus::UnpressedOK);
        EXPECT_EQ(view().messageLabel(), QStringLiteral("1/4"));

        struct Shown {
            int number;
            QString counter, label;
            ButtonStatus previous, next;
            QString standing;
        };
        const QString unnamed = c1 + controller->messages()[49];
        const ButtonStatus ok = ButtonStatus::UnpressedOK, no = ButtonStatus::UnpressedNO;
        // Each row is the display after one tick. The counter's duration is the section length in
        // whole seconds (2.2 s reads 00:02) and the position is 0. The last row repeats the one
        // before, because a held button at the last section changes nothing.
        const std::vector<Shown> forward = {
            {2, "00:02 / 00:00", "2/4", ok, ok, unnamed},
            {3, "00:03 / 00:00", "3/4", ok, ok, c1 + "Budget"},
            {4, "00:01 / 00:00", "4/4", ok, no, unnamed},
            {4, "00:01 / 00:00", "4/4", ok, no, unnamed},
        };
        const std::vector<Shown> back = {
            {3, "00:03 / 00:00", "3/4", ok, ok, c1 + "Budget"},
            {2, "00:02 / 00:00", "2/4", ok, ok, unnamed},
            {1, "00:01 / 00:00", "1/4", no, ok, unnamed},
            {1, "00:01 / 00:00", "1/4", no, ok, unnamed},
        };
        // After each tick the cursor must sit at the new section's start, and the section bounds
        // must be the section's own.
        auto follow = [&](const std::vector<Shown>& expected) {
            for (const Shown& s : expected) {
                SCOPED_TRACE(s.number);
                advance(Navigator::kTimer1Ms);
                EXPECT_EQ(cassette().MessageNumber(), s.number);
                EXPECT_EQ(view().counter(), s.counter);
                EXPECT_EQ(view().messageLabel(), s.label);
                EXPECT_EQ(view().status(TransportButton::PreviousSection), s.previous);
                EXPECT_EQ(view().status(TransportButton::NextSection), s.next);
                EXPECT_EQ(view().ticker(), s.standing);
                EXPECT_TRUE(view().tickerStanding());
                EXPECT_EQ(pos(), start());
                // An Ogg section is a file of its own, spanning 0 to its file size. A PCM
                // section's bounds come from its record in the section table.
                if (kind.ogg) {
                    EXPECT_EQ(start(), 0);
                    EXPECT_EQ(end(), FileSize(controller->document().files.FTmpCassetteFileName()));
                } else {
                    const std::optional<SectionRecord> r = cassette().LookUp(s.number);
                    ASSERT_TRUE(r);
                    EXPECT_EQ(start(), r->start);
                    EXPECT_EQ(end(), r->end);
                }
            }
        };

        navigator().forwEButtonMouseDown();
        follow(forward);
        navigator().forwEButtonMouseUp();
        EXPECT_TRUE(cassette().Sleep());
        // A second after the last change the ticker scrolls the section text.
        advance(Navigator::kTimer3Ms - Navigator::kTimer1Ms - 5);
        EXPECT_TRUE(view().tickerStanding());
        advance(Navigator::kTimer1Ms + 5);
        EXPECT_FALSE(view().tickerStanding());
        // Scrolling text: ticker file name, the third colour, message 47 filled with the section
        // number, a separator, then the section's name.
        EXPECT_EQ(view().ticker(), controller->document().TickerFileName() + c3 +
                                       controller->messages()[47].arg(4) + "|" +
                                       cassette().ReadSectionName(4));

        // The rewind starts from section 4, where the forward run stopped, and stops at section 1.
        navigator().rewSButtonMouseDown();
        follow(back);
        navigator().rewSButtonMouseUp();
        EXPECT_TRUE(cassette().Sleep());
    }
}

TEST_F(NavigationTest, SelectingASectionLeavesTheCassetteAsItWas) {
    for (const Kind& kind : {kPcm8, kOgg}) {
        SCOPED_TRACE(kind.name);
        meeting(kind, {1200, 2200});
        navigator().SelectSection(2);
        EXPECT_EQ(cassette().MessageNumber(), 2);
        EXPECT_TRUE(cassette().Sleep()) << "the section list selects between operations";
    }
}

TEST_F(NavigationTest, WhilePlayingTheSectionButtonsAreSlowAndFastPlayOneStepAPress) {
    // Section 2 of 5 s gives room to play while the buttons change speed.
    meeting(kPcm8, {1200, 5000, 1200}, 2);
    transport().playButtonClick();
    // While playing, both section buttons show UnpressedNO and carry message 54 as the hint; after
    // the stop they return to UnpressedOK and message 33.
    EXPECT_EQ(view().status(TransportButton::PreviousSection), ButtonStatus::UnpressedNO);
    EXPECT_EQ(view().status(TransportButton::NextSection), ButtonStatus::UnpressedNO);
    EXPECT_EQ(view().button(TransportButton::NextSection).hint, controller->messages()[54]);
    navigator().forwEButtonMouseDown();
    // The rate changes at the press, not at a tick.
    EXPECT_EQ(transport().PlaybackRate, 48196) << "at once";
    advance(500);
    navigator().forwEButtonMouseUp();
    EXPECT_EQ(transport().PlaybackRate, 48196) << "nothing repeats";
    // Each press moves one speed step: from 48,196 to 44,100, then to 40,004.
    navigator().rewSButtonMouseDown();
    advance(500);
    navigator().rewSButtonMouseUp();
    navigator().rewSButtonMouseDown();
    navigator().rewSButtonMouseUp();
    EXPECT_EQ(transport().PlaybackRate, 40004);
    EXPECT_EQ(cassette().MessageNumber(), 2);

    // Paused, the buttons do nothing; Play goes on at normal speed where the
    // playback paused.
    advance(200);
    transport().pauseButtonClick();
    // The offset into section 2 at the pause, checked later against where the resumed session
    // starts.
    const qint64 pausedAt = pos() - start();
    navigator().forwEButtonMouseDown();
    navigator().forwEButtonMouseUp();
    // A press while paused leaves the rate unchanged.
    EXPECT_EQ(transport().PlaybackRate, 40004);
    transport().playButtonClick();
    EXPECT_EQ(transport().PlaybackRate, 44100);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
    advance(500);
    const auto& last = outputs.back()->played().back();
    EXPECT_EQ(last.format.sampleRate, 44100);
    // Half a second at 44,100 one-byte frames is 22,050 bytes, within 441 (1 %).
    EXPECT_NEAR(double(last.bytes.size()), 0.5 * 44100, 441) << "it plays";
    // The resumed session starts exactly at the paused offset.
    EXPECT_EQ(sessionStarts(sectionAudio(2)).back(), pausedAt);
    transport().stopButtonClick();
    advance(100);
    EXPECT_FALSE(transport().Playing);
    EXPECT_EQ(view().button(TransportButton::NextSection).hint, controller->messages()[33]);
    EXPECT_EQ(view().status(TransportButton::PreviousSection), ButtonStatus::UnpressedOK);
    EXPECT_EQ(view().status(TransportButton::NextSection), ButtonStatus::UnpressedOK);
}

// --- the wheel

TEST_F(NavigationTest, TheWheelMovesBySteppedPercentsWithinTheSection) {
    // With a step of 20, one notch moves 20 % of the section, and one fine notch 1 %. For example,
    // 0.5 with two fine notches gives 0.52.
    store.WriteSetting(QStringLiteral("MouseWheelStep"), QStringLiteral("20"));
    struct Case {
        double from;  // fraction of the section
        int notches;
        bool fine;
        double to;
    };
    // Moves are clipped to the section. For example, 0.9 + 20 % gives 1.0, 0.1 − 20 % gives 0.0,
    // and nine notches from 0.5 stop at the end.
    const std::vector<Case> cases = {
        {0.0, 1, false, 0.2},  {0.5, -1, false, 0.3}, {0.5, 2, true, 0.52}, {0.9, 1, false, 1.0},
        {0.1, -1, false, 0.0}, {0.5, -1, true, 0.49}, {0.3, 3, false, 0.9}, {0.5, 9, false, 1.0},
    };
    for (const Kind& kind : {kPcm8, kOgg}) {
        SCOPED_TRACE(kind.name);
        meeting(kind, {1200, 5000}, 2);
        const double length = double(end() - start());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " " << c.notches << " fine " << c.fine);
            // Each case sets the position directly, so the cases do not depend on one another.
            cassette().setCurrentPos(start() + qint64(c.from * length));
            navigator().wheel(c.notches, c.fine);
            // The tolerance allows one byte of rounding per notch, plus one.
            EXPECT_NEAR(double(pos()), start() + c.to * length, std::abs(c.notches) + 1.0);
            EXPECT_GE(pos(), start());
            EXPECT_LE(pos(), end());
            EXPECT_EQ(view().counter(), MinutesSeconds(cassette().MessageDuration()) + " / " +
                                            MinutesSeconds(cassette().MessagePosition()));
        }
        // Wheeling while stopped moves the position without starting playback.
        EXPECT_FALSE(transport().Playing);
    }
}

TEST_F(NavigationTest, TheWheelResumesAPausedPlaybackThenJumps) {
    meeting(kPcm8, {10500});
    const QByteArray section = sectionAudio(1);
    transport().playButtonClick();
    advance(2000);
    transport().pauseButtonClick();
    const qint64 pausedAt = pos() - start();
    // No MouseWheelStep is written in this test, so the notch moves 10 %, per the comment below.
    navigator().wheel(1, false);
    EXPECT_TRUE(transport().Playing);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
    EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseM.BMP"));
    // The resume's instant rewind (0.3 s), then 10 % of the section.
    const qint64 target = pausedAt - 13230 + (end() - start()) / 10;
    EXPECT_EQ(pos() - start(), target);
    advance(500);
    transport().stopButtonClick();
    advance(100);
    const std::vector<qint64> starts = sessionStarts(section);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back(), target);
    // The session after the jump plays half a second: about 22,050 bytes, within 1 %.
    EXPECT_NEAR(double(outputs.back()->played().back().bytes.size()), 0.5 * 44100, 441);
}

TEST_F(NavigationTest, TheWheelDoesNothingDuringATake) {
    meeting(kPcm8, {3000});
    transport().recButtonClick();
    ASSERT_TRUE(transport().Recording);
    advance(500);
    // The cursor and counter during the take are recorded so any change from the wheel shows up.
    const qint64 at = pos();
    const QString counter = view().counter();
    navigator().wheel(-1, false);
    navigator().wheel(2, true);
    EXPECT_EQ(pos(), at);
    EXPECT_EQ(view().counter(), counter);
    EXPECT_TRUE(transport().Recording);
    transport().stopButtonClick();
}

// --- the exact time positioner and the counter

TEST_F(NavigationTest, ThePositionerIsRefusedDuringATakeAtAnotherSpeedAndForAnEmptyCounter) {
    // A steady tone input is enough here; this test compares no audio.
    audio.input = QStringLiteral("tone:440");
    newMeeting(44100, 1, 8);
    // Before any take the counter shows zero on both sides, and the positioner is unavailable.
    EXPECT_EQ(view().counter(), QStringLiteral("00:00 / 00:00"));
    EXPECT_FALSE(navigator().positionerAvailable()) << "empty meeting";
    transport().recButtonClick();
    advance(1500);
    EXPECT_FALSE(navigator().positionerAvailable()) << "during a take";
    transport().stopButtonClick();
    EXPECT_TRUE(navigator().positionerAvailable()) << "stopped";
    transport().playButtonClick();
    advance(100);
    EXPECT_TRUE(navigator().positionerAvailable()) << "playing";
    transport().player().SpeedUp();
    EXPECT_FALSE(navigator().positionerAvailable()) << "fast play";
    // Play during fast play returns to normal speed, and with it the positioner.
    transport().playButtonClick();  // back to normal speed
    EXPECT_TRUE(navigator().positionerAvailable()) << "normal speed again";
    transport().stopButtonClick();
    advance(100);
}

TEST_F(NavigationTest, ThePositionerAlignsToWholeFramesAndLabelsPercentAndTime) {
    struct Case {
        const char* name;
        Kind kind;
        int frame;
    };
    // The frame size the positioner rounds to per kind: 1 byte for 8-bit mono, 4 for 16-bit
    // stereo, 2 for 16-bit mono Ogg.
    for (const Case c :
         {Case{"8-bit mono", kPcm8, 1}, Case{"16-bit stereo", kPcm16, 4}, Case{"ogg 16-bit mono", kOgg, 2}}) {
        SCOPED_TRACE(c.name);
        meeting(c.kind, {1200, 3000}, 2);
        // The positioner's range is the section length in bytes, and it starts at 0.
        EXPECT_EQ(navigator().positionerMaximum(), end() - start());
        EXPECT_EQ(navigator().positionerProgress(), 0);
        EXPECT_EQ(navigator().positionerLabel(), QStringLiteral("0% (00:00)"));
        const qint64 half = navigator().positionerMaximum() / 2;
        // Every value from a frame boundary up to one frame above it gives the boundary. For
        // example, with a frame of 4 and half 12,345, inputs 12,344 to 12,347 all give 12,344.
        for (int extra = 0; extra < c.frame; ++extra) {
            navigator().setPositionerProgress(half - half % c.frame + extra);
            EXPECT_EQ(navigator().positionerProgress(), half - half % c.frame);
            EXPECT_EQ(pos(), start() + half - half % c.frame);
        }
        EXPECT_EQ(navigator().positionerLabel(),
                  QStringLiteral("50% (%1)").arg(MinutesSeconds(cassette().MessagePosition())));
        // A value past the maximum stops at the last whole frame in the section; a negative one
        // stops at the start.
        navigator().setPositionerProgress(navigator().positionerMaximum() + 1000);
        EXPECT_EQ(pos(), end() - (end() - start()) % c.frame);
        navigator().setPositionerProgress(-5);
        EXPECT_EQ(pos(), start());
    }

    // A section of 2:28 at 1:02: the counter shows the duration first.
    meeting(Kind{"11 kHz", 11025, 1, 8, false}, {});
    audio.input = QStringLiteral("tone:440");
    longTake(148600);
    // 148.6 s is shown as 148 whole seconds.
    ASSERT_EQ(cassette().MessageDuration(), 148);
    // 62 × 11,025 + 100 bytes is just over 62 s. 683,650 / (148.6 × 11,025) is 41.7 %, shown
    // rounded as 42 %.
    navigator().setPositionerProgress(62 * 11025 + 100);
    EXPECT_EQ(view().counter(), QStringLiteral("02:28 / 01:02"));
    EXPECT_EQ(navigator().positionerLabel(), QStringLiteral("42% (01:02)"));
}

TEST_F(NavigationTest, ThePositionerStartsAPausedPlaybackAgainWhereItPoints) {
    meeting(kPcm8, {10500});
    const QByteArray section = sectionAudio(1);
    transport().playButtonClick();
    advance(1000);
    transport().pauseButtonClick();
    ASSERT_TRUE(transport().PlaybackPaused);
    // Six seconds at 44,100 one-byte frames.
    navigator().setPositionerProgress(6 * 44100);
    EXPECT_FALSE(transport().PlaybackPaused);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("play.ico"));
    EXPECT_EQ(view().button(TransportButton::Pause).picture, QStringLiteral("PauseM.BMP"));
    EXPECT_EQ(pos() - start(), 6 * 44100) << "no instant rewind";
    advance(1000);
    EXPECT_TRUE(transport().Playing);
    EXPECT_FALSE(transport().PlaybackPaused);
    // The duration of 10.5 s shows as 00:10. The position is 6 s from the positioner plus 1 s
    // played.
    EXPECT_EQ(view().counter(), QStringLiteral("00:10 / 00:07"));
    // Pause and resume still work as a pair.
    transport().pauseButtonClick();
    EXPECT_TRUE(transport().PlaybackPaused);
    const qint64 pausedAt = pos() - start();
    transport().pauseButtonClick();
    EXPECT_FALSE(transport().PlaybackPaused);
    advance(200);
    transport().stopButtonClick();
    advance(100);
    const std::vector<qint64> starts = sessionStarts(section);
    // Three sessions: the first play, the one from the positioner, and the one after pause and
    // resume.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1], 6 * 44100);
    EXPECT_NEAR(double(outputs.back()->played()[1].bytes.size()), 44100, 441);
    // Resuming with the pause button starts 13,230 bytes (0.3 s at 44,100 Hz) before the paused
    // offset, unlike the positioner.
    EXPECT_EQ(starts[2], pausedAt - 13230);
}

TEST_F(NavigationTest, TheCounterShowsTheDurationFirst) {
    meeting(kPcm8, {3000});
    struct Case {
        int duration, position;
        bool full;
        const char* shown;
    };
    // With `full`, both duration and position are shown, otherwise the position alone. Minutes go
    // past 99: 7,500 s is 125:00, and 6,005 s is 100:05.
    for (const Case c : {Case{330, 62, true, "05:30 / 01:02"}, Case{7500, 0, true, "125:00 / 00:00"},
                         Case{7500, 7499, true, "125:00 / 124:59"}, Case{0, 6005, false, "100:05"},
                         Case{9, 3, false, "00:03"}}) {
        navigator().ShowCounter(c.duration, c.position, c.full);
        EXPECT_EQ(view().counter(), QString::fromLatin1(c.shown));
    }
    // A position past the duration shows the duration and, while stopped,
    // puts the position at the section's end.
    navigator().ShowCounter(2, 5, true);
    EXPECT_EQ(view().counter(), QStringLiteral("00:02 / 00:02"));
    EXPECT_EQ(pos(), end());
}

}  // namespace
}  // namespace quillon::test
