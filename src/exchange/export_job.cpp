/*
 * Exports an open meeting's minutes as an RTF file and its audio as WAV, MP3 or Ogg Vorbis files,
 * either all sections in one file, one file per section or just the current section. run checks
 * the request, writes the text if asked, then closes the cassette stream, builds the list of
 * section ranges and target files from the section table, and hands it to one of three paths:
 * copying, merging or decoding the Ogg sections of a compressed cassette, encoding PCM ranges
 * straight to Ogg, or the audio converter for WAV and MP3. Each audio file is written beside its
 * target under a "~$…part" name and renamed into place only once complete. Messages are collected
 * in the outcome as message-box requests for the caller to show, not shown here.
 */
#include "exchange/export_job.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"
#include "document/section_table.h"
#include "document/working_files.h"
#include "exchange/cassette_compression.h"
#include "exchange/minutes_report.h"
#include "exchange/section_append.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"
#include "sound/wav_file.h"

namespace quillon {

namespace {

// Serial number written into every Ogg stream this file encodes.
constexpr qint32 kExportSerial = 1234567890;
// Bytes of PCM read from the cassette per Encode call when all sections go into one Ogg file.
constexpr qint64 kOggBlock = 4096;
// Bytes of PCM asked of the decoder per Decode call, in the re-encode and WAV paths.
constexpr qint64 kDecodeBlock = 65536;
constexpr int kListed = 22;  // names a list shows before "  ..."

// Staging name in the target's own folder, so the final rename stays on one file system; e.g.
// "/out/talk.ogg" gives "/out/~$talk.ogg.part".
QString besideTarget(const QString& target) {
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/~$") + fi.fileName() + QStringLiteral(".part");
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// "\r\n" + "  name,\r\n" for all but the last (cut after kListed when there
// are more than kListed + 1) + "  " + last + end.
QString listText(const QStringList& names, const QString& end) {
    // E.g. names a, b, c with end "?\r\n" give "\r\n  a,\r\n  b,\r\n  c?\r\n". With 30 names the
    // first 22 are listed, then "  ...", then the 30th; with 23 names all 23 are listed, since the
    // cut only happens when at least two names would be left out.
    QString text = QStringLiteral("\r\n");
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        text += QStringLiteral("  ") + names[i] + QStringLiteral(",\r\n");
        if (i + 1 == kListed && names.size() > kListed + 1) {
            text += QStringLiteral("  ...\r\n");
            break;
        }
    }
    // The last name is always shown, even after the cut; an empty list yields just the leading
    // "\r\n".
    if (!names.isEmpty()) text += QStringLiteral("  ") + names.last() + end;
    return text;
}

// Copies a file beside the target and renames it into place.
bool copyInto(const QString& from, const QString& target, ProgressSink& progress, qint64& done) {
    QFile in(from);
    // The source must open before anything is written, so a missing source leaves the target
    // untouched.
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QString beside = besideTarget(target);
    // A leftover staging file from an earlier run is removed first so the new copy starts empty.
    QFile::remove(beside);
    QFile out(beside);
    if (!OpenOwnQFile(out, OwnOpen::Replace)) return false;
    const qint64 before = done;
    // The callback gets bytes copied of this file; adding them to the running total lets several
    // files share one gauge.
    const bool copied = CopyFileRange(in, 0, in.size(), out, [&](qint64 n) {
        done = before + n;
        progress.advance(done);
    });
    // done is moved to this file's full size so the next file's progress continues from there.
    done = before + in.size();
    // The data must reach the disk (flush and fsync) before the rename, or the renamed target
    // could be left incomplete.
    const bool ok = copied && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    // On any failure the staging file goes and the existing target is kept as it was.
    if (!ok || !ReplaceFile(beside, target)) {
        QFile::remove(beside);
        return false;
    }
    ClearAttributes(target);
    return true;
}

// The codec's begin, progress and end events on the progress window.
void showCodecProgress(TOvOggVorbis& codec, ProgressSink& progress, int caption, const QString& arg) {
    // caption and arg are copied into the handler, but progress is held by reference, so the sink
    // must live as long as the codec can fire events.
    auto begin = [&progress, caption, arg](TOvOggVorbis&, qint64 size) {
        progress.begin(caption, size, arg);
    };
    codec.OnEncodeBegin = begin;
    codec.OnDecodeBegin = begin;
    codec.OnMergeBegin = begin;
    codec.OnProgress = [&progress](TOvOggVorbis&, qint64 v) { progress.advance(v); };
    codec.OnEncodeEnd = [&progress](TOvOggVorbis&) { progress.end(); };
    codec.OnDecodeEnd = [&progress](TOvOggVorbis&) { progress.end(); };
    codec.OnMergeEnd = [&progress](TOvOggVorbis&) { progress.end(); };
}

// Decodes the files in turn, converted to the first one's rate and
// channels, and encodes them as one Ogg Vorbis stream into target.
bool reencodeJoined(const QStringList& files, const QString& target, float quality, ProgressSink& progress) {
    // The decoder is opened first without conversion only to read the first file's rate and
    // channels, which become the encoder's format for every file.
    TOvOggVorbis decoder;
    TOvOggVorbis encoder;
    try {
        // Conversion off here so the reported rate and channels are the file's own.
        decoder.SetConvertPCMOnDecode(false);
        decoder.SetBits(16);
        if (!decoder.PrepareDecode(files.first())) return false;
        encoder.SetSampleRate(decoder.SampleRate());
        encoder.SetChannels(decoder.Channels());
        decoder.FinishDecode();
    } catch (const EInvalidFile&) {
        return false;
    }
    encoder.SetBits(16);
    encoder.SetConvertPCMOnEncode(false);
    encoder.SetUseBitrate(false);
    encoder.SetCompression(quality);
    encoder.SetSerial(kExportSerial);
    encoder.SetEncOffset(0);
    encoder.SetComments(
        {QStringLiteral("DESCRIPTION=Quillon Export"), QStringLiteral("COMMENT=Quillon Export")});
    // Any earlier file at target is removed before PrepareEncode writes it.
    QFile::remove(target);
    if (!encoder.PrepareEncode(target)) return false;
    // The gauge counts files here, not bytes: it advances by one per file decoded.
    progress.begin(kProgressMerging, files.size());
    std::vector<char> block(kDecodeBlock);
    bool ok = true;
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
        // Set again before each file so every one is converted to the format read from the first.
        decoder.SetConvertPCMOnDecode(true);
        decoder.SetSampleRate(encoder.SampleRate());
        decoder.SetChannels(encoder.Channels());
        decoder.SetBits(16);
        try {
            ok = decoder.PrepareDecode(files[i]);
        } catch (const EInvalidFile&) {
            ok = false;
        }
        // n starts at 1 only to enter the loop; a positive n is data to encode, 0 ends the file, a
        // negative value or an encoder that stopped ends the whole join.
        for (qint64 n = 1; ok && n > 0;) {
            n = decoder.Decode(block.data(), kDecodeBlock);
            if (n > 0) encoder.Encode(block.data(), n);
            ok = n >= 0 && encoder.Encoding();
        }
        // Only a decoder that is still open is finished, as PrepareDecode may have failed or
        // thrown.
        if (decoder.Decoding()) decoder.FinishDecode();
        progress.advance(i + 1);
    }
    // The empty Encode call is made only when every file went in, before the encoder is finished.
    if (ok) encoder.Encode(nullptr, 0);
    ok = ok && encoder.Encoding();
    encoder.FinishEncode();
    progress.end();
    // The file on disk must be exactly as long as the encoder's own byte count; otherwise the join
    // counts as failed and the file is removed.
    ok = ok && FileSize(target) == encoder.EncOffset();
    if (!ok) QFile::remove(target);
    return ok;
}

}  // namespace

