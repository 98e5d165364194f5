/*
 * Queue bookkeeping for wave input and output devices, kept apart from the backend that moves the
 * bytes. A program lends a block by preparing it, then queueing it with addBuffer or write; the
 * queue fills or drains blocks in order, marks each finished one done, and hands it to a
 * WaveNotifier. The notifier delivers each block to the callback from a queued event on the main
 * thread, oldest first. Closing or unpreparing a block forgets its undelivered notification. Every
 * public entry point asserts that it runs on the main thread.
 */
#include "sound/wave_queue.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace quillon {

namespace {

// Passes when no application object exists yet, so the queue can be used before one is created.
void checkThread() {
    Q_ASSERT_X(
        !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
        "wave device", "sound devices are driven from the main thread only");
}

// Preparing marks the block usable; a block still lent to the device cannot be prepared again.
MmResult prepare(bool open, WaveHeader* header) {
    if (!open) return MmResult::InvalidHandle;
    if (!header || !header->data || header->bufferLength == 0) return MmResult::InvalidParam;
    if (header->flags & WHDR_INQUEUE) return MmResult::StillPlaying;
    header->flags |= WHDR_PREPARED;
    return MmResult::NoError;
}

// Unlike prepare this does not need an open device; it also drops a notification still waiting for
// this block, so the callback never sees a block after it was unprepared.
MmResult unprepare(WaveNotifier& notifier, WaveHeader* header) {
    if (!header) return MmResult::InvalidParam;
    if (header->flags & WHDR_INQUEUE) return MmResult::StillPlaying;
    notifier.remove(header);
    header->flags &= ~WHDR_PREPARED;
    return MmResult::NoError;
}

// Checks shared by addBuffer and write.
MmResult checkLend(bool open, const WaveHeader* header) {
    if (!open) return MmResult::InvalidHandle;
    if (!header || !header->data || header->bufferLength == 0) return MmResult::InvalidParam;
    if (!(header->flags & WHDR_PREPARED)) return MmResult::Unprepared;
    if (header->flags & WHDR_INQUEUE) return MmResult::StillPlaying;
    return MmResult::NoError;
}

// Clears the lent flag and sets done in one step, before the block is posted, so the callback
// always sees it as finished.
void markReturned(WaveHeader* header) {
    header->flags = (header->flags & ~WHDR_INQUEUE) | WHDR_DONE;
}

}  // namespace

// ---------------------------------------------------------------------------

WaveNotifier::WaveNotifier(int message) : m_message(message), m_context(std::make_unique<QObject>()) {}

WaveNotifier::~WaveNotifier() = default;

// Each block posts its own event, so there are at least as many events as waiting blocks; the
// event delivers whatever block is oldest at that time, not necessarily this one.
void WaveNotifier::post(WaveHeader* header) {
    m_waiting.push_back(header);
    QMetaObject::invokeMethod(
        m_context.get(), [this] { deliverOne(); }, Qt::QueuedConnection);
}

bool WaveNotifier::remove(WaveHeader* header) {
    auto it = std::find(m_waiting.begin(), m_waiting.end(), header);
    if (it == m_waiting.end()) return false;
    m_waiting.erase(it);
    return true;
}

bool WaveNotifier::isWaiting(const WaveHeader* header) const {
    return std::find(m_waiting.begin(), m_waiting.end(), header) != m_waiting.end();
}

// The count includes blocks the callback returned while this ran, because the loop checks the list
// again after every delivery.
int WaveNotifier::deliverAll() {
    int delivered = 0;
    while (!m_waiting.empty()) {
        deliverOne();
        ++delivered;
    }
    return delivered;
}

void WaveNotifier::deliverOne() {
    // Fewer blocks than events are waiting when blocks were unprepared or the
    // device closed in between; the surplus events find nothing.
    if (m_waiting.empty()) return;
    // The block leaves the list before the callback runs, so a callback that returns more blocks
    // appends behind it and cannot see it twice.
    WaveHeader* header = m_waiting.front();
    m_waiting.pop_front();
    // A copy: the handler may close or even delete the device.
    WaveCallback callback = m_callback;
    const int message = m_message;
    if (callback) callback(message, header);
}

// ---------------------------------------------------------------------------

QueuedWaveIn::QueuedWaveIn() = default;

QueuedWaveIn::~QueuedWaveIn() = default;

