/*
 * Encodes and decodes the little-endian section table of a cassette: the format word that packs
 * rate, sample width and channels, the 140-byte records with their 128-byte name fields, and the
 * name texts built from colour prefixes, a time stamp and a user name. The table is located by
 * scanning backwards for its marker, from the file's end for an uncompressed cassette or at offset
 * 0 of a footer. ReadSectionTable and LookUpSection then read records in order from eight bytes
 * past the marker. WriteRecordAt and RepairTableEnd change a table in place at offsets such as
 * those LookUpSection reports.
 */
#include "document/section_table.h"

#include "platform/code_page.h"

namespace quillon {

QByteArray Le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

quint32 ReadLe32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// Packs the rate into the low 16 bits, the sample width into bits 16-23 and the channels into bits
// 24 and up: 44100 Hz, 16 bits, 2 channels gives 0x0210AC44. ReadFormatWord keeps only 16 bits of
// rate, so a rate above 65535 does not read back.
quint32 PcmFormatWord(int sampleRate, int bitsPerSample, int channels) {
    return quint32(bitsPerSample) * 0x10000u + quint32(channels) * 0x1000000u + quint32(sampleRate);
}

// Bits 16-23 become 240 + quality (quality 3 gives 243), and ReadFormatWord maps the range 240-250
// back to quality 0-10 with vorbis set; the channel nibble stays 0, which reads as one channel.
quint32 OggFormatWord(int quality, int sampleRate) {
    return quint32(quality) * 0x10000u + 0xF00000u + quint32(sampleRate);
}

// Any width other than 16, 24 or 32 reads as 8, which includes every compressed word; any channel
// nibble other than 2 reads as mono.
CassetteFormat ReadFormatWord(quint32 word, int defaultOggQuality) {
    CassetteFormat f;
    f.sampleRate = int(word & 0xFFFF);
    f.channels = ((word >> 24) & 0x0F) == 2 ? 2 : 1;
    const int b = int((word >> 16) & 0xFF);
    f.bitsPerSample = (b == 16 || b == 24 || b == 32) ? b : 8;
    f.vorbis = b >= 240;
    f.oggQuality = (b >= 240 && b <= 250) ? b - 240 : defaultOggQuality;
    return f;
}

bool IsAcceptedTableRate(int rate) {
    return rate == 11025 || rate == 22050 || rate == 32000 || rate == 44100 || rate == 48000;
}

QByteArray SectionRecord::nameText() const {
    const qsizetype cr = nameField.indexOf('\r');
    return cr < 0 ? nameField : nameField.left(cr);
}

// The result is always 140 bytes: number, start and end as little-endian 32-bit words, then the
// name field cut or blank-padded to 128 bytes.
QByteArray EncodeRecord(const SectionRecord& r) {
    QByteArray out = Le32(quint32(r.number)) + Le32(quint32(r.start)) + Le32(quint32(r.end));
    QByteArray field = r.nameField.left(kNameFieldSize);
    if (field.size() < kNameFieldSize) field += QByteArray(kNameFieldSize - field.size(), ' ');
    return out + field;
}

// Start and end must fit in 32 bits, since they are narrowed with qint32.
QByteArray EncodeRecord(int number, qint64 start, qint64 end, const QByteArray& nameField) {
    SectionRecord r;
    r.number = number;
    r.start = qint32(start);
    r.end = qint32(end);
    r.nameField = nameField;
    return EncodeRecord(r);
}

SectionRecord DecodeRecord(const QByteArray& bytes) {
    SectionRecord r;
    // A buffer shorter than a record gives the default record, numbered 0, which isLive() rejects.
    if (bytes.size() < kRecordSize) return r;
    r.number = qint32(ReadLe32(bytes.constData()));
    r.start = qint32(ReadLe32(bytes.constData() + 4));
    r.end = qint32(ReadLe32(bytes.constData() + 8));
    r.nameField = bytes.mid(12, kNameFieldSize);
    return r;
}

QByteArray MakeNameField(const QByteArray& nameText) {
    // A text that fills the field (read from a file) is kept whole: without
    // a carriage return, readers take all 128 bytes.
    if (nameText.size() == kNameFieldSize) return nameText;
    // For "Intro" (five bytes) the carriage return lands at index 5, blanks fill up to index 123
    // and 0xFC fills 124-127. A text of up to 123 bytes therefore ends the record with the four
    // bytes of kRecordEndMark, while a longer text pushes the carriage return into those bytes.
    QByteArray field = nameText.left(kNameFieldSize - 1) + '\r';
    while (field.size() < kNameFieldSize) field += field.size() < 124 ? ' ' : char(0xFC);
    return field;
}

QByteArray EncodeNameText(const QString& text) {
    return encodeWindows1252(text);
}

QString DecodeNameText(const QByteArray& bytes) {
    return decodeWindows1252(bytes);
}

namespace {

// Blanks replace "|" and "%" because UserNameOf, WithUserName and DisplayTextOf split a name text
// on those characters.
QString cleanUserName(QString name) {
    name.replace(QLatin1Char('|'), QLatin1Char(' '));
    name.replace(QLatin1Char('%'), QLatin1Char(' '));
    return name;
}

// prefix + as much of name as fits in kMaxNameTextBytes stored bytes (one
// byte per character in the code page).
QString fitName(const QString& prefix, const QString& name) {
    // When the prefix alone reaches 123 characters, it is returned uncut and the name is dropped
    // entirely.
    const qsizetype room = kMaxNameTextBytes - prefix.size();
    return prefix + (room > 0 ? name.left(room) : QString());
}

}  // namespace

// When c1 and c2 each hold one "%", a named text holds three, the count UserNameOf and
// WithUserName test for; cleanUserName keeps the user name from adding a fourth.
QString BuildNameText(const QDateTime& when, const QString& c1, const QString& c2, const QString& userName) {
    const QString base = c1 + when.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('|') + c2 +
                         when.toString(QStringLiteral("HH:mm:ss"));
    if (userName.isEmpty()) return base;
    return fitName(base + QLatin1Char('|') + c1, cleanUserName(userName));
}

QString WithUserName(const QString& nameText, const QString& c1, const QString& userName) {
    QString base = nameText;
    // Only a text with three "%" already carries a user name; cutting at the last "|" removes the
    // old "|" + c1 + name before the new one is appended.
    if (nameText.count(QLatin1Char('%')) == 3) base = nameText.left(nameText.lastIndexOf(QLatin1Char('|')));
    return fitName(base + QLatin1Char('|') + c1, cleanUserName(userName));
}

QString UserNameOf(const QString& nameText) {
    if (nameText.count(QLatin1Char('%')) != 3) return {};
    return nameText.mid(nameText.lastIndexOf(QLatin1Char('%')) + 1);
}

QString DisplayTextOf(const QString& nameText) {
    // A colour prefix is a run of digits followed by "%".
    auto prefixEnd = [&](qsizetype from) {
        qsizetype i = from;
        while (i < nameText.size() && nameText.at(i).isDigit()) ++i;
        return (i < nameText.size() && nameText.at(i) == QLatin1Char('%')) ? i + 1 : from;
    };
    QString out;
    // Example: "3%ab|4%cd" gives "ab cd"; digits that are not followed by "%" stay in the text.
    qsizetype i = prefixEnd(0);
    while (i < nameText.size()) {
        if (nameText.at(i) == QLatin1Char('|')) {
            out += QLatin1Char(' ');
            i = prefixEnd(i + 1);
        } else {
            out += nameText.at(i++);
        }
    }
    return out;
}

qint64 FindMarkerBackwards(QIODevice& stream, quint32 marker, qint64 last, qint64 lowest,
                           const std::function<bool(qint64)>& accept) {
    lowest = qMax<qint64>(0, lowest);
    // Reads [lowest, last + 4) in one block and tests each offset from last downwards in memory,
    // so accept may seek the stream freely; a failed seek or a short read gives -1.
    if (last < lowest || !stream.seek(lowest)) return -1;
    const QByteArray bytes = stream.read(last + 4 - lowest);
    if (bytes.size() != last + 4 - lowest) return -1;
    for (qint64 off = last; off >= lowest; --off) {
        if (ReadLe32(bytes.constData() + (off - lowest)) == marker && (!accept || accept(off))) return off;
    }
    return -1;
}

qint64 FindTableBefore(QIODevice& stream, qint64 end, qint64 lowest) {
    // A section name may hold the marker's bytes ("þ" is a letter). The
    // table is the last marker followed by an accepted format word and whole
    // records up to end; without one, the last marker at all (a table cut
    // short by a crash is repaired from there).
    const auto sound = [&](qint64 at) {
        // With end 10000, a marker at 9712 passes, because 10000 - 9712 - 8 = 280 is two whole
        // records. Only the rate of the format word is tested, so the quality default 3 plays no
        // part.
        if ((end - at - kTableHeaderSize) % kRecordSize != 0 || !stream.seek(at + 4)) return false;
        const QByteArray word = stream.read(4);
        return word.size() == 4 &&
               IsAcceptedTableRate(ReadFormatWord(ReadLe32(word.constData()), 3).sampleRate);
    };
    const qint64 at = FindMarkerBackwards(stream, kTableMarker, end - 4, lowest, sound);
    return at >= 0 ? at : FindMarkerBackwards(stream, kTableMarker, end - 4, lowest);
}

qint64 FindPcmTable(QIODevice& stream, qint64 window) {
    const qint64 size = stream.size();
    // With window 70000, offsets from size - 4 down to size - 70001 are searched. The seek
    // afterwards is needed because the acceptance test in FindTableBefore leaves the stream
    // elsewhere.
    const qint64 at = FindTableBefore(stream, size, size - window - 1);
    if (at >= 0) stream.seek(at + 4);
    return at;
}

bool FindFooterTable(QIODevice& stream) {
    if (!stream.seek(0)) return false;
    const QByteArray head = stream.read(4);
    return head.size() == 4 && ReadLe32(head.constData()) == kTableMarker;
}

std::optional<SectionTable> ReadSectionTable(QIODevice& stream, bool footer, qint64 window) {
    SectionTable t;
    if (footer) {
        if (!FindFooterTable(stream)) return std::nullopt;
        t.markerOffset = 0;
    } else {
        t.markerOffset = FindPcmTable(stream, window);
        if (t.markerOffset < 0) return std::nullopt;
    }
    // Both finders leave the stream just after the marker, so this read yields the format word.
    const QByteArray word = stream.read(4);
    if (word.size() != 4) return std::nullopt;
    t.formatWord = ReadLe32(word.constData());
    // Example: 300 bytes after the word give two records and trailingBytes 20.
    const QByteArray rest = stream.readAll();
    const qsizetype whole = rest.size() / kRecordSize;
    t.records.reserve(std::size_t(whole));
    for (qsizetype i = 0; i < whole; ++i)
        t.records.push_back(DecodeRecord(rest.mid(i * kRecordSize, kRecordSize)));
    t.trailingBytes = rest.size() % kRecordSize;
    return t;
}

std::optional<SectionRecord> LookUpSection(QIODevice& stream, bool footer, int n, qint64* offset) {
    qint64 at = 0;
    if (footer) {
        if (!FindFooterTable(stream)) return std::nullopt;
        at = 0;
    } else {
        at = FindPcmTable(stream);
        if (at < 0) return std::nullopt;
    }
    // Records are read one at a time from marker + 8 until one carries n. Reaching the end of the
    // stream without a match gives nullopt, and n = 65535 matches records marked deleted.
    at += kTableHeaderSize;
    for (;; at += kRecordSize) {
        if (!stream.seek(at)) return std::nullopt;
        const QByteArray bytes = stream.read(kRecordSize);
        if (bytes.size() < kRecordSize) return std::nullopt;
        const SectionRecord r = DecodeRecord(bytes);
        if (r.number == n) {
            if (offset) *offset = at;
            return r;
        }
    }
}

bool WriteRecordAt(QIODevice& stream, qint64 offset, const SectionRecord& r) {
    const QByteArray bytes = EncodeRecord(r);
    return stream.seek(offset) && stream.write(bytes) == bytes.size();
}

void RepairTableEnd(QIODevice& stream, qint64 tableEnd) {
    auto at = [&](qint64 off) -> std::optional<quint32> {
        if (off < 0 || !stream.seek(off)) return std::nullopt;
        const QByteArray b = stream.read(4);
        if (b.size() != 4) return std::nullopt;
        return ReadLe32(b.constData());
    };
    // Nothing is written when the 32-bit word at tableEnd - 8 can't be read or is the table marker
    // or kRecordEndMark.
    const auto last = at(tableEnd - 8);
    if (!last || *last == kTableMarker || *last == kRecordEndMark) {
        stream.seek(tableEnd);
        return;
    }
    // Otherwise the nearest table marker or end mark below tableEnd - 8 serves as an aligned
    // anchor. A record ends 148 bytes after a table marker (marker, format word, record) or 144
    // bytes after an end mark, and every 140 bytes after that up to tableEnd.
    for (qint64 c = tableEnd - 9; c >= 0; --c) {
        const auto v = at(c);
        if (!v || (*v != kTableMarker && *v != kRecordEndMark)) continue;
        const QByteArray mark = Le32(kRecordEndMark);
        for (qint64 t = c + (*v == kTableMarker ? 148 : 144); t <= tableEnd; t += kRecordSize) {
            // A name of 124 bytes or more (or without its carriage return)
            // reaches into the place of the mark: it stays whole.
            if (!stream.seek(t - kNameFieldSize)) continue;
            const QByteArray field = stream.read(kNameFieldSize);
            const qsizetype cr = field.indexOf('\r');
            if (field.size() < kNameFieldSize || cr < 0 || cr >= kNameFieldSize - 4) continue;
            // The end mark goes over the last four bytes of each record whose carriage return lies
            // at index 123 or lower, the bytes MakeNameField would have filled with 0xFC.
            stream.seek(t - 4);
            stream.write(mark);
        }
        // Only the nearest anchor is used.
        break;
    }
    stream.seek(tableEnd);
}

}  // namespace quillon