// WAV is also the result for any value not named in the switch.
QString TypeCode(AudioFileType type) {
    switch (type) {
        case AudioFileType::Ogg:
            return QStringLiteral("OGG");
        case AudioFileType::Mp3:
            return QStringLiteral("MP3");
        case AudioFileType::Wav:
            break;
    }
    return QStringLiteral("WAV");
}

// Separate maps to "ALL" and AllInOne to "CST"; Section and any other value fall through to "MSG".
QString RangeCode(ExportRange range) {
    switch (range) {
        case ExportRange::AllInOne:
            return QStringLiteral("CST");
        case ExportRange::Separate:
            return QStringLiteral("ALL");
        case ExportRange::Section:
            break;
    }
    return QStringLiteral("MSG");
}

// Compares the suffix in lower case, so "TALK.OGG" is Ogg; an unknown or missing suffix gives no
// type.
std::optional<AudioFileType> TypeOfFileName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("wav")) return AudioFileType::Wav;
    if (suffix == QLatin1String("ogg")) return AudioFileType::Ogg;
    if (suffix == QLatin1String("mp3")) return AudioFileType::Mp3;
    return std::nullopt;
}

ExportJob::ExportJob(MeetingDocument& document, const MessageTable& messages)
    : m_document(document), m_messages(messages) {
    // The default save writes the complete meeting over its current file; a document that needs
    // Save As is refused, which makes exportText fail.
    m_saveMeeting = [this] {
        if (m_document.needsSaveAs()) return false;
        return m_document.SaveMeeting(m_document.state.CurrentQLNFile, MeetingDocument::kComplete).saved();
    };
}

