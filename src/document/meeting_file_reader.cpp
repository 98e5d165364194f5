/*
 * Reads a meeting file where it lies: the index at its end, the section table of its cassette part
 * and the five minutes parts, and then checks their structure. ReadMeetingIndex finds the trailing
 * index. ReadMeetingFile takes the index's first offset as the end of the cassette part. It tells
 * Ogg, no-audio and uncompressed cassettes apart from their first bytes, and reads the table as a
 * footer or from a window onto the cassette. VerifyMeetingFile builds on ReadMeetingFile and turns
 * each inconsistency into a text finding; for Ogg sections it decodes each record's bytes through
 * OggStreamSeconds.
 */
#include "document/meeting_file_reader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "codec/ogg_vorbis.h"
#include "document/minutes.h"
#include "platform/private_files.h"

namespace quillon {

namespace {

// How far back from the file's end the index marker is searched, in bytes.
constexpr qint64 kIndexSearch = 2000;

// A read-only view of [0, end) of a device, so that table searches that start
// at "the end" start at the end of the cassette part.
class Window : public QIODevice {
public:
    // The window opens itself when built, so it can be read at once. It never opens or closes the
    // inner device, which must outlive it.
    Window(QIODevice& inner, qint64 end) : m_inner(inner), m_end(end) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_end; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 at = pos();
        // Each read seeks the inner device to this device's own position, so the inner position is
        // never relied on. At or past the end gives 0 (no more data); a failed seek gives -1
        // (error).
        if (at >= m_end || !m_inner.seek(at)) return at >= m_end ? 0 : -1;
        // Clamps the read so no byte at or past m_end is returned: with position 95, end 100 and
        // max 64, only 5 bytes are read.
        return m_inner.read(data, qMin(max, m_end - at));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_inner;
    qint64 m_end;
};

}  // namespace

std::optional<MeetingIndex> ReadMeetingIndex(QIODevice& file) {
    const qint64 size = file.size();
    std::optional<MeetingIndex> found;
    // The last marker followed by five offsets that fit before it: an offset
    // whose low byte is 0xFA would otherwise pass for the marker's last byte.
    const auto fits = [&](qint64 at) {
        // A candidate must leave a whole 24-byte index inside the file; the five offsets are the
        // 20 bytes after the 4-byte marker.
        if (at + kMeetingIndexSize > size || !file.seek(at + 4)) return false;
        const QByteArray offsets = file.read(20);
        if (offsets.size() != 20) return false;
        MeetingIndex idx;
        idx.marker = at;
        // Offsets are little-endian and cast to qint32, so a value with its top bit set becomes
        // negative and is rejected below.
        for (int i = 0; i < 5; ++i) idx.offsets[i] = qint32(ReadLe32(offsets.constData() + 4 * i));
        for (int i = 0; i < 5; ++i) {
            // Each offset must be non-negative and no greater than the end of its part, which is
            // the next offset, or the marker for the last part. So the offsets must not descend
            // and must stay before the marker, though equal offsets (empty parts) pass.
            if (idx.offsets[i] < 0 || idx.offsets[i] > idx.partEnd(i)) return false;
        }
        // Only a candidate that passes stores its index, so found holds the accepted one.
        found = idx;
        return true;
    };
    // Searches downward from the last place a 4-byte marker can start, over the last kIndexSearch
    // bytes. The predicate rejects byte runs that look like the marker but carry no valid index.
    if (FindMarkerBackwards(file, kIndexMarker, size - 4, size - kIndexSearch, fits) < 0) return std::nullopt;
    return found;
}

qint64 FindFooterBefore(QIODevice& file, qint64 o0) {
    // Starts at the last 4-byte position before o0 and searches back over kPcmTableWindow bytes.
    return FindTableBefore(file, o0, o0 - 4 - kPcmTableWindow);
}

std::optional<MeetingFileContents> ReadMeetingFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open %1").arg(path);
        return std::nullopt;
    }
    const auto index = ReadMeetingIndex(f);
    if (!index) {
        // A missing or invalid index gets the same message as a file that cannot be opened.
        if (error) *error = QStringLiteral("Cannot open %1").arg(path);
        return std::nullopt;
    }
    MeetingFileContents c;
    c.index = *index;
    const qint64 o0 = index->offsets[0];
    f.seek(0);
    // Reads at most 8 bytes, fewer when the cassette part is shorter, so the probe never reads
    // into the minutes. A cassette starting with "OggS" is Ogg; one that is exactly 8 bytes and
    // starts with the table marker has no audio; anything else stays Pcm.
    const QByteArray head = f.read(qMin<qint64>(8, o0));
    if (head.startsWith("OggS"))
        c.kind = MeetingKind::Ogg;
    else if (head.size() >= 4 && ReadLe32(head.constData()) == kTableMarker && o0 == 8)
        c.kind = MeetingKind::NoAudio;
    if (c.kind == MeetingKind::Ogg) {
        c.vorbisCassette = true;
        // For Ogg the table is a footer after the streams, ending at o0. Only those bytes are
        // copied into a buffer and parsed.
        c.tableOffset = FindFooterBefore(f, o0);
        if (c.tableOffset >= 0) {
            f.seek(c.tableOffset);
            QByteArray footer = f.read(o0 - c.tableOffset);
            QBuffer b(&footer);
            b.open(QIODevice::ReadOnly);
            c.table = ReadSectionTable(b, true);
        }
    } else {
        // The other kinds parse the table from the cassette part alone, through a window that
        // hides the minutes and the index. Because the window starts at 0, the table's marker
        // offset is also a file offset.
        Window cassette(f, o0);
        c.table = ReadSectionTable(cassette, false);
        if (c.table) c.tableOffset = c.table->markerOffset;
        // A no-audio file has no streams to look at, so its format word alone decides whether the
        // cassette counts as Vorbis.
        if (c.kind == MeetingKind::NoAudio && c.table)
            c.vorbisCassette = ReadFormatWord(c.table->formatWord, 3).vorbis;
    }
    // The checks in ReadMeetingIndex keep each part's range inside the file and no shorter than
    // zero bytes.
    for (int i = 0; i < 5; ++i) {
        f.seek(index->partStart(i));
        c.parts[i] = f.read(index->partEnd(i) - index->partStart(i));
    }
    return c;
}

