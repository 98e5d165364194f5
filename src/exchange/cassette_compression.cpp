/*
 * Converts a meeting's cassette between two layouts: one uncompressed PCM file with its section
 * table after the audio, and one Ogg Vorbis file per section with the table in a separate footer
 * file. prepareStart checks the request, reads the table and builds one Section per section
 * number. launch then runs one encode or decode task per section on a thread pool. Workers store
 * their byte counts in the Shared counters and post ticks and outcomes back to the object's thread
 * through queued calls to onTick and onTaskDone. When every task has reported, compressing writes
 * the footer and renames the staged files into place; decompressing first joins the decoded parts
 * on a worker (assembleCassette) and then renames the result. endRun publishes the
 * CompressionResult and emits finished, and waitForFinished and the two free functions wrap this
 * into a blocking call.
 */
#include "exchange/cassette_compression.h"

#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <optional>

#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"
#include "document/section_table.h"
#include "document/working_files.h"
#include "platform/byte_stream.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"

namespace quillon {

namespace {

// The offered target rates in ascending order; kRateTexts holds the label for each rate at the
// same index.
constexpr int kRateRows[8] = {11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
const char* const kRateTexts[8] = {"11,025 Hz", "22,050 Hz", "32,000 Hz", "44,100 Hz",
                                   "48,000 Hz", "88,200 Hz", "96,000 Hz", "192,000 Hz"};

// New files are written under these names in the working folder and renamed
// into place when all of them are complete. Anything with the prefix is a
// leftover of an interrupted conversion.
const QString kStagePrefix = QStringLiteral("~$ovcnv");
// Staged name of one section's output, for example n=3 while encoding gives "~$ovcnv_3.ogg.tmp",
// and while decoding "~$ovcnv_3.pcm.tmp".
QString stagedSectionName(int n, bool ogg) {
    return kStagePrefix +
           QStringLiteral("_%1.%2.tmp").arg(n).arg(ogg ? QStringLiteral("ogg") : QStringLiteral("pcm"));
}
// The staged footer and staged cassette carry the same prefix, so removeStagedFiles also catches
// them.
const QString kStagedFooter = kStagePrefix + QStringLiteral(".xf.tmp");
const QString kStagedCassette = kStagePrefix + QStringLiteral(".cas.tmp");

// A worker reports its progress after this many more bytes.
constexpr qint64 kTickBytes = 256 * 1024;
// Frames per block handed to the encoder.
constexpr qint64 kEncodeFrames = 16384;
// Bytes requested from the decoder per Decode call.
constexpr qint64 kDecodeBlock = 65536;

// Flushes Qt's buffer first, because fsync only sees what has reached the descriptor; false if
// either step fails. Callers use it so the data is on disk before a file is renamed into place.
bool syncFile(QFile& f) {
    return f.flush() && ::fsync(f.handle()) == 0;
}

// Copied by value into the worker's lambda, so a worker never touches the job's Section list.
// start and end are byte offsets into the uncompressed cassette; sampleRate is the cassette's
// rate, targetRate the encoded stream's rate, and level runs 0..10.
struct EncodeJob {
    QString source;  // the uncompressed cassette
    qint64 start = 0, end = 0;
    QString target;
    int number = 0;
    int sampleRate = 0, channels = 1, bits = 8;
    int targetRate = 0, level = 0;
};

// sampleRate, channels and bits give the format the decoder must convert the stream into, not the
// stream's own format.
struct DecodeJob {
    QString source;  // a section's Ogg Vorbis file
    QString target;
    int number = 0;
    int sampleRate = 0, channels = 1, bits = 8;
};

using Tick = std::function<void()>;

// Reports done bytes to the shared counter, with a tick now and then.
class Meter {
public:
    // Both references point into state that outlives the Meter: a counter of Shared::done and the
    // Tick captured by the worker's lambda.
    Meter(std::atomic<qint64>& counter, const Tick& tick) : m_counter(counter), m_tick(tick) {}
    // Stores the absolute count, not an increment, and ticks only after at least kTickBytes more
    // bytes. With ticks at 0 and then 300000, a value of 500000 stays silent because the gap of
    // 200000 is below 262144.
    void set(qint64 done) {
        m_counter.store(done, std::memory_order_relaxed);
        if (done - m_reported >= kTickBytes) {
            m_reported = done;
            m_tick();
        }
    }

private:
    std::atomic<qint64>& m_counter;
    const Tick& m_tick;
    qint64 m_reported = 0;
};

// One section of the uncompressed cassette into an Ogg Vorbis file, with
// the settings of the compress chain. Runs on a worker thread.
CompressionError encodeSection(const EncodeJob& job, std::atomic<qint64>& done,
                               const std::atomic<bool>& cancel, const Tick& tick, qint64* written) {
    using K = CompressionErrorKind;
    // Reading starts at the section's first byte, and the loop below reads sequentially from there
    // up to job.end.
    ByteStream source;
    if (!source.open(job.source, ByteStream::Mode::Read) || !source.seek(job.start))
        return {K::CannotReadFile, job.number, job.source};
    // The encoder keeps what a file held beyond its output: start empty.
    ByteStream::remove(job.target);

    // The codec is set up with the cassette's own format as input and the target rate as output,
    // with conversion switched on.
    TOvOggVorbis codec;
    // Maps the quality level onto 0.0..1.0, for example level 7 gives 0.7.
    codec.SetCompression(float(job.level) * 0.1f);
    codec.SetSampleRate(job.sampleRate);
    codec.SetChannels(job.channels);
    codec.SetBits(job.bits);
    codec.SetEncodeToChannels(job.channels);
    codec.SetEncodeToSampleRate(job.targetRate);
    codec.SetSerial(1234567890);
    codec.SetComments({QStringLiteral("TITLE=QLN Audio Section"), QStringLiteral("DESCRIPTION=Quillon"),
                       QStringLiteral("COMMENT=Quillon")});
    codec.SetConvertPCMOnEncode(true);
    codec.SetPCMSourceStartPos(job.start);
    codec.SetPCMSourceEndPos(job.end);
    codec.SetEncOffset(0);
    codec.SetTag(job.number);
    // If the target exists after a failed prepare, the file was created and the encoder failed;
    // otherwise the file itself could not be created.
    if (!codec.PrepareEncode(job.target)) {
        const bool created = ByteStream::exists(job.target);
        return {created ? K::EncodeFailed : K::CannotCreateFile, job.number, job.target};
    }
    // A converter that did not open would encode at the cassette's rate,
    // which the footer would then misstate.
    if (!codec.ConvertPCMOnEncode() || codec.EncodeToSampleRate() != job.targetRate) {
        codec.FinishEncode();
        return {K::EncodeFailed, job.number, job.target};
    }

    Meter meter(done, tick);
    // A block holds whole frames, for example 2 channels at 16 bits gives 2*2*16384 = 65536 bytes,
    // and mono at 8 bits gives 16384.
    const qint64 block = qint64(job.channels) * (job.bits / 8) * kEncodeFrames;
    std::vector<char> buffer(static_cast<std::size_t>(block));
    qint64 position = job.start;
    // Closes the encoder only if it is still encoding, then builds the error with this section's
    // number.
    auto failed = [&](K kind, const QString& path) {
        if (codec.Encoding()) codec.FinishEncode();
        return CompressionError{kind, job.number, path};
    };
    // Cancellation is checked once per block, so a cancelled worker stops after at most one more
    // block.
    while (position < job.end) {
        if (cancel.load(std::memory_order_relaxed)) return failed(K::Cancelled, {});
        // The last block may be short: a 100000-byte section is read as 65536 and then 34464
        // bytes.
        const qint64 want = std::min(block, job.end - position);
        const qint64 got = source.read(buffer.data(), want);
        // A read that ends before job.end means the file is shorter than the record claims.
        if (got <= 0) return failed(K::CannotReadFile, job.source);
        codec.Encode(buffer.data(), got);
        // An encoder that has left the encoding or converting state is treated as a failed
        // section.
        if (!codec.Encoding() || !codec.ConvertPCMOnEncode()) return failed(K::EncodeFailed, job.target);
        position += got;
        // Counts PCM bytes of this section consumed, the same unit as its weight (end minus
        // start).
        meter.set(position - job.start);
    }
    source.close();
    codec.Encode(nullptr, 0);  // ends the Vorbis stream
    if (!codec.Encoding()) return failed(K::EncodeFailed, job.target);
    // Every page on the disk before the file may take the old one's place.
    const qint64 length = codec.syncEncodeFile();
    codec.FinishEncode();
    if (length < 0 || ByteStream::fileLength(job.target) != length)
        return {K::WriteFailed, job.number, job.target};
    *written = length;
    return {};
}

// One compressed section into raw samples in the cassette's format at the
// chosen rate. Runs on a worker thread; progress counts compressed bytes.
CompressionError decodeSection(const DecodeJob& job, std::atomic<qint64>& done,
                               const std::atomic<bool>& cancel, const Tick& tick, qint64* written) {
    using K = CompressionErrorKind;
    // An empty section file yields an empty part, which keeps every section's slot in the joined
    // cassette.
    if (ByteStream::fileLength(job.source) == 0) {
        // A section without audio (its file made empty, never encoded).
        ByteStream out;
        if (!out.open(job.target, ByteStream::Mode::Create))
            return {K::CannotCreateFile, job.number, job.target};
        if (!out.close()) return {K::WriteFailed, job.number, job.target};
        *written = 0;
        return {};
    }
    // Input is the compressed stream; SampleRate, Channels and Bits here describe the output the
    // converter must produce.
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(true);
    codec.SetSampleRate(job.sampleRate);
    codec.SetChannels(job.channels);
    codec.SetBits(job.bits);
    codec.SetTag(job.number);
    try {
        // PrepareDecode can fail either by returning false or by throwing EInvalidFile; both are
        // reported as DecodeFailed.
        if (!codec.PrepareDecode(job.source)) return {K::DecodeFailed, job.number, job.source};
    } catch (const EInvalidFile&) {
        return {K::DecodeFailed, job.number, job.source};
    }
    auto failed = [&](K kind, const QString& path) {
        codec.FinishDecode();
        return CompressionError{kind, job.number, path};
    };
    // Without conversion the samples would come in the stream's own format.
    if (!codec.ConvertPCMOnDecode() || codec.SampleRate() != job.sampleRate ||
        codec.Channels() != job.channels)
        return failed(K::DecodeFailed, job.source);

    ByteStream out;
    if (!out.open(job.target, ByteStream::Mode::Create)) return failed(K::CannotCreateFile, job.target);
    Meter meter(done, tick);
    std::vector<char> buffer(kDecodeBlock);
    qint64 total = 0;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) return failed(K::Cancelled, {});
        // Decode returns a byte count: 0 at the end of the stream and negative on error.
        const qint64 n = codec.Decode(buffer.data(), kDecodeBlock);
        if (n < 0 || !codec.ConvertPCMOnDecode()) return failed(K::DecodeFailed, job.source);
        if (n == 0) break;
        if (!out.write(buffer.data(), n)) return failed(K::WriteFailed, job.target);
        total += n;
        // Progress is measured in compressed bytes read, the same unit as the weight, which is the
        // file size.
        meter.set(codec.TellInRawBytes());
    }
    // Sync and close are both attempted before either result is checked, so the file is closed
    // even when the sync fails.
    const bool synced = out.sync();
    const bool closed = out.close();
    codec.FinishDecode();
    if (!synced || !closed) return {K::WriteFailed, job.number, job.target};
    *written = total;
    return {};
}

// Joins the decoded sections into one uncompressed cassette with the table
// after them, on a worker thread. Each part is deleted once it is in, so the
// disk holds little more than the new cassette at any moment.
CompressionError assembleCassette(const QString& target, const std::vector<QString>& parts,
                                  std::vector<SectionRecord> records, const QByteArray& tableHead,
                                  const std::atomic<bool>& cancel) {
    using K = CompressionErrorKind;
    // Replace mode overwrites the staged cassette left by an earlier attempt.
    QFile out(target);
    if (!OpenOwnQFile(out, OwnOpen::Replace)) return {K::CannotCreateFile, 0, target};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (cancel.load(std::memory_order_relaxed)) return {K::Cancelled, 0, {}};
        QFile part(parts[i]);
        if (!part.open(QIODevice::ReadOnly)) return {K::CannotReadFile, records[i].number, parts[i]};
        // Records get absolute offsets: parts of 1000 and 500 bytes become [0,1000) and
        // [1000,1500), and the table starts at 1500.
        const qint64 start = out.pos();
        const qint64 end = start + part.size();
        // The size limit is checked before copying, so an oversized cassette is never written past
        // it.
        if (end > CassetteCompression::kMaxCassetteBytes) return {K::CassetteTooLarge, records[i].number, {}};
        if (!CopyFileRange(part, 0, part.size(), out)) return {K::WriteFailed, records[i].number, target};
        part.close();
        // Each part is deleted once copied; after a failure, removeStagedFiles deletes the staged
        // parts that are left.
        QFile::remove(parts[i]);
        records[i].start = qint32(start);
        records[i].end = qint32(end);
    }
    // The table is the head (marker and format word) followed by the records in section order.
    QByteArray table = tableHead;
    for (const SectionRecord& r : records) table += EncodeRecord(r);
    // The table must be on disk before finishDecompress renames the file into place.
    if (out.write(table) != table.size() || !syncFile(out)) return {K::WriteFailed, 0, target};
    return {};
}

}  // namespace

