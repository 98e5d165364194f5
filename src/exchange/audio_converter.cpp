/*
 * Converts audio between the cassette and WAV or MP3 files. Export reads cassette byte ranges, one
 * section or every live section in table order, through a CassetteSource into a WavSink or
 * Mp3Sink; import decodes a WAV or MP3 through a DecoderSource into a CassetteSink that appends a
 * section with PcmSectionAppender. Both go through run, which pulls blocks from the source,
 * converts them with PcmConverter when the formats differ, writes them to the sink and reports
 * progress through the On… callbacks. Outcomes pass through raise, which logs them, keeps number
 * and text and calls OnException; DoExport and DoImport restart the log first.
 */
#include "exchange/audio_converter.h"

#include <lame/lame.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "document/cassette.h"
#include "document/section_table.h"
#include "exchange/section_append.h"
#include "exchange/wav_source.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/progress.h"
#include "platform/working_file.h"
#include "sound/pcm_converter.h"
#include "sound/wav_file.h"

namespace quillon {

// ---- the log

void ConversionLog::start() {
    // An empty path turns the log off: start and write then do nothing.
    if (m_path.isEmpty()) return;
    // Started anew, as a fresh file of the user's own.
    QFile f(m_path);
    if (!OpenOwnQFile(f, OwnOpen::Replace)) return;
    f.write(QByteArray("Captain's log :)\r\n\r\n"));
}

void ConversionLog::write(const QString& line) const {
    if (m_path.isEmpty()) return;
    QFile f(m_path);
    // Each line opens the file, appends at its end and closes it again; a failed open or seek
    // drops the line without notice. Lines are cut to kMaxLine characters before UTF-8 encoding.
    if (!OpenOwnQFile(f, OwnOpen::OpenOrCreate) || !f.seek(f.size())) return;
    f.write(line.left(kMaxLine).toUtf8() + "\r\n");
}

// ---- what a conversion reads and writes

// Plain PCM, read block by block; failures say which outcome they are.
class PcmSource {
public:
    // run reads a source until read returns 0; first, last and position only feed the progress
    // callbacks.
    virtual ~PcmSource() = default;
    virtual WaveFormat format() const = 0;
    // Bytes of whole or partial frames; 0 at the end, -1 on failure.
    virtual qint64 read(char* dst, qint64 max) = 0;
    // The progress range and where reading stands in it.
    virtual qint64 first() const { return 0; }
    virtual qint64 last() const = 0;
    virtual qint64 position() const = 0;

    // These are what run reports when read returns -1; importJob overwrites them for each source
    // kind.
    int failNumber = 160;
    QString failText;  // set by the converter when empty
    QString failLog = QStringLiteral("[ACMConvert]: Disk Read Error");
};

class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual WaveFormat format() const = 0;
    virtual bool write(const char* data, qint64 bytes) = 0;
    virtual bool finish() = 0;

    // Likewise reported by run when write fails; CassetteSink changes them for a full cassette.
    int failNumber = 161;
    QString failText;  // set by the converter when empty
    QString failLog = QStringLiteral("[ACMConvert]: Disk Write Error");
};