std::optional<double> OggStreamSeconds(const QString& path, qint64 start, qint64 end) {
    QFile in(path);
    // The stream's bytes are copied to a new file in a temporary directory, because the codec
    // decodes from a path. The directory is removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString part = dir.filePath(QStringLiteral("section.ogg"));
    QFile out(part);
    // An empty or inverted range returns nullopt before anything is copied.
    if (end <= start || !in.open(QIODevice::ReadOnly) || !in.seek(start) ||
        !OpenOwnQFile(out, OwnOpen::CreateNew))
        return std::nullopt;
    for (qint64 left = end - start; left > 0;) {
        // Copies in chunks of at most 1 MiB. An empty chunk means the source ended early (for
        // example, end lies past the file), and that counts as failure.
        const QByteArray chunk = in.read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return std::nullopt;
        left -= chunk.size();
    }
    // The file is closed before decoding so every copied byte is on disk.
    out.close();
    TOvOggVorbis codec;
    // Bytes that the codec rejects by throwing count the same as a false return.
    try {
        if (!codec.PrepareDecode(part)) return std::nullopt;
    } catch (const EInvalidFile&) {
        return std::nullopt;
    }
    // Zero seconds is returned as a value, not as nullopt, so that VerifyMeetingFile can tell a
    // finished empty stream from a cut-off one.
    const double seconds = codec.TotalInSeconds();
    codec.FinishDecode();
    return seconds;
}

namespace {

// Whether the bytes [start, end) of path are whole Ogg pages of which the
// last one ends its stream: an empty stream that was finished, not one cut
// off after its headers.
bool OggStreamEnded(const QString& path, qint64 start, qint64 end) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bool ended = false;
    // Each page has a 27-byte header whose byte 26 is the segment count, then a lacing table whose
    // entries add up to the body length. For example, segments of 255 and 10 make a page of 27 + 2
    // + 265 = 294 bytes. An empty range returns false.
    for (qint64 at = start; at < end;) {
        if (!f.seek(at)) return false;
        const QByteArray head = f.read(27);
        if (head.size() < 27 || !head.startsWith("OggS")) return false;
        const QByteArray lacing = f.read(quint8(head[26]));
        if (lacing.size() < quint8(head[26])) return false;
        qint64 body = 0;
        for (const char l : lacing) body += quint8(l);
        at += 27 + lacing.size() + body;
        // Bit 0x04 of header byte 5 marks the end of a stream; only the flag of the last page
        // walked counts.
        ended = (quint8(head[5]) & 0x04) != 0;
    }
    return ended;
}

}  // namespace