// Offers rows up to the first one not below the cassette's rate. At 44100 the offer ends at 44100;
// at 40000 it also ends at 44100, because 32000 is still below 40000.
QList<OfferedRate> OfferedRates(int cassetteRate) {
    QList<OfferedRate> rows;
    for (int i = 0; i < 8; ++i) {
        if (i > 0 && cassetteRate <= kRateRows[i - 1]) break;
        rows.append({kRateRows[i], QLatin1String(kRateTexts[i])});
    }
    return rows;
}

// Membership test against the same list the dialog shows.
bool IsOfferedRate(int rate, int cassetteRate) {
    const QList<OfferedRate> rows = OfferedRates(cassetteRate);
    return std::any_of(rows.begin(), rows.end(), [&](const OfferedRate& r) { return r.rate == rate; });
}

// Text for the user, with the section number and path filled in; None gives an empty string.
QString CompressionErrorText(const CompressionError& e) {
    using K = CompressionErrorKind;
    const QString n = QString::number(e.section);
    switch (e.kind) {
        case K::None:
            return {};
        case K::NoSections:
            return QStringLiteral("the meeting has no sections");
        case K::NoCassette:
            return QStringLiteral("the uncompressed cassette %1 is missing").arg(e.path);
        case K::NoTable:
            return QStringLiteral("the cassette has no section table");
        case K::Running:
            return QStringLiteral("a conversion is running already");
        case K::AlreadyCompressed:
            return QStringLiteral("the meeting is compressed already");
        case K::NotCompressed:
            return QStringLiteral("the meeting is not compressed");
        case K::RateNotOffered:
            return QStringLiteral("that sample rate is not offered for this meeting");
        case K::QualityOutOfRange:
            return QStringLiteral("the quality level must be 0 to 10");
        case K::UnsupportedFormat:
            return QStringLiteral("only 8- and 16-bit audio can be converted");
        case K::MissingSectionRecord:
            return QStringLiteral("the section table has no record for section %1").arg(n);
        case K::InvalidSectionRecord:
            return QStringLiteral("the record of section %1 points outside the audio").arg(n);
        case K::MissingSectionFile:
            return QStringLiteral("the audio of section %1 is missing (%2)").arg(n, e.path);
        case K::TooManySections:
            return QStringLiteral("an uncompressed meeting holds at most %1 sections").arg(kMaxPcmRecords);
        case K::CannotCreateFile:
            return QStringLiteral("cannot create %1").arg(e.path);
        case K::CannotReadFile:
            return QStringLiteral("cannot read %1").arg(e.path);
        case K::EncodeFailed:
            return QStringLiteral("encoding section %1 failed (%2)").arg(n, e.path);
        case K::DecodeFailed:
            return QStringLiteral("decoding section %1 failed (%2)").arg(n, e.path);
        case K::WriteFailed:
            return QStringLiteral("writing %1 failed (is the disk full?)").arg(e.path);
        case K::CassetteTooLarge:
            return QStringLiteral("the uncompressed audio would exceed %1 MiB")
                .arg(CassetteCompression::kMaxCassetteBytes / 1048576);
        case K::SwitchFailed:
            return QStringLiteral("cannot put %1 in place").arg(e.path);
        case K::Cancelled:
            return QStringLiteral("cancelled");
    }
    // Reached only for values outside the enum's listed kinds.
    return {};
}

