// 16-bit and stereo audio plays, inserts and cuts from whole sample frames
// whatever moved the position there: the wheel, the rewind and forward steps
// (one second of 8-bit mono is an odd number of bytes at 11,025 Hz), the exact
// time positioner, a click in the audio editor, the desktop's media control,
// and the hot keys. Each case moves, plays, and compares what the output
// played with the section's audio.

#include <random>

#include "app/mpris_player.h"
#include "audio_test_support.h"
#include "controller_fixture.h"
#include "editing/audio_editor_model.h"
#include "sound/wav_file.h"

namespace quillon::test {
namespace {

struct Format {
    const char* name;
    int rate, channels, bits;
    int frame() const { return channels * bits / 8; }
};
constexpr Format kMono16{"11,025 Hz 16-bit mono", 11025, 1, 16};
constexpr Format kStereo16{"11,025 Hz 16-bit stereo", 11025, 2, 16};

// Noise, so that any stretch of a section is found at one place only.
QString WriteNoise(const QString& path, const WaveFormat& format, double seconds) {
    std::minstd_rand random(11);
    QByteArray noise(qsizetype(seconds * format.sampleRate) * format.blockAlign(), Qt::Uninitialized);
    for (char& b : noise) b = char(random() >> 8);
    WavWriter w;
    EXPECT_TRUE(w.create(path, format));
    EXPECT_TRUE(w.write(noise.constData(), noise.size()));
    EXPECT_TRUE(w.finish());
    return path;
}

class FramePositionTest : public ControllerFixture {
public:
    // The moves below reach the fixture through a reference.
    using ControllerFixture::advance;
    using ControllerFixture::cassette;
    using ControllerFixture::controller;
    using ControllerFixture::prompts;
    using ControllerFixture::transport;

    // A meeting of one take of noise, at rest at its start.
    void meeting(const Format& f, int takeMs = 3900) {
        controller.reset();
        outputs.clear();
        inputs.clear();
        audio.input = WriteNoise(root.filePath(QStringLiteral("noise.wav")),
                                 WaveFormat{f.rate, f.channels, f.bits}, takeMs / 1000.0 + 2);
        newMeeting(f.rate, f.channels, f.bits);
        record(takeMs);
        store.WriteSetting(QStringLiteral("AutoRewindOnStop"), QStringLiteral("NO"));
        transport().settings.autoRewindOnStop = false;
        transport().navigator().SelectSection(1);
        cassette().closeStream();
        section = sectionAudio(1);
        ASSERT_GT(section.size(), f.rate * f.frame());
    }
    qint64 offset() { return cassette().CurrentPos() - cassette().MessageStart(); }
    qint64 frameDown(qint64 bytes) { return bytes - bytes % cassette().frameBytes(); }
    qint64 length() { return cassette().MessageEnd() - cassette().MessageStart(); }
    // Plays ms from where the position stands and stops.
    void playFor(int ms) {
        transport().playButtonClick();
        ASSERT_TRUE(transport().Playing);
        advance(ms);
        transport().stopButtonClick();
        advance(50);
        ASSERT_FALSE(transport().Playing);
    }
    // Where in the section the output's last session began; every byte it
    // played is the section's from there on.
    qint64 lastSessionStart(const Format& f) {
        const auto& sessions = outputs.back()->played();
        EXPECT_FALSE(sessions.empty());
        if (sessions.empty()) return -1;
        const QByteArray& bytes = sessions.back().bytes;
        EXPECT_GE(bytes.size(), 1024);
        const qsizetype at = section.indexOf(bytes.left(1024));
        EXPECT_GE(at, 0) << "the output played what the section does not hold";
        EXPECT_EQ(at % f.frame(), 0) << "playback began inside a frame";
        EXPECT_EQ(bytes.size() % f.frame(), 0);
        EXPECT_EQ(bytes, section.mid(at, bytes.size()));
        return at;
    }

