// ID3v1 and ID3v2 tags, and the other tags that may trail MP3 audio. Tags
// come from any file the user picks, so every size is checked before use.

#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <vector>

#include "codec/mp3.h"
#include "codec/mp3_p.h"
#include "platform/byte_stream.h"
#include "platform/file_copy.h"

namespace quillon {

namespace {

constexpr qsizetype kId3v1Size = 128;
constexpr qint64 kCopyBlock = qint64(1) << 20;

// Offsets in the ID3v1 tag.
constexpr int kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr int kZeroAt = 125, kTrackAt = 126, kGenreAt = 127;

quint32 bigEndian(const unsigned char* p, int n) {
    quint32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// 7 bits per byte; nullopt when a byte has its top bit set.
std::optional<quint32> syncsafe(const unsigned char* p) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return std::nullopt;
    return (quint32(p[0]) << 21) | (quint32(p[1]) << 14) | (quint32(p[2]) << 7) | quint32(p[3]);
}

QString latin1Field(const char* p, int width) {
    int n = 0;
    while (n < width && p[n] != 0) ++n;
    QString s = QString::fromLatin1(p, n);
    // Many taggers pad with blanks instead of zeros.
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

void putField(QByteArray& tag, int at, int width, const QString& text) {
    const QByteArray b = text.toLatin1().left(width);
    std::memcpy(tag.data() + at, b.constData(), size_t(b.size()));
}

// Undoes ID3v2 unsynchronisation: every 0xFF 0x00 becomes 0xFF.
QByteArray resynchronised(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        if (uchar(in[i]) == 0xFF && i + 1 < in.size() && in[i + 1] == 0) ++i;
    }
    return out;
}

QString utf16Text(const char* p, qsizetype n, bool littleEndian) {
    QString s;
    s.reserve(n / 2);
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const auto a = uchar(p[i]), b = uchar(p[i + 1]);
        const char16_t unit = littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        if (unit == 0) break;
        s.append(QChar(unit));
    }
    return s;
}

// A text frame's content: an encoding byte, then the text (the first of
// several in ID3v2.4), ended by a zero of its encoding or by the frame's end.
QString frameText(const QByteArray& data) {
    if (data.isEmpty()) return {};
    const char* p = data.constData() + 1;
    const qsizetype n = data.size() - 1;
    auto singleByte = [&](bool utf8) {
        const qsizetype len = qsizetype(qstrnlen(p, size_t(n)));
        return utf8 ? QString::fromUtf8(p, len) : QString::fromLatin1(p, len);
    };
    switch (data[0]) {
        case 0:
            return singleByte(false);
        case 3:
            return singleByte(true);
        case 1:  // UTF-16 with a byte-order mark; big-endian without, as Unicode says
            if (n >= 2 && uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE) return utf16Text(p + 2, n - 2, true);
            if (n >= 2 && uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF) return utf16Text(p + 2, n - 2, false);
            return utf16Text(p, n, false);
        case 2:
            return utf16Text(p, n, false);
        default:
            return {};
    }
}

bool isFrameIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The title frame's text; title stays empty when the tag has none.
// False when the frames overrun the tag. unsynchronised: a 2.4 tag whose
// header says that all its frames are.
bool readFrames(const QByteArray& body, qsizetype pos, int major, bool unsynchronised, QString* title) {
    const int idLength = major == 2 ? 3 : 4;
    const int headerLength = major == 2 ? 6 : 10;
    const QByteArray titleId = major == 2 ? QByteArrayLiteral("TT2") : QByteArrayLiteral("TIT2");
    const auto* u = reinterpret_cast<const unsigned char*>(body.constData());
    while (pos + headerLength <= body.size()) {
        // Padding, or bytes that name no frame: the frames have ended.
        bool named = true;
        for (int i = 0; i < idLength; ++i) named = named && isFrameIdChar(body[pos + i]);
        if (!named) break;
        qint64 size = 0;
        unsigned formatFlags = 0;
        if (major == 2) {
            size = bigEndian(u + pos + 3, 3);
        } else if (major == 3) {
            size = bigEndian(u + pos + 4, 4);
            formatFlags = u[pos + 9];
        } else {
            // Some writers put plain sizes into 2.4 tags; those are not syncsafe.
            const auto s = syncsafe(u + pos + 4);
            size = s ? *s : bigEndian(u + pos + 4, 4);
            formatFlags = u[pos + 9];
        }
        const qsizetype dataAt = pos + headerLength;
        if (size > body.size() - dataAt) return false;
        if (title->isEmpty() && body.mid(pos, idLength) == titleId) {
            QByteArray data = body.mid(dataAt, qsizetype(size));
            bool readable = true;
            if (major == 3) {
                readable = !(formatFlags & 0xC0);           // compressed or encrypted
                if (formatFlags & 0x20) data.remove(0, 1);  // group byte
            } else if (major == 4) {
                readable = !(formatFlags & 0x0C);
                if (formatFlags & 0x40) data.remove(0, 1);
                if (formatFlags & 0x01) data.remove(0, 4);  // data length indicator
                if (formatFlags & 0x02 || unsynchronised) data = resynchronised(data);
            }
            if (readable) *title = frameText(data);
        }
        pos = dataAt + qsizetype(size);
    }
    return true;
}

// Writes keep bytes of in, then tail, beside path and puts that in its place.
bool rewriteFile(ByteStream& in, const QString& path, qint64 keep, const QByteArray& tail) {
    ByteStream out;
    QString temp;
    for (int attempt = 0; attempt < 8 && temp.isEmpty(); ++attempt) {
        const QString name =
            path + QStringLiteral(".part") + QString::number(QRandomGenerator::global()->generate(), 16);
        if (out.open(name, ByteStream::Mode::CreateNew)) temp = name;
    }
    if (temp.isEmpty()) return false;
    bool ok = in.seek(0);
    std::vector<char> buffer(size_t(qMin(keep, kCopyBlock)));
    for (qint64 done = 0; ok && done < keep;) {
        const qint64 n = qMin(keep - done, kCopyBlock);
        ok = in.read(buffer.data(), n) == n && out.write(buffer.data(), n);
        done += n;
    }
    ok = ok && out.write(tail.constData(), tail.size()) && out.sync();
    ok = out.close() && ok;
    in.close();
    ok = ok && QFile::setPermissions(temp, QFile::permissions(path)) && ReplaceFile(temp, path);
    if (!ok) ByteStream::remove(temp);
    return ok;
}

bool endsWithTag(ByteStream& in, qint64 size) {
    char magic[3];
    return size >= kId3v1Size && in.seek(size - kId3v1Size) && in.read(magic, 3) == 3 &&
           std::memcmp(magic, "TAG", 3) == 0;
}

}  // namespace