namespace {

// Size of run's read buffer before it is rounded down to the source's block alignment.
constexpr qint64 kBlock = 65536;

// Byte ranges of the cassette, one after another.
class CassetteSource : public PcmSource {
public:
    // A half-open byte range [start, end) of the cassette file.
    struct Range {
        qint64 start, end;
    };
    CassetteSource(QFile& file, const WaveFormat& format, std::vector<Range> ranges)
        : m_file(file), m_format(format), m_ranges(std::move(ranges)) {
        for (const Range& r : m_ranges) m_total += r.end - r.start;
        // Progress is in cassette offsets only for a single range; several ranges count from 0
        // over their total. Example: [1000, 5000) reports 1000..5000, while [0, 100) and [200,
        // 300) report 0..200.
        if (m_ranges.size() == 1) m_first = m_ranges.front().start;
    }
    WaveFormat format() const override { return m_format; }
    qint64 first() const override { return m_first; }
    qint64 last() const override { return m_first + m_total; }
    qint64 position() const override { return m_first + m_done; }
    qint64 read(char* dst, qint64 max) override {
        // Finished ranges, and empty ones, are skipped first; one call never crosses a range, so
        // it may return less than max.
        while (m_index < m_ranges.size() && m_offset >= m_ranges[m_index].end - m_ranges[m_index].start) {
            ++m_index;
            m_offset = 0;
        }
        if (m_index >= m_ranges.size()) return 0;
        const Range& r = m_ranges[m_index];
        const qint64 want = qMin(max, r.end - r.start - m_offset);
        // Seeks on every call, so wherever others left the file position does not matter; a short
        // read counts as failure.
        if (!m_file.seek(r.start + m_offset) || m_file.read(dst, want) != want) return -1;
        m_offset += want;
        m_done += want;
        return want;
    }

private:
    QFile& m_file;
    WaveFormat m_format;
    std::vector<Range> m_ranges;
    std::size_t m_index = 0;
    qint64 m_offset = 0;
    qint64 m_total = 0;
    qint64 m_first = 0;
    qint64 m_done = 0;
};

// Overloads that let DecoderSource ask either decoder for its announced frame count.
qint64 knownFrames(const WavSource& wav) {
    return wav.frames();
}
qint64 knownFrames(const Mp3Decoder& mp3) {
    return mp3.totalFrames();
}

// A decoded file as 16-bit PCM, counted in frames as its decoder reads them.
template <typename Decoder>
class DecoderSource : public PcmSource {
public:
    explicit DecoderSource(Decoder& decoder) : m_decoder(decoder) {}
    WaveFormat format() const override { return {m_decoder.sampleRate(), m_decoder.channels(), 16}; }
    // An MP3 may hold more than its header said.
    qint64 last() const override { return qMax<qint64>(knownFrames(m_decoder), m_frames); }
    qint64 position() const override { return m_frames; }
    // max becomes whole frames: stereo with max 65536 asks for 16384 frames and returns up to
    // 65536 bytes; a negative frame count becomes -1.
    qint64 read(char* dst, qint64 max) override {
        const qint64 frameBytes = 2 * qint64(m_decoder.channels());
        const qint64 n = m_decoder.read(reinterpret_cast<qint16*>(dst), max / frameBytes);
        if (n > 0) m_frames += n;
        return n < 0 ? -1 : n * frameBytes;
    }

private:
    Decoder& m_decoder;
    qint64 m_frames = 0;
};
using WavFileSource = DecoderSource<WavSource>;
using Mp3FileSource = DecoderSource<Mp3Decoder>;

// A name for a file being written beside its target.
QString besideTarget(const QString& target) {
    // Example: "/music/out.wav" gives "/music/~$out.wav.part".
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/~$") + fi.fileName() + QStringLiteral(".part");
}

class WavSink : public PcmSink {
public:
    WavSink(const QString& target, const WaveFormat& format)
        : m_target(target), m_beside(besideTarget(target)), m_format(format) {}
    ~WavSink() override { m_writer.discard(); }
    bool create() { return m_writer.create(m_beside, m_format); }
    WaveFormat format() const override { return m_format; }
    bool write(const char* data, qint64 bytes) override { return m_writer.write(data, bytes); }
    // The target is touched only here, by ReplaceFile once the beside file is complete; if the
    // replace fails, the beside file is removed.
    bool finish() override {
        if (!m_writer.finish()) return false;
        if (!ReplaceFile(m_beside, m_target)) {
            QFile::remove(m_beside);
            return false;
        }
        return true;
    }

private:
    QString m_target;
    QString m_beside;
    WaveFormat m_format;
    WavWriter m_writer;
};

class Mp3Sink : public PcmSink {
public:
    Mp3Sink(const QString& target, const Mp3Format& format) : m_target(target), m_format(format) {}
    ~Mp3Sink() override {
        // discard runs only when finish was never called.
        if (!m_finished) m_encoder.discard();
    }
    // Unlike WavSink, the encoder opens the target itself, with no beside file.
    bool create() { return m_encoder.open(m_target, m_format); }
    WaveFormat format() const override { return {m_format.sampleRate, m_format.channels, 16}; }
    bool write(const char* data, qint64 bytes) override {
        // Bytes become frames of 16-bit samples: 4000 bytes of stereo are 1000 frames.
        return m_encoder.write(reinterpret_cast<const qint16*>(data), bytes / (2 * m_format.channels));
    }
    bool finish() override {
        m_finished = true;
        return m_encoder.finish(tag);
    }
    // Handed to the encoder's finish; exportJob fills title, artist, album and track.
    std::optional<Id3v1Tag> tag;

private:
    QString m_target;
    Mp3Format m_format;
    Mp3Encoder m_encoder;
    bool m_finished = false;
};

// The cassette can't grow past what recording allows.
QString tooLargeText(const QString& name) {
    return QStringLiteral("A meeting file holds at most 2000 MiB of audio: %1 does not fit in this one.")
        .arg(name);
}

class CassetteSink : public PcmSink {
public:
    CassetteSink(PcmSectionAppender& appender, const QString& sourceName)
        : m_appender(appender), m_name(sourceName) {
        const CassetteFormat f = appender.format();
        // The sink reports the cassette's own format, so run converts the source to it.
        m_format = {f.sampleRate, f.channels, f.bitsPerSample};
    }
    WaveFormat format() const override { return m_format; }
    bool write(const char* data, qint64 bytes) override {
        // Only a TooLarge refusal gets its own number, text and log line; other write failures
        // keep the defaults, 161 and the disk write error.
        if (m_appender.write(data, bytes)) return true;
        if (m_appender.error() == PcmSectionAppender::Error::TooLarge) {
            failNumber = 199;
            failText = tooLargeText(m_name);
            failLog = QStringLiteral("[DoImport]: Cassette limit reached: ") + m_appender.cassette();
        }
        return false;
    }
    bool finish() override { return true; }  // the record is added by the job

private:
    PcmSectionAppender& m_appender;
    QString m_name;
    WaveFormat m_format;
};

// Any count but 2 is taken as mono, and any width but 16 as 8 bits, so 24 becomes 8.
int normalChannels(int c) {
    return c == 2 ? 2 : 1;
}
int normalBits(int b) {
    return b == 16 ? 16 : 8;
}

// The kind of a file from its name: the cassette, WAV or MP3.
QString kindOf(const QString& file) {
    const QString upper = file.toUpper();
    // ".CAS" or ".CST" anywhere in the upper-cased name counts, not only as suffix: "talk.cst.bak"
    // is a cassette. WAV and MP3 must be the suffix; anything else gives an empty kind.
    if (upper.contains(QLatin1String(".CAS")) || upper.contains(QLatin1String(".CST")))
        return QStringLiteral("ODC");
    const QString suffix = QFileInfo(file).suffix().toUpper();
    if (suffix == QLatin1String("WAV") || suffix == QLatin1String("MP3")) return suffix;
    return {};
}

}  // namespace