// --- the job

struct CassetteCompression::Section {
    int number = 0;
    SectionRecord record;
    qint64 start = 0, end = 0;  // compress: the range in the uncompressed cassette
    QString source;             // decompress: the section's file
    QString stagedFile;
    // Compressing: bytes of the PCM range; decompressing: the size of the compressed file.
    // Progress is reported in these units.
    qint64 weight = 0;  // its share of the progress total
    bool done = false;
    // Length of the staged output, which becomes the record's end when compressing.
    qint64 written = 0;
};

// What the workers and the job share. The workers hold it too, so it
// outlives a job destroyed while they end.
struct CassetteCompression::Shared {
    // One zeroed counter per section; index i belongs to m_sections[i].
    explicit Shared(std::size_t n) : done(new std::atomic<qint64>[n]), count(n) {
        for (std::size_t i = 0; i < n; ++i) done[i].store(0);
    }
    // Workers read the cancel flag with relaxed order and only poll it between blocks.
    std::atomic<bool> cancel{false};
    // True while a tick is queued to the main thread and not yet handled.
    std::atomic<bool> tickPending{false};
    std::unique_ptr<std::atomic<qint64>[]> done;
    std::size_t count;
};

struct CassetteCompression::Outcome {
    CompressionError error;
    qint64 written = 0;
};