MmResult QueuedWaveIn::open(const WaveFormat& format, WaveCallback callback) {
    checkThread();
    // A second open without a close is refused and leaves the first session untouched.
    if (m_open) return MmResult::Allocated;
    if (!format.isValid()) return MmResult::BadFormat;
    const MmResult r = openBackend(format);
    if (r != MmResult::NoError) return r;
    m_format = format;
    m_open = true;
    m_started = false;
    // Recording does not begin here; start() must follow before any block is filled.
    m_notifier.setCallback(std::move(callback));
    return MmResult::NoError;
}

MmResult QueuedWaveIn::prepareHeader(WaveHeader* header) {
    return prepare(m_open, header);
}

MmResult QueuedWaveIn::unprepareHeader(WaveHeader* header) {
    return unprepare(m_notifier, header);
}

MmResult QueuedWaveIn::addBuffer(WaveHeader* header) {
    checkThread();
    const MmResult r = checkLend(m_open, header);
    if (r != MmResult::NoError) return r;
    // The block is filled from its start on every lend, whatever it held before.
    header->bytesRecorded = 0;
    header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    m_queue.push_back(header);
    // Audio captured while no block was free is waiting in the backend.
    fill();
    return MmResult::NoError;
}

MmResult QueuedWaveIn::start() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    if (m_started) return MmResult::NoError;
    // Only the first start of a take discards; calling start while started changes nothing.
    discardBackend();  // nothing captured before start belongs to the take
    m_started = true;
    startBackend();
    fill();
    return MmResult::NoError;
}

MmResult QueuedWaveIn::stop() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    if (!m_started) return MmResult::NoError;
    // Fill runs while still started, because fill does nothing once m_started is false.
    fill();  // take in what has arrived up to now
    m_started = false;
    stopBackend();
    discardBackend();
    // A partly filled front block is returned with what it holds; an empty one stays queued for
    // the next start.
    if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0) returnFront();
    return MmResult::NoError;
}

MmResult QueuedWaveIn::reset() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    // Stop first hands back the partial block, then every remaining block is returned, empty ones
    // included, each with its own notification.
    stop();
    while (!m_queue.empty()) returnFront();
    return MmResult::NoError;
}

MmResult QueuedWaveIn::close() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    m_started = false;
    closeBackend();
    // Blocks still queued at close get no done flag and no notification; they are simply no longer
    // lent.
    for (WaveHeader* h : m_queue) h->flags &= ~WHDR_INQUEUE;
    m_queue.clear();
    m_notifier.clear();
    m_open = false;
    return MmResult::NoError;
}

int QueuedWaveIn::deliverReturned() {
    checkThread();
    return m_notifier.deliverAll();
}

void QueuedWaveIn::closeAbandoningBlocks() {
    if (!m_open) return;
    m_started = false;
    // Forgotten first: the backend must not fill blocks that may be gone.
    m_queue.clear();
    closeBackend();
    m_notifier.clear();
    m_open = false;
}

void QueuedWaveIn::captureReady() {
    if (!m_open) return;
    if (m_started)
        fill();
    else
        discardBackend();
}

// A nested call while a fill is running returns at once, so only the outer loop advances the
// queue.
void QueuedWaveIn::fill() {
    if (!m_started || m_filling) return;
    m_filling = true;
    while (!m_queue.empty()) {
        WaveHeader* h = m_queue.front();
        // Example: a block of 4096 bytes holding 1000 leaves room 3096; a read of 3096 fills it,
        // it is returned, and the loop goes on to the next block with the bytes still waiting.
        const qint64 room = qint64(h->bufferLength) - h->bytesRecorded;
        const qint64 n = room > 0 ? readBackend(h->data + h->bytesRecorded, room) : 0;
        if (n > 0) h->bytesRecorded += static_cast<quint32>(n);
        // A block that is not full yet ends the loop: its free room means the backend had no more
        // bytes.
        if (h->bytesRecorded >= h->bufferLength)
            returnFront();
        else
            break;
    }
    m_filling = false;
}

void QueuedWaveIn::returnFront() {
    WaveHeader* h = m_queue.front();
    m_queue.pop_front();
    markReturned(h);
    m_notifier.post(h);
}

// ---------------------------------------------------------------------------

QueuedWaveOut::QueuedWaveOut() = default;

QueuedWaveOut::~QueuedWaveOut() = default;

MmResult QueuedWaveOut::open(const WaveFormat& format, WaveCallback callback) {
    checkThread();
    if (m_open) return MmResult::Allocated;
    if (!format.isValid()) return MmResult::BadFormat;
    const MmResult r = openBackend(format);
    if (r != MmResult::NoError) return r;
    m_format = format;
    m_open = true;
    m_paused = false;
    // Byte offsets count from zero for every session, matching the backend's played count after
    // open.
    m_queuedEnd = m_pulled = 0;
    m_notifier.setCallback(std::move(callback));
    return MmResult::NoError;
}