void ExportJob::setTempFolder(const QString& folder) {
    // Only the audio converter uses this folder; the other paths write beside their targets.
    m_converter.setTempFolder(folder);
}

bool ExportJob::HasText(MeetingDocument& document) {
    // No cassette loaded means no text, whatever the minutes hold.
    if (!document.state.CassetteIn) return false;
    const Minutes& m = document.minutes;
    // True when the string is empty or all whitespace: trailing whitespace is counted off from the
    // end.
    auto blank = [](const QString& s) {
        qsizetype n = s.size();
        while (n > 0 && s.at(n - 1).isSpace()) --n;
        return n == 0;
    };
    if (!blank(m.meeting) || !blank(m.place)) return true;
    // The four rich-text fields are checked by their plain text, so formatting alone does not
    // count as text.
    for (int f = 0; f < 4; ++f)
        if (!blank(m.rich(Minutes::RichField(f))->toPlainText())) return true;
    return false;
}

bool ExportJob::HasAudio(MeetingDocument& document) {
    // Needs a loaded cassette with at least one section.
    return document.state.CassetteIn && document.cassette.SectionCount > 0;
}

QStringList ExportJob::SeparateNames(const QString& target, int count) {
    // Only the file's own name is split, never a dot in a folder.
    const QFileInfo fi(target);
    // E.g. "/a.b/talk.wav" with count 3 gives "/a.b/talk001.wav" to "/a.b/talk003.wav"; a name
    // without a dot, "/x/talk", gives "/x/talk001". Numbers are padded to at least three digits,
    // so section 1000 gives "talk1000".
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString folder = target.left(target.size() - name.size());
    const QString base = folder + (dot < 0 ? name : name.left(dot));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << base + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + extension;
    return names;
}

// One file per section only for Separate on a cassette with more than one section; every other
// case is the single named file.
QStringList ExportJob::audioTargets(const ExportRequest& request) const {
    if (request.range == ExportRange::Separate && m_document.cassette.SectionCount > 1)
        return SeparateNames(request.audioFile, m_document.cassette.SectionCount);
    return {request.audioFile};
}

// Returns the files that exist, in the given order, for the overwrite prompt.
QStringList ExportJob::ExistingFiles(const QStringList& files) {
    QStringList existing;
    for (const QString& f : files)
        if (QFileInfo::exists(f)) existing << f;
    return existing;
}

QString ExportJob::OverwriteListText(const QStringList& names) {
    return listText(names, QStringLiteral("?\r\n"));
}

MessageBoxRequest ExportJob::OverwritePrompt(const QStringList& existing, const MessageTable& messages) {
    // One existing file gets message 109 with its path, several get message 110 with the listed
    // names; Cancel is the default answer.
    const QString text = existing.size() == 1 ? messages.text(109, existing.first())
                                              : messages.text(110, OverwriteListText(existing));
    return {messages[91], text, MsgIcon::Question, MsgButtons::OkCancel, MsgResult::Cancel};
}

std::optional<MessageBoxRequest> ExportJob::CheckWritable(const QStringList& existing,
                                                          const MessageTable& messages) {
    // The first existing file that cannot be opened this way stops the check with an error box
    // naming it.
    for (const QString& f : existing) {
        // Only a plain file of the user's is replaced, never through a link.
        if (!OpenOwnQFile(f, OwnOpen::ReadWrite))
            return MessageBoxRequest{messages[0], messages.text(111, f)};
    }
    return std::nullopt;
}

QString ExportJob::SectionName(const SectionRecord& record, const MessageTable& messages) {
    // A name that decodes to empty text takes the message table's entry 117 instead.
    const QString name = UserNameOf(DecodeNameText(record.nameText()));
    return name.isEmpty() ? messages[117] : name;
}