// Progress goes to the document's own sink unless setProgress says otherwise.
CassetteCompression::CassetteCompression(MeetingDocument& document, QObject* parent)
    : QObject(parent), m_document(document), m_progress(document.progress()) {}

// Cancels, then blocks until every pool task, including a running assembly, has returned. Only
// then are the staged files removed, so no worker is still writing them.
CassetteCompression::~CassetteCompression() {
    if (m_shared) m_shared->cancel.store(true);
    m_pool.waitForDone();
    if (m_running) {
        // The workers are gone; what they wrote goes too, the old cassette stays.
        removeStagedFiles();
        if (m_streamWasOpen) m_document.cassette.reopenIfExists(m_document.files.FTmpCassetteFileName());
        m_progress->end();
        m_document.setBusy(false);
    }
}

// Null restores the document's sink.
void CassetteCompression::setProgress(ProgressSink* sink) {
    m_progress = sink ? sink : m_document.progress();
}

// 0 or less means one worker per core; see launch.
void CassetteCompression::setWorkerCount(int workers) {
    m_workerLimit = std::max(0, workers);
}

QString CassetteCompression::staged(const QString& name) const {
    return m_folder + name;
}

// Deletes every file with the prefix, including hidden and system ones, so leftovers of earlier
// runs go too. It does nothing before a folder is known.
void CassetteCompression::removeStagedFiles() const {
    if (m_folder.isEmpty()) return;
    QDir dir(m_folder);
    const QStringList leftovers =
        dir.entryList({kStagePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : leftovers) QFile::remove(dir.filePath(f));
}

// Records a refusal in m_result so that result() describes it; it returns false so the start
// functions can return it directly.
bool CassetteCompression::refuse(CompressionErrorKind kind, int section, const QString& path) {
    m_result = CompressionResult{};
    m_result.compressing = m_compressing;
    m_result.error = {kind, section, path};
    return false;
}

// While a job runs, the request is refused without touching that job's settings.
bool CassetteCompression::startCompress(int targetRate, int qualityLevel) {
    if (m_running) return refuse(CompressionErrorKind::Running);
    m_compressing = true;
    m_rate = targetRate;
    m_level = qualityLevel;
    return prepareStart(true);
}

bool CassetteCompression::startDecompress(int targetRate) {
    if (m_running) return refuse(CompressionErrorKind::Running);
    m_compressing = false;
    m_rate = targetRate;
    // -1 marks "no quality"; endRun reports it the same way.
    m_level = -1;
    return prepareStart(false);
}

// The first failing check decides the refusal kind; the checks before the stream is closed leave
// the cassette untouched.
bool CassetteCompression::prepareStart(bool compressing) {
    using K = CompressionErrorKind;
    Cassette& cassette = m_document.cassette;
    if (cassette.SectionCount <= 0) return refuse(K::NoSections);
    if (compressing && cassette.isVorbis()) return refuse(K::AlreadyCompressed);
    if (!compressing && !cassette.isVorbis()) return refuse(K::NotCompressed);
    if (!IsOfferedRate(m_rate, cassette.SampleRate)) return refuse(K::RateNotOffered);
    if (compressing && (m_level < 0 || m_level > 10)) return refuse(K::QualityOutOfRange);
    if (cassette.BitsPerSample != 8 && cassette.BitsPerSample != 16) return refuse(K::UnsupportedFormat);
    // Only the uncompressed table has this record limit, so compressing never hits it.
    if (!compressing && cassette.SectionCount > kMaxPcmRecords) return refuse(K::TooManySections);

    m_folder = m_document.files.TempFolder();
    m_channels = cassette.Channels;
    m_bits = cassette.BitsPerSample;
    const int count = cassette.SectionCount;
    // Taken before the stream is closed, for the result's bytesBefore.
    const qint64 sizeBefore = cassette.CassetteSize();

    // The table is read with the stream closed, so that all the cassette's
    // data is in the file; refusing puts the stream back as it was.
    m_streamWasOpen = !cassette.Sleep();
    cassette.closeStream();
    auto refused = [&](K kind, int section = 0, const QString& path = {}) {
        if (m_streamWasOpen) cassette.reopenIfExists(m_document.files.FTmpCassetteFileName());
        return refuse(kind, section, path);
    };

    std::optional<SectionTable> table;
    qint64 audioEnd = 0;
    // Compressing reads the table at the end of the uncompressed cassette; decompressing reads the
    // footer file.
    const QString tableFile =
        compressing ? m_folder + WorkingFiles::kCassette : m_document.files.FTmpFooterFileName();
    if (compressing && !QFileInfo(tableFile).isFile()) return refused(K::NoCassette, 0, tableFile);
    {
        QFile f(tableFile);
        if (!f.open(QIODevice::ReadOnly))
            return refused(compressing ? K::NoCassette : K::NoTable, 0, tableFile);
        table = ReadSectionTable(f, !compressing);
        if (!table) return refused(K::NoTable);
        // Where the table starts is where the audio ends; compressed records must lie before it.
        audioEnd = table->markerOffset;
    }

    std::vector<Section> sections;
    sections.reserve(std::size_t(count));
    // Sections are looked up by number 1..count, so the order of records in the table does not
    // matter; with duplicate numbers the first record wins.
    for (int n = 1; n <= count; ++n) {
        const auto it = std::find_if(table->records.begin(), table->records.end(),
                                     [&](const SectionRecord& r) { return r.number == n; });
        if (it == table->records.end()) return refused(K::MissingSectionRecord, n);
        Section s;
        s.number = n;
        s.record = *it;
        if (compressing) {
            // An empty range such as start 0 and end 0 is allowed and encodes an empty section.
            if (it->start < 0 || it->end < it->start || it->end > audioEnd)
                return refused(K::InvalidSectionRecord, n);
            s.start = it->start;
            s.end = it->end;
            s.weight = s.end - s.start;
            s.stagedFile = staged(stagedSectionName(n, true));
        } else {
            s.source = m_folder + WorkingFiles::sectionFileName(n);
            if (!QFileInfo(s.source).isFile()) return refused(K::MissingSectionFile, n, s.source);
            s.weight = FileSize(s.source);
            s.stagedFile = staged(stagedSectionName(n, false));
        }
        sections.push_back(std::move(s));
    }
    // Channels are the maximum over the non-empty streams; if every file is empty this falls back
    // to mono.
    if (!compressing) {
        // The table's word holds no channels or width for compressed
        // sections: the streams tell the channels, and they decode to 16 bits.
        int channels = 0;
        for (const Section& s : sections) {
            if (FileSize(s.source) == 0) continue;
            const auto headers = TOvOggVorbis::ReadStreamHeaders(s.source);
            if (!headers) return refused(K::DecodeFailed, s.number, s.source);
            channels = std::max(channels, headers->channels);
        }
        m_channels = channels >= 2 ? 2 : 1;
        m_bits = 16;
    }

    // Ready: the decoders let go of the section files, the stream stays
    // closed until the job ends.
    if (m_document.OvOggVorbis1.Decoding() || m_document.OvOggVorbisPos.Decoding()) {
        cassette.EndOggDecoding();
        cassette.closeStream();
    }
    m_sections = std::move(sections);
    // The head is the marker followed by the format word of the target layout, built from level
    // and rate, or from rate, bits and channels.
    m_tableHead = Le32(kTableMarker) + Le32(compressing ? OggFormatWord(m_level, m_rate)
                                                        : PcmFormatWord(m_rate, m_bits, m_channels));
    m_total = 0;
    for (const Section& s : m_sections) m_total += s.weight;
    m_failure = {};
    m_captionSection = 0;
    m_bytesBefore = sizeBefore;
    launch();
    return true;
}

// Staged leftovers are removed before any task starts writing new ones.
void CassetteCompression::launch() {
    m_running = true;
    m_document.setBusy(true);
    removeStagedFiles();
    m_shared = std::make_shared<Shared>(m_sections.size());
    const int cores = std::max(1, QThread::idealThreadCount());
    const int workers = m_workerLimit > 0 ? std::min(m_workerLimit, cores) : cores;
    // Threads are capped by the limit, the core count and the number of sections, with at least
    // one. With 12 cores, no limit and 3 sections this gives 3; with a limit of 4 and 2 cores it
    // gives 2.
    m_pool.setMaxThreadCount(std::max(1, std::min<int>(workers, int(m_sections.size()))));
    // Counts tasks that have not yet reported; onTaskDone decrements it.
    m_pending = m_sections.size();

    // Compressing uses one caption for the whole job; decompressing switches captions per section
    // in showProgress.
    if (m_compressing) m_progress->begin(kProgressCompressing, m_total);
    showProgress();

    Cassette& cassette = m_document.cassette;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        std::shared_ptr<Shared> shared = m_shared;
        // Ticks are coalesced: one waits on the main thread at a time.
        Tick tick = [this, shared] {
            if (!shared->tickPending.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this] { onTick(); }, Qt::QueuedConnection);
        };
        // Runs on the worker and posts the outcome to this object's thread, where onTaskDone
        // handles it.
        auto report = [this](std::size_t index, CompressionError error, qint64 written) {
            QMetaObject::invokeMethod(
                this,
                [this, index, error, written] {
                    onTaskDone(index, Outcome{error, written});
                },
                Qt::QueuedConnection);
        };
        if (m_compressing) {
            EncodeJob job;
            job.source = m_folder + WorkingFiles::kCassette;
            job.start = s.start;
            job.end = s.end;
            job.target = s.stagedFile;
            job.number = s.number;
            job.sampleRate = cassette.SampleRate;
            job.channels = m_channels;
            job.bits = m_bits;
            job.targetRate = m_rate;
            job.level = m_level;
            // The task owns copies of the job and of the shared state, and writes only its own
            // counter shared->done[i].
            m_pool.start([job, shared, tick, report, i] {
                qint64 written = 0;
                const CompressionError e =
                    encodeSection(job, shared->done[i], shared->cancel, tick, &written);
                report(i, e, written);
            });
        } else {
            DecodeJob job;
            job.source = s.source;
            job.target = s.stagedFile;
            job.number = s.number;
            // Decoded samples come out at the chosen rate, in the channels and width found in
            // prepareStart.
            job.sampleRate = m_rate;
            job.channels = m_channels;
            job.bits = m_bits;
            m_pool.start([job, shared, tick, report, i] {
                qint64 written = 0;
                const CompressionError e =
                    decodeSection(job, shared->done[i], shared->cancel, tick, &written);
                report(i, e, written);
            });
        }
    }
}