    QByteArray section;
};

// --- moves while stopped, then Play

struct Move {
    const char* name;
    // Moves the position; returns where it meant to go, in bytes from the
    // section's start, before rounding to a frame.
    std::function<qint64(FramePositionTest&)> move;
    // The move plays by itself (the audio editor's Play).
    bool plays = false;
    // During playback: how long the device may have played on while the
    // move waited for its tick.
    int slackMs = 0;
};

// The bytes MPRIS's microseconds come to, as the player rounds them.
qint64 MprisBytes(FramePositionTest& t, qint64 us);

TEST_F(FramePositionTest, PlayAfterEachMoveStartsOnAWholeFrame) {
    const std::vector<Move> moves = {
        {"wheel",
         [](FramePositionTest& t) {
             t.transport().navigator().wheel(1, false);  // 10 % of the section
             return t.length() / 10;
         }},
        {"fine wheel, three notches",
         [](FramePositionTest& t) {
             t.transport().navigator().wheel(3, true);
             return 3 * (t.length() / 100);
         }},
        {"forward held one tick",
         [](FramePositionTest& t) {
             t.transport().navigator().forwButtonMouseDown();
             t.advance(Navigator::kTimer1Ms);
             t.transport().navigator().forwButtonMouseUp();
             return qint64(t.cassette().SampleRate);
         }},
        {"forward three ticks, rewind one",
         [](FramePositionTest& t) {
             t.transport().navigator().forwButtonMouseDown();
             t.advance(3 * Navigator::kTimer1Ms);
             t.transport().navigator().forwButtonMouseUp();
             t.transport().navigator().rewButtonMouseDown();
             t.advance(Navigator::kTimer1Ms);
             t.transport().navigator().rewButtonMouseUp();
             // Each step lands on a frame.
             const qint64 step = t.cassette().SampleRate;
             return t.frameDown(t.frameDown(t.frameDown(step) + step) + step) - step;
         }},
        {"forward and rewind hot keys",
         [](FramePositionTest& t) {
             t.controller->HKForwardHotKey();
             t.controller->HKForwardHotKey();
             t.controller->HKRewindHotKey();
             const qint64 step = t.cassette().SampleRate;
             return t.frameDown(t.frameDown(step) + step) - step;
         }},
        {"positioner",
         [](FramePositionTest& t) {
             const qint64 to = t.transport().navigator().positionerMaximum() / 3 + 1;
             t.transport().navigator().setPositionerProgress(to);
             return to;
         }},
        {"instant rewind hot key",
         [](FramePositionTest& t) {
             t.transport().navigator().setPositionerProgress(t.length() / 2);
             t.transport().settings.instantRewindInterval = 7;
             const qint64 from = t.offset();
             t.controller->HKPreRewHotKey();
             return from - std::llround(0.7 * t.cassette().OneSecondBytes());
         }},
        {"transcription forward hot key",
         [](FramePositionTest& t) {
             t.controller->setTranscription(true);
             t.transport().settings.transcriptionLength = 3;
             t.transport().settings.transcriptionRewind = 0.7;
             t.controller->HKTransFwdHotKey();
             t.controller->setTranscription(false);
             return std::llround(2.3 * t.cassette().OneSecondBytes());
         }},
        {"media control: SetPosition",
         [](FramePositionTest& t) {
             MprisPlayer player(*t.controller);
             player.setPosition(player.trackId(), 1234583);  // µs
             return MprisBytes(t, 1234583);
         }},
        {"media control: Seek",
         [](FramePositionTest& t) {
             MprisPlayer player(*t.controller);
             player.seek(987690);
             return MprisBytes(t, 987690);
         }},
        {"audio editor: a click on the level trace, then Play",
         [](FramePositionTest& t) {
             qint64 meant = -1;
             t.prompts.editor = [&](AudioEditorHost& host) {
                 AudioEditorModel editor(host);
                 editor.timeLinePressed(101);
                 editor.timeLineReleased(101);
                 meant = qint64(editor.curTime() * host.bytesPerSecond());
                 editor.play();
                 t.advance(300);
                 editor.stop();
                 t.advance(50);
             };
             t.controller->openAudioEditor();
             t.prompts.editor = nullptr;
             return meant;
         },
         true},
    };
    for (const Format& f : {kMono16, kStereo16}) {
        SCOPED_TRACE(f.name);
        meeting(f);
        for (const Move& m : moves) {
            SCOPED_TRACE(m.name);
            cassette().setCurrentPos(cassette().MessageStart());
            const qint64 meant = m.move(*this);
            ASSERT_GT(meant, 0);
            ASSERT_NE(meant % f.frame(), 0) << "the move must aim inside a frame";
            const qint64 expected = meant - meant % f.frame();
            if (!m.plays) {
                EXPECT_EQ(offset(), expected);
                playFor(300);
            }
            EXPECT_EQ(lastSessionStart(f), expected);
        }
    }
}

// --- moves during playback: the device opens again where the move went

TEST_F(FramePositionTest, JumpsDuringPlaybackGoOnFromWholeFrames) {
    const std::vector<Move> moves = {
        {"wheel",
         [](FramePositionTest& t) {
             t.transport().player().syncPosition();
             const qint64 from = t.offset();
             t.transport().navigator().wheel(1, true);
             return from + t.length() / 100;
         }},
        {"forward held one tick",
         [](FramePositionTest& t) {
             t.transport().player().syncPosition();
             const qint64 from = t.offset();
             t.transport().navigator().forwButtonMouseDown();
             t.advance(Navigator::kTimer1Ms);
             t.transport().navigator().forwButtonMouseUp();
             return from + t.cassette().SampleRate;
         },
         false, 2 * Navigator::kTimer1Ms},
        {"pause and resume",
         [](FramePositionTest& t) {
             t.transport().pauseButtonClick();
             t.transport().settings.instantRewindInterval = 3;
             const qint64 from = t.offset();
             t.transport().pauseButtonClick();
             return from - std::llround(0.3 * t.cassette().OneSecondBytes());
         }},
        {"instant rewind hot key",
         [](FramePositionTest& t) {
             t.transport().settings.instantRewindInterval = 5;
             t.transport().player().syncPosition();
             const qint64 from = t.offset();
             t.controller->HKPreRewHotKey();
             return from - std::llround(0.5 * t.cassette().OneSecondBytes());
         }},
        {"media control: Seek",
         [](FramePositionTest& t) {
             MprisPlayer player(*t.controller);
             t.transport().player().syncPosition();
             const qint64 target = player.position() - 250001;
             player.seek(-250001);
             return MprisBytes(t, target);
         }},
    };
    for (const Format& f : {kMono16, kStereo16}) {
        SCOPED_TRACE(f.name);
        meeting(f);
        for (const Move& m : moves) {
            SCOPED_TRACE(m.name);
            cassette().setCurrentPos(cassette().MessageStart() + length() / 4);
            transport().playButtonClick();
            ASSERT_TRUE(transport().Playing);
            advance(1003);
            const qint64 meant = m.move(*this);
            const qint64 expected = meant - meant % f.frame();
            advance(400);
            transport().stopButtonClick();
            advance(50);
            const double slack = double(m.slackMs) * f.rate * f.frame() / 1000;
            EXPECT_NEAR(double(lastSessionStart(f)), double(expected), slack);
        }
    }
}

// --- an insert where a move left the position

TEST_F(FramePositionTest, AnInsertAfterAMoveGoesBetweenWholeFrames) {
    for (const Format& f : {kMono16, kStereo16}) {
        SCOPED_TRACE(f.name);
        meeting(f, 3000);
        transport().navigator().wheel(3, true);
        const qint64 at = offset();
        EXPECT_EQ(at % f.frame(), 0);
        EXPECT_EQ(at, 3 * (length() / 100) - 3 * (length() / 100) % f.frame());
        record(500, true);
        const QByteArray after = sectionAudio(1);
        const qint64 take = after.size() - section.size();
        EXPECT_GT(take, 0);
        EXPECT_EQ(take % f.frame(), 0);
        EXPECT_EQ(after.left(at), section.left(at));
        EXPECT_EQ(after.mid(at + take), section.mid(at));
        // The take is the input's noise, frame by frame.
        WavReader input;
        ASSERT_TRUE(input.open(audio.input));
        const qsizetype from = input.readAll().indexOf(after.mid(at, 1024));
        EXPECT_GE(from, 0);
        EXPECT_EQ(from % f.frame(), 0);
    }
}

qint64 MprisBytes(FramePositionTest& t, qint64 us) {
    return std::llround(double(us) * t.cassette().OneSecondBytes() / 1e6);
}

}  // namespace
}  // namespace quillon::test