QString ExportJob::OggTitle(const QString& sectionName, const QString& meetingFile, int number,
                            const MessageTable& messages) {
    // lead counts leading spaces; when it reaches the end the name is empty or all spaces and
    // counts as untitled.
    qsizetype lead = 0;
    while (lead < sectionName.size() && sectionName.at(lead) == QLatin1Char(' ')) ++lead;
    const bool untitled = sectionName == QLatin1String("Untitled") || lead == sectionName.size() ||
                          sectionName == messages[117];
    if (!untitled) return sectionName;
    // E.g. an untitled section 3 of "/m/board.v2.qln" is titled "board.v2 - Section #3".
    return QFileInfo(meetingFile).completeBaseName() + QStringLiteral(" - Section #") +
           QString::number(number);
}

QString ExportJob::meetingTitle() const {
    // The meeting file's name up to its last dot.
    return QFileInfo(m_document.state.CurrentQLNFile).completeBaseName();
}

MessageBoxRequest ExportJob::box(int caption, const QString& text) const {
    return {m_messages[caption], text, MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok};
}

// Checks run in order and the first failing one's English text is returned; 0 in section,
// sampleRate, channels or bits means the cassette's own value, and section 0 means the current
// section.
std::optional<QString> ExportJob::validate(const ExportRequest& r) const {
    Cassette& cas = m_document.cassette;
    if (!r.text && !r.audio) return QStringLiteral("Nothing to export: choose the text, the audio or both.");
    if (r.text && r.textFile.isEmpty()) return QStringLiteral("No file name for the text.");
    // A text-only request needs none of the audio checks.
    if (!r.audio) return std::nullopt;
    if (r.audioFile.isEmpty()) return QStringLiteral("No file name for the audio.");
    if (!HasAudio(m_document)) return QStringLiteral("The meeting has no sections to export.");
    if (r.range == ExportRange::Section && r.section != 0 && (r.section < 1 || r.section > cas.SectionCount))
        return QStringLiteral("The meeting has no section %1 (it has %2).")
            .arg(r.section)
            .arg(cas.SectionCount);
    // MP3 is refused for a compressed cassette, whose sections are Ogg files.
    if (cas.isVorbis() && r.type == AudioFileType::Mp3)
        return QStringLiteral(
            "MP3 files are made from uncompressed meetings only: decompress the meeting file first, or "
            "export to WAV or Ogg Vorbis.");
    if (r.sampleRate != 0 && !IsOfferedRate(r.sampleRate, cas.SampleRate))
        return QStringLiteral("A meeting at %1 Hz exports at 11025 Hz up to its own rate, not at %2 Hz.")
            .arg(cas.SampleRate)
            .arg(r.sampleRate);
    if (r.channels != 0 && r.channels != 1 && r.channels != 2)
        return QStringLiteral("Audio is exported in 1 or 2 channels.");
    if (r.bits != 0 && r.bits != 8 && r.bits != 16)
        return QStringLiteral("WAV files are exported at 8 or 16 bits.");
    if (r.type == AudioFileType::Ogg && !(r.oggQuality >= 0 && r.oggQuality <= 10))
        return QStringLiteral("The Ogg Vorbis quality goes from 0 to 10.");
    // The chosen MP3 format must be one of the encoder's choices for the effective rate and
    // channels, matching rate, channels and bitrate alike.
    if (r.type == AudioFileType::Mp3) {
        const int rate = r.sampleRate ? r.sampleRate : cas.SampleRate;
        const int channels = r.channels ? r.channels : cas.Channels;
        if (!r.mp3Format) return QStringLiteral("No MP3 format chosen.");
        bool offered = false;
        for (const Mp3Format& f : Mp3Format::choices(rate, channels))
            offered = offered || (f.sampleRate == r.mp3Format->sampleRate &&
                                  f.channels == r.mp3Format->channels && f.bitrate == r.mp3Format->bitrate);
        if (!offered)
            return QStringLiteral("The MP3 encoder makes no %1 kBit/s at %2 Hz, %3 channel(s).")
                .arg(r.mp3Format->bitrate)
                .arg(rate)
                .arg(channels);
    }
    return std::nullopt;
}