// The first failure wins: a cancel after an error keeps that error. Workers notice the flag at
// their next block, and the result arrives only once all of them have reported.
void CassetteCompression::cancel() {
    if (!m_running || !m_shared) return;
    if (m_failure.kind == CompressionErrorKind::None) m_failure = {CompressionErrorKind::Cancelled, 0, {}};
    m_shared->cancel.store(true);
}

void CassetteCompression::onTick() {
    if (!m_running || !m_shared) return;
    // The flag is cleared before drawing, so a tick during showProgress posts a new call instead
    // of being lost.
    m_shared->tickPending.store(false);
    showProgress();
}

// Finished sections count their full weight, running ones their counter capped at the weight. With
// weights 100 and 200, the first finished and a counter of 250, the sum is 300.
void CassetteCompression::showProgress() {
    if (!m_shared) return;
    qint64 done = 0;
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        done += m_sections[i].done ? m_sections[i].weight
                                   : std::min(m_sections[i].weight, m_shared->done[i].load());
    if (!m_compressing) {
        // The caption names the first section still being decoded.
        int current = m_sections.empty() ? 0 : m_sections.back().number;
        for (const Section& s : m_sections) {
            if (!s.done) {
                current = s.number;
                break;
            }
        }
        // On a change of caption the previous progress is ended and a new one begun with the same
        // total.
        if (current != m_captionSection) {
            if (m_captionSection != 0) m_progress->end();
            m_progress->begin(kProgressDecompressingSection, m_total, QString::number(current));
            m_captionSection = current;
        }
    }
    m_progress->advance(done);
    emit progress(done, m_total);
}

