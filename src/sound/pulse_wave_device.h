// The sound devices on libpulse: the default input and output of PulseAudio,
// or of PipeWire through its PulseAudio service.
//
// Capture: the record stream runs from open to close; libpulse's thread
// takes what arrives into a buffer of a minute of audio, where it waits for
// the main thread to fill the queued blocks, so a busy main thread delays
// blocks but loses nothing. Audio that arrives before start() or after
// stop() is dropped. If the server goes away, the device connects again as
// soon as it is back, and a take goes on after a gap.
//
// Playback: the queued blocks are written ahead into the server's buffer, up
// to about two seconds, so that a busy main thread does not starve the sound
// card. A block counts as done once the sink has taken all of it from the
// stream, as a sound card's driver hands a block back when it has played it.
// The sink keeps only a short buffer of its own, so that a pause, and a rate
// change made in place, take effect at once.
//
// Closing is safe by construction: under the main loop's lock the stream's
// callbacks are cleared before it is disconnected and released, and the
// device's link is removed first, so nothing reaches a closed device.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/audio_devices.h"
#include "sound/wave_queue.h"

struct pa_stream;

namespace quillon {

class PulseConnection;

// Captured audio that libpulse's thread takes from the stream as it arrives,
// waiting for the main thread. Beyond its limit the oldest audio is dropped.
class CaptureBuffer {
public:
    void reset(qint64 limit, char silence);
    // libpulse's thread: appends audio (or silence for a hole in the
    // stream) and returns the bytes now waiting.
    qint64 append(const char* data, qint64 bytes);
    // Main thread.
    qint64 take(char* dst, qint64 max);
    void clear();
    qint64 dropped() const;

private:
    mutable std::mutex m_mutex;
    std::vector<char> m_ring;
    qint64 m_head = 0;  // oldest byte
    qint64 m_size = 0;
    qint64 m_dropped = 0;
    char m_silence = 0;
};

// One libpulse stream with its link to the main thread.
class PulseStream {
public:
    enum class Direction { Playback, Record };
    struct Options {
        bool corked = false;
        // Record: where the captured audio goes.
        CaptureBuffer* capture = nullptr;
        // The main thread is woken when this much can be read (record) or
        // written (playback); fewer wake-ups, less work.
        qint64 wakeBytes = 0;
    };

    PulseStream() = default;
    ~PulseStream() { close(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects a stream to the default device; handler receives the link's
    // event bits on the main thread.
    MmResult open(Direction direction, const WaveFormat& format, const Options& options,
                  std::function<void(int bits)> handler);
    // Clears the callbacks, disconnects and releases the stream (idempotent).
    void close();

    bool isOpen() const { return m_stream != nullptr; }
    pa_stream* stream() const { return m_stream; }
    PulseConnection* connection() const { return m_connection.get(); }

private:
    static void onState(pa_stream* stream, void* self);
    static void onData(pa_stream* stream, size_t bytes, void* self);
    static void onTimingNeeded(pa_stream* stream, void* self);

    std::shared_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    quint64 m_link = 0;
    Options m_options;
};

class PulseWaveIn : public QueuedWaveIn {
public:
    PulseWaveIn();
    ~PulseWaveIn() override;

    quint32 supportedFormats() const override;
    // Times the stream was connected again after the server dropped it.
    int reconnects() const { return m_reconnects; }
    // Captured bytes lost because the program did not take them in time.
    qint64 droppedBytes() const { return m_buffer.dropped(); }

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    qint64 readBackend(char* dst, qint64 max) override;
    void discardBackend() override;

private:
    void onEvents(int bits);
    MmResult connectStream();
    void retryConnect();

    CaptureBuffer m_buffer;  // declared before the stream, which fills it
    PulseStream m_stream;
    WaveFormat m_format;
    QTimer m_retry;  // reconnects while the server is away
    int m_reconnects = 0;
};

class PulseWaveOut : public QueuedWaveOut {
public:
    PulseWaveOut();
    ~PulseWaveOut() override;

    // Bytes handed to the sound server since open or reset, frame padding included.
    qint64 streamBytes() const { return m_streamBytes; }
    // How long the sink takes to play what it has taken from the stream, in
    // microseconds, as the server last reported it; -1 when unknown.
    qint64 sinkLatencyUs() const;

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    void dataQueued() override;
    void pauseBackend() override;
    void restartBackend() override;
    void resetBackend() override;
    MmResult rateBackend(int rate) override;
    qint64 playedBackend() const override;

private:
    void onEvents(int bits);
    MmResult connectStream();
    void writeAvailable();
    void requestTiming();
    void schedulePoll();
    qint64 consumedBytes() const;
    void restartGuard(qint64 base);

    PulseStream m_stream;
    WaveFormat m_format;
    QTimer m_poll;  // hands back the oldest block when it should have played
    bool m_failed = false;

    // The stream as the server sees it: the queued audio, with a little
    // silence where a block ended inside a frame.
    qint64 m_streamBytes = 0;
    bool m_starved = true;  // the last write found the queue empty
    struct Run {
        qint64 start, length;
    };
    mutable std::deque<Run> m_silence;   // runs not yet completely played
    mutable qint64 m_silencePlayed = 0;  // silence bytes in the runs already dropped

    // The played count never runs ahead of the wall clock: the server's
    // timing figures go stale over a dry spell, a pause or a rate change.
    mutable qint64 m_played = 0;
    QElapsedTimer m_guardClock;
    qint64 m_guardBase = 0;
    bool m_guardRunning = false;
};

// The devices the sound server offers, with its defaults marked; false when
// no server answers.
bool PulseDeviceLists(QList<AudioDeviceInfo>* inputs, QList<AudioDeviceInfo>* outputs);

}  // namespace quillon
