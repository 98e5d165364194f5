/*
 * Plays the current section through a wave-out device, keeping up to two blocks queued.
 * StartPlayback opens the device and queues the first blocks. Each block the device hands back
 * reaches OnWaveOutDone, which frees it, refills, loops the section, reopens the device after a
 * jump, or ends playback. Timer2 polls the device's byte position to move the counter, draw the
 * play trace and drive transcription. Speed, pause, jump and stop change shared flags or reset the
 * device, and leave reopening or ending to the done callback, guided by PlayQueueState.
 */
#include "audio/playback.h"

#include <cmath>

#include "audio/level_trace.h"
#include "audio/navigation.h"
#include "audio/recording.h"
#include "audio/time_stretch.h"
#include "audio/transcription.h"
#include "audio/transport.h"
#include "platform/file_system.h"
#include "platform/working_file.h"
#include "sound/wave_messages.h"

namespace quillon {

Player::Player(Transport& transport)
    : t(transport), Timer2(transport.services().timers->create(kTimer2Ms, false)) {
    QObject::connect(Timer2.get(), &ProgramTimer::timeout, Timer2.get(), [this] { Timer2Timer(); });
}

Player::~Player() {
    Timer2->stop();
    if (m_device) m_device->close();
}

// The rate change of one speed step: 4,096 at 44.1 kHz, scaled for other rates, so 48,000 Hz gives
// lround(4,458.2) = 4,458.
int Player::speedStep(int sampleRate) {
    switch (sampleRate) {
        case 11025:
            return 1024;
        case 22050:
            return 2048;
        case 44100:
            return 4096;
        default:
            // Other rates keep the same proportion as 44.1 kHz's 4,096.
            return static_cast<int>(std::lround(sampleRate * 4096.0 / 44100));
    }
}

qint64 Player::oneSecondPosition() const {
    Cassette& c = t.cassette();
    // Compressed sections count raw file bytes per second, rounded to a whole byte.
    return c.isVorbis() ? std::llround(c.VorbisOneSecondRawBytes()) : c.OneSecondBytes();
}

// ---------------------------------------------------------------------------
// Commands

void Player::playButtonClick() {
    Cassette& c = t.cassette();
    if (t.Busy()) {
        emit t.transportStopped();
        return;
    }
    // At normal speed a second Play acts as Pause; at another speed it returns to normal speed.
    if (t.Playing && t.PlaybackRate == c.SampleRate) {
        pauseButtonClick();
        return;
    }
    if (t.Playing) {
        // Back to normal speed where playback stands. A paused device is
        // opened again rather than changed in place, so that it plays.
        changeSpeed(c.SampleRate);
        t.PlaybackPaused = false;
        t.setTrayLook(Transport::TrayLook::Playing);
        t.view().setPicture(TransportButton::Play, QStringLiteral("PlayA.BMP"));
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
        return;
    }
    if (c.Sleep()) c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    // A pending go-to request is handled once, before playback starts, and the cassette is opened
    // again in case the request left it asleep.
    if (GoToOnPlay) {
        GoToOnPlay = false;
        emit t.goToSectionRequested();
        if (c.Sleep()) c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    }
    // Play refuses when its button is not usable, unless it is resuming from a pause.
    if (t.view().status(TransportButton::Play) != ButtonStatus::UnpressedOK && !t.PlaybackPaused) {
        emit t.transportStopped();
        return;
    }
    t.setTrayLook(Transport::TrayLook::Playing);
    t.view().setPicture(TransportButton::Play, QStringLiteral("PlayA.BMP"));
    t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    StartPlayback();
    // Playing stays false when StartPlayback could not open the device or found nothing to play;
    // the buttons and tray then return to idle and the cassette sleeps.
    if (t.Playing) {
        t.PlaybackPaused = false;
        t.view().setHint(TransportButton::PreviousSection, t.messages()[53]);
        t.view().setHint(TransportButton::NextSection, t.messages()[54]);
    } else {
        emit t.transportStopped();
        t.setTrayLook(Transport::TrayLook::Idle);
        t.view().setPicture(TransportButton::Play, QStringLiteral("PlayM.bmp"));
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
        t.sleep();
    }
}

void Player::Play1Click() {
    if (t.Playing) t.stopButtonClick();
    // Otherwise the program starts playback a second later (Timer4).
}

void Player::pauseButtonClick() {
    if (t.Busy() || t.view().status(TransportButton::Pause) != ButtonStatus::UnpressedOK) return;
    if (t.TranscriptionPausing) {
        // This press leaves an ordinary pause that the transcription timer no
        // longer ends.
        t.TranscriptionPausing = false;
        t.PlaybackPaused = false;
    }
    if (t.Recording) {
        t.recorder().TogglePause();
        return;
    }
    TogglePause();
    if (t.PlaybackPaused) {
        t.setTrayLook(Transport::TrayLook::Paused);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseA.BMP"));
    } else {
        t.setTrayLook(Transport::TrayLook::Playing);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    }
}

void Player::SpeedUp() {
    if (!t.Playing) return;
    const int sr = t.cassette().SampleRate, step = speedStep(sr);
    // Each call moves one step, and the rate stays within four steps of normal: at 44,100 Hz,
    // between 27,716 and 60,484.
    if (t.PlaybackRate + step <= sr + 4 * step) changeSpeed(t.PlaybackRate + step);
}

void Player::SlowDown() {
    if (!t.Playing) return;
    const int sr = t.cassette().SampleRate, step = speedStep(sr);
    if (t.PlaybackRate - step >= sr - 4 * step) changeSpeed(t.PlaybackRate - step);
}

void Player::changeSpeed(int rate) {
    syncPosition();
    // Tape speed changes the running device's rate in place where the
    // device can, without a gap; otherwise, and for pitch-keeping speed,
    // the device is reset and reopened where playback stands.
    if (!t.settings.keepPitch && !t.PlaybackPaused && m_device &&
        m_device->setSampleRate(rate) == MmResult::NoError) {
        t.PlaybackRate = rate;
        return;
    }
    t.PlaybackRate = rate;
    jump();
}

// ---------------------------------------------------------------------------
// Device

bool Player::OpenWaveOut() {
    Cassette& c = t.cassette();
    // Decoding is started just long enough to read channels and bits, then ended, so that the call
    // below starts it fresh.
    if (c.isVorbis() && !t.document().OvOggVorbis1.Decoding()) {
        // The section's stream decides the resolution and channels.
        if (c.BeginOggDecoding()) {
            c.Channels = t.document().OvOggVorbis1.Channels();
            c.BitsPerSample = t.document().OvOggVorbis1.Bits();
            c.EndOggDecoding();
        }
    }
    // With pitch kept, the device runs at the natural rate and TimeStretch changes the speed;
    // otherwise the device rate itself is the speed.
    const int rate = t.settings.keepPitch ? c.SampleRate : t.PlaybackRate;
    const WaveFormat format{rate, c.Channels, c.BitsPerSample};
    if (!m_device) m_device = t.services().createWaveOut();
    const MmResult r = m_device->open(format, [this](int, WaveHeader* h) { OnWaveOutDone(h); });
    if (r != MmResult::NoError) {
        const MessageBoxRequest box = WaveOutOpenErrorBox(t.messages(), r);
        t.messenger().service.show(box);
        return false;
    }
    // Device byte positions count from this opening, so block offsets and LastPlayedBytes restart
    // at 0, and OpenCassPos records where in the cassette they begin.
    m_nextBlockStart = 0;
    c.setOpenCassPos(c.isVorbis() ? c.CurrentPos() : (c.CassetteStream() ? c.CassetteStream()->pos() : 0));
    LastPlayedBytes = 0;
    if (c.isVorbis()) {
        TOvOggVorbis& codec = t.document().OvOggVorbis1;
        codec.SetSampleRate(t.PlaybackRate);
        codec.SetConvertPCMOnDecode(false);
        if (!codec.Decoding()) c.BeginOggDecoding();
    }
    if (t.settings.keepPitch) {
        // The stretch ratio is PlaybackRate over SampleRate: one step above normal at 44.1 kHz
        // gives 48,196 / 44,100 ≈ 1.093.
        if (!m_stretch) m_stretch = std::make_unique<TimeStretch>();
        m_stretch->open(WaveFormat{c.SampleRate, c.Channels, c.BitsPerSample},
                        double(t.PlaybackRate) / c.SampleRate);
    } else {
        m_stretch.reset();
    }
    return true;
}

void Player::CloseWaveOut() {
    if (m_device && m_device->isOpen()) {
        // After the reset the queued headers are unprepared newest first and their blocks freed
        // before closing.
        m_device->reset();
        for (auto it = OutHeaders.rbegin(); it != OutHeaders.rend(); ++it)
            m_device->unprepareHeader(&(*it)->header);
        OutHeaders.clear();
        m_device->close();
    }
    OutHeaders.clear();
    if (t.cassette().isVorbis()) t.cassette().EndOggDecoding();
}

std::unique_ptr<Player::Block> Player::FillBlock() {
    Cassette& c = t.cassette();
    // A compressed section decoded to its end gives no more blocks until the
    // device is reopened (a jump or a loop starts decoding afresh); decoding
    // on would start the section over behind the end.
    if (c.isVorbis() && t.document().OvOggVorbis1.EndOfStream()) return nullptr;
    auto block = std::make_unique<Block>();
    // With the pitch kept, libsonic may want more than one block before it
    // gives audio back, and holds some at the section's end.
    for (int attempt = 0; attempt < (m_stretch ? 3 : 1); ++attempt) {
        PlayBlockSize = c.PrepareRead(true);
        // The section has no more data: the stretcher gives back what it still holds, which may be
        // all of the last block.
        if (PlayBlockSize <= 0) {
            if (m_stretch) m_stretch->finish(block->data);
            break;
        }
        QByteArray data(PlayBlockSize, Qt::Uninitialized);
        const qint64 got = c.ReadAudio(data.data(), PlayBlockSize);
        if (got <= 0) break;
        data.resize(got);
        if (!m_stretch) {
            block->data = data;
            break;
        }
        m_stretch->process(data.constData(), got, block->data);
        if (!block->data.isEmpty()) break;
    }
    // An empty block means the section is exhausted; callers take nullptr as nothing more to play.
    if (block->data.isEmpty()) return nullptr;
    return block;
}

bool Player::QueueBlock(std::unique_ptr<Block> block) {
    block->header = WaveHeader{};
    block->header.data = block->data.data();
    block->header.bufferLength = static_cast<quint32>(block->data.size());
    block->header.bytesRecorded = block->header.bufferLength;
    // user carries the block's start in device bytes since opening; Timer2 compares it with the
    // device position to find what was just played.
    block->header.user = static_cast<quintptr>(m_nextBlockStart);
    if (m_device->prepareHeader(&block->header) != MmResult::NoError) return false;
    if (m_device->write(&block->header) != MmResult::NoError) {
        m_device->unprepareHeader(&block->header);
        return false;
    }
    m_nextBlockStart += block->data.size();
    // The queue owns the block until its done callback pops it, which keeps alive the data the
    // header points at; on failure the block is freed on return.
    OutHeaders.push_back(std::move(block));
    return true;
}

// ---------------------------------------------------------------------------
// Playing

bool Player::StartPlayback() {
    Cassette& c = t.cassette();
    Timer2->stop();
    auto seek = [&c] {
        if (!c.isVorbis() && c.CassetteStream()) c.CassetteStream()->seek(c.CurrentPos());
    };
    seek();
    // At or past the end, playback starts over from the section start only when looping; otherwise
    // nothing plays.
    if (c.CurrentPos() >= c.MessageEnd()) {
        if (!t.LoopMessage) return false;
        c.setCurrentPos(c.MessageStart());
        LastPlayedBytes = 0;
        seek();
    }
    if (!OpenWaveOut()) {
        emit t.transportStopped();
        return false;
    }
    c.InvalidateReadWindow();
    std::unique_ptr<Block> first = FillBlock();
    if (!first) {
        CloseWaveOut();
        emit t.transportStopped();
        return false;
    }
    PlayQueueState = 1;
    // segmentStarts may move SegmentStart; the old value is put back if the first block cannot be
    // queued.
    const qint64 oldSegment = t.transcriber().SegmentStart;
    if (t.Transcription) t.transcriber().segmentStarts();
    if (!QueueBlock(std::move(first))) {
        t.transcriber().SegmentStart = oldSegment;
        CloseWaveOut();
        emit t.transportStopped();
        return false;
    }
    // State 2 asks the next done callback to refill. The second block keeps the device fed while
    // the first plays; without it, state 1 lets playback end when the queue drains.
    PlayQueueState = 2;
    Timer2->start();
    t.Playing = true;
    t.setPlayingButtons();
    t.view().setStatus(TransportButton::PreviousSection, ButtonStatus::UnpressedNO);
    t.view().setStatus(TransportButton::NextSection, ButtonStatus::UnpressedNO);
    t.view().setMenuEnabled(MenuItem::DeleteSection, false);
    t.view().setMenuEnabled(MenuItem::SendEmail, false);
    std::unique_ptr<Block> second = FillBlock();
    if (!second || !QueueBlock(std::move(second))) PlayQueueState = 1;
    return true;
}

void Player::OnWaveOutDone(WaveHeader* h) {
    Cassette& c = t.cassette();
    if (OutHeaders.empty()) return;
    auto it = std::find_if(OutHeaders.begin(), OutHeaders.end(),
                           [h](const std::unique_ptr<Block>& b) { return &b->header == h; });
    if (it == OutHeaders.end()) return;  // a block of a closed device
    // Blocks come back in order, so only the front one is unprepared and popped. A still-playing
    // header stays queued; any other error shows a message and ends this callback.
    if (it == OutHeaders.begin()) {
        const MmResult r = m_device->unprepareHeader(h);
        if (r == MmResult::NoError) {
            OutHeaders.pop_front();
        } else if (r != MmResult::StillPlaying) {
            t.message(t.messages()[0], t.messages()[31] + QStringLiteral("\r\n") + WaveErrorText(r));
            return;
        }
    }

    // Loop the section.
    if (PlayQueueState == 1 && OutHeaders.empty() && t.LoopMessage && !t.StopRequested) {
        PlayQueueState = 2;
        c.setCurrentPos(c.MessageStart());
        LastPlayedBytes = 0;
        isChangedCassPos = true;
    }

    // Refill, reopening the device after a jump.
    if (PlayQueueState > 1 && !t.StopRequested) {
        PlayQueueState = 1;
        if (t.Playing) {
            bool reopened = false;
            bool open = true;
            // After a jump the device is closed and reopened at the new position, and two blocks
            // are queued again, as in StartPlayback.
            if (isChangedCassPos) {
                isChangedCassPos = false;
                PlayBlockSize = 0;
                c.setCurrentPos(c.CurrentPos());  // on a whole frame
                if (!c.isVorbis() && c.CassetteStream()) c.CassetteStream()->seek(c.CurrentPos());
                CloseWaveOut();
                open = OpenWaveOut();
                reopened = open;
                if (open) c.InvalidateReadWindow();
            }
            if (open) {
                std::unique_ptr<Block> block = FillBlock();
                // No block is queued once reading has reached the section end; the state then
                // stays 1.
                if (block && c.CurrentPos() < c.MessageEnd()) {
                    PlayQueueState = 2;
                    if (QueueBlock(std::move(block))) {
                        Timer2->start();
                        t.setPlayingButtons();
                        if (reopened) {
                            std::unique_ptr<Block> next = FillBlock();
                            if (!next || !QueueBlock(std::move(next))) PlayQueueState = 1;
                        }
                    }
                }
            }
        }
    }

    // Playback ends when nothing is queued and no refill is pending, or at once on a stop request.
    if ((PlayQueueState == 1 && OutHeaders.empty()) || t.StopRequested) endPlayback();
}

void Player::endPlayback() {
    Cassette& c = t.cassette();
    // A natural end leaves the position at the section end, and a stop leaves it where playback
    // stood. Auto-rewind then returns to the start, except during insert recording.
    const bool natural = !t.StopRequested;
    PlayQueueState = 0;
    t.PlaybackRate = c.SampleRate;
    Timer2->stop();
    t.Playing = t.PlaybackPaused = t.StopRequested = false;
    t.TranscriptionPausing = false;
    t.transcriber().timer().stop();
    CloseWaveOut();
    t.setTrayLook(Transport::TrayLook::Idle);
    t.view().setPicture(TransportButton::Play, QStringLiteral("PlayM.bmp"));
    t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    t.setIdleButtons();
    t.view().setHint(TransportButton::PreviousSection, t.messages()[32]);
    t.view().setHint(TransportButton::NextSection, t.messages()[33]);
    t.view().setMenuEnabled(MenuItem::DeleteSection, true);
    t.view().setMenuEnabled(MenuItem::SendEmail, true);
    if (natural) c.setCurrentPos(c.MessageEnd());
    if (t.settings.autoRewindOnStop && !t.InsertRecording) c.setCurrentPos(c.MessageStart());
    t.navigator().showPosition();
    t.updateSectionButtons();
    t.view().clearTrace(TraceColour::Play);
    t.sleep();
    emit t.transportStopped();
    if (t.InsertRecording) t.recButtonClick();
}

void Player::Timer2Timer() {
    Cassette& c = t.cassette();
    // The timer is stopped while working and restarted on every path once the device is open.
    Timer2->stop();
    if (!m_device || !m_device->isOpen()) return;
    const qint64 b = m_device->position();
    if (OutHeaders.empty()) {
        Timer2->start();
        return;
    }
    const Block& p = *OutHeaders.front();
    const qint64 pStart = static_cast<qint64>(p.header.user);
    // Example: the front block starts at 8,000 and holds 4,000 bytes; a last tick at 9,000 and a
    // device at 10,000 give offset 2,000 and count 1,000. With last 7,000 and now 7,500, count
    // becomes 0 and only LastPlayedBytes moves.
    qint64 offset = b - pStart;
    qint64 count = b - LastPlayedBytes;
    if (offset < 0) {
        count += offset;
        if (count <= 0) {
            LastPlayedBytes = b;
            Timer2->start();
            return;
        }
        offset = 0;
    }
    if (offset + count > p.data.size()) count = p.data.size() - offset;
    if (count <= 0) {
        LastPlayedBytes = b;
        Timer2->start();
        return;
    }
    LastPlayedBytes = b;
    const double seconds = setPlayedOffset(b);
    t.navigator().ShowCounter(c.MessageDuration(),
                              static_cast<int>(std::lround(c.OpenCassSeconds() + seconds)), true);
    const QPoint size = t.view().traceSize();
    t.view().setTrace(PlayTrace(p.data.constData() + offset, count, c.BitsPerSample, size.x(), size.y()),
                      TraceColour::Play);
    Timer2->start();
    t.transcriber().check(seconds);
}

double Player::setPlayedOffset(qint64 deviceBytes) {
    Cassette& c = t.cassette();
    // Media bytes played since the device opened: what the device played, or
    // with pitch-keeping speed, the cassette bytes it came from.
    const qint64 media = m_stretch ? m_stretch->inputForOutput(deviceBytes) : deviceBytes;
    // Example: a raw section at 88,200 bytes per second with 44,100 media bytes played gives 0.5
    // s; a compressed one maps the same seconds onto raw file bytes.
    const int perSecond = c.OneSecondBytes();
    if (c.isVorbis())
        c.setPlayedOffset(perSecond > 0 ? std::llround(c.VorbisOneSecondRawBytes() * media / perSecond) : 0);
    else
        c.setPlayedOffset(media);
    return perSecond > 0 ? double(media) / perSecond : 0;
}

void Player::syncPosition() {
    // Timer2 moves the position every 50 ms; a command that starts from it
    // takes where the device stands now. A paused device's bytes are in the
    // position already (the pause folded them in).
    if (t.Playing && !t.PlaybackPaused && !isChangedCassPos && m_device && m_device->isOpen() &&
        !m_device->isPaused())
        setPlayedOffset(m_device->position());
}

void Player::RestartAt() {
    t.PlaybackRate = t.cassette().SampleRate;
    jump();
}

void Player::jump() {
    // Raising PlayQueueState makes the next done callback refill, and isChangedCassPos makes it
    // reopen the device at the current position; Timer2 stops so no tick reads the old device.
    ++PlayQueueState;
    Timer2->stop();
    isChangedCassPos = true;
    if (m_device && m_device->isOpen()) m_device->reset();
}

void Player::reArmDecoder() {
    Cassette& c = t.cassette();
    TOvOggVorbis& codec = t.document().OvOggVorbis1;
    // Only a compressed section whose decoder reached the end of stream needs this: its stream is
    // closed and decoding starts again, so later blocks can be read.
    if (!c.isVorbis() || !codec.Decoding() || !codec.EndOfStream()) return;
    c.closeStream();
    c.EndOggDecoding();
    c.BeginOggDecoding();
}

void Player::TogglePause() {
    Cassette& c = t.cassette();
    if (t.PlaybackPaused) {
        if (!t.Busy()) {
            // The instant rewind: a little of what was heard plays again.
            t.PlaybackRate = c.SampleRate;
            // Example: an instant-rewind setting of 20 tenths is 2 s, so at 88,200 bytes per
            // second playback goes 176,400 bytes back, clamped to the section start. An automatic
            // transcription pause uses transcriptionRewind seconds instead.
            const double seconds = t.TranscriptionPausing ? t.settings.transcriptionRewind
                                                          : t.settings.instantRewindInterval * 0.1;
            const qint64 d =
                std::llround(seconds * (c.isVorbis() ? c.VorbisOneSecondRawBytes() : c.OneSecondBytes()));
            const qint64 pos = c.CurrentPos();
            c.setCurrentPos(pos - d < c.MessageStart() ? c.MessageStart() : pos - d);
            t.navigator().showPosition();
            reArmDecoder();
            RestartAt();
        }
        if (t.Transcription) t.transcriber().segmentStarts();
        t.TranscriptionPausing = false;
        t.PlaybackPaused = false;
        if (m_device) m_device->restart();
        Timer2->start();
    } else {
        // Pausing first folds the played bytes into the position; the decoder is then re-armed and
        // the position set again on itself.
        syncPosition();
        Timer2->stop();
        t.PlaybackPaused = true;
        if (m_device) m_device->pause();
        t.view().clearTrace(TraceColour::Play);
        reArmDecoder();
        c.setCurrentPos(c.CurrentPos());
    }
}

void Player::stopPlayback() {
    if (!t.Playing) return;
    syncPosition();
    // A paused device is restarted before the reset, and StopRequested makes the next done
    // callback end playback instead of refilling.
    if (t.PlaybackPaused && m_device) m_device->restart();
    t.view().setStatus(TransportButton::Pause, ButtonStatus::UnpressedNO);
    t.PlaybackPaused = false;
    t.StopRequested = true;
    if (m_device && m_device->isOpen()) m_device->reset();
}

}  // namespace quillon
