// Slow and fast play that keep the pitch: the output device stays at the
// cassette's rate and the audio is time-stretched (libsonic, pitch-synchronous
// overlap-add made for speech) before it is queued.
//
// A stream, like PcmConverter: process() consecutive blocks of the cassette,
// finish() after the last block of a section, reset() after a jump. At speed 1
// the audio passes through unchanged, byte for byte.
//
// Position: inputForOutput() turns the output bytes the device has played
// since the last reset into the cassette bytes they were made from. libsonic
// holds back up to two of its longest pitch periods of input (2/65 s) before it
// decides where to splice; the mapping counts only the input that has become
// output, splice by splice, so it neither runs ahead nor drifts. Within a
// copied stretch it is exact to the frame; inside a crossfade, where output
// blends two places one pitch period apart, it gives their mean, within half
// a period (at most 1/130 s, 7.7 ms) of either. Measured where voice-like
// tone bursts, fed in blocks at changing speeds, start in the output: 0.3 ms
// off on average, 99 % within 5 ms (counting the input taken, as if libsonic
// held nothing: 19 ms on average, up to 60 ms).
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <memory>
#include <vector>

#include "sound/wave_device.h"

namespace quillon {

class TimeStretch {
public:
    // Input duration / output duration: the tape-speed steps lie between
    // 0.6285 and 1.3716 (PlaybackRate / SampleRate).
    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 2.0;

    TimeStretch();
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // Starts a stream of format (8-bit unsigned or 16-bit signed little-endian
    // PCM, 1 or 2 channels) at speed. False for another format, a speed
    // outside kMinSpeed..kMaxSpeed or when memory runs out; closed then.
    bool open(const WaveFormat& format, double speed);
    void close();
    bool isOpen() const { return m_open; }
    const WaveFormat& format() const { return m_format; }
    double speed() const { return m_speed; }

    // The speed for the audio from now on, also what libsonic still holds;
    // the output runs on without a break. False (nothing changes) when closed
    // or out of range.
    bool setSpeed(double speed);

    // Stretches the next length bytes of the cassette and appends the audio
    // ready to play to output, which may be less than a block's worth, or
    // nothing while libsonic gathers its first input. A trailing partial frame
    // waits for the next call. False when closed or memory runs out (reset()
    // before going on).
    bool process(const char* data, qint64 length, QByteArray& output);
    // End of a section: appends what libsonic still holds; afterwards every
    // input byte has become output. A partial frame left over is dropped.
    bool finish(QByteArray& output);
    // After a jump: drops everything held; the positions start again at 0.
    // Closes the stretcher when memory runs out.
    void reset();

    // Cassette bytes (whole frames) behind outputBytes of output played since
    // the last reset; beyond the output produced so far, the input behind all
    // of it. The device's count only grows, so the mapping before the
    // position asked for is dropped: an earlier position asked for afterwards
    // maps to no earlier than the splice that held the last one.
    qint64 inputForOutput(qint64 outputBytes);
    // Since the last reset: input taken (whole frames, including what
    // libsonic holds) and output produced.
    qint64 inputBytes() const { return m_inFrames * m_format.blockAlign(); }
    qint64 outputBytes() const { return m_outFrames * m_format.blockAlign(); }

private:
    struct Sonic;
    // Output frame count against the input frames it was made from.
    struct Mark {
        qint64 out;
        qint64 in;
    };

    bool stretching() const;
    bool renew();
    bool feed(const char* data, qint64 frames, QByteArray& output);
    bool write(const char* data, qint64 frames);
    qint64 drain(QByteArray& output);
    void account(qint64 produced);
    void lose(qint64 produced);
    void advance(qint64 out, qint64 in);
    bool fail();

    WaveFormat m_format;
    bool m_open = false;
    double m_speed = 1;
    float m_sonicSpeed = 1;  // the speed as libsonic holds it
    std::unique_ptr<Sonic> m_sonic;
    int m_minPeriod = 0;  // libsonic's pitch period range, in frames
    int m_maxPeriod = 0;
    int m_maxRequired = 0;  // the input libsonic needs before it splices
    // libsonic's state, followed splice by splice.
    qint64 m_held = 0;      // input frames taken but not yet made into output
    qint64 m_toCopy = 0;    // input frames it will copy straight before the next splice
    bool m_exact = true;    // false when its output ever differed from the expected
    bool m_failed = false;  // out of memory inside libsonic: until reset()
    qint64 m_inFrames = 0;  // since the last reset
    qint64 m_outFrames = 0;
    std::deque<Mark> m_marks;
    QByteArray m_partial;           // an incomplete input frame
    std::vector<qint16> m_scratch;  // 16-bit samples in host order
};

}  // namespace quillon
