// The device contract (block queue, notifications, pause, reset, close,
// position) on the simulated devices, driven by a manual clock.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>
#include <array>
#include <cstdlib>
#include <optional>

#include "audio_test_support.h"
#include "sound/audio_devices.h"
#include "sound/simulated_wave_device.h"
#include "sound/wav_file.h"
#include "sound/wave_loops.h"
#include "sound/wave_messages.h"

namespace quillon {
namespace {

using test::deliverPosted;

// One notification as received. bytesRecorded is copied at the moment of the call, so later reuse
// of the header cannot change it.
struct Note {
    int message;
    WaveHeader* header;
    quint32 bytesRecorded;
};

// Blocks of one size with the notifications they came back with.
class Blocks {
public:
    // Both vectors get their size here and never grow, so each header's data pointer into
    // m_storage stays valid.
    Blocks(int count, int size) : m_storage(count, std::vector<char>(size)), m_headers(count) {
        for (int i = 0; i < count; ++i) {
            m_headers[i].data = m_storage[i].data();
            m_headers[i].bufferLength = static_cast<quint32>(size);
        }
    }
    WaveHeader* operator[](int i) { return &m_headers[i]; }
    // Pointer arithmetic against m_headers: valid only for headers that belong to this object.
    int indexOf(const WaveHeader* h) const { return static_cast<int>(h - m_headers.data()); }
    WaveCallback callback() {
        // Captures this, so the Blocks object must outlive every device it hands this callback to.
        return [this](int message, WaveHeader* h) { notes.push_back({message, h, h->bytesRecorded}); };
    }
    std::vector<Note> notes;

private:
    std::vector<std::vector<char>> m_storage;
    std::vector<WaveHeader> m_headers;
};

class SimulatedDevices : public ::testing::Test {
protected:
    // deliverPosted drains events left over from earlier tests. Every device built from config
    // shares the manual clock, so its time moves only when a test calls advanceUs or advanceMs.
    void SetUp() override {
        test::ensureApp();
        deliverPosted();
        config.clock = clock;
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    SimulatedAudioConfig config;
};

// Largest difference between two PCM byte strings, in sample steps.
int maxSampleDifference(const QByteArray& a, const QByteArray& b, int bits) {
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    if (bits == 8) {
        for (qsizetype i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(quint8(a[i])) - int(quint8(b[i]))));
    } else {
        for (qsizetype i = 0; i + 1 < a.size(); i += 2)
            worst = std::max(worst, std::abs(qFromLittleEndian<qint16>(a.constData() + i) -
                                             qFromLittleEndian<qint16>(b.constData() + i)));
    }
    return worst;
}

QByteArray toneBytes(const WaveFormat& f, qint64 fromFrame, qint64 bytes) {
    // Makes the tone long enough to reach the requested slice, plus 10 ms, then cuts it out. At
    // 11,025 Hz 8-bit mono, frame 11,576 and 1,024 bytes ask for about 1.153 s.
    const double seconds = double(fromFrame * f.blockAlign() + bytes) / f.bytesPerSecond() + 0.01;
    return test::makeTone(f, 1000, seconds).mid(fromFrame * f.blockAlign(), bytes);
}

qint64 usFor(const WaveFormat& f, qint64 bytes) {
    // The + 1 makes up for the integer division rounding down, so the last byte is surely due. For
    // example, 2,560 bytes at 11,025 bytes per second give 232,199 + 1 = 232,200 µs.
    return bytes * 1000000 / f.bytesPerSecond() + 1;
}

// ---------------------------------------------------------------------------
// Capture

TEST_F(SimulatedDevices, CaptureFillsBlocksInOrderAndDeliversThemThroughTheEventLoop) {
    for (const WaveFormat format : {WaveFormat{11025, 1, 8}, WaveFormat{44100, 2, 16}}) {
        SCOPED_TRACE(format.sampleRate);
        config.input = QStringLiteral("tone:1000");
        Blocks blocks(4, 1024);
        SimulatedWaveIn in(config);
        ASSERT_EQ(in.open(format, blocks.callback()), MmResult::NoError);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(in.prepareHeader(blocks[i]), MmResult::NoError);
            ASSERT_EQ(in.addBuffer(blocks[i]), MmResult::NoError);
        }
        ASSERT_EQ(in.start(), MmResult::NoError);
        // Two and a half blocks' worth of time: two blocks fill and the third is half full, so it
        // is not returned.
        clock->advanceUs(usFor(format, 2 * 1024 + 512));
        EXPECT_TRUE(blocks.notes.empty()) << "notifications wait for the event loop";
        deliverPosted();
        ASSERT_EQ(blocks.notes.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(blocks.notes[i].message, MM_WIM_DATA);
            EXPECT_EQ(blocks.notes[i].header, blocks[i]);
            EXPECT_EQ(blocks.notes[i].bytesRecorded, 1024u);
            // A returned block has WHDR_DONE set and WHDR_INQUEUE cleared.
            EXPECT_EQ(blocks[i]->flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        }
        const QByteArray got = QByteArray(blocks[0]->data, 1024) + QByteArray(blocks[1]->data, 1024);
        // Both blocks together must match the first 2,048 bytes of the tone to within one sample
        // step.
        EXPECT_LE(maxSampleDifference(got, toneBytes(format, 0, 2048), format.bitsPerSample), 1);
        EXPECT_EQ(in.close(), MmResult::NoError);
    }
}

TEST_F(SimulatedDevices, StopReturnsThePartlyFilledBlockAndStartGoesOnWithTheOthers) {
    const WaveFormat format{11025, 1, 8};
    config.input = QStringLiteral("tone:1000");
    Blocks blocks(3, 1024);
    SimulatedWaveIn in(config);
    ASSERT_EQ(in.open(format, blocks.callback()), MmResult::NoError);
    for (int i = 0; i < 3; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    clock->advanceMs(50);
    ASSERT_EQ(in.stop(), MmResult::NoError);
    deliverPosted();
    ASSERT_EQ(blocks.notes.size(), 1u);
    EXPECT_EQ(blocks.notes[0].header, blocks[0]);
    EXPECT_EQ(blocks.notes[0].bytesRecorded, 551u);  // 50 ms at 11,025 Hz
    // Stop returns only the block being filled; the two untouched ones stay queued for the next
    // start.
    EXPECT_EQ(in.queuedCount(), 2);

    // Nothing is captured while stopped; after start the audio is that of the
    // moment, not a backlog from the pause.
    clock->advanceMs(1000);
    deliverPosted();
    EXPECT_EQ(blocks.notes.size(), 1u);
    in.start();
    clock->advanceUs(usFor(format, 1024));
    deliverPosted();
    ASSERT_EQ(blocks.notes.size(), 2u);
    EXPECT_EQ(blocks.notes[1].header, blocks[1]);
    // The second block continues at frame 551 + 11,025 = 11,576: the stopped second is skipped,
    // not played back later.
    EXPECT_LE(maxSampleDifference(QByteArray(blocks[1]->data, 1024), toneBytes(format, 11576, 1024), 8), 1);
}

TEST_F(SimulatedDevices, DeliverReturnedHandsOverAtOnceWhatWasCaptured) {
    // Two blocks and a half captured, and more than the blocks hold waiting
    // in the device: the handler queues each block again as it gets it, so
    // delivering now takes in everything, in order, then stop adds the rest.
    const WaveFormat format{11025, 1, 8};
    config.input = QStringLiteral("tone:1000");
    Blocks blocks(2, 1024);
    SimulatedWaveIn in(config);
    QByteArray taken;
    std::vector<int> order;
    ASSERT_EQ(in.open(format,
                      [&](int, WaveHeader* h) {
                          order.push_back(blocks.indexOf(h));
                          taken.append(h->data, h->bytesRecorded);
                          in.unprepareHeader(h);
                          in.prepareHeader(h);
                          in.addBuffer(h);
                      }),
              MmResult::NoError);
    for (int i = 0; i < 2; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    // Three full blocks plus 300 bytes become due at once, more than the two queued blocks can
    // hold.
    clock->advanceUs(usFor(format, 3 * 1024 + 300));
    // deliverReturned runs the callbacks directly and returns how many it ran. The handler queues
    // block 0 again after the first call, so it fills a third time.
    EXPECT_EQ(in.deliverReturned(), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(in.stop(), MmResult::NoError);
    // Stop returns the block holding the last 300 bytes, for 3 × 1024 + 300 = 3,372 bytes in all.
    EXPECT_EQ(in.deliverReturned(), 1);
    EXPECT_EQ(taken.size(), 3 * 1024 + 300);
    EXPECT_LE(maxSampleDifference(taken, toneBytes(format, 0, taken.size()), 8), 1);
    // The events posted for them find nothing later.
    deliverPosted();
    EXPECT_EQ(order.size(), 4u);
    EXPECT_EQ(in.deliverReturned(), 0);
}

TEST_F(SimulatedDevices, ResetReturnsEveryQueuedBlockInOrder) {
    const WaveFormat format{11025, 1, 8};
    Blocks blocks(3, 1024);
    SimulatedWaveIn in(config);
    in.open(format, blocks.callback());
    for (int i = 0; i < 3; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    clock->advanceMs(50);
    ASSERT_EQ(in.reset(), MmResult::NoError);
    deliverPosted();
    ASSERT_EQ(blocks.notes.size(), 3u);
    // 50 ms at 11,025 Hz is 551 bytes in the first block; the other two are returned empty.
    const std::array<quint32, 3> recorded{551, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks.notes[i].header, blocks[i]);
        EXPECT_EQ(blocks.notes[i].bytesRecorded, recorded[i]);
    }
    EXPECT_EQ(in.queuedCount(), 0);
}

TEST_F(SimulatedDevices, NoBlockIsDeliveredAfterClose) {
    const WaveFormat format{11025, 1, 8};
    Blocks blocks(3, 1024);
    SimulatedWaveIn in(config);
    in.open(format, blocks.callback());
    for (int i = 0; i < 3; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    clock->advanceUs(usFor(format, 1024));  // one block full, its notification posted
    in.reset();                             // the others returned, posted too
    ASSERT_EQ(in.close(), MmResult::NoError);
    deliverPosted();
    // Close leaves every block out of the queue, and the notifications posted before it never
    // reach the callback.
    EXPECT_TRUE(blocks.notes.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(blocks[i]->flags & WHDR_INQUEUE);
        // Each header can be unprepared right after close because none is still queued.
        EXPECT_EQ(in.unprepareHeader(blocks[i]), MmResult::NoError);
    }
}

TEST_F(SimulatedDevices, BlocksMustBePreparedAndCannotBeLentTwice) {
    Blocks blocks(2, 1024);
    SimulatedWaveIn in(config);
    // Preparing before open fails with InvalidHandle.
    EXPECT_EQ(in.prepareHeader(blocks[0]), MmResult::InvalidHandle);
    in.open({22050, 1, 8}, blocks.callback());
    EXPECT_EQ(in.addBuffer(blocks[0]), MmResult::Unprepared);
    WaveHeader empty;
    // A default header has no data, so preparing it is refused.
    EXPECT_EQ(in.prepareHeader(&empty), MmResult::InvalidParam);
    in.prepareHeader(blocks[0]);
    in.prepareHeader(blocks[1]);
    EXPECT_EQ(in.addBuffer(blocks[0]), MmResult::NoError);
    // A block already in the queue cannot be added again or unprepared.
    EXPECT_EQ(in.addBuffer(blocks[0]), MmResult::StillPlaying);
    EXPECT_EQ(in.unprepareHeader(blocks[0]), MmResult::StillPlaying);

    // A block unprepared between its return and its delivery is not delivered.
    in.addBuffer(blocks[1]);
    in.start();
    // 2,048 bytes at 22,050 bytes per second fill both blocks, so both returns are posted.
    clock->advanceUs(usFor({22050, 1, 8}, 2048));
    // Block 0 is already returned, so unpreparing it succeeds. Its posted notification is then
    // dropped and only block 1 is delivered.
    EXPECT_EQ(in.unprepareHeader(blocks[0]), MmResult::NoError);
    deliverPosted();
    ASSERT_EQ(blocks.notes.size(), 1u);
    EXPECT_EQ(blocks.notes[0].header, blocks[1]);
}

TEST_F(SimulatedDevices, CaptureKeepsTheAudioWhileTheProgramIsLate) {
    const WaveFormat format{44100, 2, 16};
    config.input = QStringLiteral("tone:1000");
    Blocks blocks(8, 1024);
    SimulatedWaveIn in(config);
    QByteArray taken;
    std::vector<int> order;
    in.open(format, [&](int, WaveHeader* h) {
        taken.append(h->data, h->bytesRecorded);
        order.push_back(blocks.indexOf(h));
        in.addBuffer(h);
    });
    for (int i = 0; i < 8; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    // One second without the event loop: eight blocks (46 ms) fill at once.
    for (int i = 0; i < 100; ++i) clock->advanceMs(10);
    // The handler queues each block again as it comes back, so each delivery round frees blocks
    // for more of the held audio. Rounds go on until nearly one second (176,400 − 1,024 bytes) has
    // arrived, or for at most 200 rounds.
    for (int round = 0; round < 200 && taken.size() < 176400 - 1024; ++round) deliverPosted();
    EXPECT_EQ(in.droppedBytes(), 0);
    // 172 blocks are 176,128 bytes, just under one second at 176,400 bytes per second.
    ASSERT_GE(taken.size(), 172 * 1024);
    EXPECT_LE(maxSampleDifference(taken, toneBytes(format, 0, taken.size()), 16), 1);
    // With every block queued again at once, the returns keep cycling through the eight blocks in
    // order.
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], int(i % 8)) << "at notification " << i;
}

TEST_F(SimulatedDevices, CaptureDropsTheOldestAudioBeyondItsBuffer) {
    const WaveFormat format{44100, 2, 16};
    config.input = QStringLiteral("tone:1000");
    // 65,536 bytes hold 16,384 frames at 4 bytes per frame.
    config.inputBufferBytes = 65536;
    Blocks blocks(8, 1024);
    SimulatedWaveIn in(config);
    QByteArray taken;
    in.open(format, [&](int, WaveHeader* h) {
        taken.append(h->data, h->bytesRecorded);
        in.addBuffer(h);
    });
    for (int i = 0; i < 8; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    clock->advanceMs(1000);
    deliverPosted();
    // 44,100 frames due: 2,048 went into the blocks, 16,384 were kept.
    EXPECT_EQ(in.droppedBytes(), (44100 - 2048 - 16384) * 4);
    // What follows the blocks is the newest audio kept, not the oldest.
    const qint64 firstKept = 44100 - 16384;
    // The first 8,192 bytes taken are the eight blocks (2,048 frames). The next 4,096 must come
    // from frame 44,100 − 16,384 = 27,716 onward.
    EXPECT_LE(maxSampleDifference(taken.mid(8192, 4096), toneBytes(format, firstKept, 4096), 16), 1);
}

TEST_F(SimulatedDevices, InputRefusesFormatsOutsideItsCapabilities) {
    // Opening must succeed only for formats in this mask. The 22,050 Hz mono 8-bit case is the one
    // that opens, and each other case changes the rate, the channels or the bits.
    config.inputFormats = WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08;
    SimulatedWaveIn in(config);
    EXPECT_EQ(in.supportedFormats(), WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08);
    const struct {
        WaveFormat format;
        MmResult expected;
    } cases[] = {
        {{44100, 1, 8}, MmResult::BadFormat},  {{22050, 2, 8}, MmResult::BadFormat},
        {{22050, 1, 16}, MmResult::BadFormat}, {{44100, 3, 8}, MmResult::BadFormat},
        {{44100, 1, 24}, MmResult::BadFormat}, {{22050, 1, 8}, MmResult::NoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format.sampleRate << "/" << c.format.channels << "/" << c.format.bitsPerSample);
        EXPECT_EQ(in.open(c.format, {}), c.expected);
        // Close after a successful open, so the next case opens a closed device.
        if (in.isOpen()) in.close();
    }
    // inputError makes a new device fail to open with that code, even for a format the mask
    // allows.
    config.inputError = MmResult::NoDriver;
    EXPECT_EQ(SimulatedWaveIn(config).open({22050, 1, 8}, {}), MmResult::NoDriver);
}

TEST_F(SimulatedDevices, InputConvertsAWavFileToTheDeviceFormat) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meeting.wav"));
    const WaveFormat fileFormat{22050, 2, 16};
    WavWriter writer;
    ASSERT_TRUE(writer.create(path, fileFormat));
    const QByteArray tone = test::makeTone(fileFormat, 1000, 1.0);
    ASSERT_TRUE(writer.write(tone.constData(), tone.size()));
    ASSERT_TRUE(writer.finish());

    config.input = path;
    SimulatedWaveIn in(config);
    const WaveFormat format{11025, 1, 8};
    CaptureLoop capture(in);
    ASSERT_EQ(capture.start(format), MmResult::NoError);
    // 1.5 s in 10 ms steps, with a delivery after each step, so blocks keep going back into the
    // queue.
    for (int i = 0; i < 150; ++i) {
        clock->advanceMs(10);
        deliverPosted();
    }
    capture.stop();
    const test::ToneReport r = test::analyzeTone(capture.data(), format, 1000);
    ASSERT_TRUE(r.found);
    EXPECT_NEAR(r.hz, 1000, 5);
    EXPECT_NEAR(r.startSeconds, 0, 0.006);
    // The file holds 1.0 s of tone in 22,050 Hz 16-bit stereo; it must come back at 11,025 Hz
    // 8-bit mono starting at once and lasting 1.0 s, each within 6 ms.
    EXPECT_NEAR(r.seconds, 1.0, 0.006);  // then the file ends and silence follows
    EXPECT_LT(r.phaseJump, 0.1);
}

TEST_F(SimulatedDevices, InputDropsTheOldestAudioOfAWavFileAndGoesOnWhereTimeStands) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.wav"));
    const WaveFormat format{8000, 1, 8};
    // 40,000 bytes at 8,000 bytes per second is five seconds of a repeating ramp, so every offset
    // can be told apart from its neighbours.
    QByteArray audio(40000, Qt::Uninitialized);
    for (int i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i % 251);
    WavWriter writer;
    ASSERT_TRUE(writer.create(path, format));
    ASSERT_TRUE(writer.write(audio.constData(), audio.size()));
    ASSERT_TRUE(writer.finish());

    config.input = path;
    config.inputBufferBytes = 1024;
    Blocks blocks(8, 256);
    SimulatedWaveIn in(config);
    QByteArray taken;
    in.open(format, [&](int, WaveHeader* h) {
        taken.append(h->data, h->bytesRecorded);
        in.addBuffer(h);
    });
    for (int i = 0; i < 8; ++i) {
        in.prepareHeader(blocks[i]);
        in.addBuffer(blocks[i]);
    }
    in.start();
    // Three seconds due: 2,048 bytes fill the blocks, the newest 1,024 are
    // kept, the rest (beyond what the input has read ahead) is dropped.
    clock->advanceMs(3000);
    deliverPosted();
    // Three seconds is 24,000 bytes due: 2,048 fill the eight 256-byte blocks, the newest 1,024
    // are kept, and 24,000 − 2,048 − 1,024 = 20,928 are dropped.
    EXPECT_EQ(in.droppedBytes(), 24000 - 2048 - 1024);
    ASSERT_GE(taken.size(), 3072);
    EXPECT_EQ(taken.left(2048), audio.left(2048));
    // After the blocks come the 1,024 bytes just before the 3 s mark, not the bytes that directly
    // follow the first 2,048.
    EXPECT_EQ(taken.mid(2048, 1024), audio.mid(24000 - 1024, 1024));
}

// ---------------------------------------------------------------------------
// Playback

QByteArray ramp(int bytes, int from = 0) {
    // Values cycle 0 to 250 starting at from, so ramp(400, 800) is the continuation of ramp(800)
    // and concatenations can be compared with a single ramp.
    QByteArray b(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((from + i) % 251);
    return b;
}

TEST_F(SimulatedDevices, OutputPlaysBlocksInOrderAtTheClocksPace) {
    QTemporaryDir dir;
    config.output = dir.filePath(QStringLiteral("played.wav"));
    config.keepPlayed = true;
    const WaveFormat format{8000, 1, 8};  // one byte per 125 us
    QByteArray a = ramp(800), b = ramp(400, 800), c = ramp(80, 1200);
    WaveHeader ha{a.data(), 800}, hb{b.data(), 400}, hc{c.data(), 80};
    std::vector<WaveHeader*> done;
    {
        // The scope makes the device's lifetime end before the file is read below.
        SimulatedWaveOut out(config);
        ASSERT_EQ(out.open(format,
                           [&](int m, WaveHeader* h) {
                               EXPECT_EQ(m, MM_WOM_DONE);
                               done.push_back(h);
                           }),
                  MmResult::NoError);
        for (WaveHeader* h : {&ha, &hb}) {
            out.prepareHeader(h);
            ASSERT_EQ(out.write(h), MmResult::NoError);
        }
        clock->advanceMs(60);
        deliverPosted();
        // 60 ms at 8,000 bytes per second is 480 bytes.
        EXPECT_EQ(out.position(), 480);
        EXPECT_TRUE(done.empty());
        clock->advanceMs(40);
        deliverPosted();
        // At 100 ms, 800 bytes have played, exactly the first block, which is now returned.
        EXPECT_EQ(out.position(), 800);
        ASSERT_EQ(done, std::vector<WaveHeader*>{&ha});
        EXPECT_EQ(out.unprepareHeader(&hb), MmResult::StillPlaying);

        // Time without queued audio passes unplayed.
        clock->advanceMs(300);
        deliverPosted();
        // 300 ms would be 2,400 bytes, but only hb's 400 bytes remain queued, so the position
        // stops at 1,200.
        EXPECT_EQ(out.position(), 1200);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_EQ(done[1], &hb);
        out.prepareHeader(&hc);
        out.write(&hc);
        clock->advanceMs(10);
        deliverPosted();
        EXPECT_EQ(out.position(), 1280);
        ASSERT_EQ(done.size(), 3u);
        // Every byte was played in a single format, so played() holds one run with all three
        // blocks.
        ASSERT_EQ(out.played().size(), 1u);
        EXPECT_EQ(out.played()[0].bytes, a + b + c);
        out.close();
    }
    WavReader file;
    // The file at config.output is read after the device is gone and must hold the same bytes in
    // the same format.
    ASSERT_TRUE(file.open(config.output));
    EXPECT_EQ(file.format(), format);
    EXPECT_EQ(file.readAll(), a + b + c);
}

TEST_F(SimulatedDevices, OutputPauseHoldsThePositionAndResetReturnsEverything) {
    const WaveFormat format{8000, 1, 8};
    QByteArray a = ramp(800), b = ramp(800);
    WaveHeader ha{a.data(), 800}, hb{b.data(), 800};
    std::vector<WaveHeader*> done;
    SimulatedWaveOut out(config);
    out.open(format, [&](int, WaveHeader* h) { done.push_back(h); });
    for (WaveHeader* h : {&ha, &hb}) {
        out.prepareHeader(h);
        out.write(h);
    }
    clock->advanceMs(30);
    ASSERT_EQ(out.pause(), MmResult::NoError);
    clock->advanceMs(500);
    deliverPosted();
    // Only the 30 ms before the pause counts: 240 bytes. The 500 ms paused add nothing and return
    // no block.
    EXPECT_EQ(out.position(), 240);
    EXPECT_TRUE(done.empty());
    out.restart();
    clock->advanceMs(20);
    // 20 ms after restart add 160 bytes, for 400.
    EXPECT_EQ(out.position(), 400);

    // Reset returns both blocks, the half-played one first, and sets the position back to 0.
    ASSERT_EQ(out.reset(), MmResult::NoError);
    deliverPosted();
    EXPECT_EQ(done, (std::vector<WaveHeader*>{&ha, &hb}));
    EXPECT_EQ(out.position(), 0);

    // A paused device stays paused through a reset.
    out.pause();
    out.reset();
    out.write(&ha);
    clock->advanceMs(200);
    // Reset leaves the device paused: 200 ms later nothing has played. After restart, 200 ms cover
    // all 800 bytes of ha.
    EXPECT_TRUE(out.isPaused());
    EXPECT_EQ(out.position(), 0);
    out.restart();
    clock->advanceMs(200);
    deliverPosted();
    EXPECT_EQ(out.position(), 800);
    EXPECT_EQ(done.back(), &ha);
}

// A rate change where playback stands, in place or by reopening the device
// (also when the device refuses to change in place), plays every byte once.
TEST_F(SimulatedDevices, PlaybackChangesRateWhereItStands) {
    struct Case {
        const char* name;
        bool deviceChangesInPlace;
        bool askInPlace;
    };
    // The first two cases differ in what is asked; in the third the device refuses a change in
    // place.
    for (const Case c : {Case{"reopened", true, false}, Case{"in place", true, true},
                         Case{"refused in place, reopened", false, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        config.output = dir.filePath(QStringLiteral("played.wav"));
        config.keepPlayed = true;
        config.rateInPlace = c.deviceChangesInPlace;
        const WaveFormat format{8000, 1, 8};
        const QByteArray audio = ramp(16000);
        SimulatedWaveOut out(config);
        bool finished = false;
        {
            PlaybackLoop playback(out, 4000, 2);
            playback.onFinished = [&] { finished = true; };
            // 16,000 bytes at 8,000 Hz 8-bit mono are two seconds of ramp.
            ASSERT_EQ(playback.play(format, audio), MmResult::NoError);
            for (int i = 0; i < 70; ++i) {
                clock->advanceMs(10);
                deliverPosted();
            }
            // 70 steps of 10 ms at 8,000 bytes per second put playback at 5,600 bytes when the
            // rate changes.
            EXPECT_EQ(playback.position(), 5600);
            playback.changeRate(16000, c.askInPlace);
            deliverPosted();
            EXPECT_EQ(out.format().sampleRate, 16000);
            EXPECT_EQ(playback.position(), 5600);
            // The remaining 10,400 bytes take 650 ms at 16,000 Hz: still unfinished after 640 ms,
            // finished after one more step.
            for (int i = 0; i < 64; ++i) {
                clock->advanceMs(10);
                deliverPosted();
            }
            EXPECT_FALSE(finished) << "10,400 bytes at 16,000 Hz take 650 ms";
            clock->advanceMs(10);
            deliverPosted();
            EXPECT_TRUE(finished);
        }
        // played() splits into one run per format, and together the runs must give back the audio
        // exactly once.
        ASSERT_EQ(out.played().size(), 2u);
        EXPECT_EQ(out.played()[0].format.sampleRate, 8000);
        EXPECT_EQ(out.played()[0].bytes.size(), 5600);
        EXPECT_EQ(out.played()[1].format.sampleRate, 16000);
        EXPECT_EQ(out.played()[0].bytes + out.played()[1].bytes, audio);

        // The file keeps the first format: the fast part is half as long in it.
        out.close();
        WavReader file;
        ASSERT_TRUE(file.open(config.output));
        EXPECT_EQ(file.format(), format);
        // Exactly: the converter's held-back tail reached the file.
        EXPECT_EQ(file.frames(), 5600 + 5200);
    }
}

TEST_F(SimulatedDevices, RateChangesNeedAnOpenDeviceAndAValidRate) {
    SimulatedWaveOut out(config);
    // A rate change on a device that is not open fails with InvalidHandle.
    EXPECT_EQ(out.setSampleRate(22050), MmResult::InvalidHandle);
    ASSERT_EQ(out.open({11025, 1, 8}, nullptr), MmResult::NoError);
    // A refused rate leaves the open format unchanged; the 15,121 Hz request then takes effect in
    // place.
    EXPECT_EQ(out.setSampleRate(500), MmResult::BadFormat);
    EXPECT_EQ(out.format().sampleRate, 11025);
    EXPECT_EQ(out.setSampleRate(15121), MmResult::NoError);
    EXPECT_EQ(out.format().sampleRate, 15121);
    config.rateInPlace = false;
    SimulatedWaveOut fixed(config);
    ASSERT_EQ(fixed.open({11025, 1, 8}, nullptr), MmResult::NoError);
    // With rateInPlace off, the open device refuses the change with NotSupported and keeps its
    // rate.
    EXPECT_EQ(fixed.setSampleRate(15121), MmResult::NotSupported);
    EXPECT_EQ(fixed.format().sampleRate, 11025);
}

// ---------------------------------------------------------------------------
// Choice of implementation and the words of failures

TEST(AudioImplementationChoice, EnvironmentFirstThenSettingThenReal) {
    // Saved so the variable the other tests depend on is put back after the cases.
    const QByteArray saved = qgetenv("QUILLON_AUDIO");
    const struct {
        const char* env;  // nullptr: unset
        std::optional<AudioImplementation> setting;
        AudioImplementation expected;
    } cases[] = {
        {nullptr, std::nullopt, AudioImplementation::Real},
        {nullptr, AudioImplementation::Simulated, AudioImplementation::Simulated},
        {"simulated", std::nullopt, AudioImplementation::Simulated},
        {"Real", AudioImplementation::Simulated, AudioImplementation::Real},
        {"bogus", AudioImplementation::Simulated, AudioImplementation::Simulated},
    };
    // The environment decides when it names a known implementation, whatever its case: "Real" wins
    // over a Simulated setting. An unknown value such as "bogus" falls back to the setting, and
    // with neither set the choice is Real.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            qputenv("QUILLON_AUDIO", c.env);
        else
            qunsetenv("QUILLON_AUDIO");
        SetAudioImplementationSetting(c.setting);
        EXPECT_EQ(ChosenAudioImplementation(), c.expected);
    }
    SetAudioImplementationSetting(std::nullopt);
    qputenv("QUILLON_AUDIO", "simulated");
    // The factories follow the same choice: with the variable set to simulated they return
    // simulated devices.
    EXPECT_NE(dynamic_cast<SimulatedWaveIn*>(CreateWaveIn().get()), nullptr);
    EXPECT_NE(dynamic_cast<SimulatedWaveOut*>(CreateWaveOut().get()), nullptr);
    if (saved.isNull())
        qunsetenv("QUILLON_AUDIO");
    else
        qputenv("QUILLON_AUDIO", saved);
}

TEST(WaveMessages, SupportedFormatsAreListedInTheirOwnOrder) {
    const MessageTable messages;
    // The mask is given in mixed order, but the text lists the formats in a fixed order of their
    // own. Each entry is followed by CRLF and two spaces, so even an empty mask ends with "  ".
    const QString text = SupportedFormatsText(
        messages, WAVE_FORMAT_4S16 | WAVE_FORMAT_1M08 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1M16);
    EXPECT_EQ(text,
              QStringLiteral("Suported formats are:\r\n  11.025 kHz, mono, 8-bit\r\n  11.025 kHz, mono, "
                             "16-bit\r\n  11.025 kHz, stereo, 8-bit\r\n  44.1 kHz, stereo, 16-bit\r\n  "));
    EXPECT_EQ(SupportedFormatsText(messages, 0), QStringLiteral("Suported formats are:\r\n  "));
}

TEST(WaveMessages, OutputOpenFailuresByResultCode) {
    const MessageTable messages;
    const struct {
        MmResult result;
        const char* caption;
        int first, last;
    } cases[] = {
        {MmResult::Allocated, "Quillon - Error #01", 3, 4},
        {MmResult::BadDeviceId, "Quillon - Error #02", 6, 8},
        {MmResult::NoDriver, "Quillon - Error #03", 9, 10},
        {MmResult::NoMemory, "Quillon - Error #04", 11, 13},
        {MmResult::BadFormat, "Quillon - Error #05", 14, 16},
        {MmResult::Sync, "Quillon - Error #06", 17, 17},
        {MmResult::Error, "Quillon", 0, -1},
    };
    // Each listed code has a numbered caption and a range of message lines. The plain Error code
    // falls back to the bare caption with WaveErrorText as its text.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        const MessageBoxRequest box = WaveOutOpenErrorBox(messages, c.result);
        EXPECT_EQ(box.caption, QLatin1String(c.caption));
        EXPECT_EQ(box.text, c.last < 0 ? WaveErrorText(c.result) : messages.lines(c.first, c.last));
        EXPECT_EQ(box.icon, MsgIcon::Error);
    }
    const MessageBoxRequest rec = RecordingStartErrorBox(messages);
    EXPECT_EQ(rec.caption, QStringLiteral("Quillon - Error #07"));
    EXPECT_EQ(rec.text, messages[60] + "\r\n" + messages[61] + "\r\n" + messages[62]);
}

}  // namespace
}  // namespace quillon
