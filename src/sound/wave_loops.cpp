/*
 * Drives a WaveIn and a WaveOut through their block protocol. CaptureLoop lends a fixed ring of
 * blocks to the input and requeues each block its callback receives until stop() clears the
 * running flag. PlaybackLoop copies slices of the audio into listed blocks, keeps up to inFlight
 * of them queued and refills as each comes back. A rate change the device cannot make in place
 * resets it, and the first block handed back then closes and reopens the device at the saved
 * position.
 */
#include "sound/wave_loops.h"

#include <algorithm>

namespace quillon {

CaptureLoop::CaptureLoop(WaveIn& device, int blockSize, int blockCount)
    : m_device(device), m_blockSize(blockSize), m_blockCount(blockCount) {}

CaptureLoop::~CaptureLoop() {
    stop();
}

MmResult CaptureLoop::start(const WaveFormat& format) {
    stop();
    const MmResult r = m_device.open(format, [this](int, WaveHeader* h) { returned(h); });
    if (r != MmResult::NoError) return r;
    // The buffers are reallocated only after stop() has closed the device, because until then the
    // old headers and buffers are lent to it.
    m_storage.assign(m_blockCount, std::vector<char>(m_blockSize));
    m_headers.assign(m_blockCount, WaveHeader{});
    m_running = true;
    for (int i = 0; i < m_blockCount; ++i) {
        WaveHeader& h = m_headers[i];
        h.data = m_storage[i].data();
        h.bufferLength = static_cast<quint32>(m_blockSize);
        // After the first failure no more blocks are queued, but capture still starts with those
        // already queued.
        if (m_device.prepareHeader(&h) != MmResult::NoError || m_device.addBuffer(&h) != MmResult::NoError)
            break;
    }
    const MmResult started = m_device.start();
    if (started != MmResult::NoError) stop();
    return started;
}

void CaptureLoop::stop() {
    if (!m_device.isOpen()) {
        m_running = false;
        return;
    }
    m_running = false;
    // reset comes before unprepareHeader because a still-queued block would fail with
    // StillPlaying; m_running is already false, so returned blocks are neither kept nor requeued.
    m_device.reset();
    for (WaveHeader& h : m_headers) m_device.unprepareHeader(&h);
    m_device.close();
}

void CaptureLoop::returned(WaveHeader* header) {
    if (!m_running) return;
    // Only a full block is part of the capture; a partly filled one comes
    // back from stop or reset.
    if (header->bytesRecorded == header->bufferLength) {
        m_captured += header->bytesRecorded;
        if (onData)
            onData(header->data, header->bytesRecorded);
        else
            m_data.append(header->data, header->bytesRecorded);
    }
    // Checked again because onData may have called stop(), after which no block may go back to the
    // closed device.
    if (m_running) m_device.addBuffer(header);
}

// ---------------------------------------------------------------------------

PlaybackLoop::PlaybackLoop(WaveOut& device, qint64 blockLimit, int inFlight)
    : m_device(device), m_blockLimit(blockLimit), m_inFlight(inFlight) {}

PlaybackLoop::~PlaybackLoop() {
    stop();
}

MmResult PlaybackLoop::play(const WaveFormat& format, const QByteArray& audio, qint64 from) {
    stop();
    m_format = format;
    m_audio = audio;
    const MmResult r = openAt(from);
    if (r != MmResult::NoError) return r;
    m_playing = true;
    for (int i = 0; i < m_inFlight && queueNext(); ++i) {
    }
    // Nothing could be queued, as with from at the end or empty audio: the device is closed and
    // NoError is still returned, without onFinished.
    if (m_blocks.empty()) {
        m_device.close();
        m_playing = false;
    }
    return MmResult::NoError;
}

MmResult PlaybackLoop::openAt(qint64 from) {
    const int align = m_format.blockAlign();
    // Rounds down to a whole frame and clamps into the audio: with a block align of 4, from 10
    // becomes 8, and a from past the end becomes the size.
    from = std::clamp<qint64>(from - from % align, 0, m_audio.size());
    m_openPos = m_next = from;
    return m_device.open(m_format, [this](int, WaveHeader* h) { returned(h); });
}

bool PlaybackLoop::queueNext() {
    // With 600000 bytes and the default limit of 262144, successive calls queue 262144, 262144 and
    // 75712 bytes, then return false.
    const qint64 length = std::min<qint64>(m_blockLimit, m_audio.size() - m_next);
    if (length <= 0) return false;
    // A std::list keeps each header at its address while other blocks are erased.
    Block& b = m_blocks.emplace_back();
    b.data.assign(m_audio.constData() + m_next, m_audio.constData() + m_next + length);
    b.header.data = b.data.data();
    b.header.bufferLength = static_cast<quint32>(length);
    b.header.user = static_cast<quintptr>(m_next - m_openPos);
    if (m_device.prepareHeader(&b.header) != MmResult::NoError) {
        m_blocks.pop_back();
        return false;
    }
    if (m_device.write(&b.header) != MmResult::NoError) {
        m_device.unprepareHeader(&b.header);
        m_blocks.pop_back();
        return false;
    }
    m_next += length;
    return true;
}

qint64 PlaybackLoop::position() const {
    if (!m_playing) return m_next;
    // The device counts bytes since it was opened, so the open position is added to get an audio
    // byte.
    return std::min<qint64>(m_openPos + m_device.position(), m_audio.size());
}

void PlaybackLoop::changeRate(int rate, bool inPlace) {
    if (!m_playing || rate == m_format.sampleRate) return;
    if (inPlace && !m_pendingRate && m_device.setSampleRate(rate) == MmResult::NoError) {
        m_format.sampleRate = rate;
        return;
    }
    // A later call while a reopen waits overwrites this rate, and in-place changes are skipped
    // until that reopen is done.
    m_pendingRate = rate;
    const qint64 at = position();
    m_next = at;  // where the reopened device starts
    if (m_blocks.empty()) {
        // No block is lent, so no notification would come; the reopen is done at once.
        returned(nullptr);
        return;
    }
    m_device.reset();
}

void PlaybackLoop::returned(WaveHeader* header) {
    if (!m_playing) return;
    if (m_pendingRate) {
        // The reset handed back every block: reopen at the new rate.
        const qint64 at = m_next;
        releaseAll();
        m_device.close();
        m_format.sampleRate = m_pendingRate;
        // Cleared before openAt, so the blocks the new device hands back are handled normally.
        m_pendingRate = 0;
        const MmResult r = openAt(at);
        if (r != MmResult::NoError) {
            m_playing = false;
            if (onReopenFailed) onReopenFailed(r);
            return;
        }
        for (int i = 0; i < m_inFlight && queueNext(); ++i) {
        }
        if (m_blocks.empty()) finish();
        return;
    }
    auto it =
        std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) { return &b.header == header; });
    // A header not in the list, such as one from before a reopen, is ignored.
    if (it == m_blocks.end()) return;
    m_device.unprepareHeader(header);
    m_blocks.erase(it);
    // With 2 in flight, one block back and one still queued, one new block is queued.
    while (static_cast<int>(m_blocks.size()) < m_inFlight && queueNext()) {
    }
    if (m_blocks.empty()) finish();
}

void PlaybackLoop::finish() {
    m_device.close();
    m_playing = false;
    if (onFinished) onFinished();
}

void PlaybackLoop::stop() {
    m_pendingRate = 0;
    if (!m_playing) return;
    m_playing = false;
    m_device.reset();
    releaseAll();
    m_device.close();
}

void PlaybackLoop::releaseAll() {
    for (Block& b : m_blocks) m_device.unprepareHeader(&b.header);
    m_blocks.clear();
}

}  // namespace quillon
