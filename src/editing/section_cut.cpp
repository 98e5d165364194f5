#include "editing/section_cut.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "editing/edit_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

using edit_files::FolderOf;
using edit_files::ProgressScope;

// The new cassette or section file while it is written, and the new undo
// data until the cut is in place (the previous undo stays good until then).
const QString kCutStage = QStringLiteral("~$ovqln.cut");
const QString kUndoStage = QStringLiteral("~$ovqln.unt");

CutResult Fail(CutError error, const QString& file = {}) {
    CutResult r;
    r.error = error;
    r.file = file;
    return r;
}

qint64 Clamp(qint64 v, qint64 lo, qint64 hi) {
    return std::max(lo, std::min(v, hi));
}

qint64 Trunc(double v) {
    return v > 0 ? qint64(std::trunc(v)) : 0;
}

// Closes the cassette stream for the edit and reopens it afterwards when it
// was open.
class StreamPause {
public:
    explicit StreamPause(Cassette& c) : m_cassette(c), m_wasOpen(!c.Sleep()) { c.closeStream(); }
    ~StreamPause() {
        if (m_wasOpen) m_cassette.openStream(fmOpenReadWrite | fmShareDenyWrite);
    }
    StreamPause(const StreamPause&) = delete;
    StreamPause& operator=(const StreamPause&) = delete;

private:
    Cassette& m_cassette;
    bool m_wasOpen;
};

// The trailing table of an uncompressed cassette, kept as its bytes so that
// a cut and its undo give back exactly what was there.
struct PcmLayout {
    qint64 audioEnd = 0;
    QByteArray tableBytes;
    std::vector<SectionRecord> records;
    std::size_t current = 0;  // the record of the section being edited

    const SectionRecord& section() const { return records[current]; }
    // Moves the section's end by delta, and every later record that starts at
    // or after boundary (where the section ended before the move).
    void shift(qint64 delta, qint64 boundary) {
        records[current].end += qint32(delta);
        for (std::size_t i = current + 1; i < records.size(); ++i) {
            if (records[i].start < boundary) continue;
            records[i].start += qint32(delta);
            records[i].end += qint32(delta);
        }
        for (std::size_t i = current; i < records.size(); ++i) {
            const qint64 at = kTableHeaderSize + qint64(i) * kRecordSize;
            tableBytes.replace(at + 4, 4, Le32(quint32(records[i].start)));
            tableBytes.replace(at + 8, 4, Le32(quint32(records[i].end)));
        }
    }
};

std::optional<PcmLayout> ReadLayout(QFile& in, int number) {
    const auto table = ReadSectionTable(in, false);
    if (!table) return std::nullopt;
    PcmLayout layout;
    layout.audioEnd = table->markerOffset;
    layout.records = table->records;
    const auto it = std::find_if(layout.records.begin(), layout.records.end(),
                                 [&](const SectionRecord& r) { return r.isLive() && r.number == number; });
    if (it == layout.records.end()) return std::nullopt;
    layout.current = std::size_t(it - layout.records.begin());
    if (!in.seek(layout.audioEnd)) return std::nullopt;
    layout.tableBytes = in.readAll();
    return layout;
}

// The new cassette: written beside it as the cut's stage, then renamed over it.
bool WriteCassette(const QString& cassetteFile, const std::vector<edit_files::Piece>& pieces,
                   const QByteArray& table, ProgressSink& progress, qint64& done) {
    return edit_files::WriteFileBeside(cassetteFile, FolderOf(cassetteFile) + kCutStage, pieces, table,
                                       progress, done);
}