void CassetteCompression::onTaskDone(std::size_t index, const Outcome& outcome) {
    // Reports that arrive after endRun, or with an index outside the list, are ignored.
    if (!m_running || index >= m_sections.size()) return;
    Section& s = m_sections[index];
    s.done = true;
    s.written = outcome.written;
    if (outcome.error.kind != CompressionErrorKind::None && m_failure.kind == CompressionErrorKind::None) {
        m_failure = outcome.error;
        // Setting the flag stops the other workers at their next block; their reports are still
        // awaited.
        m_shared->cancel.store(true);  // the others need not finish
    }
    if (--m_pending > 0) {
        showProgress();
        return;
    }
    // The job fails only after every task has reported, so removeStagedFiles cannot race a worker
    // that is still writing.
    if (m_failure.kind != CompressionErrorKind::None) return fail(m_failure);
    showProgress();
    if (m_compressing) return finishCompress();

    // All sections decoded: join them on a worker as well.
    std::vector<QString> parts;
    std::vector<SectionRecord> records;
    for (const Section& sec : m_sections) {
        parts.push_back(sec.stagedFile);
        records.push_back(sec.record);
    }
    std::shared_ptr<Shared> shared = m_shared;
    const QString target = staged(kStagedCassette);
    const QByteArray head = m_tableHead;
    // The assembly uses the same cancel flag as the decoders; the destructor waits for it on the
    // pool.
    m_pool.start([this, shared, target, parts, records, head] {
        const CompressionError e = assembleCassette(target, parts, records, head, shared->cancel);
        QMetaObject::invokeMethod(
            this,
            [this, e] {
                onAssembled(Outcome{e, 0});
            },
            Qt::QueuedConnection);
    });
}