void Id3v1Tag::setField(Field f, const QString& value) {
    switch (f) {
        case Title:
            title = value;
            break;
        case Artist:
            artist = value;
            break;
        case Year:
            year = value;
            break;
        case Album:
            album = value;
            break;
        case Comment:
            comment = value;
            break;
    }
}

QString Id3v1Tag::field(Field f) const {
    switch (f) {
        case Title:
            return title;
        case Artist:
            return artist;
        case Year:
            return year;
        case Album:
            return album;
        case Comment:
            return comment;
    }
    return {};
}

QByteArray Id3v1Tag::toBytes() const {
    QByteArray tag(kId3v1Size, '\0');
    std::memcpy(tag.data(), "TAG", 3);
    putField(tag, kTitleAt, 30, title);
    putField(tag, kArtistAt, 30, artist);
    putField(tag, kAlbumAt, 30, album);
    putField(tag, kYearAt, 4, year);
    // ID3v1.1 keeps the comment's last two bytes for a zero and the track;
    // track 0 or above 255 cannot be told from "no track" there.
    const bool hasTrack = track >= 1 && track <= 255;
    putField(tag, kCommentAt, hasTrack ? 28 : 30, comment);
    if (hasTrack) tag[kTrackAt] = char(track);
    tag[kGenreAt] = char(genre >= 0 && genre <= 254 ? genre : 255);
    return tag;
}

std::optional<Id3v1Tag> Id3v1Tag::fromBytes(const QByteArray& bytes) {
    if (bytes.size() < kId3v1Size) return std::nullopt;
    const char* p = bytes.constData() + bytes.size() - kId3v1Size;
    if (std::memcmp(p, "TAG", 3) != 0) return std::nullopt;
    Id3v1Tag t;
    t.title = latin1Field(p + kTitleAt, 30);
    t.artist = latin1Field(p + kArtistAt, 30);
    t.album = latin1Field(p + kAlbumAt, 30);
    t.year = latin1Field(p + kYearAt, 4);
    const bool hasTrack = p[kZeroAt] == 0 && p[kTrackAt] != 0;
    t.comment = latin1Field(p + kCommentAt, hasTrack ? 28 : 30);
    if (hasTrack) t.track = uchar(p[kTrackAt]);
    if (uchar(p[kGenreAt]) != 255) t.genre = uchar(p[kGenreAt]);
    return t;
}

std::optional<Id3v1Tag> Id3v1Tag::loadFromFile(const QString& path) {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return std::nullopt;
    const qint64 size = in.size();
    QByteArray bytes(kId3v1Size, '\0');
    if (size < kId3v1Size || !in.seek(size - kId3v1Size) || in.read(bytes.data(), kId3v1Size) != kId3v1Size)
        return std::nullopt;
    return fromBytes(bytes);
}