MmResult QueuedWaveOut::prepareHeader(WaveHeader* header) {
    return prepare(m_open, header);
}

MmResult QueuedWaveOut::unprepareHeader(WaveHeader* header) {
    return unprepare(m_notifier, header);
}

MmResult QueuedWaveOut::write(WaveHeader* header) {
    checkThread();
    const MmResult r = checkLend(m_open, header);
    if (r != MmResult::NoError) return r;
    header->flags = (header->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Each entry records where its block starts in the running byte count; the next block starts
    // where this one ends.
    m_queue.push_back({header, m_queuedEnd});
    m_queuedEnd += header->bufferLength;
    dataQueued();
    return MmResult::NoError;
}

MmResult QueuedWaveOut::pause() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    if (!m_paused) {
        m_paused = true;
        pauseBackend();
    }
    return MmResult::NoError;
}

MmResult QueuedWaveOut::restart() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    if (m_paused) {
        m_paused = false;
        restartBackend();
    }
    return MmResult::NoError;
}

MmResult QueuedWaveOut::reset() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    resetBackend();
    returnAll();
    return MmResult::NoError;
}

MmResult QueuedWaveOut::setSampleRate(int rate) {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    WaveFormat format = m_format;
    format.sampleRate = rate;
    if (!format.isValid()) return MmResult::BadFormat;
    // The new rate is checked for validity first, so an invalid rate fails even when the device
    // already uses the current one.
    if (rate == m_format.sampleRate) return MmResult::NoError;
    const MmResult r = rateBackend(rate);
    // The stored format changes only when the backend accepted the rate.
    if (r == MmResult::NoError) m_format.sampleRate = rate;
    return r;
}

MmResult QueuedWaveOut::close() {
    checkThread();
    if (!m_open) return MmResult::InvalidHandle;
    closeBackend();
    for (Entry& e : m_queue) e.header->flags &= ~WHDR_INQUEUE;
    m_queue.clear();
    m_notifier.clear();
    m_queuedEnd = m_pulled = 0;
    m_open = false;
    m_paused = false;
    return MmResult::NoError;
}

qint64 QueuedWaveOut::position() const {
    if (!m_open) return 0;
    // The backend's count is held between 0 and what was pulled, so a block is never returned
    // before all its bytes were handed out.
    return std::clamp<qint64>(playedBackend(), 0, m_pulled);
}

// Copies across block boundaries in queue order, skipping blocks already taken whole. Example:
// blocks of 100 and 50 bytes starting at 0 and 100, 80 pulled, max 40: 20 bytes come from the end
// of the first block, 20 from the start of the second, and m_pulled becomes 120.
qint64 QueuedWaveOut::pull(char* dst, qint64 max) {
    qint64 got = 0;
    for (const Entry& e : m_queue) {
        if (got >= max) break;
        if (e.end() <= m_pulled) continue;
        const qint64 offset = m_pulled - e.start;
        const qint64 n = std::min(max - got, e.end() - m_pulled);
        std::copy_n(e.header->data + offset, n, dst + got);
        got += n;
        m_pulled += n;
    }
    return got;
}

void QueuedWaveOut::playedAdvanced() {
    if (!m_open) return;
    const qint64 played = position();
    // Only whole blocks return; a block is done once the played count reaches its end.
    while (!m_queue.empty() && m_queue.front().end() <= played) {
        WaveHeader* h = m_queue.front().header;
        m_queue.pop_front();
        markReturned(h);
        m_notifier.post(h);
    }
}

void QueuedWaveOut::closeAbandoningBlocks() {
    if (!m_open) return;
    // Forgotten first: the backend must not read blocks that may be gone.
    m_queue.clear();
    closeBackend();
    m_notifier.clear();
    m_queuedEnd = m_pulled = 0;
    m_open = false;
    m_paused = false;
}

void QueuedWaveOut::backendFailed() {
    if (!m_open) return;
    returnAll();
}

void QueuedWaveOut::returnAll() {
    while (!m_queue.empty()) {
        WaveHeader* h = m_queue.front().header;
        m_queue.pop_front();
        markReturned(h);
        m_notifier.post(h);
    }
    // Offsets restart at zero because resetBackend also restarts the played count.
    m_queuedEnd = m_pulled = 0;
}

}  // namespace quillon
