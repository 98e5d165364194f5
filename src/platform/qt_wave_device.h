// The sound devices on Qt Multimedia (QAudioSource, QAudioSink), which reach
// PulseAudio or PipeWire on Linux. Both open the system's default device.
//
// Capture reads from the sound server whenever a block is free; while the
// main thread is busy the server keeps the audio (several seconds even at
// 44.1 kHz 16-bit stereo), so a stalled event loop delays blocks but loses
// nothing. Playback lets the server hold up to about 1.5 s of the queued
// blocks, enough to ride out a busy main thread of a second; a block counts
// as done when it has been played, not when the server took it, so that the
// program's double buffering and the end of playback stay exact. The server
// starts playing with the first frame it gets, so a short block is never
// left waiting for more.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <memory>

#include "platform/wave_queue.h"

class QAudioSink;
class QAudioSource;
class QIODevice;

namespace quillon {

QAudioFormat ToQtFormat(const WaveFormat& format);

class QtWaveIn : public QueuedWaveIn {
public:
    QtWaveIn();
    ~QtWaveIn() override;

    quint32 supportedFormats() const override;

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    qint64 readBackend(char* dst, qint64 max) override;
    void discardBackend() override;

private:
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
};

class SinkFeed;

class QtWaveOut : public QueuedWaveOut {
public:
    QtWaveOut();
    ~QtWaveOut() override;

    // Bytes handed to the sound server since open or reset, frame padding included.
    qint64 streamBytes() const { return m_streamBytes; }
    // Bytes of that stream the server reports as played.
    qint64 streamPlayed() const;

protected:
    MmResult openBackend(const WaveFormat& format) override;
    void closeBackend() override;
    void dataQueued() override;
    void pauseBackend() override;
    void restartBackend() override;
    void resetBackend() override;
    qint64 playedBackend() const override;

private:
    friend class SinkFeed;
    qint64 feed(char* dst, qint64 max);
    bool startSink();
    void stopSink();
    void restartGuard(qint64 base);

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<SinkFeed> m_feed;
    QTimer m_poll;
    WaveFormat m_format;
    bool m_stopping = false;

    // The stream as the server sees it: the queued audio, with a little
    // silence where a block ended inside a frame.
    qint64 m_streamBytes = 0;
    bool m_starved = true;  // the last pull found the queue empty
    struct Run {
        qint64 start, length;
    };
    mutable std::deque<Run> m_silence;   // runs not yet completely played
    mutable qint64 m_silencePlayed = 0;  // silence bytes in the runs already dropped

    // The played count never runs ahead of the wall clock: the server's
    // interpolated time can jump after idle or paused stretches.
    mutable qint64 m_played = 0;
    QElapsedTimer m_guardClock;
    qint64 m_guardBase = 0;
    bool m_guardRunning = false;
};

}  // namespace quillon
