/*
 * Records a take into the cassette, either as a new last section or as an insert into the current
 * section, in PCM or Ogg Vorbis. recButtonClick checks the preconditions and calls StartRecording.
 * StartRecording opens the device, falling back to other rates through a resampler, starts
 * capture, reads the saved section table and begins a TakeJournal before any audio is written.
 * OnWaveInData then gates, converts and writes each returned block and queues it again, while a
 * repeating timer syncs the file and advances the journal. stopTake takes in the last audio and
 * calls storeTake, which writes the new or shifted table; an Ogg insert that cannot be merged
 * falls back to keepTakeApart, and the journal is finished only when the take is stored.
 */
#include "audio/recording.h"

#include <QBuffer>
#include <QFileInfo>
#include <cmath>
#include <utility>

#include "audio/level_trace.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/transcription.h"
#include "audio/transport.h"
#include "document/insert_merge.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "platform/byte_stream.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"
#include "sound/wave_messages.h"

namespace quillon {

Recorder::Recorder(Transport& transport)
    : t(transport),
      Timer7(transport.services().timers->create(kTimer7Ms, true)),
      m_syncTimer(transport.services().timers->create(kSyncMs, false)) {
    // The sync timer repeats every kSyncMs. Timer7 is a single shot that puts the stop button's
    // picture back.
    QObject::connect(m_syncTimer.get(), &ProgramTimer::timeout, m_syncTimer.get(), [this] { syncTake(); });
    QObject::connect(Timer7.get(), &ProgramTimer::timeout, Timer7.get(),
                     [this] { t.view().setPicture(TransportButton::Stop, QStringLiteral("StopM.BMP")); });
    // All kMaxQueued blocks are allocated once at CaptureBlockSize and reused for every take;
    // startCapture queues each block not already in the device.
    for (int i = 0; i < kMaxQueued; ++i) {
        auto block = std::make_unique<Block>();
        block->data.resize(CaptureBlockSize);
        m_blocks.push_back(std::move(block));
    }
}

Recorder::~Recorder() {
    if (m_device && m_device->isOpen()) m_device->close();
}

// ---------------------------------------------------------------------------
// Commands

void Recorder::recButtonMouseDown(bool ctrl) {
    // Ctrl on the Record button marks the next take as an insert, only while idle and when the
    // cassette has at least one section.
    if (ctrl && !t.Recording && t.cassette().SectionCount > 0) t.InsertRecording = true;
}

void Recorder::Record1Click() {
    // Tag 1 is the caption StartRecording gives this tray item, so the item stops a running take;
    // stopTake sets tag 0 again.
    if (t.view().menu(MenuItem::TrayRecord).tag == 1) t.stopButtonClick();
    // Otherwise the program starts the take a second later (Timer4).
}

void Recorder::recButtonClick() {
    Cassette& c = t.cassette();
    DocumentState& s = t.state();
    if (t.view().status(TransportButton::Record) == ButtonStatus::UnpressedNO) {
        // Ctrl+Record during playback: the playback stops, and when it has
        // ended the insert starts where it stopped.
        if (t.Playing && t.InsertRecording) t.player().stopPlayback();
        return;
    }
    if (s.Busy) return;
    // A click during a take pauses or resumes it instead of starting another.
    if (t.Recording) {
        TogglePause();
        return;
    }
    // A locked meeting refuses the take and clears any pending insert.
    if (s.LockedForRecording) {
        t.message(t.messages()[0], t.messages()[55] + QStringLiteral("\r\n") + t.messages()[56] +
                                       QStringLiteral("\r\n") + t.messages()[57] + QStringLiteral("\r\n") +
                                       t.messages()[58]);
        t.InsertRecording = false;
        return;
    }
    QString why;
    // Only a new section needs the cassette's consent; CanAddSection fills why with the refusal
    // text.
    if (!t.InsertRecording && !c.CanAddSection(&why)) {
        t.message(t.messages()[0], why);
        return;
    }
    // The message number moves to the section to come before the file name is taken, and back to
    // SectionCount if that file cannot be created. The new file is created empty and hidden, and
    // the stream reopens on it.
    if (c.isVorbis() && !t.InsertRecording) {
        c.setRawMessageNumber(c.SectionCount + 1);
        c.closeStream();
        const QString file = t.document().files.FTmpCassetteFileName();
        QFile create(file);
        if (!OpenOwnQFile(create, OwnOpen::Replace)) {
            t.message(t.messages()[0], t.messages()[75].arg(QFileInfo(file).fileName()));
            c.setRawMessageNumber(c.SectionCount);
            return;
        }
        create.close();
        SetHidden(file);
        c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    }
    // When Sleep() reports true, the stream is opened again for reading and writing before any
    // size is measured.
    if (c.Sleep()) c.openStream(fmOpenReadWrite | fmShareDenyWrite);
    // The size limit is checked only while nothing runs. Over it, the limit sound plays if a
    // player is set, the user is told and the cassette sleeps.
    if (!t.Playing && !t.Recording && sizeTotal() > t.services().cassetteLimitBytes) {
        if (t.services().playSound)
            t.services().playSound(t.services().programFolder + QStringLiteral("limit.wav"));
        t.message(t.messages()[0], t.messages()[59]);
        t.sleep();
        t.InsertRecording = false;
        return;
    }
    // Only an UnpressedOK record button goes on to the take.
    if (t.view().status(TransportButton::Record) != ButtonStatus::UnpressedOK) return;
    t.view().setPicture(TransportButton::Record, QStringLiteral("RecA.BMP"));
    t.document().UpdateRecentFiles(s.CurrentQLNFile);
    StartRecording();
    // StartRecording reports failure only by leaving Recording false; the error box, the record
    // picture and transportStopped follow.
    if (!t.Recording) {
        MessageBoxRequest box{t.messages()[5].arg(QStringLiteral("07")),
                              t.messages()[60] + QStringLiteral("\r\n") + t.messages()[61] +
                                  QStringLiteral("\r\n") + t.messages()[62],
                              MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok};
        t.messenger().service.show(box);
        t.view().setPicture(TransportButton::Record, QStringLiteral("RecM.bmp"));
        emit t.transportStopped();
        return;
    }
    t.RecordingPaused = false;
    t.view().setTrayHint(t.messages()[t.VoiceOperated ? 45 : 46]);
    t.setTrayLook(Transport::TrayLook::Recording);
    t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    s.Modified = true;
    emit t.recordingStarted();
}

// ---------------------------------------------------------------------------
// The device

bool Recorder::OpenWaveIn() {
    Cassette& c = t.cassette();
    // The device is created on first use and kept for later takes.
    if (!m_device) m_device = t.services().createWaveIn();
    auto callback = [this](int, WaveHeader* h) { OnWaveInData(h); };
    WaveFormat format{c.SampleRate, c.Channels, c.BitsPerSample};
    MmResult r = m_device->open(format, callback);
    // Only a BadFormat refusal tries the listed rates in order, keeping the cassette's channels
    // and bits. The first rate that opens stays in format.
    if (r == MmResult::BadFormat) {
        t.message(t.messages()[0], WaveErrorText(r));
        t.message(t.messages()[0], SupportedFormatsText(t.messages(), m_device->supportedFormats()),
                  MsgIcon::Information);
        for (int rate : {8000, 11025, 22050, 44100}) {
            format.sampleRate = rate;
            r = m_device->open(format, callback);
            if (r == MmResult::NoError) break;
        }
    }
    if (r != MmResult::NoError) return false;
    // The cassette rate over the device rate. A 16000 Hz cassette on an 8000 Hz device gives 2.0,
    // which halves the bytes per second the counter divides by.
    CaptureRatio = double(c.SampleRate) / format.sampleRate;
    // Another rate is resampled, so that the take lasts as long as it was
    // spoken, whatever the ratio.
    m_rateConverter.close();
    // A converter is opened only when the rates differ. If it fails to open, the device is closed
    // and the open fails.
    if (format.sampleRate != c.SampleRate &&
        !m_rateConverter.open(format, WaveFormat{c.SampleRate, c.Channels, c.BitsPerSample})) {
        m_device->close();
        return false;
    }
    return true;
}

bool Recorder::queueBlock(Block* block) {
    // The header is cleared each time, dropping the flags of its last trip through the device, and
    // is then pointed at the block's own bytes.
    block->header = WaveHeader{};
    block->header.data = block->data.data();
    block->header.bufferLength = CaptureBlockSize;
    block->header.bytesRecorded = CaptureBlockSize;
    if (m_device->prepareHeader(&block->header) != MmResult::NoError) return false;
    if (m_device->addBuffer(&block->header) != MmResult::NoError) {
        // A header the device would not queue is unprepared again rather than left prepared and
        // idle.
        m_device->unprepareHeader(&block->header);
        return false;
    }
    return true;
}

bool Recorder::startCapture() {
    for (auto& block : m_blocks) {
        // Blocks still in the device's queue, as after a pause, stay there. A queue failure stops
        // the loop, but the device still starts with whatever was queued.
        if (block->header.flags & WHDR_INQUEUE) continue;
        if (!queueBlock(block.get())) break;
    }
    if (m_device->start() != MmResult::NoError) return false;
    // A non-normal priority from the settings applies only once capture runs; stopCapture sets
    // Normal again.
    if (t.services().priority && t.settings.priorityClass != ProcessPriority::Level::Normal)
        t.services().priority->set(t.settings.priorityClass);
    return true;
}

void Recorder::stopCapture() {
    // The priority goes back to Normal even when no device is open.
    if (t.services().priority) t.services().priority->set(ProcessPriority::Level::Normal);
    if (!m_device || !m_device->isOpen()) return;
    m_device->stop();
    m_device->reset();
    // The headers are unprepared newest first, after stop and reset. Clearing them drops
    // WHDR_INQUEUE, so the next startCapture queues every block.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) m_device->unprepareHeader(&(*it)->header);
    m_device->close();
    for (auto& block : m_blocks) block->header = WaveHeader{};
}

// ---------------------------------------------------------------------------
// The take

bool Recorder::readTable() {
    Cassette& c = t.cassette();
    WorkingFiles& files = t.document().files;
    // A table that cannot be found makes the meeting count as corrupt: the user is told and a new
    // empty meeting replaces it, with the cassette marked as in.
    auto corrupt = [&] {
        const QString name = QFileInfo(t.state().CurrentQLNFile).fileName();
        t.message(t.messages()[0], t.messages()[41].arg(name));
        c.closeStream();
        t.document().NewEmptyMeeting(t.document().DefaultMeetingName());
        t.state().CassetteIn = true;
    };
    // PCM: the table follows the audio in the cassette. A new take starts at the table's marker
    // and overwrites it, and SavedTable keeps the table's bytes to be written after the take.
    if (!c.isVorbis()) {
        QFile* stream = c.CassetteStream();
        const qint64 marker = stream ? FindPcmTable(*stream) : -1;
        if (marker < 0) {
            corrupt();
            return false;
        }
        TakeStart = m_tableOffset = marker;
        stream->seek(marker);
        SavedTable = stream->readAll();
        return true;
    }
    // Ogg: the table is the footer file, and each section has its own file, so a new take starts
    // at 0.
    QFile footer(files.FTmpFooterFileName());
    if (!footer.open(QIODevice::ReadOnly) || !FindFooterTable(footer)) {
        corrupt();
        return false;
    }
    footer.seek(0);
    SavedTable = footer.readAll();
    TakeStart = 0;
    return true;
}

void Recorder::StartRecording() {
    Cassette& c = t.cassette();
    WorkingFiles& files = t.document().files;
    if (t.RecordingPaused) {
        t.RecordingPaused = false;
        startCapture();
        return;
    }
    // Each failure below clears InsertRecording, so the next click starts a plain take.
    if (!OpenWaveIn()) {
        t.view().setPicture(TransportButton::Record, QStringLiteral("RecM.bmp"));
        t.view().setTrayHint(t.messages()[0]);
        t.InsertRecording = false;
        return;
    }
    // Capture starts at once, so that the take begins where Record was
    // pressed; its blocks come through the event loop, once the take is set
    // up below.
    if (!startCapture()) {
        stopCapture();
        t.InsertRecording = false;
        return;
    }
    // The table is read after capture has started; a failure stops capture again.
    if (!readTable()) {
        stopCapture();
        t.InsertRecording = false;
        return;
    }
    m_takeBytes = 0;
    m_writesEnded = false;
    m_limitText.clear();
    m_insertFile.reset();
    const bool ogg = c.isVorbis();
    if (t.InsertRecording) {
        // An insert starts at the current position. InsertAtEnd holds only at the end of a
        // non-empty section: start 1000, end 5000 and position 5000 give true, and start and end
        // both 1000 give false.
        TakeStart = c.CurrentPos();
        InsertAtEnd = TakeStart != c.MessageStart() && TakeStart == c.MessageEnd();
        // The PCM cassette's size when the insert began, 0 for Ogg; sizeTotal adds it during an
        // insert, when the insert file is measured instead.
        CassetteSizeAtInsert = ogg ? 0 : (c.CassetteStream() ? c.CassetteStream()->size() : 0);
    }

    // The journal keeps what the take overwrites until the take is safely
    // in; it is written before anything of the take is.
    TakeJournal::Take take;
    take.format = CassetteFormat{c.SampleRate, c.Channels, c.BitsPerSample, c.OggQuality, ogg};
    take.insert = t.InsertRecording;
    take.start = TakeStart;
    // For Ogg, the section file's size for an insert and 0 for a new section, whose file was just
    // created empty; for PCM, the cassette's size.
    take.sizeBefore = ogg ? (t.InsertRecording ? FileSize(files.FTmpCassetteFileName()) : 0)
                          : (c.CassetteStream() ? c.CassetteStream()->size() : 0);
    take.section = t.InsertRecording ? c.MessageNumber() : c.SectionCount + 1;
    // A PCM insert writes into the insert file; every other take writes into the file
    // FTmpCassetteFileName names.
    take.file =
        QFileInfo(t.InsertRecording && !ogg ? files.FTmpInsertFileName() : files.FTmpCassetteFileName())
            .fileName();
    take.savedTable = SavedTable;
    take.c1 = t.state().mnameTextColor1;
    take.c2 = t.state().mnameTextColor2;
    take.startTime = t.services().now ? t.services().now() : QDateTime::currentDateTime();
    m_journal = std::make_unique<TakeJournal>(files.TempFolder());
    if (!m_journal->begin(take)) {
        // Without its journal a crash would cost the meeting: no take.
        m_journal.reset();
        stopCapture();
        t.InsertRecording = false;
        return;
    }
    // Syncing starts only after the journal has begun, so each advance follows a written
    // beginning.
    m_syncTimer->start();

    // The Ogg encoder begins after the journal. If it fails, the journal is finished and dropped
    // along with the take.
    if (ogg && !c.BeginOggSection(t.InsertRecording)) {
        m_journal->finish();
        m_journal.reset();
        stopCapture();
        t.InsertRecording = false;
        return;
    }
    if (!t.InsertRecording) {
        // A new PCM section is written from TakeStart, over the old table, which SavedTable holds.
        if (!ogg) c.CassetteStream()->seek(TakeStart);
        c.setMessageStart(ogg ? 0 : TakeStart);
        t.view().setTicker(t.state().mnameTextColor1 + t.messages()[42], false);
    } else {
        t.view().setTicker(t.state().mnameTextColor1 + t.messages()[43], false);
        if (!ogg) {
            // A PCM insert closes the cassette and writes into a fresh hidden insert file, which
            // storeTake merges into the cassette.
            c.closeStream();
            QFile::remove(files.FTmpInsertFileName());
            m_insertFile = std::make_unique<QFile>(files.FTmpInsertFileName());
            if (!OpenOwnQFile(*m_insertFile, OwnOpen::Replace)) {
                t.message(t.messages()[0],
                          t.messages()[75].arg(QFileInfo(files.FTmpInsertFileName()).fileName()));
                m_insertFile.reset();
                m_journal->finish();
                m_journal.reset();
                stopCapture();
                t.InsertRecording = false;
                return;
            }
            SetHidden(files.FTmpInsertFileName());
        }
    }
    showTakeLabel();

    // CurrentPos counts the take from 0, and OnWaveInData advances it by the captured bytes.
    c.setCurrentPos(0);
    t.view().setMenuEnabled(MenuItem::DeleteSection, false);
    t.view().setMenuEnabled(MenuItem::SendEmail, false);
    t.view().setMenuCaption(MenuItem::TrayRecord, t.messages()[44], 1);
    t.view().setTrayHint(t.messages()[t.VoiceOperated ? 45 : 46]);
    gate.reset();
    // Recording is set last, and OnWaveInData ignores blocks while it is false.
    t.Recording = true;
    t.view().setTranscriptionMark(false);
    t.setRecordingButtons();
}

void Recorder::showTakeLabel() {
    const bool ogg = t.cassette().isVorbis();
    // Insert labels are 35 and 37 and new-section labels 36 and 38, the Ogg one of each pair being
    // the higher.
    const int index = t.InsertRecording ? (ogg ? 37 : 35) : (ogg ? 38 : 36);
    t.view().setMessageLabel(t.messages()[index]);
}

// Estimates the meeting's bytes on disk. It adds the file being written (the insert file, the open
// stream or the section file), the minutes' part files and the other Ogg section files, skipping
// the current section, which is counted already. During an insert it also adds the cassette's size
// at the insert's start.
qint64 Recorder::sizeTotal() {
    Cassette& c = t.cassette();
    WorkingFiles& files = t.document().files;
    qint64 total = 0;
    if (m_insertFile)
        total += m_insertFile->size();
    else if (c.CassetteStream())
        total += c.CassetteStream()->size();
    else
        total += FileSize(files.FTmpCassetteFileName());
    for (const QString& part : files.minutesPartFiles()) total += FileSize(part);
    if (c.isVorbis()) {
        for (int i = 1; i <= c.SectionCount; ++i) {
            if (i == c.MessageNumber()) continue;
            total += FileSize(files.TempFolder() + WorkingFiles::sectionFileName(i));
        }
    }
    if (t.InsertRecording) total += CassetteSizeAtInsert;
    return total;
}

bool Recorder::writeBlock(const char* data, qint64 bytes) {
    // Nothing to write (the resampler may hold a block back): the encoder
    // must not see an empty write, which ends its stream.
    if (bytes <= 0) return true;
    qint64 written = 0;
    if (m_insertFile)
        written = m_insertFile->write(data, bytes);
    else
        written = t.cassette().WriteAudio(data, bytes);
    // A short write fails the block. m_takeBytes grows only by whole successful writes, so it
    // matches the audio written.
    if (written != bytes) return false;
    m_takeBytes += bytes;
    return true;
}

void Recorder::syncTake() {
    if (!m_journal) return;
    Cassette& c = t.cassette();
    // The take's file reaches the disk first, then the journal says so.
    qint64 onDisk = -1;
    if (m_insertFile) {
        // For a file written here, the bytes on disk after a sync are m_takeBytes; for Ogg the
        // encoder reports them, and a negative value means no sync.
        if (SyncFile(*m_insertFile)) onDisk = m_takeBytes;
    } else if (c.isVorbis()) {
        onDisk = t.document().OvOggVorbis1.syncEncodeFile();
    } else if (c.CassetteStream() && SyncFile(*c.CassetteStream())) {
        onDisk = m_takeBytes;
    }
    // A failed sync leaves the journal where it was.
    if (onDisk >= 0) m_journal->advance(onDisk);
}

void Recorder::OnWaveInData(WaveHeader* h) {
    if (!t.Recording) return;
    Cassette& c = t.cassette();
    // A header that cannot be unprepared is reported and not queued again.
    const MmResult r = m_device->unprepareHeader(h);
    if (r != MmResult::NoError) {
        t.message(t.messages()[0], t.messages()[34] + QStringLiteral("\r\n") + WaveErrorText(r));
        return;
    }
    if (!m_device->isOpen()) return;
    // Finds the block that owns h and puts it back in the device.
    auto requeue = [&] {
        for (auto& block : m_blocks) {
            if (&block->header == h) {
                queueBlock(block.get());
                return;
            }
        }
    };
    // While paused or after a limit, blocks keep cycling through the device and nothing is
    // written.
    if (t.RecordingPaused || m_writesEnded) {
        requeue();
        return;
    }
    const int bits = c.BitsPerSample, channels = c.Channels;
    // A block returned at a pause or stop holds less; its whole frames are
    // part of the take.
    const int frame = std::max(1, channels * bits / 8);
    // For example, at 16-bit stereo a frame is 4 bytes, so 1030 bytes recorded keep 1028.
    const qint64 bytes = h->bytesRecorded - h->bytesRecorded % frame;
    // A closed gate writes nothing and shows "pssst", but the block's trace is still drawn below.
    const bool open =
        gate.pass(h->data, bytes, bits, channels, c.OneSecondBytes(), t.VoiceOperated, t.settings.micSense);
    if (!open) {
        t.view().setMessageLabel(QStringLiteral("pssst"));
    } else {
        showTakeLabel();
        const QString cassetteFile = t.document().files.FTmpCassetteFileName();
        const QString drive = volumes().mountPoint(cassetteFile);
        const QString lowDisk = t.messages()[39].arg(drive.isEmpty() ? QStringLiteral("/") : drive);
        // Less than 1 MiB free on the cassette's drive, or a meeting over the cassette limit, ends
        // the writes; only the size limit plays the limit sound.
        if (FreeMiB(cassetteFile) < 1.0) {
            limitReached(lowDisk, false);
            return;
        }
        if (t.services().cassetteLimitBytes < sizeTotal()) {
            limitReached(t.messages()[40], true);
            return;
        }
        bool written = false;
        if (m_rateConverter.isOpen()) {
            m_converted.clear();
            written = m_rateConverter.convert(h->data, bytes, m_converted) &&
                      writeBlock(m_converted.data(), qint64(m_converted.size()));
        } else {
            written = writeBlock(h->data, bytes);
        }
        if (!written) {
            // The disk refused the audio: keep what was written.
            limitReached(lowDisk, false);
            return;
        }
        // The position advances by the captured bytes, not the converted ones; CaptureRatio
        // accounts for this in the counter.
        c.advancePosition(bytes);
        int seconds = 0;
        if (!c.isVorbis()) {
            // For example, 44100 Hz 16-bit mono has 88200 bytes per second at ratio 1, so position
            // 176400 shows 2 seconds.
            const double perSecond = c.OneSecondBytes() / CaptureRatio;
            seconds = perSecond > 0 ? static_cast<int>(c.CurrentPos() / perSecond) : 0;
        } else {
            // Ogg reads the encoder's PCM position and divides it by the bytes per second at the
            // cassette's rate.
            const qint64 perSecond = qint64(channels) * bits / 8 * c.SampleRate;
            seconds = perSecond > 0
                          ? static_cast<int>(t.document().OvOggVorbis1.PCMCurrentPosition() / perSecond)
                          : 0;
        }
        t.navigator().ShowCounter(0, seconds, false);
    }
    const QPoint size = t.view().traceSize();
    t.view().setTrace(RecordTrace(h->data, bytes, bits, size.x(), size.y()), TraceColour::Record);
    requeue();
}

void Recorder::takeInCaptured() {
    // m_takingIn blocks re-entry while the device's returned blocks run through OnWaveInData.
    if (!m_device || !m_device->isOpen() || m_takingIn) return;
    m_takingIn = true;
    // The blocks returned full, each queued again as it is handled and so
    // filled with what the device still holds; then the partly filled one.
    m_device->deliverReturned();
    m_device->stop();
    m_device->deliverReturned();
    m_takingIn = false;
}

void Recorder::limitReached(const QString& text, bool limitSound) {
    // Writes end at once. The first limit's text and sound are kept over later ones, and while
    // blocks are being taken in, the report waits for TogglePause or stopTake to make it.
    m_writesEnded = true;
    if (m_limitText.isEmpty()) {
        m_limitText = text;
        m_limitSound = limitSound;
    }
    if (!m_takingIn) reportLimit();
}

void Recorder::reportLimit() {
    if (m_limitText.isEmpty()) return;
    // The text is cleared before StopTransport, so any reportLimit reached during the stop finds
    // nothing and the report is made once.
    const QString text = std::exchange(m_limitText, QString());
    t.StopTransport();
    if (m_limitSound && t.services().playSound)
        t.services().playSound(t.services().programFolder + QStringLiteral("limit.wav"));
    t.message(t.messages()[0], text);
}

void Recorder::TogglePause() {
    if (!t.RecordingPaused) {
        // The captured audio is taken in before the pause; a limit met while doing so ends the
        // take instead of pausing it.
        takeInCaptured();
        if (!m_limitText.isEmpty()) {
            reportLimit();
            return;
        }
        t.RecordingPaused = true;
        t.view().clearTrace(TraceColour::Record);
        t.setTrayLook(Transport::TrayLook::Paused);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseA.BMP"));
        // The pause brings the journal up to the audio on disk.
        syncTake();
    } else {
        t.RecordingPaused = false;
        // Resuming queues every block not in the device and starts it again.
        startCapture();
        t.setTrayLook(Transport::TrayLook::Recording);
        t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    }
}

void Recorder::armStopPicture() {
    Timer7->start();
}

// ---------------------------------------------------------------------------
// Stop

void Recorder::stopTake() {
    Cassette& c = t.cassette();
    // Skipped while blocks are being taken in, since that runs inside OnWaveInData.
    if (!t.Recording || m_takingIn) return;
    // A paused take took in its blocks at the pause.
    if (!t.RecordingPaused) takeInCaptured();
    // After a limit the resampler's remainder is dropped; otherwise it is the last write of the
    // take.
    if (m_rateConverter.isOpen() && !m_writesEnded) {
        // What the resampler still holds ends the take.
        m_converted.clear();
        if (m_rateConverter.finish(m_converted) && !m_converted.empty())
            writeBlock(m_converted.data(), qint64(m_converted.size()));
    }
    m_rateConverter.close();
    stopCapture();
    // The Ogg encoding ends before storeTake measures and merges the section file.
    if (c.isVorbis()) {
        c.EndOggEncoding();
        c.closeStream();
    }
    c.VorbisRateStale = true;
    t.enableSectionMenus(true);
    InsertLength = 0;
    // Taken before storeTake, which may move the message number to a new last section.
    const int insertedInto = c.MessageNumber();
    m_notJoined.clear();
    m_lastTake = TakeOutcome::NotStored;
    const bool stored = storeTake();
    // storeTake sets KeptApart itself; any other stored take counts as Stored.
    if (stored && m_lastTake == TakeOutcome::NotStored) m_lastTake = TakeOutcome::Stored;
    if (m_journal) {
        // A take that could not be stored keeps its journal and working files
        // for recovery at the next start.
        if (stored) m_journal->finish();
        m_journal.reset();
    }
    m_insertFile.reset();
    m_syncTimer->stop();
    if (!stored)
        t.message(t.messages()[0],
                  QStringLiteral("The take could not be stored in the meeting. It is kept in the "
                                 "working files and offered for recovery at the next start."));
    else if (m_lastTake == TakeOutcome::KeptApart)
        t.message(t.messages()[0],
                  QStringLiteral("The take could not be inserted into section %1 (%2). Section %1 is kept as "
                                 "it was, and the take was added as a new last section, section %3.")
                      .arg(insertedInto)
                      .arg(m_notJoined)
                      .arg(c.MessageNumber()));
    t.updateSectionButtons();
    // A stored insert leaves the position after the inserted audio: TakeStart 4000 and
    // InsertLength 8000 give 12000. Otherwise the setting picks the section's start or end.
    if (t.InsertRecording && m_lastTake == TakeOutcome::Stored)
        c.setCurrentPos(TakeStart + InsertLength);
    else if (t.settings.autoRewindOnStop)
        c.setCurrentPos(c.MessageStart());
    else
        c.setCurrentPos(c.MessageEnd());
    t.document().rememberCassetteSize();
    t.view().setMenuEnabled(MenuItem::DeleteSection, true);
    t.view().setMenuEnabled(MenuItem::SendEmail, true);
    t.navigator().showPosition();
    t.showSectionLabel();
    // The flags are cleared only now, because InsertRecording chose the position above.
    t.RecordingPaused = t.Recording = t.InsertRecording = false;
    t.view().setTrayHint(t.messages()[0]);
    t.view().clearTrace(TraceColour::Play);
    t.view().setTranscriptionMark(t.Transcription);
    t.setIdleButtons();
    t.setTrayLook(Transport::TrayLook::Idle);
    t.view().setPicture(TransportButton::Record, QStringLiteral("RecM.bmp"));
    t.view().setMenuCaption(MenuItem::TrayRecord, t.messages()[48], 0);
    t.view().setPicture(TransportButton::Pause, QStringLiteral("PauseM.BMP"));
    t.sleep();
    emit t.transportStopped();
    // A limit met while the last blocks were taken in is told now.
    reportLimit();
}

namespace {

// The records of a table (marker, format word, records, and any bytes after
// the last whole record).
struct TableRecords {
    QByteArray head;
    std::vector<SectionRecord> records;
    QByteArray tail;