std::vector<ExportJob::Entry> ExportJob::entries(const ExportRequest& request) const {
    Cassette& cas = m_document.cassette;
    const bool vorbis = cas.isVorbis();
    // A compressed cassette keeps its section table in the footer file, an uncompressed one in the
    // cassette file itself.
    const QString tableFile = vorbis ? m_document.files.FTmpFooterFileName()
                                     : m_document.files.TempFolder() + WorkingFiles::kCassette;
    std::vector<Entry> list;
    QFile f(tableFile);
    // An unreadable file or table yields an empty list, which run reports with message 41.
    if (!f.open(QIODevice::ReadOnly)) return list;
    const auto table = ReadSectionTable(f, vorbis, PcmSectionAppender::kTableWindow);
    if (!table) return list;
    // Section 0 in the request means the cassette's current section.
    const int current = request.section ? request.section : cas.MessageNumber();
    const QStringList names = audioTargets(request);
    for (const SectionRecord& r : table->records) {
        // Only live records are exported; the others are skipped.
        if (!r.isLive()) continue;
        Entry e{request.audioFile, r.start, r.end, r.number, SectionName(r, m_messages)};
        if (request.range == ExportRange::Section && r.number != current) continue;
        if (names.size() > 1) {
            // With one file per section, record n writes to the n-th name; a record numbered
            // beyond the count of names is skipped.
            if (r.number > names.size()) continue;
            e.file = names[r.number - 1];
        }
        list.push_back(e);
        // A single section ends the scan at its first match.
        if (request.range == ExportRange::Section) break;
    }
    return list;
}

ExportOutcome ExportJob::run(const ExportRequest& given) {
    ExportOutcome outcome;
    ExportRequest request = given;
    // A refused request writes nothing and returns one error box.
    if (const auto problem = validate(request)) {
        outcome.messages << box(0, *problem);
        return outcome;
    }
    Cassette& cas = m_document.cassette;
    // With one section "all sections" is not offered: the section alone goes.
    if (cas.SectionCount == 1) request.range = ExportRange::Section;

    bool ok = true;
    m_textFile.clear();
    // Text is written before audio; a text failure still lets the audio run, but the outcome is
    // then not ok.
    if (request.text) {
        if (HasText(m_document)) {
            ok = exportText(request, outcome);
        } else {
            outcome.messages << box(0, QStringLiteral("The meeting has no minutes to export."));
            ok = false;
        }
    }
    if (!request.audio) {
        // With no audio the only confirmation is for the text file, given by its absolute path.
        if (outcome.textWritten)
            outcome.messages << MessageBoxRequest{
                m_messages[108], m_messages.text(106, QFileInfo(request.textFile).absoluteFilePath()),
                MsgIcon::Information, MsgButtons::Ok, MsgResult::Ok};
        outcome.ok = ok;
        return outcome;
    }

    // Whether the stream was open is noted so it can be reopened afterwards; it is closed for the
    // export so the cassette's files can be read here.
    const bool wasOpen = !cas.Sleep();
    cas.closeStream();
    // Both the state flag and the document's busy signal are set for the export's length and
    // cleared on every path below.
    m_document.state.Busy = true;
    m_document.setBusy(true);
    // The list comes from the section table, after the stream is closed.
    const std::vector<Entry> list = entries(request);
    bool audioOk = false;
    if (list.empty()) {
        outcome.messages << box(0, m_messages.text(41, fileNameOf(m_document.state.CurrentQLNFile)));
    } else if (cas.isVorbis()) {
        audioOk = exportOggCassette(request, list, outcome);
    } else if (request.type == AudioFileType::Ogg) {
        audioOk = exportPcmOgg(request, list, outcome);
    } else {
        audioOk = exportPcm(request, list, outcome);
    }
    m_document.state.Busy = false;
    m_document.setBusy(false);
    // Reopened only if it was open before, and only if the cassette file still exists.
    if (wasOpen) cas.reopenIfExists(m_document.files.FTmpCassetteFileName());
    outcome.ok = ok && audioOk;
    return outcome;
}

bool ExportJob::exportText(const ExportRequest& request, ExportOutcome& outcome) {
    // The RTF is made from the saved meeting file, so the meeting is saved first; a failed or
    // refused save stops the text export.
    if (!m_saveMeeting || !m_saveMeeting()) {
        outcome.messages << box(0, m_messages[78]);
        return false;
    }
    if (!ExportMinutesRtf(m_document.state.CurrentQLNFile, request.textFile, m_messages)) {
        outcome.messages << box(108, ConversionTexts()[ConversionTexts::kCannotCreateFile].replace(
                                         QLatin1String("%1"), request.textFile));
        return false;
    }
    outcome.textWritten = true;
    // Kept so the audio's done box can name the RTF as well.
    m_textFile = request.textFile;
    return true;
}

