// Block bookkeeping shared by the real and the simulated devices: the queue of
// lent blocks, filling and returning them, and the in-order delivery of the
// notifications through the main thread's event queue. A concrete device only
// moves bytes between its backend and the queue.
#pragma once

#include <QObject>
#include <deque>
#include <memory>

#include "sound/wave_device.h"

namespace quillon {

// Returned blocks waiting for delivery. Each returned block posts one event to
// the main thread; each event delivers the oldest waiting block, so delivery
// keeps the order of return even when the handler itself returns more blocks.
class WaveNotifier {
public:
    explicit WaveNotifier(int message);
    ~WaveNotifier();

    void setCallback(WaveCallback callback) { m_callback = std::move(callback); }
    void post(WaveHeader* header);
    // Forgets an undelivered block (it was unprepared); true when it was waiting.
    bool remove(WaveHeader* header);
    // Forgets every undelivered block (the device was closed).
    void clear() { m_waiting.clear(); }
    // Delivers every waiting block now, those posted meanwhile included;
    // the events already posted for them find nothing later.
    int deliverAll();
    bool isWaiting(const WaveHeader* header) const;

private:
    void deliverOne();

    int m_message;
    WaveCallback m_callback;
    std::deque<WaveHeader*> m_waiting;
    // Target of the posted events; deleting it drops events still in the queue.
    std::unique_ptr<QObject> m_context;
};

class QueuedWaveIn : public WaveIn {
public:
    QueuedWaveIn();
    ~QueuedWaveIn() override;

    MmResult open(const WaveFormat& format, WaveCallback callback) override;
    MmResult prepareHeader(WaveHeader* header) override;
    MmResult unprepareHeader(WaveHeader* header) override;
    MmResult addBuffer(WaveHeader* header) override;
    MmResult start() override;
    MmResult stop() override;
    MmResult reset() override;
    MmResult close() override;
    int deliverReturned() override;

    bool isOpen() const override { return m_open; }
    bool isStarted() const { return m_started; }
    WaveFormat format() const override { return m_format; }
    // Blocks lent and not yet returned.
    int queuedCount() const { return static_cast<int>(m_queue.size()); }

protected:
    // The backend: opening, and the bytes captured since the last read.
    virtual MmResult openBackend(const WaveFormat& format) = 0;
    virtual void closeBackend() = 0;
    virtual void startBackend() {}
    virtual void stopBackend() {}
    // Captured bytes not yet taken, at most max; 0 when none are waiting.
    virtual qint64 readBackend(char* dst, qint64 max) = 0;
    // Drops the captured bytes not yet taken.
    virtual void discardBackend() = 0;

    // The backend calls this when captured bytes may be waiting.
    void captureReady();
    // For the destructor of a device still open: closes without touching the
    // queued blocks, which the program may have freed already.
    void closeAbandoningBlocks();

private:
    void fill();
    void returnFront();

    WaveNotifier m_notifier{MM_WIM_DATA};
    std::deque<WaveHeader*> m_queue;
    WaveFormat m_format;
    bool m_open = false;
    bool m_started = false;
    bool m_filling = false;
};

class QueuedWaveOut : public WaveOut {
public:
    QueuedWaveOut();
    ~QueuedWaveOut() override;

    MmResult open(const WaveFormat& format, WaveCallback callback) override;
    MmResult prepareHeader(WaveHeader* header) override;
    MmResult unprepareHeader(WaveHeader* header) override;
    MmResult write(WaveHeader* header) override;
    MmResult pause() override;
    MmResult restart() override;
    MmResult reset() override;
    MmResult setSampleRate(int rate) override;
    MmResult close() override;

    bool isOpen() const override { return m_open; }
    bool isPaused() const override { return m_paused; }
    WaveFormat format() const override { return m_format; }
    qint64 position() const override;
    int queuedCount() const { return static_cast<int>(m_queue.size()); }

protected:
    virtual MmResult openBackend(const WaveFormat& format) = 0;
    virtual void closeBackend() = 0;
    // New blocks were queued.
    virtual void dataQueued() = 0;
    virtual void pauseBackend() = 0;
    virtual void restartBackend() = 0;
    // Drops everything buffered; the played count starts again at 0.
    virtual void resetBackend() = 0;
    // Changes the rate of the running output in place.
    virtual MmResult rateBackend(int) { return MmResult::NotSupported; }
    // Bytes of the queued blocks played since open or reset, as the backend
    // knows it; may run ahead of what was pulled, the queue clamps it.
    virtual qint64 playedBackend() const = 0;

    // The backend takes queued bytes in order; returns how many it got.
    qint64 pull(char* dst, qint64 max);
    // Queued bytes the backend has not pulled yet.
    qint64 unpulledBytes() const { return m_queuedEnd - m_pulled; }
    // Where the oldest queued block ends, in bytes since open or reset; -1
    // when none is queued.
    qint64 oldestBlockEnd() const { return m_queue.empty() ? -1 : m_queue.front().end(); }
    qint64 pulledBytes() const { return m_pulled; }
    // The backend calls this when the played count may have advanced; returns
    // the blocks that are completely played.
    void playedAdvanced();
    // The backend failed for good: returns every block as reset() does.
    void backendFailed();
    // For the destructor of a device still open: closes without touching the
    // queued blocks, which the program may have freed already.
    void closeAbandoningBlocks();

private:
    struct Entry {
        WaveHeader* header;
        qint64 start;  // offset of the block's first byte since open or reset
        qint64 end() const { return start + header->bufferLength; }
    };
    void returnAll();

    WaveNotifier m_notifier{MM_WOM_DONE};
    std::deque<Entry> m_queue;
    WaveFormat m_format;
    qint64 m_queuedEnd = 0;  // bytes queued since open or reset
    qint64 m_pulled = 0;     // bytes taken by the backend since open or reset
    bool m_open = false;
    bool m_paused = false;
};

}  // namespace quillon