bool Id3v1Tag::saveToFile(const QString& path) const {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return false;
    const qint64 size = in.size();
    if (size < 0) return false;
    const QByteArray tag = toBytes();
    if (endsWithTag(in, size)) return rewriteFile(in, path, size - kId3v1Size, tag);
    in.close();
    // Appending leaves the bytes before untouched; a failed append is cut off again.
    ByteStream out;
    if (!out.open(path, ByteStream::Mode::Write)) return false;
    const bool ok = out.seek(size) && out.write(tag.constData(), tag.size()) && out.sync();
    if (!out.close() || !ok) {
        QFile::resize(path, size);
        return false;
    }
    return true;
}

bool Id3v1Tag::deleteFromFile(const QString& path) {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return false;
    const qint64 size = in.size();
    if (!endsWithTag(in, size)) return size >= 0;  // nothing to remove
    return rewriteFile(in, path, size - kId3v1Size, {});
}

std::optional<Id3v2Info> ReadId3v2(const QByteArray& data) {
    const auto header = mp3::ParseId3v2Header(data.constData(), data.size());
    if (!header || header->major < 2 || header->major > 4 || data.size() < header->totalSize)
        return std::nullopt;
    const int major = header->major;
    if (header->flags & 0x10 && major == 4) {
        const qsizetype footer = qsizetype(header->totalSize - 10);
        if (data.mid(footer, 3) != "3DI") return std::nullopt;
    }
    QByteArray body = data.mid(10, qsizetype(header->bodySize));
    // Up to 2.3 the whole tag is unsynchronised; 2.4 marks it frame by frame.
    if (header->flags & 0x80 && major < 4) body = resynchronised(body);
    Id3v2Info info;
    info.size = header->totalSize;
    if (major == 2 && header->flags & 0x40) return info;  // compressed: no known scheme, title unknown
    qsizetype pos = 0;
    if (major >= 3 && header->flags & 0x40) {
        if (body.size() < 4) return std::nullopt;
        const auto* u = reinterpret_cast<const unsigned char*>(body.constData());
        qint64 extended = 0;
        if (major == 3) {
            extended = qint64(bigEndian(u, 4)) + 4;  // the size leaves itself out
        } else {
            const auto s = syncsafe(u);
            if (!s || *s < 6) return std::nullopt;
            extended = *s;
        }
        if (extended > body.size()) return std::nullopt;
        pos = qsizetype(extended);
    }
    if (!readFrames(body, pos, major, major == 4 && header->flags & 0x80, &info.title)) return std::nullopt;
    return info;
}

namespace mp3 {

std::optional<Id3v2Header> ParseId3v2Header(const char* bytes, qsizetype size) {
    if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0) return std::nullopt;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    if (u[3] == 0xFF || u[4] == 0xFF) return std::nullopt;
    const auto body = syncsafe(u + 6);
    if (!body) return std::nullopt;
    Id3v2Header h;
    h.major = u[3];
    h.flags = u[5];
    h.bodySize = *body;
    h.totalSize = 10 + h.bodySize + (h.major >= 4 && (h.flags & 0x10) ? 10 : 0);
    return h;
}

qint64 AudioEndBeforeTags(qint64 begin, qint64 end, const ReadAt& read) {
    // Each kind at most once in a row of tags; a few rounds cover every order.
    for (int round = 0; round < 8; ++round) {
        const qint64 room = end - begin;
        if (room >= kId3v1Size && read(end - kId3v1Size, 3) == "TAG") {
            end -= kId3v1Size;
            continue;
        }
        if (room >= 32) {
            const QByteArray footer = read(end - 32, 32);
            if (footer.size() == 32 && footer.startsWith("APETAGEX")) {
                const auto* u = reinterpret_cast<const unsigned char*>(footer.constData());
                auto le32 = [&](int at) {
                    return quint32(u[at]) | (quint32(u[at + 1]) << 8) | (quint32(u[at + 2]) << 16) |
                           (quint32(u[at + 3]) << 24);
                };
                // The size counts the items and the footer; a header comes on top.
                const qint64 length = qint64(le32(12)) + ((le32(20) & 0x80000000u) ? 32 : 0);
                if (le32(12) < 32 || length > room) break;
                end -= length;
                continue;
            }
        }
        if (room >= 20 && read(end - 10, 3) == "3DI") {
            // An ID3v2.4 tag appended after the audio ends in a footer that
            // repeats its header.
            QByteArray footer = read(end - 10, 10);
            footer.replace(0, 3, "ID3");
            const auto h = ParseId3v2Header(footer.constData(), footer.size());
            if (!h || h->major != 4 || !(h->flags & 0x10) || h->totalSize > room) break;
            end -= h->totalSize;
            continue;
        }
        if (room >= 15 + 11 && read(end - 9, 9) == "LYRICS200") {
            const QByteArray digits = read(end - 15, 6);
            bool ok = digits.size() == 6;
            for (char c : digits) ok = ok && c >= '0' && c <= '9';
            const qint64 length = ok ? digits.toLongLong() + 15 : 0;
            if (!ok || length > room || read(end - length, 11) != "LYRICSBEGIN") break;
            end -= length;
            continue;
        }
        break;
    }
    return end;
}

}  // namespace mp3

}  // namespace quillon