CutResult CutPcm(MeetingDocument& doc, const CutRange& range, CutUndo& undo, ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const int n = c.MessageNumber();
    const QString cassetteFile = doc.files.FTmpCassetteFileName();
    const QString folder = FolderOf(cassetteFile);
    StreamPause pause(c);
    QFile in(cassetteFile);
    if (!in.open(QIODevice::ReadOnly)) return Fail(CutError::CannotOpen, cassetteFile);
    auto layout = ReadLayout(in, n);
    if (!layout) return Fail(CutError::NoSection, cassetteFile);
    const SectionRecord section = layout->section();
    if (range.begin < section.start || range.begin >= range.end || range.end > section.end)
        return Fail(CutError::InvalidRange);
    const qint64 length = range.end - range.begin;

    ProgressScope scope(progress, kProgressCutting, in.size());
    qint64 done = 0;
    // The undo data first, on disk before the cassette changes.
    const QString undoStage = folder + kUndoStage;
    {
        auto out = TryOpenWorkingFile(undoStage, fmCreate);
        if (!out) return Fail(CutError::CannotCreate, undoStage);
        const bool ok =
            edit_files::AppendRange(in, range.begin, length, *out, progress, done) && SyncFile(*out);
        out.reset();
        if (!ok) {
            QFile::remove(undoStage);
            return Fail(CutError::WriteFailed, undoStage);
        }
    }
    layout->shift(-length, section.end);
    if (!WriteCassette(cassetteFile, {{&in, 0, range.begin}, {&in, range.end, layout->audioEnd - range.end}},
                       layout->tableBytes, progress, done)) {
        QFile::remove(undoStage);
        return Fail(CutError::WriteFailed, folder + kCutStage);
    }
    if (ReplaceFile(undoStage, folder + CutUndo::kPcmUndoFile)) {
        SetHidden(folder + CutUndo::kPcmUndoFile);
        undo.set(CutUndo::Kind::Pcm, range.begin, range.end, n);
    } else {
        QFile::remove(undoStage);
        undo.clear();
    }
    c.setMessageStart(section.start);
    c.setMessageEnd(section.end - length);
    c.setCurrentPos(range.begin);
    return {};
}

CutResult UndoPcm(MeetingDocument& doc, CutUndo& undo, ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const QString cassetteFile = doc.files.FTmpCassetteFileName();
    const QString folder = FolderOf(cassetteFile);
    const QString undoFile = folder + CutUndo::kPcmUndoFile;
    const qint64 length = undo.cutEnd() - undo.cutBegin();
    if (!QFileInfo(undoFile).isFile() || FileSize(undoFile) != length)
        return Fail(CutError::NoUndo, undoFile);
    StreamPause pause(c);
    QFile in(cassetteFile), cut(undoFile);
    if (!in.open(QIODevice::ReadOnly)) return Fail(CutError::CannotOpen, cassetteFile);
    if (!cut.open(QIODevice::ReadOnly)) return Fail(CutError::CannotOpen, undoFile);
    auto layout = ReadLayout(in, undo.section());
    if (!layout) return Fail(CutError::NoSection, cassetteFile);
    const SectionRecord section = layout->section();
    const qint64 at = undo.cutBegin();
    if (at < section.start || at > section.end) return Fail(CutError::NoUndo, undoFile);

    ProgressScope scope(progress, kProgressUndoCut, in.size() + length);
    qint64 done = 0;
    layout->shift(length, section.end);
    if (!WriteCassette(cassetteFile, {{&in, 0, at}, {&cut, 0, length}, {&in, at, layout->audioEnd - at}},
                       layout->tableBytes, progress, done))
        return Fail(CutError::WriteFailed, folder + kCutStage);
    cut.close();
    QFile::remove(undoFile);
    undo.clear();
    c.setMessageStart(section.start);
    c.setMessageEnd(section.end + length);
    c.setCurrentPos(at);
    return {};
}

// The section's record and the cassette's range follow the new section file.
void TakeSectionFile(Cassette& c, int n, const QString& file, qint64 position) {
    const qint64 size = FileSize(file);
    c.SetRecordRange(n, 0, size);
    c.VorbisRateStale = true;
    c.InvalidateReadWindow();
    c.setMessageStart(0);
    c.setMessageEnd(size);
    c.setCurrentPos(Clamp(position, 0, size));
}