MessageBoxRequest ExportJob::doneBox(int caption, const ExportRequest& request,
                                     const ExportOutcome& outcome) const {
    QString text;
    const QString rtf = fileNameOf(m_textFile);
    // Several separate files are listed, with the RTF name inserted just after the list's leading
    // "\r\n" so it comes first.
    if (request.range == ExportRange::Separate && outcome.audioFiles.size() > 1) {
        QStringList names;
        for (const QString& f : outcome.audioFiles) names << fileNameOf(f);
        QString list = listText(names, QStringLiteral("\r\n"));
        if (outcome.textWritten) list.insert(2, QStringLiteral("  ") + rtf + QStringLiteral(",\r\n"));
        text = m_messages.text(107, list);
    } else if (outcome.textWritten) {
        text = m_messages.text(107, QStringLiteral("\r\n  ") + rtf + QStringLiteral(",\r\n  ") +
                                        fileNameOf(outcome.audioFiles.value(0)) + QStringLiteral("\r\n"));
    } else {
        text = m_messages.text(106, fileNameOf(outcome.audioFiles.value(0)));
    }
    return {m_messages[caption], text, MsgIcon::Information, MsgButtons::Ok, MsgResult::Ok};
}

bool ExportJob::exportPcm(const ExportRequest& request, const std::vector<Entry>& list,
                          ExportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    AudioConverter& conv = m_converter;
    // The converter reads straight from the uncompressed cassette file; the range code tells it
    // which sections to take.
    conv.ChangeFrom = m_document.files.TempFolder() + WorkingFiles::kCassette;
    conv.ChangeFromType = RangeCode(request.range);
    conv.ChangeFromFreq = cas.SampleRate;
    conv.ChangeFromChannels = cas.Channels;
    conv.ChangeFromBits = cas.BitsPerSample;
    conv.ChangeToType = TypeCode(request.type);
    conv.ChangeToFreq = request.sampleRate ? request.sampleRate : cas.SampleRate;
    conv.ChangeToChannels = request.channels ? request.channels : cas.Channels;
    // The requested bits are used for WAV only; other targets keep the cassette's bits.
    conv.ChangeToBits = request.type == AudioFileType::Wav ? (request.bits ? request.bits : cas.BitsPerSample)
                                                           : cas.BitsPerSample;
    // The MP3 format comes from the request instead of a dialog, and it is asked for only with the
    // first file.
    conv.ChooseMP3Format = [&request](const std::vector<Mp3Format>&) { return request.mp3Format; };
    qint64 base = 0;
    // base holds the start of the converter's range so the gauge runs from 0 to max - min.
    conv.OnConversionBegin = [&](qint64 min, qint64 max, int index, const QString& subst, quint32) {
        base = min;
        m_progress->begin(index, max - min, subst);
    };
    conv.OnConversionProgress = [&](qint64 p) { m_progress->advance(p - base); };
    conv.OnConversionEnd = [&] { m_progress->end(); };
    // Failures as the main window's exception handler shows them; a file's
    // success is told once at the end.
    conv.OnException = [&](const QString& text, const QString& number) {
        // Exceptions numbered 185 add no box.
        if (number == QLatin1String("185")) return;
        outcome.messages << MessageBoxRequest{m_messages[116] + QStringLiteral(" #") + number, text,
                                              MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok};
    };
    const QString title = QStringLiteral("QLN Export");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        conv.ChangeTo = e.file;
        conv.ChangeToMessageStart = e.start;
        conv.ChangeToMessageEnd = e.end;
        conv.DoChooseMP3Format = i == 0;
        // The first failed file ends the export without a done box.
        if (!conv.DoExport(title, e.name, e.number)) return false;
        outcome.audioFiles << e.file;
        // Only Separate goes on past the first entry; the other ranges write one file.
        if (request.range != ExportRange::Separate) break;
    }
    outcome.messages << doneBox(116, request, outcome);
    return true;
}

