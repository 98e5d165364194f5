// Minimal drivers of the devices for tools, tests and benchmarks: a capture
// that keeps a ring of small blocks queued and hands on what comes back, and
// a playback that streams a buffer in large blocks with a fixed number in
// flight and can reopen the device at another rate where it stands, as
// tape-speed playback does.
#pragma once

#include <QByteArray>
#include <functional>
#include <list>
#include <vector>

#include "sound/wave_device.h"

namespace quillon {

class CaptureLoop {
public:
    CaptureLoop(WaveIn& device, int blockSize = 1024, int blockCount = 8);
    ~CaptureLoop();

    // Each filled block's bytes, in order; when not set the bytes are kept (data()).
    std::function<void(const char* data, qint64 bytes)> onData;

    // Opens the device, queues the blocks and starts capturing.
    MmResult start(const WaveFormat& format);
    // Stops, returns the blocks and closes; a partly filled last block is dropped.
    void stop();
    bool isRunning() const { return m_running; }
    qint64 capturedBytes() const { return m_captured; }
    const QByteArray& data() const { return m_data; }

private:
    void returned(WaveHeader* header);

    WaveIn& m_device;
    int m_blockSize;
    int m_blockCount;
    std::vector<std::vector<char>> m_storage;
    std::vector<WaveHeader> m_headers;
    QByteArray m_data;
    qint64 m_captured = 0;
    bool m_running = false;
};

class PlaybackLoop {
public:
    PlaybackLoop(WaveOut& device, qint64 blockLimit = 262144, int inFlight = 2);
    ~PlaybackLoop();

    // Called once when the last block has played (not after stop()).
    std::function<void()> onFinished;
    // Called with the result when a reopen at another rate fails.
    std::function<void(MmResult)> onReopenFailed;

    // Opens the device in format and plays audio from byte from.
    MmResult play(const WaveFormat& format, const QByteArray& audio, qint64 from = 0);
    // Plays on at rate where playback stands. In place when asked and the
    // device can, at once and without a gap; otherwise by resetting and
    // reopening the device, which takes effect when the device has handed
    // back its blocks.
    void changeRate(int rate, bool inPlace = false);
    void stop();

    bool isPlaying() const { return m_playing; }
    const WaveFormat& format() const { return m_format; }
    // Byte of the audio being played now.
    qint64 position() const;

private:
    struct Block {
        WaveHeader header;
        std::vector<char> data;
    };
    MmResult openAt(qint64 from);
    bool queueNext();
    void returned(WaveHeader* header);
    void finish();
    void releaseAll();

    WaveOut& m_device;
    qint64 m_blockLimit;
    int m_inFlight;
    WaveFormat m_format;
    QByteArray m_audio;
    std::list<Block> m_blocks;  // lent to the device, oldest first
    qint64 m_openPos = 0;       // audio byte at which the device was last opened
    qint64 m_next = 0;          // next audio byte to queue
    int m_pendingRate = 0;      // a rate change waits for the blocks to come back
    bool m_playing = false;
};

}  // namespace quillon