void CassetteCompression::onAssembled(const Outcome& outcome) {
    if (!m_running) return;
    // A cancel that came during the assembly wins, even if the assembly itself succeeded.
    if (m_failure.kind != CompressionErrorKind::None) return fail(m_failure);  // cancelled meanwhile
    if (outcome.error.kind != CompressionErrorKind::None) return fail(outcome.error);
    finishDecompress();
}

// Each record keeps its name and number but gets start 0 and end equal to its file's length, so a
// section encoded to 48000 bytes gets the range [0,48000).
void CassetteCompression::finishCompress() {
    using K = CompressionErrorKind;
    // The footer: the live sections in number order, each file's whole length.
    QByteArray footer = m_tableHead;
    for (const Section& s : m_sections) {
        SectionRecord r = s.record;
        r.start = 0;
        r.end = qint32(s.written);
        footer += EncodeRecord(r);
    }
    const QString stagedFooter = staged(kStagedFooter);
    {
        QFile f(stagedFooter);
        // The footer is complete and synced before any file is renamed.
        if (!OpenOwnQFile(f, OwnOpen::Replace)) return fail({K::CannotCreateFile, 0, stagedFooter});
        if (f.write(footer) != footer.size() || !syncFile(f)) return fail({K::WriteFailed, 0, stagedFooter});
    }

    // The switch: the section files first, the footer last. Until the footer
    // is in place the uncompressed cassette is the meeting's (and what a
    // recovery after a crash finds); once it is, the old file goes.
    std::vector<QString> placed;
    // Removes the section files already moved into place; without the new footer the uncompressed
    // cassette still describes the meeting.
    auto undo = [&](const QString& what) {
        for (const QString& f : placed) QFile::remove(f);
        return fail({K::SwitchFailed, 0, what});
    };
    for (const Section& s : m_sections) {
        const QString target = m_folder + WorkingFiles::sectionFileName(s.number);
        if (!ReplaceFile(s.stagedFile, target)) return undo(target);
        placed.push_back(target);
        SetHidden(target);
    }
    const QString footerFile = m_document.files.FTmpFooterFileName();
    // Renaming the footer is the step that switches the meeting to the compressed layout.
    if (!ReplaceFile(stagedFooter, footerFile)) return undo(footerFile);
    SetHidden(footerFile);
    QFile::remove(m_folder + WorkingFiles::kCassette);
    // Files of sections beyond the last belong to no meeting.
    int stale = int(m_sections.size()) + 1;
    while (QFile::remove(m_folder + WorkingFiles::sectionFileName(stale))) ++stale;

    DocumentState& state = m_document.state;
    Cassette& cassette = m_document.cassette;
    // The document's state and the cassette's cached fields change only after the files on disk
    // have switched.
    state.CassetteKindOverride = 2;
    cassette.setCachedKind(true);
    cassette.SampleRate = m_rate;
    cassette.OggQuality = m_level;
    complete();
}