CutResult CutOgg(MeetingDocument& doc, const CutRange& range, CutUndo& undo, ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const int n = c.MessageNumber();
    const QString file = doc.files.FTmpCassetteFileName();
    const QString folder = FolderOf(file);
    if (!QFileInfo(file).isFile()) return Fail(CutError::CannotOpen, file);
    const qint64 size = FileSize(file);
    if (range.begin < 0 || range.begin > range.end || range.end > size) return Fail(CutError::InvalidRange);
    // A damaged section is left as it is: what can't be read would be lost.
    const auto before = OggStreamIntact(file) ? OggLengthOf(file) : std::nullopt;
    if (!before) return Fail(CutError::SplitFailed, file);
    const qint64 total = before->samples;
    // The samples removed: [b, e). Only raw bytes given, they are where the
    // pages at those bytes start, as a split there would cut.
    qint64 b = range.atStart            ? 0
               : range.beginSample >= 0 ? range.beginSample
                                        : OggSampleAtRawOffset(file, range.begin);
    qint64 e = range.atEnd            ? total
               : range.endSample >= 0 ? range.endSample
                                      : OggSampleAtRawOffset(file, range.end);
    b = Clamp(b, 0, total);
    e = Clamp(e, 0, total);
    if (b >= e) return Fail(CutError::InvalidRange);                     // a cut that removes nothing
    if (b == 0 && e == total) return Fail(CutError::SplitFailed, file);  // nothing would be left
    StreamPause pause(c);

    // The undo data: the section file itself under a second name, since the
    // cut only ever replaces the file and never writes into it.
    const QString undoStage = folder + kUndoStage;
    if (!edit_files::LinkOrCopy(file, undoStage)) return Fail(CutError::CannotCreate, undoStage);

    auto ct = [&](int i) { return folder + QStringLiteral("~$ovqln.ct%1").arg(i); };
    auto cleanUp = [&] {
        for (int i = 0; i <= 4; ++i) QFile::remove(ct(i));
    };
    cleanUp();
    QString result;
    if (b == 0 || e == total) {
        // One split keeps the tail or the head, trimmed at the exact sample:
        // nothing is decoded.
        ProgressScope scope(progress, kProgressCutting, size);
        TOvOggVorbis codec;
        try {
            if (codec.FileSplit(file, ct(1), ct(2), b == 0 ? e : b, ctPCMSamples))
                result = b == 0 ? ct(2) : ct(1);
        } catch (const std::exception&) {
            result.clear();  // a file the codec cannot read: the section stays as it is
        }
        if (!result.isEmpty()) progress.advance(size);
    }
    if (result.isEmpty()) {
        // A stream can be trimmed only at its ends: a cut in the middle (or
        // too near an end for a split) encodes what is kept anew, in the
        // section's own format at the meeting's quality.
        std::vector<OggStretch> kept;
        if (b > 0) kept.push_back({file, 0, b});
        if (e < total) kept.push_back({file, e, -1});
        OggEncoding encoding = c.SectionEncoding();
        encoding.sampleRate = before->sampleRate;
        encoding.channels = before->channels;
        if (ReencodeOggStretches(kept, ct(0), encoding, progress, kProgressCutting).ok) result = ct(0);
    }
    CutError failure = result.isEmpty() ? CutError::SplitFailed : CutError::None;
    if (failure == CutError::None) {
        // Never written unless it is the section less the range.
        const auto after = OggLengthOf(result);
        const qint64 expected = total - (e - b);
        const qint64 tolerance = std::max(1, before->sampleRate / 100);  // 10 ms
        if (!after || after->samples >= total || std::llabs(after->samples - expected) > tolerance)
            failure = CutError::NotAsAsked;
    }
    if (failure == CutError::None && !(edit_files::SyncPath(result) && ReplaceFile(result, file)))
        failure = CutError::WriteFailed;
    cleanUp();
    if (failure != CutError::None) {
        QFile::remove(undoStage);
        return Fail(failure, file);
    }
    SetHidden(file);
    if (ReplaceFile(undoStage, folder + CutUndo::kOggUndoFile)) {
        SetHidden(folder + CutUndo::kOggUndoFile);
        undo.set(CutUndo::Kind::Ogg, range.begin, range.end, n);
    } else {
        QFile::remove(undoStage);
        undo.clear();
    }
    TakeSectionFile(c, n, file, OggRawOffsetOfSample(file, b));
    return {};
}

CutResult UndoOgg(MeetingDocument& doc, CutUndo& undo, ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const QString file = doc.files.FTmpCassetteFileName();
    const QString undoFile = FolderOf(file) + CutUndo::kOggUndoFile;
    if (!QFileInfo(undoFile).isFile()) return Fail(CutError::NoUndo, undoFile);
    StreamPause pause(c);
    ProgressScope scope(progress, kProgressUndoCut, 1);
    if (!ReplaceFile(undoFile, file)) return Fail(CutError::WriteFailed, file);
    SetHidden(file);
    progress.advance(1);
    const int n = undo.section();
    const qint64 at = undo.cutBegin();
    undo.clear();
    TakeSectionFile(c, n, file, at);
    return {};
}

}  // namespace