// ---- the component

namespace {

// The log lives in the user's private working folder of the system mode.
QString LogPath(const QString& folder) {
    // An empty folder falls back to SystemWorkFolder; when that is empty too, the log path is
    // empty and logging is off.
    const QString f = folder.isEmpty() ? SystemWorkFolder() : folder;
    return f.isEmpty() ? QString() : WithSlash(f) + AudioConverter::kLogName;
}

}  // namespace

AudioConverter::AudioConverter(const QString& tempFolder) : m_log(LogPath(tempFolder)) {}

AudioConverter::~AudioConverter() = default;

void AudioConverter::setTempFolder(const QString& folder) {
    m_log.setPath(LogPath(folder));
}

QString AudioConverter::text(int index, const QString& value) const {
    return FillPlaceholder(m_texts[index], value);
}

// Used for successes too (184, 185), so OnException also hears of finished conversions;
// m_lastNumber and m_lastText keep the latest outcome.
void AudioConverter::raise(int number, const QString& text, const QString& logLine) {
    if (!logLine.isEmpty()) m_log.write(logLine);
    m_lastNumber = number;
    m_lastText = text;
    if (OnException) OnException(text, QString::number(number));
}

// Returns false so that a job can end with return fail(...).
bool AudioConverter::fail(int number, const QString& text, const QString& logLine) {
    raise(number, text, logLine);
    return false;
}

// Each job starts a fresh log and forgets the previous outcome.
void AudioConverter::initialLog() {
    m_log.start();
    m_lastNumber = 0;
    m_lastText.clear();
    m_log.write(QStringLiteral("[InitialLog]: MPEG Layer-3 (LAME %1) (Codec)")
                    .arg(QString::fromLatin1(get_lame_version())));
}