bool ExportJob::exportPcmOgg(const ExportRequest& request, const std::vector<Entry>& list,
                             ExportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    const QString cassette = m_document.files.TempFolder() + WorkingFiles::kCassette;
    TOvOggVorbis codec;
    codec.SetUseBitrate(false);
    // Quality 0..10 becomes 0.0..1.0 for the codec; e.g. 4 gives 0.4.
    codec.SetCompression(float(request.oggQuality * 0.1));
    codec.SetBits(cas.BitsPerSample);
    codec.SetChannels(cas.Channels);
    codec.SetSampleRate(cas.SampleRate);
    codec.SetEncodeToChannels(request.channels ? request.channels : cas.Channels);
    codec.SetEncodeToSampleRate(request.sampleRate ? request.sampleRate : cas.SampleRate);
    // The codec converts from the cassette's format to the requested channels and rate while
    // encoding.
    codec.SetConvertPCMOnEncode(true);
    codec.SetSerial(kExportSerial);
    const QString meetingFile = m_document.state.CurrentQLNFile;
    auto comments = [](const QString& title) {
        return QStringList{QStringLiteral("TITLE=") + title, QStringLiteral("DESCRIPTION=Quillon Export"),
                           QStringLiteral("COMMENT=Quillon Export")};
    };
    // Any Ogg failure here is reported as ConversionTexts entry 13 followed by the target's path.
    auto failed = [&](const QString& target) {
        outcome.messages << box(104, ConversionTexts()[13] + QStringLiteral(": ") + target);
        return false;
    };

    if (request.range == ExportRange::AllInOne) {
        const QString target = request.audioFile;
        const QString beside = besideTarget(target);
        qint64 total = 0;
        // The source positions describe the sections laid end to end: e.g. ranges of 1000 and 500
        // bytes give an end position of 1500.
        for (const Entry& e : list) total += e.end - e.start;
        showCodecProgress(codec, *m_progress, kProgressExportingFile, fileNameOf(target));
        codec.SetPCMSourceStartPos(0);
        codec.SetPCMSourceEndPos(total);
        codec.SetComments(comments(meetingTitle()));
        codec.SetEncOffset(0);
        QFile::remove(beside);
        if (!codec.PrepareEncode(beside)) return failed(target);
        QFile in(cassette);
        bool ok = in.open(QIODevice::ReadOnly);
        std::vector<char> block(kOggBlock);
        for (const Entry& e : list) {
            // Each section's byte range is read from the cassette in blocks of at most 4096 bytes
            // and fed to the encoder, so gaps between sections are left out.
            for (qint64 at = e.start; ok && at < e.end;) {
                const qint64 n = qMin<qint64>(kOggBlock, e.end - at);
                ok = in.seek(at) && in.read(block.data(), n) == n;
                if (ok) codec.Encode(block.data(), n);
                ok = ok && codec.Encoding();
                at += n;
            }
        }
        // The empty Encode call is made only when all data went in, before the encoder is
        // finished.
        if (ok) codec.Encode(nullptr, 0);
        ok = ok && codec.Encoding();
        codec.FinishEncode();
        // The staged file must match the encoder's byte count before it replaces the target.
        ok = ok && FileSize(beside) == codec.EncOffset() && ReplaceFile(beside, target);
        if (!ok) {
            QFile::remove(beside);
            return failed(target);
        }
        outcome.audioFiles << target;
    } else {
        for (const Entry& e : list) {
            const QString beside = besideTarget(e.file);
            showCodecProgress(codec, *m_progress, kProgressExportingFile, fileNameOf(e.file));
            // Each section is encoded by the codec straight from the cassette between its start
            // and end, into its own staged file titled by OggTitle.
            codec.SetPCMSourceStartPos(e.start);
            codec.SetPCMSourceEndPos(e.end);
            codec.SetComments(comments(OggTitle(e.name, meetingFile, e.number, m_messages)));
            codec.SetEncOffset(0);
            codec.SetFileName(beside);
            QFile::remove(beside);
            if (!codec.FileEncode(cassette) || !ReplaceFile(beside, e.file)) {
                QFile::remove(beside);
                return failed(e.file);
            }
            outcome.audioFiles << e.file;
        }
    }
    outcome.messages << doneBox(113, request, outcome);
    return true;
}

