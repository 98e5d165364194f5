/*
 * Imports a WAV, MP3 or Ogg Vorbis file as a new last section of the meeting's cassette. run
 * checks the source and the cassette, closes the cassette's stream, marks the document busy, then
 * takes one of four paths. WAV or MP3 into an uncompressed cassette goes through the conversion
 * component, and Ogg into one is decoded straight onto it. WAV into a compressed cassette is
 * encoded, and Ogg into one is copied or re-encoded. The compressed paths build the section in a
 * staging file and hand it to AddOggSection. On success the new section becomes the current one,
 * results come back as message-box requests, and run reopens or closes the stream as it found it.
 */
#include "exchange/import_job.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "document/working_files.h"
#include "exchange/section_append.h"
#include "exchange/wav_source.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"

namespace quillon {

namespace {

// The fixed Ogg serial number every WAV section encoded here gets.
constexpr qint32 kSectionSerial = 1234567890;
// Block size in bytes for decoding into a PCM cassette and for the WAV read buffer.
constexpr qint64 kBlock = 65536;

// Where an imported section is made before it takes its place.
QString stagingFile(const QString& folder) {
    // One fixed name in the temporary folder, so each import path removes any leftover file of
    // this name before writing, and again after a failure.
    return WithSlash(folder) + QStringLiteral("~$ovqln.imp");
}

// The TITLE comment of a stream (names of comments ignore case).
QString titleComment(const QStringList& comments) {
    // Only the first TITLE comment counts; its value after "TITLE=" is trimmed, and an empty
    // result makes the Ogg-into-PCM path fall back to the file's base name.
    for (const QString& c : comments)
        if (c.startsWith(QLatin1String("TITLE="), Qt::CaseInsensitive)) return c.mid(6).trimmed();
    return {};
}

}  // namespace

ImportJob::ImportJob(MeetingDocument& document, const MessageTable& messages)
    : m_document(document), m_messages(messages) {}

QString ImportJob::DialogFilter(bool compressed) {
    // Pairs of description and pattern separated by "|". MP3 is left out for a compressed cassette
    // because run refuses MP3 into one.
    return compressed
               ? QStringLiteral(
                     "All Supported Files (*.wav, *.ogg)|*.wav;*.ogg|WAV Files (*.wav)|*.wav|Ogg Vorbis "
                     "Files (*.ogg)|*.ogg")
               : QStringLiteral(
                     "All Supported Files (*.wav, *.mp3, *.ogg)|*.wav;*.mp3;*.ogg|WAV Files "
                     "(*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3|Ogg Vorbis Files (*.ogg)|*.ogg");
}

QString ImportJob::SourceKind(const QString& file) {
    // Only the last three characters are compared, case ignored: "Talk.Wav" gives "WAV", any other
    // ending gives an empty kind and run stops with message 111.
    const QString kind = file.right(3).toUpper();
    if (kind == QLatin1String("WAV") || kind == QLatin1String("MP3") || kind == QLatin1String("OGG"))
        return kind;
    return {};
}

QString ImportJob::Mp3IntoCompressedText(const MessageTable& m) {
    // Messages 125 to 129 on separate lines, the last two indented by a tab.
    return m[125] + QStringLiteral("\r\n") + m[126] + QStringLiteral("\r\n") + m[127] +
           QStringLiteral("\r\n\t") + m[128] + QStringLiteral("\r\n\t") + m[129];
}

// Walks the file page by page and counts pages that begin a stream; 0 when the file can't be
// opened. It stops at the first place that is not a whole page header.
int ImportJob::OggStreamCount(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = f.size();
    int streams = 0;
    for (qint64 at = 0; at + 27 <= size;) {
        if (!f.seek(at)) break;
        const QByteArray head = f.read(27);
        // A page header is 27 bytes starting with "OggS"; byte 5 holds the header flags and byte
        // 26 the number of lacing values that follow.
        if (head.size() < 27 || !head.startsWith("OggS")) break;
        if (quint8(head[5]) & 0x02) ++streams;  // beginning of a stream
        const int segments = quint8(head[26]);
        const QByteArray lacing = f.read(segments);
        if (lacing.size() < segments) break;
        qint64 body = 0;
        for (char c : lacing) body += quint8(c);
        // The body length is the sum of the lacing values: segments 255, 255 and 10 give a
        // 520-byte body, so the next page starts 27 + 3 + 520 = 550 bytes further on.
        at += 27 + segments + body;
    }
    return streams;
}

MessageBoxRequest ImportJob::box(const QString& caption, const QString& text, MsgIcon icon) const {
    // An OK-only box with OK as its result.
    return {caption, text, icon, MsgButtons::Ok, MsgResult::Ok};
}

QString ImportJob::nameText(const QString& title) const {
    // Name text stamped with the current time and the meeting's two name-text colours.
    return BuildNameText(QDateTime::currentDateTime(), m_document.state.mnameTextColor1,
                         m_document.state.mnameTextColor2, title);
}

ImportOutcome ImportJob::run(const QString& source) {
    ImportOutcome outcome;
    Cassette& cas = m_document.cassette;
    // Failures up to CanAddSection return at once, before the document is marked busy.
    const QString kind = SourceKind(source);
    if (kind.isEmpty()) {
        outcome.messages << box(m_messages[0], m_messages.text(111, QFileInfo(source).absoluteFilePath()));
        return outcome;
    }
    if (!QFileInfo(source).isFile()) {
        outcome.messages << box(m_messages[0], FillPlaceholder(m_converter.texts()[18], source));
        return outcome;
    }
    const bool vorbis = cas.isVorbis();
    // MP3 can't go into a compressed cassette; this is an information box, not an error.
    if (vorbis && kind == QLatin1String("MP3")) {
        outcome.messages << box(m_messages[0], Mp3IntoCompressedText(m_messages), MsgIcon::Information);
        return outcome;
    }
    // wasOpen decides at the end whether the cassette file is reopened or the stream closed.
    const bool wasOpen = !cas.Sleep();
    QString why;
    if (!cas.CanAddSection(&why)) {
        // When the check fails, a stream that run finds closed is closed again before returning.
        if (!wasOpen) cas.closeStream();
        outcome.messages << box(m_messages[0], why);
        return outcome;
    }

    // The stream stays closed while the import path writes the cassette file.
    cas.closeStream();
    m_document.state.Busy = true;
    m_document.setBusy(true);
    // The new section always takes the next number after the current last one, and the compressed
    // paths pass it on to AddOggSection.
    const int number = cas.SectionCount + 1;
    bool ok = false;
    // The cassette's kind picks the branch first. An MP3 source never reaches the last branch,
    // since it was refused above for a compressed cassette.
    if (!vorbis && kind == QLatin1String("OGG"))
        ok = importOggIntoPcm(source, outcome);
    else if (!vorbis)
        ok = importWithConverter(source, kind, outcome);
    else if (kind == QLatin1String("WAV"))
        ok = importWavIntoOgg(source, number, outcome);
    else
        ok = importOggIntoOgg(source, number, outcome);

    // Only a successful import selects the section and marks the meeting modified; busy is cleared
    // on every path.
    if (ok) {
        selectNewSection(number);
        m_document.state.Modified = true;
        outcome.imported = true;
        outcome.section = number;
    }
    m_document.state.Busy = false;
    m_document.setBusy(false);
    if (wasOpen)
        cas.reopenIfExists(m_document.files.FTmpCassetteFileName());
    else
        cas.closeStream();
    return outcome;
}

void ImportJob::selectNewSection(int number) {
    Cassette& cas = m_document.cassette;
    // The section table is read again so LookUp finds the section just added.
    cas.ReadTableAfterOpen();
    cas.setMessageNumber(number);
    if (const auto r = cas.LookUp(number)) {
        // A compressed cassette's section spans the whole working cassette file, from 0 to its
        // size; an uncompressed one uses the record's start and end.
        if (cas.isVorbis()) {
            cas.setMessageStart(0);
            cas.setMessageEnd(FileSize(m_document.files.FTmpCassetteFileName()));
        } else {
            cas.setMessageStart(r->start);
            cas.setMessageEnd(r->end);
        }
        cas.setCurrentPos(cas.MessageStart());
        cas.CurrentSectionName = UserNameOf(DecodeNameText(r->nameText()));
    }
    // Set on every call, whichever kind the cassette is.
    cas.VorbisRateStale = true;
}

bool ImportJob::importWithConverter(const QString& source, const QString& kind, ImportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    AudioConverter& conv = m_converter;
    // The source's rate, channels and bits are passed as 0; the target is the working cassette in
    // the cassette's own rate, channels and bits.
    conv.ChangeFrom = source;
    conv.ChangeFromType = kind;
    conv.ChangeFromFreq = 0;
    conv.ChangeFromChannels = 0;
    conv.ChangeFromBits = 0;
    conv.ChangeTo = m_document.files.TempFolder() + WorkingFiles::kCassette;
    // The target type is the last three characters of the working cassette's name.
    conv.ChangeToType = conv.ChangeTo.right(3);
    conv.ChangeToFreq = cas.SampleRate;
    conv.ChangeToChannels = cas.Channels;
    conv.ChangeToBits = cas.BitsPerSample;
    conv.ChangeToMessageStart = 0;
    conv.ChangeToMessageEnd = 0;
    // Only the maximum, the text index and its substitution are passed to the progress sink; the
    // other arguments are ignored.
    conv.OnConversionBegin = [&](qint64, qint64 max, int index, const QString& subst, quint32) {
        m_progress->begin(index, max, subst);
    };
    conv.OnConversionProgress = [&](qint64 p) { m_progress->advance(p); };
    conv.OnConversionEnd = [&] { m_progress->end(); };
    // The target is the cassette: the done text is shown as it is.
    conv.OnException = [&](const QString& text, const QString& number) {
        // Number 184 is the converter's done report: it keeps caption 116 and an information icon,
        // while any other number is appended to the caption as " #n" and shown as an error.
        const bool done = number == QLatin1String("184");
        outcome.messages << box(done ? m_messages[116] : m_messages[116] + QStringLiteral(" #") + number,
                                text, done ? MsgIcon::Information : MsgIcon::Error);
    };
    if (!conv.DoImport()) return false;
    // The section name comes from what the converter reports about the imported file.
    outcome.name = conv.imported().title;
    return true;
}

bool ImportJob::refuseChainedOgg(const QString& source, ImportOutcome& outcome) const {
    // A file with no stream start also passes here; decoding or probing then reports it as
    // invalid.
    if (OggStreamCount(source) <= 1) return false;
    outcome.messages << box(m_messages[0], QStringLiteral("File %1 holds more than one Ogg stream (a chained "
                                                          "file); only a single Ogg Vorbis stream can be "
                                                          "imported.")
                                               .arg(source));
    return true;
}

bool ImportJob::importOggIntoPcm(const QString& source, ImportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    const QString name = QFileInfo(source).fileName();
    const QString invalid =
        QStringLiteral("File ") + source + QStringLiteral(" is not valid Ogg Vorbis file");
    if (refuseChainedOgg(source, outcome)) return false;
    TOvOggVorbis codec;
    // Decoded samples are converted to the cassette's rate, channels and bits, so they can be
    // appended to it directly.
    codec.SetConvertPCMOnDecode(true);
    codec.SetSampleRate(cas.SampleRate);
    codec.SetChannels(cas.Channels);
    codec.SetBits(cas.BitsPerSample);
    codec.SetPCMDestinationPosition(0);
    codec.OnDecodeBegin = [&](TOvOggVorbis&, qint64 size) { m_progress->begin(kProgressImporting, size); };
    codec.OnProgress = [&](TOvOggVorbis&, qint64 v) { m_progress->advance(v); };
    codec.OnDecodeEnd = [&](TOvOggVorbis&) { m_progress->end(); };
    try {
        // A failed PrepareDecode is turned into EInvalidFile so it reaches the same error box as
        // one the codec throws.
        if (!codec.PrepareDecode(source)) throw EInvalidFile(invalid);
    } catch (const EInvalidFile& e) {
        outcome.messages << box(m_messages[0], e.Message());
        return false;
    }
    QString title = titleComment(codec.Comments());
    if (title.isEmpty()) title = QFileInfo(source).completeBaseName();

    PcmSectionAppender appender;
    const QString cassette = m_document.files.TempFolder() + WorkingFiles::kCassette;
    // Blocks of up to 64 KiB are decoded and appended until the decoder gives 0 or less, or a
    // write fails.
    bool ok = appender.begin(cassette);
    std::vector<char> block(kBlock);
    while (ok) {
        const qint64 n = codec.Decode(block.data(), kBlock);
        if (n <= 0) break;
        ok = appender.write(block.data(), n);
    }
    // The decoder is finished whether or not the loop succeeded.
    codec.FinishDecode();
    // A file that decodes to no bytes at all is reported as invalid instead of being added as an
    // empty section.
    if (ok && appender.written() == 0) {
        outcome.messages << box(m_messages[0], invalid);
        return false;
    }
    if (ok)
        ok = appender.commit(BuildNameText(QDateTime::currentDateTime(), m_document.state.mnameTextColor1,
                                           m_document.state.mnameTextColor2, title));
    if (!ok) {
        using E = PcmSectionAppender::Error;
        QString text;
        // Each appender failure is mapped to its message under caption 105; an unlisted failure
        // gets converter text 13.
        switch (appender.error()) {
            case E::NoTable:
                text = m_messages.text(41, QFileInfo(m_document.state.CurrentQLNFile).fileName());
                break;
            case E::TableFull:
                text = Cassette::tableFullText();
                break;
            case E::CannotOpenCassette:
                text = FillPlaceholder(m_converter.texts()[10], cassette);
                break;
            case E::CannotCreate:
                text = FillPlaceholder(m_converter.texts()[11], PcmSectionAppender::besideName(cassette));
                break;
            case E::TooLarge:
                text = m_messages[59];
                break;
            default:
                text = m_converter.texts()[13];
                break;
        }
        outcome.messages << box(m_messages[105], text);
        return false;
    }
    outcome.name = title;
    outcome.messages << box(m_messages[113], FillPlaceholder(m_converter.texts()[16], name),
                            MsgIcon::Information);
    return true;
}

bool ImportJob::importWavIntoOgg(const QString& source, int number, ImportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    const QString name = QFileInfo(source).fileName();
    const ConversionTexts& texts = m_converter.texts();
    WavSource wav;
    const WavProblem problem = wav.open(source);
    // A readable WAV with no frames is treated like an unreadable one. Only the Unsupported
    // problem gets its own text 20.
    if (problem != WavProblem::None || wav.frames() == 0) {
        const QString text = problem == WavProblem::Unsupported
                                 ? texts[20]
                                 : FillPlaceholder(texts[0], source) + QStringLiteral("\r\n") + texts[1];
        outcome.messages << box(m_messages[0], text);
        return false;
    }
    const QString folder = m_document.files.TempFolder();
    const QString staged = stagingFile(folder);
    TOvOggVorbis codec;
    // The input is read as 16-bit samples at the WAV's own rate and channels, and the codec
    // converts them while encoding.
    codec.SetSampleRate(wav.sampleRate());
    codec.SetChannels(wav.channels());
    codec.SetBits(16);
    // In the meeting's format and at its quality, as a take is: every
    // section of a meeting then plays at its speed and joins page by page.
    const OggEncoding meeting = cas.SectionEncoding();
    codec.SetEncodeToChannels(meeting.channels);
    codec.SetEncodeToSampleRate(meeting.sampleRate);
    codec.SetConvertPCMOnEncode(true);
    codec.SetUseBitrate(false);
    codec.SetCompression(meeting.quality());
    codec.SetSerial(kSectionSerial);
    codec.SetEncOffset(0);
    codec.SetPCMSourceStartPos(0);
    codec.SetPCMSourceEndPos(wav.frames());
    codec.OnEncodeBegin = [&](TOvOggVorbis&, qint64) { m_progress->begin(kProgressImporting, wav.frames()); };
    codec.OnEncodeEnd = [&](TOvOggVorbis&) { m_progress->end(); };
    QFile::remove(staged);
    bool ok = codec.PrepareEncode(staged);
    // The buffer holds kBlock/2 frames whatever the channel count: stereo gives 65536 samples,
    // read as 32768 frames and passed to Encode as 32768 × 2 × 2 = 131072 bytes.
    std::vector<qint16> frames(std::size_t(kBlock) * std::size_t(wav.channels()) / 2);
    qint64 done = 0;
    while (ok) {
        const qint64 n = wav.read(frames.data(), qint64(frames.size()) / wav.channels());
        // A negative count is a read error, 0 is the end of the data.
        if (n < 0) ok = false;
        if (n <= 0) break;
        codec.Encode(frames.data(), n * 2 * wav.channels());
        ok = codec.Encoding();
        done += n;
        m_progress->advance(done);
    }
    // The final empty Encode call is made only when every block went in; Encoding is checked again
    // afterwards.
    if (ok) codec.Encode(nullptr, 0);
    ok = ok && codec.Encoding();
    codec.FinishEncode();
    // The staged file's size must equal the encoder's output offset, so a short write also fails
    // the import.
    ok = ok && FileSize(staged) == codec.EncOffset();
    if (!ok) {
        QFile::remove(staged);
        // Text 21 names the file when reading stopped before the WAV's last frame, and text 13
        // covers the other failures.
        outcome.messages << box(m_messages[104], problem == WavProblem::None && done < wav.frames()
                                                     ? FillPlaceholder(texts[21], name)
                                                     : texts[13]);
        return false;
    }
    return addStagedSection(source, folder, number, staged, outcome);
}

bool ImportJob::addStagedSection(const QString& source, const QString& folder, int number,
                                 const QString& staged, ImportOutcome& outcome) {
    const ConversionTexts& texts = m_converter.texts();
    // The section name is the source file's name without folder and extension.
    const QString title = QFileInfo(source).completeBaseName();
    // AddOggSection takes the staged file as section number; any failure it reports gets converter
    // text 13.
    if (!AddOggSection(folder, number, staged, nameText(title))) {
        outcome.messages << box(m_messages[0], texts[13]);
        return false;
    }
    outcome.name = title;
    outcome.messages << box(m_messages[113], FillPlaceholder(texts[16], QFileInfo(source).fileName()),
                            MsgIcon::Information);
    return true;
}

bool ImportJob::importOggIntoOgg(const QString& source, int number, ImportOutcome& outcome) {
    const ConversionTexts& texts = m_converter.texts();
    // The file becomes a section as it is, so it must be one the player reads.
    if (refuseChainedOgg(source, outcome)) return false;
    {
        TOvOggVorbis probe;
        try {
            // A failed open reports just the file's path, and an empty stream the "not valid"
            // text.
            if (!probe.PrepareDecode(source)) throw EInvalidFile(source);
            const bool empty = probe.TotalInPCMSamples() <= 0;
            probe.FinishDecode();
            if (empty)
                throw EInvalidFile(QStringLiteral("File ") + source +
                                   QStringLiteral(" is not valid Ogg Vorbis file"));
        } catch (const EInvalidFile& e) {
            outcome.messages << box(m_messages[0], e.Message());
            return false;
        }
    }
    const QString folder = m_document.files.TempFolder();
    const QString staged = stagingFile(folder);
    QFile::remove(staged);
    // A stream made as the meeting makes its sections is kept as it is; any
    // other rate, channel count or encoder set-up is converted to the
    // meeting's, so that it plays at the right speed and joins with takes.
    const OggEncoding meeting = m_document.cassette.SectionEncoding();
    const auto headers = TOvOggVorbis::ReadStreamHeaders(source);
    // Unreadable headers, or headers that differ from the encoder set-up of the meeting's rate,
    // channels and quality, send the whole file through re-encoding into the staging file.
    if (!headers || headers->setup !=
                        TOvOggVorbis::EncoderSetup(meeting.sampleRate, meeting.channels, meeting.quality())) {
        const OggReencodeResult r =
            ReencodeOggStretches({{source, 0, -1}}, staged, meeting, *m_progress, kProgressImporting);
        if (!r.ok) {
            QFile::remove(staged);
            outcome.messages << box(m_messages[104], r.error);
            return false;
        }
        return addStagedSection(source, folder, number, staged, outcome);
    }
    // A matching stream is copied byte for byte into the staging file, then synced before it is
    // added.
    const qint64 size = FileSize(source);
    m_progress->begin(kProgressImporting, size);
    bool ok = false;
    {
        QFile in(source);
        QFile out(staged);
        ok = in.open(QIODevice::ReadOnly) && OpenOwnQFile(out, OwnOpen::Replace) &&
             CopyFileRange(in, 0, size, out, [&](qint64 n) { m_progress->advance(n); }) && SyncFile(out);
    }
    m_progress->end();
    if (!ok) {
        QFile::remove(staged);
        // Open, copy and sync failures all report text 11 naming the staging file, which is
        // removed first.
        outcome.messages << box(m_messages[0], FillPlaceholder(texts[11], staged));
        return false;
    }
    return addStagedSection(source, folder, number, staged, outcome);
}

}  // namespace quillon