bool AudioConverter::chooseFormat(int rate, int channels) {
    const std::vector<Mp3Format> choices = Mp3Format::choices(rate, channels);
    std::optional<Mp3Format> chosen;
    // No callback, no choices or a declined choice all count as a cancel: logged, false, and
    // m_mp3Format left as it was.
    if (ChooseMP3Format && !choices.empty()) chosen = ChooseMP3Format(choices);
    if (!chosen) {
        m_log.write(QStringLiteral("[ChooseMP3Format]: Cancelled by user"));
        return false;
    }
    bool offered = false;
    // The callback's answer must match one offered choice on rate, channels and bitrate; otherwise
    // the stored format is dropped, so the next MP3 export asks again.
    for (const Mp3Format& f : choices)
        offered = offered || (f.sampleRate == chosen->sampleRate && f.channels == chosen->channels &&
                              f.bitrate == chosen->bitrate);
    if (!offered) {
        m_mp3Format.reset();
        return fail(116, text(7) + QStringLiteral("\r\n") + text(8),
                    QStringLiteral("[ACMConvert]: MMSYSERR_NODRIVER: A suitable driver is not available to "
                                   "provide valid format selections."));
    }
    m_mp3Format = chosen;
    m_log.write(QStringLiteral("[ChooseMP3Format]: ") + chosen->text());
    // Kbit/s to bytes per second: 128 gives 16000.
    m_log.write(QStringLiteral("[ACMConvert]: nAvgBytesPerSec: %1").arg(chosen->bitrate * 1000 / 8));
    m_log.write(QStringLiteral("[ACMConvert]: nChannels: %1").arg(chosen->channels));
    m_log.write(QStringLiteral("[ACMConvert]: nSamplesPerSec: %1").arg(chosen->sampleRate));
    return true;
}

bool AudioConverter::run(PcmSource& source, PcmSink& sink, int titleIndex, const QString& titleSubst,
                         quint32 colour) {
    const WaveFormat from = source.format();
    const WaveFormat to = sink.format();
    const bool same = from == to;
    PcmConverter converter;
    // Equal formats are copied as they are; a converter that cannot open fails before
    // OnConversionBegin, so no OnConversionEnd follows.
    if (!same && !converter.open(from, to))
        return fail(166, text(14), QStringLiteral("[ACMConvert]: OnConversionProgress(1): Done = 0"));

    if (OnConversionBegin) OnConversionBegin(source.first(), source.last(), titleIndex, titleSubst, colour);
    // Once OnConversionBegin has been called, every return goes through end, so OnConversionEnd is
    // called exactly once.
    auto end = [&](bool ok) {
        if (OnConversionEnd) OnConversionEnd();
        return ok;
    };
    auto writeFailed = [&] {
        return fail(sink.failNumber, sink.failText.isEmpty() ? text(13) : sink.failText, sink.failLog);
    };
    // Example: a block alignment of 6 shrinks the 65536-byte buffer to 65532, so a full buffer
    // holds whole source frames.
    const qint64 align = qMax(1, from.blockAlign());
    std::vector<char> block(std::size_t(kBlock / align * align));
    std::vector<char> out;
    qint64 done = 0;
    for (;;) {
        const qint64 n = source.read(block.data(), qint64(block.size()));
        if (n < 0) {
            const QString why = source.failText.isEmpty() ? text(12) : source.failText;
            return end(fail(source.failNumber, why, source.failLog));
        }
        if (n == 0) break;
        const char* data = block.data();
        qint64 bytes = n;
        if (!same) {
            out.clear();
            if (!converter.convert(block.data(), n, out))
                return end(
                    fail(166, text(14),
                         QStringLiteral("[ACMConvert]: OnConversionProgress(1): Done = %1").arg(done)));
            data = out.data();
            bytes = qint64(out.size());
        }
        // When conversion yields no bytes for a block, nothing is written.
        if (bytes > 0 && !sink.write(data, bytes)) return end(writeFailed());
        // done counts source bytes and appears only in log lines; progress follows the source's
        // position.
        done += n;
        if (OnConversionProgress) OnConversionProgress(source.position());
    }
    // converter.finish may add a last run of output, written like the others; its failure is 175,
    // not 166.
    if (!same) {
        out.clear();
        if (!converter.finish(out))
            return end(fail(175, text(14),
                            QStringLiteral("[ACMConvert]: OnConversionProgress(2): Done = %1").arg(done)));
        if (!out.empty() && !sink.write(out.data(), qint64(out.size()))) return end(writeFailed());
    }
    // A sink that cannot complete is reported as 183 with text(15), whatever its kind.
    if (!sink.finish())
        return end(fail(183, text(15), QStringLiteral("[ACMConvert]: Failed to write WAV file")));
    return end(true);
}