bool ExportJob::exportOggCassette(const ExportRequest& request, const std::vector<Entry>& list,
                                  ExportOutcome& outcome) {
    Cassette& cas = m_document.cassette;
    const QString folder = m_document.files.TempFolder();
    auto sectionFile = [&](int n) { return folder + WorkingFiles::sectionFileName(n); };
    // The captions differ between Ogg and WAV targets.
    const int caption = request.type == AudioFileType::Ogg ? 113 : 114;
    auto cannotWrite = [&](const QString& target) {
        outcome.messages << box(caption, ConversionTexts()[ConversionTexts::kCannotCreateFile].replace(
                                             QLatin1String("%1"), target));
        return false;
    };

    if (request.type == AudioFileType::Ogg) {
        // Several sections into one Ogg file are joined; a single section, or one file per
        // section, is copied as it is.
        if (request.range == ExportRange::AllInOne && list.size() > 1) {
            const QString beside = besideTarget(request.audioFile);
            TOvOggVorbis codec;
            showCodecProgress(codec, *m_progress, kProgressMerging, {});
            QString error;
            // The codec's last error text, if any, is shown instead of the generic message 111.
            codec.OnErrorMsg = [&error](TOvOggVorbis&, const QString& text) { error = text; };
            QStringList files;
            for (const Entry& e : list) files << sectionFile(e.number);
            QFile::remove(beside);
            QStringList pieces = files;  // Merge turns its entries into offsets
            bool joined = codec.Merge(pieces, beside);
            // Sections of different formats (an imported Ogg file is kept as
            // it came) can't be joined page by page: they are decoded to the
            // first one's format and encoded once more into one stream.
            if (!joined) joined = reencodeJoined(files, beside, float(cas.OggQuality) * 0.1f, *m_progress);
            if (!joined || !ReplaceFile(beside, request.audioFile)) {
                QFile::remove(beside);
                outcome.messages << box(103,
                                        error.isEmpty() ? m_messages.text(111, request.audioFile) : error);
                return false;
            }
            ClearAttributes(request.audioFile);
            outcome.audioFiles << request.audioFile;
        } else {
            qint64 total = 0, done = 0;
            // One gauge spans all copies: its total is the sum of the section files' sizes.
            for (const Entry& e : list) total += FileSize(sectionFile(e.number));
            m_progress->begin(kProgressExporting, total);
            for (const Entry& e : list) {
                // The first copy that fails ends the export; files copied before it stay in place.
                if (!copyInto(sectionFile(e.number), e.file, *m_progress, done)) {
                    m_progress->end();
                    return cannotWrite(e.file);
                }
                outcome.audioFiles << e.file;
            }
            m_progress->end();
        }
        outcome.messages << doneBox(caption, request, outcome);
        return true;
    }

    // WAV: each section decoded with conversion to the chosen format; all
    // sections into one file go into one writer one after another.
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(true);
    // Unset fields take the cassette's rate and channels; bits default to 16, not to the
    // cassette's bits.
    const WaveFormat format{request.sampleRate ? request.sampleRate : cas.SampleRate,
                            request.channels ? request.channels : cas.Channels,
                            request.bits ? request.bits : 16};
    WavWriter writer;
    QString writing;
    auto open = [&](const QString& target) {
        writing = target;
        // The writer always writes to the staging name; close renames it onto the target kept in
        // writing.
        return writer.create(besideTarget(target), format);
    };
    auto close = [&]() {
        const QString beside = besideTarget(writing);
        if (writer.finish() && ReplaceFile(beside, writing)) {
            outcome.audioFiles << writing;
            return true;
        }
        QFile::remove(beside);
        return false;
    };
    std::vector<char> block(kDecodeBlock);
    const bool separate = request.range == ExportRange::Separate;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        // A new file is opened for the first entry, and for every entry when separate; otherwise
        // all sections go into the first file one after another.
        if ((i == 0 || separate) && !open(e.file)) return cannotWrite(e.file);
        // The output format and destination position are set again before every section, as the
        // codec is reused.
        codec.SetSampleRate(format.sampleRate);
        codec.SetChannels(format.channels);
        codec.SetBits(format.bitsPerSample);
        codec.SetPCMDestinationPosition(0);
        showCodecProgress(codec, *m_progress, separate ? kProgressExportingSection : kProgressExporting,
                          separate ? QString::number(e.number) : QString());
        bool ok = false;
        try {
            ok = codec.PrepareDecode(sectionFile(e.number));
        } catch (const EInvalidFile& error) {
            writer.discard();
            outcome.messages << box(105, error.Message());
            return false;
        }
        // A positive n is written; 0 ends the section; a negative n or a failed write ends it with
        // an error.
        for (qint64 n = 1; ok && n > 0;) {
            n = codec.Decode(block.data(), kDecodeBlock);
            ok = n >= 0 && (n == 0 || writer.write(block.data(), n));
        }
        codec.FinishDecode();
        if (!ok) {
            writer.discard();
            return cannotWrite(e.file);
        }
        // The file is closed after each section when separate, otherwise after the last one, and
        // only then renamed into place.
        if ((separate || i + 1 == list.size()) && !close()) return cannotWrite(writing);
    }
    outcome.messages << doneBox(caption, request, outcome);
    return true;
}

}  // namespace quillon