CutRange PcmCutRange(double beginTime, double endTime, qint64 messageStart, qint64 messageEnd, int sampleRate,
                     int channels, int bitsPerSample) {
    const qint64 block = std::max(1, channels * bitsPerSample / 8);
    const double perSecond = double(block) * sampleRate;
    auto at = [&](double t) {
        const qint64 offset = Trunc(perSecond * t);
        return Clamp(messageStart + offset - offset % block, messageStart, messageEnd);
    };
    CutRange r;
    r.begin = at(beginTime);
    r.end = at(endTime);
    r.atStart = r.begin == messageStart;
    r.atEnd = r.end == messageEnd;
    return r;
}

CutRange OggCutRange(double beginTime, double endTime, double totalTime, double oggBytesPerSecond,
                     qint64 fileSize) {
    CutRange r;
    r.atStart = beginTime <= 0;
    r.atEnd = !r.atStart && (endTime < beginTime || endTime >= totalTime);
    r.begin = r.atStart ? 0 : Clamp(Trunc(oggBytesPerSecond * beginTime), 0, fileSize);
    r.end = r.atEnd ? fileSize : Clamp(Trunc(oggBytesPerSecond * endTime), 0, fileSize);
    return r;
}

CutRange CutRangeFor(Cassette& c, double beginTime, double endTime, double totalTime) {
    if (c.isVorbis()) {
        CutRange r = OggCutRange(beginTime, endTime, totalTime, c.VorbisOneSecondRawBytes(), c.MessageEnd());
        // The stream's own pages tell where a time lies: an average over the
        // file counts its header pages as audio and puts early times inside
        // them in short sections.
        const QString file = QFileInfo(c.footerFileName()).absolutePath() + QLatin1Char('/') +
                             WorkingFiles::sectionFileName(c.MessageNumber());
        TOvOggVorbis codec;
        codec.SetConvertPCMOnDecode(false);
        try {
            if (!codec.PrepareDecode(file)) return r;
        } catch (const EInvalidFile&) {
            return r;
        }
        auto rawAt = [&](double seconds, qint64 fallback) {
            return codec.JumpInSeconds(seconds) ? Clamp(codec.TellInRawBytes(), 0, c.MessageEnd()) : fallback;
        };
        if (!r.atStart) r.begin = rawAt(beginTime, r.begin);
        if (!r.atEnd) r.end = rawAt(endTime, r.end);
        // And the exact samples at those times.
        const qint64 total = std::max<qint64>(0, codec.TotalInPCMSamples());
        const double rate = codec.SampleRate();
        auto sampleAt = [&](double seconds) { return Clamp(std::llround(seconds * rate), 0, total); };
        r.beginSample = r.atStart ? 0 : sampleAt(beginTime);
        r.endSample = r.atEnd ? total : sampleAt(endTime);
        codec.FinishDecode();
        return r;
    }
    return PcmCutRange(beginTime, endTime, c.MessageStart(), c.MessageEnd(), c.SampleRate, c.Channels,
                       c.BitsPerSample);
}

bool CutUndo::canUndo(const QString& tempFolder) const {
    if (m_kind == Kind::None) return false;
    return QFileInfo(WithSlash(tempFolder) + (m_kind == Kind::Pcm ? kPcmUndoFile : kOggUndoFile)).isFile();
}

CutResult CutSection(MeetingDocument& doc, const CutRange& range, CutUndo& undo, ProgressSink* progress) {
    if (doc.cassette.MessageNumber() < 1 || doc.cassette.SectionCount < 1) return Fail(CutError::NoSection);
    ProgressSink& sink = progress ? *progress : *doc.progress();
    return doc.cassette.isVorbis() ? CutOgg(doc, range, undo, sink) : CutPcm(doc, range, undo, sink);
}

CutResult UndoLastCut(MeetingDocument& doc, CutUndo& undo, ProgressSink* progress) {
    const bool vorbis = doc.cassette.isVorbis();
    if (undo.kind() != (vorbis ? CutUndo::Kind::Ogg : CutUndo::Kind::Pcm) ||
        undo.section() != doc.cassette.MessageNumber())
        return Fail(CutError::NoUndo);
    ProgressSink& sink = progress ? *progress : *doc.progress();
    return vorbis ? UndoOgg(doc, undo, sink) : UndoPcm(doc, undo, sink);
}

}  // namespace quillon