bool AudioConverter::DoExport(const QString& title, const QString& sectionName, int sectionNumber) {
    initialLog();
    const bool ok = exportJob(title, sectionName, sectionNumber);
    // The success or failure pair goes to OnConversionDone however far the job got.
    if (OnConversionDone)
        ok ? OnConversionDone(kSuccessW, kSuccessL) : OnConversionDone(kFailureW, kFailureL);
    return ok;
}

bool AudioConverter::exportJob(const QString& title, const QString& sectionName, int sectionNumber) {
    // A source that is not a cassette is only logged, with no numbered failure.
    if (kindOf(ChangeFrom) != QLatin1String("ODC")) {
        m_log.write(QStringLiteral("[DoExport]: Unknown source kind: ") + ChangeFrom);
        return false;
    }
    if (!QFileInfo(ChangeFrom).isFile())
        return fail(190, text(18, ChangeFrom), QStringLiteral("[DoExport]: File must exists: ") + ChangeFrom);
    const QString range = ChangeFromType.toUpper();
    // "CST" exports every live section joined; any other type exports
    // ChangeToMessageStart..ChangeToMessageEnd.
    const bool allInOne = range == QLatin1String("CST");
    const WaveFormat from{ChangeFromFreq, normalChannels(ChangeFromChannels), normalBits(ChangeFromBits)};

    auto cassette = TryOpenWorkingFile(ChangeFrom, fmOpenRead | fmShareDenyWrite);
    if (!cassette) {
        // The same open failure is 191 for a whole-cassette export and 130 for one section.
        return allInOne ? fail(191, text(10, ChangeFrom),
                               QStringLiteral("[DoExport]: Cannot Open File: ") + ChangeFrom)
                        : fail(130, text(10, ChangeFrom),
                               QStringLiteral("[ACMConvert]: Cannot Open Input File: ") + ChangeFrom);
    }
    const auto table = ReadSectionTable(*cassette, false, PcmSectionAppender::kTableWindow);
    const auto corrupt = [&] {
        return fail(193, text(19, ChangeFrom), QStringLiteral("[DoExport]: File Corruped: ") + ChangeFrom);
    };
    if (!table) return corrupt();
    // markerOffset is where the audio ends; every range must lie within [0, markerOffset] with
    // start ≤ end, or the cassette is reported corrupt.
    const qint64 audioEnd = table->markerOffset;
    std::vector<CassetteSource::Range> ranges;
    if (allInOne) {
        for (const SectionRecord& r : table->records) {
            if (!r.isLive()) continue;
            if (r.start < 0 || r.start > r.end || r.end > audioEnd) return corrupt();
            ranges.push_back({r.start, r.end});
        }
    } else {
        if (ChangeToMessageStart < 0 || ChangeToMessageStart > ChangeToMessageEnd ||
            ChangeToMessageEnd > audioEnd)
            return corrupt();
        ranges.push_back({ChangeToMessageStart, ChangeToMessageEnd});
    }
    CassetteSource source(*cassette, from, std::move(ranges));

    QString kind = ChangeToType.toUpper();
    // An explicit ChangeToType wins; otherwise the target's name decides.
    if (kind != QLatin1String("WAV") && kind != QLatin1String("MP3")) kind = kindOf(ChangeTo);
    // Only "ALL" switches the progress title to exporting with the target's name; "CST" alone does
    // not.
    const int titleIndex = range == QLatin1String("ALL") ? kProgressExportingFile : kProgressConverting;
    const QString titleSubst = range == QLatin1String("ALL") ? QFileInfo(ChangeTo).fileName() : QString();
    const QString name = QFileInfo(ChangeTo).fileName();
    const auto cannotCreate = [&] {
        return fail(120, text(0, ChangeTo) + QStringLiteral("\r\n") + text(9),
                    QStringLiteral("[ACMConvert]: Unable to open mmio Output file ") + ChangeTo);
    };

    bool ok = false;
    if (kind == QLatin1String("WAV")) {
        WavSink sink(ChangeTo, {ChangeToFreq, normalChannels(ChangeToChannels), normalBits(ChangeToBits)});
        // The WAV target takes the requested rate with normalized channels and bits; an invalid
        // format counts as a target that cannot be created.
        if (!sink.format().isValid() || !sink.create()) return cannotCreate();
        ok = run(source, sink, titleIndex, titleSubst, kOrange);
    } else if (kind == QLatin1String("MP3")) {
        // The MP3 format is asked for when DoChooseMP3Format is set or none was chosen yet;
        // otherwise the previous choice is reused, whatever ChangeToFreq now holds.
        if ((DoChooseMP3Format || !m_mp3Format) &&
            !chooseFormat(ChangeToFreq, normalChannels(ChangeToChannels)))
            return false;
        Mp3Sink sink(ChangeTo, *m_mp3Format);
        Id3v1Tag tag;
        tag.title = sectionName;
        tag.artist = title;
        tag.album = title;
        tag.track = sectionNumber;
        sink.tag = tag;
        if (!sink.create()) return cannotCreate();
        ok = run(source, sink, titleIndex, titleSubst, kOrange);
    } else {
        m_log.write(QStringLiteral("[DoExport]: Unknown target kind: ") + ChangeTo);
        return false;
    }
    if (!ok) return false;
    // The success notice also goes through raise, as number 185.
    raise(185, text(kCreatedText, name),
          QStringLiteral("[ACMConvert]: Conversion Done! File ") + name + QStringLiteral(" created!"));
    return true;
}