// Renaming the staged cassette into place is the switch; the footer and section files are removed
// only after it has succeeded.
void CassetteCompression::finishDecompress() {
    using K = CompressionErrorKind;
    const QString target = m_folder + WorkingFiles::kCassette;
    // Once the new cassette is in place it is the meeting's (it is the newer
    // file, which is what a recovery after a crash takes); then the old go.
    if (!ReplaceFile(staged(kStagedCassette), target)) return fail({K::SwitchFailed, 0, target});
    SetHidden(target);
    QFile::remove(m_document.files.FTmpFooterFileName());
    WorkingFiles::DeleteSectionFiles(m_folder);

    DocumentState& state = m_document.state;
    Cassette& cassette = m_document.cassette;
    state.CassetteKindOverride = 1;
    cassette.setCachedKind(false);
    cassette.SampleRate = m_rate;
    cassette.Channels = m_channels;
    // Channels come from the streams and the width is always 16 after decompressing.
    cassette.BitsPerSample = m_bits;
    complete();
}

// Points the cassette at section 1. For a compressed cassette the range is the whole file; for PCM
// it is the record's range, or [0,0) if no record exists.
void CassetteCompression::selectFirstSection() {
    Cassette& c = m_document.cassette;
    c.closeStream();
    c.setRawMessageNumber(1);
    c.InvalidateReadWindow();
    c.VorbisRateStale = true;
    // Reading the record opens the stream on section 1's audio.
    const std::optional<SectionRecord> r = c.LookUp(1);
    if (c.isVorbis()) {
        c.setMessageStart(0);
        c.setMessageEnd(FileSize(m_document.files.FTmpCassetteFileName()));
    } else {
        c.setMessageStart(r ? r->start : 0);
        c.setMessageEnd(r ? r->end : 0);
    }
    c.setCurrentPos(c.MessageStart());
    c.CurrentSectionName = r ? UserNameOf(DecodeNameText(r->nameText())) : QString();
    // Reopens the stream only if reading the record left it closed.
    if (c.Sleep()) c.reopenIfExists(m_document.files.FTmpCassetteFileName());
}

// Marks the meeting as modified, fills the gauge, and reports the cassette's new size as
// bytesAfter.
void CassetteCompression::complete() {
    m_document.state.Modified = true;
    selectFirstSection();
    m_progress->advance(m_total);
    endRun({}, m_document.cassette.CassetteSize());
}

// Removes staged output and restores the stream as it was before the job; bytesAfter is reported
// as 0.
void CassetteCompression::fail(const CompressionError& error) {
    removeStagedFiles();
    if (m_streamWasOpen) m_document.cassette.reopenIfExists(m_document.files.FTmpCassetteFileName());
    endRun(error, 0);
}

void CassetteCompression::endRun(const CompressionError& error, qint64 bytesAfter) {
    CompressionResult r;
    r.ok = error.kind == CompressionErrorKind::None;
    r.compressing = m_compressing;
    r.error = error;
    r.sections = int(m_sections.size());
    // On failure the cassette's unchanged rate is reported.
    r.sampleRate = r.ok ? m_rate : m_document.cassette.SampleRate;
    r.qualityLevel = m_compressing ? m_level : -1;
    r.bytesBefore = m_bytesBefore;
    r.bytesAfter = bytesAfter;
    m_result = r;
    // The job is cleared before finished is emitted, so a slot may start a new job at once.
    m_running = false;
    m_shared.reset();
    m_sections.clear();
    m_progress->end();
    m_document.setBusy(false);
    // Wakes a waitForFinished that is blocked in its nested loop.
    if (m_waitLoop) m_waitLoop->quit();
    emit finished(m_result);
}

// The nested loop lets the queued worker reports run; the call returns at once if no job is
// running, as after a refusal.
CompressionResult CassetteCompression::waitForFinished() {
    if (m_running) {
        QEventLoop loop;
        m_waitLoop = &loop;
        loop.exec();
        m_waitLoop = nullptr;
    }
    return m_result;
}

namespace {

// If start refuses, the refusal recorded by refuse is returned without waiting.
CompressionResult runJob(MeetingDocument& document, ProgressSink* progress,
                         const std::function<bool(CassetteCompression&)>& start) {
    CassetteCompression job(document);
    if (progress) job.setProgress(progress);
    if (!start(job)) return job.result();
    return job.waitForFinished();
}

}  // namespace

// Blocking compression of the document's cassette; the optional sink replaces the document's
// progress display.
CompressionResult CompressCassette(MeetingDocument& document, int targetRate, int qualityLevel,
                                   ProgressSink* progress) {
    return runJob(document, progress,
                  [&](CassetteCompression& job) { return job.startCompress(targetRate, qualityLevel); });
}

// Blocking decompression to the given rate, returning the same result the finished signal carries.
CompressionResult DecompressCassette(MeetingDocument& document, int targetRate, ProgressSink* progress) {
    return runJob(document, progress,
                  [&](CassetteCompression& job) { return job.startDecompress(targetRate); });
}

}  // namespace quillon