    // Record i begins at kTableHeaderSize plus i times kRecordSize. Bytes short of a whole record
    // go to tail and are written back unchanged.
    explicit TableRecords(const QByteArray& table) : head(table.left(kTableHeaderSize)) {
        qint64 at = kTableHeaderSize;
        for (; at + kRecordSize <= table.size(); at += kRecordSize)
            records.push_back(DecodeRecord(table.mid(at, kRecordSize)));
        tail = table.mid(at);
    }
    QByteArray bytes() const {
        QByteArray out = head;
        for (const SectionRecord& r : records) out += EncodeRecord(r);
        return out + tail;
    }
};

// The saved table with its end repaired and a new record behind it.
QByteArray WithNewRecord(const QByteArray& saved, const SectionRecord& record) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write(saved);
    // The in-memory copy's end is repaired, and the new record is appended at the repaired end.
    RepairTableEnd(buffer, buffer.size());
    buffer.seek(buffer.size());
    buffer.write(EncodeRecord(record));
    return buffer.data();
}

// Writes bytes at offset and cuts the file behind them, then flushes it.
bool WriteTableAt(const QString& file, qint64 offset, const QByteArray& bytes) {
    QFile f(file);
    // The chain stops at the first failing step. The resize cuts off any older, longer table
    // beyond the bytes written.
    return OpenOwnQFile(f, OwnOpen::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size() &&
           f.resize(offset + bytes.size()) && SyncFile(f);
}

// Replaces a file whole (see WriteFileAtomically), hidden as working files are.
bool ReplaceFile(const QString& file, const QByteArray& bytes) {
    return WriteFileAtomically(file, bytes) && SetHidden(file);
}

}  // namespace

ProgressSink& Recorder::mergeProgress() {
    // The service's progress window when it gives one, otherwise the document's.
    ProgressSink* window = t.services().progress ? t.services().progress() : nullptr;
    return window ? *window : *t.document().progress();
}

void Recorder::showSectionName(const SectionRecord& r) {
    t.navigator().showSectionName(r);
}

bool Recorder::storeTake() {
    Cassette& c = t.cassette();
    WorkingFiles& files = t.document().files;
    const bool ogg = c.isVorbis();
    const QString cassette = files.TempFolder() + WorkingFiles::kCassette;
    const QString section = files.FTmpCassetteFileName();

    // The take is complete on disk before the table is touched.
    bool synced = true;
    if (m_insertFile) {
        synced = SyncFile(*m_insertFile);
        m_insertFile->close();
    } else if (ogg) {
        QFile f(section);
        // The Ogg section file is opened here only to sync it.
        synced = OpenOwnQFile(f, OwnOpen::ReadWrite) && SyncFile(f);
    } else if (c.CassetteStream()) {
        synced = SyncFile(*c.CassetteStream());
    }
    if (!synced) return false;

    if (!t.InsertRecording) {
        // A new section at the end.
        const QDateTime now = t.services().now ? t.services().now() : QDateTime::currentDateTime();
        SectionRecord r;
        r.number = c.SectionCount + 1;
        r.start = static_cast<qint32>(ogg ? 0 : TakeStart);
        // For example, a PCM take from 100000 with 50000 bytes gives start 100000 and end 150000,
        // and the table follows at 150000.
        r.end = static_cast<qint32>(ogg ? FileSize(section) : TakeStart + m_takeBytes);
        r.nameField = MakeNameField(
            EncodeNameText(BuildNameText(now, t.state().mnameTextColor1, t.state().mnameTextColor2)));
        const QByteArray table = WithNewRecord(SavedTable, r);
        TakeJournal::Final final;
        final.tableOffset = ogg ? 0 : TakeStart + m_takeBytes;
        final.table = table;
        final.finalSize = ogg ? r.end : final.tableOffset + table.size();
        final.takeBytes = ogg ? r.end : m_takeBytes;
        // The journal records the final state before any table is written; a false return leaves
        // the take to recovery.
        if (m_journal && !m_journal->stopping(final)) return false;
        // The stream is closed so the table is written to the file by its path.
        c.closeStream();
        if (!(ogg ? ReplaceFile(files.FTmpFooterFileName(), table)
                  : WriteTableAt(cassette, final.tableOffset, table)))
            return false;
        c.SectionCount += 1;
        c.setRawMessageNumber(c.SectionCount);
        c.setMessageStart(r.start);
        c.setMessageEnd(r.end);
        c.CurrentSectionName.clear();
        t.view().setTicker(t.document().TickerFileName() + t.state().mnameTextColor3 +
                               t.messages()[47].arg(r.number) + QStringLiteral("|") +
                               DecodeNameText(r.nameText()),
                           false);
        return true;
    }

    TableRecords table(SavedTable);
    // An insert needs at least one record to receive it.
    if (table.records.empty()) return false;
    if (!ogg) {
        // The section that receives the take: the one before the first record
        // starting after the insert point (at it, when inserting at the end).
        const qint64 insertLength = FileSize(files.FTmpInsertFileName());
        // Defaults to the last record when no record starts after the insert point. With starts 0,
        // 1000 and 5000 and TakeStart 3000, target is 1. With TakeStart 5000, target is 1 at the
        // end of section 1, otherwise 2.
        size_t target = table.records.size() - 1;
        for (size_t i = 0; i < table.records.size(); ++i) {
            const qint64 start = table.records[i].start;
            if (InsertAtEnd ? start >= TakeStart : start > TakeStart) {
                target = i == 0 ? 0 : i - 1;
                break;
            }
        }
        // The target's end and every later record's start and end shift by the insert length; an
        // insert of 2000 moves end 5000 and the next start 5000 both to 7000.
        for (size_t i = target; i < table.records.size(); ++i) {
            if (i > target) table.records[i].start += static_cast<qint32>(insertLength);
            table.records[i].end += static_cast<qint32>(insertLength);
        }
        const QByteArray updated = table.bytes();
        TakeJournal::Final final;
        // The table moves back by the insert length, because the audio before it grows by that
        // much.
        final.tableOffset = m_tableOffset + insertLength;
        final.table = updated;
        final.finalSize = final.tableOffset + updated.size();
        final.mergedSize = CassetteSizeAtInsert + insertLength;
        final.takeBytes = m_takeBytes;
        if (m_journal && !m_journal->stopping(final)) return false;
        c.closeStream();
        // Written beside and renamed: the old cassette stands until then.
        InsertLength = MergePcmInsert(cassette, files.FTmpInsertFileName(), TakeStart, mergeProgress());
        // A negative InsertLength means the merge failed. InsertLength is reset to 0 on any
        // failure here.
        if (InsertLength < 0 || !WriteTableAt(cassette, final.tableOffset, updated)) {
            InsertLength = 0;
            return false;
        }
        // The section that received the take becomes the current one.
        const SectionRecord& r = table.records[target];
        c.setRawMessageNumber(r.number);
        c.setMessageStart(r.start);
        c.setMessageEnd(r.end);
        showSectionName(r);
        return true;
    }

    // Ogg Vorbis: the take is under the section's name, the stored section in
    // the insert file; they are joined around the insert point.
    TakeJournal::Final final;
    final.tableOffset = 0;
    final.table = SavedTable;
    final.takeBytes = FileSize(section);
    if (m_journal && !m_journal->stopping(final)) return false;
    const OggInsertResult merged =
        MergeOggInsert(t.document().OvOggVorbis1, section, files.FTmpInsertFileName(), TakeStart,
                       c.SectionEncoding(), mergeProgress());
    // The merge error is kept for stopTake's message, and the take becomes a section of its own.
    if (!merged.ok) {
        m_notJoined = merged.error;
        return keepTakeApart();
    }
    // The inserted length in position units, from TakeStart to where the take ends in the joined
    // file.
    InsertLength = merged.takeEnd - TakeStart;
    SetHidden(section);
    c.setMessageStart(0);
    c.setMessageEnd(FileSize(section));
    // Only the current section's record changes; the other Ogg sections keep their own files and
    // records.
    for (SectionRecord& r : table.records) {
        if (r.number != c.MessageNumber()) continue;
        r.start = 0;
        r.end = static_cast<qint32>(c.MessageEnd());
        showSectionName(r);
    }
    return ReplaceFile(files.FTmpFooterFileName(), table.bytes());
}

bool Recorder::keepTakeApart() {
    Cassette& c = t.cassette();
    WorkingFiles& files = t.document().files;
    const QString section = files.FTmpCassetteFileName();
    const int last = c.SectionCount + 1;
    const QString apart = files.TempFolder() + WorkingFiles::sectionFileName(last);
    // Each step leaves files that recovery reads whole with the journal: the
    // take moves to the new last section's name, then the section's own
    // audio comes back under its name, then the table names them both.
    QFile::remove(apart);  // nothing of the meeting lies beyond its last section
    // The take is moved to the new last section's name; if the move fails, nothing has moved.
    if (!QFile::rename(section, apart)) return false;
    // The section's stored audio goes back under its own name; if that fails, the take is moved
    // back.
    if (!quillon::ReplaceFile(files.FTmpInsertFileName(), section)) {
        QFile::rename(apart, section);
        return false;
    }
    SetHidden(section);
    SetHidden(apart);
    const QDateTime now = t.services().now ? t.services().now() : QDateTime::currentDateTime();
    SectionRecord r;
    r.number = last;
    r.start = 0;
    r.end = static_cast<qint32>(FileSize(apart));
    r.nameField = MakeNameField(
        EncodeNameText(BuildNameText(now, t.state().mnameTextColor1, t.state().mnameTextColor2)));
    // A false return here leaves both files in place, and stopTake keeps the journal for recovery.
    if (!ReplaceFile(files.FTmpFooterFileName(), WithNewRecord(SavedTable, r))) return false;
    c.SectionCount = last;
    c.setRawMessageNumber(last);
    c.setMessageStart(0);
    c.setMessageEnd(r.end);
    c.CurrentSectionName.clear();
    t.view().setTicker(t.document().TickerFileName() + t.state().mnameTextColor3 +
                           t.messages()[47].arg(r.number) + QStringLiteral("|") +
                           DecodeNameText(r.nameText()),
                       false);
    // stopTake uses this outcome to tell the user where the take went.
    m_lastTake = TakeOutcome::KeptApart;
    return true;
}

}  // namespace quillon