bool AudioConverter::DoImport() {
    initialLog();
    // Cleared first so that a failed import leaves no section described.
    m_imported = {};
    const bool ok = importJob();
    if (OnConversionDone)
        ok ? OnConversionDone(kSuccessW, kSuccessL) : OnConversionDone(kFailureW, kFailureL);
    return ok;
}

bool AudioConverter::importJob() {
    QString kind = ChangeFromType.toUpper();
    if (kind != QLatin1String("WAV") && kind != QLatin1String("MP3")) kind = kindOf(ChangeFrom);
    if (kind != QLatin1String("WAV") && kind != QLatin1String("MP3")) {
        m_log.write(QStringLiteral("[DoImport]: Unknown source kind: ") + ChangeFrom);
        return false;
    }
    if (!QFileInfo(ChangeFrom).isFile())
        return fail(194, text(18, ChangeFrom), QStringLiteral("[DoImport]: File must exists: ") + ChangeFrom);
    const QString name = QFileInfo(ChangeFrom).fileName();
    // completeBaseName drops only the last suffix: "talk.part1.wav" gives "talk.part1". A
    // non-blank MP3 title, trimmed, replaces it.
    QString title = QFileInfo(ChangeFrom).completeBaseName();

    WavSource wav;
    Mp3Decoder mp3;
    std::unique_ptr<PcmSource> source;
    if (kind == QLatin1String("WAV")) {
        const WavProblem problem = wav.open(ChangeFrom);
        const QString unreadable = text(0, ChangeFrom) + QStringLiteral("\r\n") + text(1);
        // Each WAV problem has its own number from 101 to 106; an unsupported format is 195 with a
        // different text.
        switch (problem) {
            case WavProblem::None:
                break;
            case WavProblem::CannotOpen:
                return fail(101, unreadable,
                            QStringLiteral("[ReadRawWavFile]: Unable to open ") + ChangeFrom);
            case WavProblem::NotRiff:
                return fail(102, unreadable,
                            QStringLiteral("[ReadRawWavFile]: Not a valid Wave (RIFF) File: ") + ChangeFrom);
            case WavProblem::NoFormatChunk:
                return fail(
                    103, unreadable,
                    QStringLiteral("[ReadRawWavFile]: Format Chunk not found in file: ") + ChangeFrom);
            case WavProblem::BadFormatChunk:
                return fail(
                    104, unreadable,
                    QStringLiteral("[ReadRawWavFile]: Error reading format header. File: ") + ChangeFrom);
            case WavProblem::NoDataChunk:
                return fail(105, unreadable,
                            QStringLiteral("[ReadRawWavFile]: Data Chunk not found. File: ") + ChangeFrom);
            case WavProblem::DataTruncated:
                return fail(106, unreadable,
                            QStringLiteral("[ReadRawWavFile]: Failed to read data. File: ") + ChangeFrom);
            case WavProblem::Unsupported:
                return fail(195, text(20), QStringLiteral("[DoImport]: File Format not Supported!"));
        }
        // A WAV with no frames fails like truncated data, before anything is appended.
        if (wav.frames() == 0)
            return fail(106, unreadable,
                        QStringLiteral("[ReadRawWavFile]: Failed to read data. File: ") + ChangeFrom);
        source = std::make_unique<WavFileSource>(wav);
        // A read failure midway reports the same 106 as a truncated file.
        source->failNumber = 106;
        source->failText = unreadable;
        source->failLog = QStringLiteral("[ReadRawWavFile]: Failed to read data. File: ") + ChangeFrom;
    } else {
        const auto unreadable = [&] {
            return fail(196, text(21, name), QStringLiteral("[DoImport]: Cannot read from file: ") + name);
        };
        if (!mp3.open(ChangeFrom)) {
            // The decoder's own error text goes only to the log; the user sees the general 196.
            m_log.write(QStringLiteral("[DoImport]: ") + mp3.errorText());
            return unreadable();
        }
        if (!mp3.title().trimmed().isEmpty()) title = mp3.title().trimmed();
        source = std::make_unique<Mp3FileSource>(mp3);
        source->failNumber = 196;
        source->failText = text(21, name);
        source->failLog = QStringLiteral("[DoImport]: Cannot read from file: ") + name;
    }

    // The cassette's audio is copied first (see PcmSectionAppender); a long
    // copy shows under "Copying...".
    PcmSectionAppender appender;
    bool copying = false;
    // The callback opens a "Copying" progress phase on its first call only, so a copy that never
    // reports shows nothing; OnConversionEnd is called only if the phase was opened.
    const bool began = appender.begin(ChangeTo, [&](qint64 done, qint64 total) {
        if (!copying && OnConversionBegin) OnConversionBegin(0, total, kProgressCopying, {}, kBlue);
        copying = true;
        if (OnConversionProgress) OnConversionProgress(done);
    });
    if (copying && OnConversionEnd) OnConversionEnd();
    // Maps the appender's error to a number; WriteFailed and None fall to the general 161 write
    // error.
    const auto appendFailure = [&]() {
        using E = PcmSectionAppender::Error;
        const QString beside = PcmSectionAppender::besideName(ChangeTo);
        switch (appender.error()) {
            case E::CannotOpenCassette:
                return fail(197, text(10, ChangeTo),
                            QStringLiteral("[DoImport]: Cannot Open File: ") + ChangeTo);
            case E::NoTable:
                return fail(198, text(19, ChangeTo),
                            QStringLiteral("[DoImport]: File Corrupted: ") + ChangeTo);
            case E::TableFull:
                return fail(199, Cassette::tableFullText(),
                            QStringLiteral("[DoImport]: Section table full: ") + ChangeTo);
            case E::TooLarge:
                return fail(199, tooLargeText(name),
                            QStringLiteral("[DoImport]: Cassette limit reached: ") + ChangeTo);
            case E::CannotCreate:
                return fail(151, text(10, beside),
                            QStringLiteral("[ACMConvert]: Import1: Cannot Open File: ") + beside);
            case E::ReadFailed:
                return fail(160, text(12), QStringLiteral("[ACMConvert]: Disk Read Error"));
            case E::ReplaceFailed:
                return fail(165, text(13), QStringLiteral("[ACMConvert]: OSF: Disk Write Error"));
            case E::WriteFailed:
            case E::None:
                break;
        }
        return fail(161, text(13), QStringLiteral("[ACMConvert]: Disk Write Error"));
    };
    if (!began) return appendFailure();

    CassetteSink sink(appender, name);
    if (!run(*source, sink, kProgressImporting, {}, kBlue)) return false;
    // A source that produced no bytes fails as unreadable, before commit adds any record.
    if (appender.written() == 0)
        return fail(196, text(21, name), QStringLiteral("[DoImport]: Cannot read from file: ") + name);
    // The record's name text carries the current time, the import colour for both colour fields,
    // and the title.
    const QString nameText = BuildNameText(QDateTime::currentDateTime(), kImportColour, kImportColour, title);
    if (!appender.commit(nameText)) return appendFailure();

    // The imported section is numbered one past the appender's section count. Example: audioStart
    // 1000 with 4000 written bytes gives [1000, 5000).
    m_imported.number = appender.sectionCount() + 1;
    m_imported.start = appender.audioStart();
    m_imported.end = appender.audioStart() + appender.written();
    m_imported.title = title;
    // 184 marks the finished import, again through raise.
    raise(184, text(kImportedText, name),
          QStringLiteral("[ACMConvert]: Conversion Done! File ") + name + QStringLiteral(" imported!"));
    return true;
}

}  // namespace quillon