QStringList VerifyMeetingFile(const QString& path) {
    QStringList findings;
    QString error;
    const auto c = ReadMeetingFile(path, &error);
    // A file without a usable index yields a single finding, and nothing else is checked.
    if (!c) return {error.isEmpty() ? QStringLiteral("no index") : error};
    const qint64 size = QFile(path).size();
    // The index must end exactly at the file's end. The number reported is the count of extra
    // bytes: with size 1000 and the marker at 970, it is 6.
    if (c->index.marker + kMeetingIndexSize != size)
        findings << QStringLiteral("index: %1 bytes follow the index")
                        .arg(size - c->index.marker - kMeetingIndexSize);
    QString m, p;
    int d = 0;
    // An empty Strings part is not reported; only a non-empty one that does not decode into three
    // lines is.
    if (!Minutes::DecodeStrings(c->parts[0], &m, &d, &p) && !c->parts[0].isEmpty())
        findings << QStringLiteral("minutes: the Strings part does not hold three lines");
    if (!c->table) {
        findings << QStringLiteral("table: no section table marker in the cassette part");
        return findings;
    }
    const SectionTable& t = *c->table;
    const CassetteFormat fmt = ReadFormatWord(t.formatWord, 3);
    if (!IsAcceptedTableRate(fmt.sampleRate))
        findings << QStringLiteral("table: rate %1 Hz is not accepted").arg(fmt.sampleRate);
    // No-audio files are left out here because their vorbisCassette comes from this same word.
    if (fmt.vorbis != c->vorbisCassette && c->kind != MeetingKind::NoAudio)
        findings << QStringLiteral("table: the format word does not match the kind of audio");
    if (t.trailingBytes != 0)
        findings << QStringLiteral("table: %1 bytes after the last whole record").arg(t.trailingBytes);
    // For Ogg, the header, the whole records and the trailing bytes must end exactly at the first
    // minutes offset.
    if (c->kind == MeetingKind::Ogg &&
        c->tableOffset + kTableHeaderSize + qint64(t.records.size()) * kRecordSize + t.trailingBytes !=
            c->index.offsets[0])
        findings << QStringLiteral("table: the footer does not end where the minutes begin");

    // Live sections must be numbered 1, 2, 3 and so on, in table order. After a mismatch, counting
    // restarts from the number found, so for 1, 3, 4 only the record numbered 3 is reported.
    int expected = 1;
    qint64 covered = 0;
    // The audio ends at the footer for Ogg, and at the table marker otherwise, since there the
    // table follows the audio inside the cassette part.
    const qint64 audioEnd = c->kind == MeetingKind::Ogg ? c->tableOffset : t.markerOffset;
    // Non-Ogg records that hold audio, ordered by start offset, for the coverage check below.
    std::map<qint64, const SectionRecord*> byStart;
    for (std::size_t i = 0; i < t.records.size(); ++i) {
        const SectionRecord& r = t.records[i];
        const QString where = QStringLiteral("record %1").arg(i + 1);
        // Deleted records are not flagged; any other number that is not live is.
        if (r.number != kDeletedSection && !r.isLive())
            findings << QStringLiteral("%1: irregular number %2").arg(where).arg(r.number);
        if (r.isLive()) {
            if (r.number != expected)
                findings << QStringLiteral("%1: number %2 where %3 was expected")
                                .arg(where)
                                .arg(r.number)
                                .arg(expected);
            expected = r.number + 1;
        }
        // The range is checked for every record, deleted ones included.
        if (r.start < 0 || r.end < r.start || r.end > audioEnd)
            findings << QStringLiteral("%1: range %2..%3 outside the audio (0..%4)")
                            .arg(where)
                            .arg(r.start)
                            .arg(r.end)
                            .arg(audioEnd);
        if (c->kind != MeetingKind::Ogg) {
            // A section without audio takes no room: it may start where
            // another one does.
            if (r.end != r.start) {
                if (byStart.count(r.start))
                    findings << QStringLiteral("%1: starts where another record starts").arg(where);
                // When two records start at the same offset, the later one replaces the earlier
                // one in the map.
                byStart[r.start] = &r;
            }
        } else if (r.isLive() && r.end > r.start && r.end <= audioEnd) {
            const auto seconds = OggStreamSeconds(path, r.start, r.end);
            if (!seconds)
                findings << QStringLiteral("%1: its bytes are not an Ogg Vorbis stream").arg(where);
            else if (*seconds <= 0 && !OggStreamEnded(path, r.start, r.end))
                findings << QStringLiteral("%1: its stream holds no audio").arg(where);
        }
    }
    if (c->kind != MeetingKind::Ogg) {
        bool gap = false;
        int lastLive = 0;
        // Walks the records in start order; covered is the furthest end seen so far.
        for (const auto& [start, r] : byStart) {
            // Only the first gap is reported. For example, records 0..100 and 150..200 give
            // "100..150". Once a gap is found, the final check after the loop is skipped too.
            if (start != covered && !gap) {
                findings << QStringLiteral("audio: bytes %1..%2 belong to no record").arg(covered).arg(start);
                gap = true;
            }
            if (r->isLive()) {
                // Live section numbers must rise with their start offsets.
                if (r->number < lastLive)
                    findings << QStringLiteral("audio: section %1 lies after section %2")
                                    .arg(r->number)
                                    .arg(lastLive);
                lastLive = r->number;
            }
            covered = qMax<qint64>(covered, r->end);
        }
        // Reports the bytes from the end of the last record up to the end of the audio.
        if (!gap && covered != audioEnd)
            findings << QStringLiteral("audio: bytes %1..%2 belong to no record").arg(covered).arg(audioEnd);
        // The record limit applies to every kind but Ogg, no-audio files included.
        if (qint64(t.records.size()) > kMaxPcmRecords)
            findings << QStringLiteral("table: %1 records, more than an uncompressed cassette can hold")
                            .arg(t.records.size());
    }
    return findings;
}

}  // namespace quillon
