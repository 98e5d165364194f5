// MP3 layer: frame headers, ID3v1 and ID3v2 tags, the format chooser's list,
// LAME encoding and strict mpg123 decoding, checked also against the mpg123
// and lame command-line tools (installed by scripts/install-deps).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "codec/mp3.h"
#include "codec/mp3_p.h"
#include "codec_test_util.h"
#include "test_support.h"

namespace quillon::test {
namespace {

// Each int is cut to a char, so 0xFF becomes the byte 255.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

// A literal with its zero bytes.
template <size_t N>
QByteArray raw(const char (&s)[N]) {
    // N counts the terminating zero, so the size is N − 1 and embedded zeros are kept.
    return QByteArray(s, qsizetype(N - 1));
}

// Only the given bytes are parsed; fewer than a whole header gives no value.
std::optional<Mp3FrameHeader> parse(const QByteArray& b) {
    return Mp3FrameHeader::parse(reinterpret_cast<const unsigned char*>(b.constData()), b.size());
}

// ---- frame headers -------------------------------------------------------

struct HeaderCase {
    const char* name;
    QByteArray header;
    bool valid;
    // The expected values are compared only for valid cases, and version 25 is used for MPEG-2.5.
    int version = 0, layer = 0, bitrate = 0, rate = 0, frameLength = 0, samples = 0, channels = 0;
};

TEST(Mp3FrameHeader, ParsesTheTables) {
    const HeaderCase cases[] = {
        {"MPEG-1 L3 128k 44.1k joint", bytes({0xFF, 0xFB, 0x90, 0x64}), true, 1, 3, 128, 44100, 417, 1152, 2},
        {"... with padding", bytes({0xFF, 0xFB, 0x92, 0x64}), true, 1, 3, 128, 44100, 418, 1152, 2},
        {"MPEG-1 L3 320k 48k", bytes({0xFF, 0xFB, 0xE4, 0x00}), true, 1, 3, 320, 48000, 960, 1152, 2},
        {"MPEG-2 L3 64k 22.05k mono", bytes({0xFF, 0xF3, 0x80, 0xC0}), true, 2, 3, 64, 22050, 208, 576, 1},
        {"MPEG-2 L3 160k 16k", bytes({0xFF, 0xF3, 0xE8, 0x00}), true, 2, 3, 160, 16000, 720, 576, 2},
        {"MPEG-2.5 L3 8k 8k mono", bytes({0xFF, 0xE3, 0x18, 0xC0}), true, 25, 3, 8, 8000, 72, 576, 1},
        {"MPEG-2.5 L3 padded", bytes({0xFF, 0xE3, 0x1A, 0xC0}), true, 25, 3, 8, 8000, 73, 576, 1},
        {"MPEG-1 L2 256k 48k", bytes({0xFF, 0xFD, 0xC4, 0x00}), true, 1, 2, 256, 48000, 768, 1152, 2},
        {"MPEG-2 L2 64k 22.05k", bytes({0xFF, 0xF5, 0x80, 0x00}), true, 2, 2, 64, 22050, 417, 1152, 2},
        {"MPEG-1 L1 32k 48k", bytes({0xFF, 0xFF, 0x14, 0x00}), true, 1, 1, 32, 48000, 32, 384, 2},
        {"MPEG-1 L1 padded", bytes({0xFF, 0xFF, 0x16, 0x00}), true, 1, 1, 32, 48000, 36, 384, 2},
        {"MPEG-2 L1 256k 24k", bytes({0xFF, 0xF7, 0xE4, 0x00}), true, 2, 1, 256, 24000, 512, 384, 2},
        {"no sync", bytes({0xFF, 0x7B, 0x90, 0x64}), false},
        {"reserved version", bytes({0xFF, 0xEB, 0x90, 0x64}), false},
        {"reserved layer", bytes({0xFF, 0xF9, 0x90, 0x64}), false},
        {"free format", bytes({0xFF, 0xFB, 0x00, 0x64}), false},
        {"bad bitrate", bytes({0xFF, 0xFB, 0xF0, 0x64}), false},
        {"reserved rate", bytes({0xFF, 0xFB, 0x9C, 0x64}), false},
        {"reserved emphasis", bytes({0xFF, 0xFB, 0x90, 0x66}), false},
        {"too short", bytes({0xFF, 0xFB, 0x90}), false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = parse(c.header);
        // A mismatch in validity stops the whole test, so no field is read from an empty optional.
        ASSERT_EQ(h.has_value(), c.valid);
        if (!h) continue;
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->bitrate, c.bitrate);
        EXPECT_EQ(h->sampleRate, c.rate);
        EXPECT_EQ(h->frameLength, c.frameLength);
        EXPECT_EQ(h->samplesPerFrame, c.samples);
        EXPECT_EQ(h->channels(), c.channels);
    }
    const auto h = parse(bytes({0xFF, 0xFA, 0x93, 0x4D}));  // CRC, private, dual channel, (c), emphasis 1
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->protection);
    EXPECT_TRUE(h->privateBit);
    EXPECT_TRUE(h->padding);
    EXPECT_EQ(h->channelMode, 1);
    EXPECT_EQ(h->channelModeText(), "JOINT STEREO");
    EXPECT_EQ(h->modeExtension, 0);
    EXPECT_TRUE(h->copyright);
    EXPECT_TRUE(h->original);
    EXPECT_EQ(h->emphasis, 1);
    EXPECT_EQ(parse(bytes({0xFF, 0xFB, 0x90, 0xC4}))->channelModeText(), "MONO");
}

TEST(Mp3FrameHeader, FindWantsAFollowingFrame) {
    const QByteArray frame = bytes({0xFF, 0xE3, 0x18, 0xC0}) + QByteArray(68, '\x11');  // 72 bytes
    // A lone header whose "next frame" is junk comes first; then two frames.
    const QByteArray data = QByteArray(5, 'x') + frame.left(40) + QByteArray(3, 'y') + frame + frame;
    Mp3FrameHeader h;
    // The partial copy at offset 5 puts its next frame at 77, inside the full frame at 48, so it
    // is rejected. The frame at 48 is confirmed by the one at 120.
    EXPECT_EQ(Mp3FrameHeader::find(data, 0, &h), 48);
    EXPECT_EQ(h.sampleRate, 8000);
    // The data is 192 bytes, exactly where the frame at 120 says the next frame begins.
    EXPECT_EQ(Mp3FrameHeader::find(data, 49, nullptr), 120);  // the last: its next lies beyond the data
    EXPECT_EQ(Mp3FrameHeader::find(QByteArray(500, 'z'), 0, nullptr), -1);
    // A follower of another layer does not confirm a header.
    const QByteArray mixed = frame + bytes({0xFF, 0xFD, 0xC4, 0x00}) + QByteArray(200, '\0');
    // The first frame's follower is Layer II, so that frame is not confirmed. The Layer II header
    // is returned, because its next frame at 72 + 768 lies past the 276-byte data.
    EXPECT_EQ(Mp3FrameHeader::find(mixed, 0, nullptr), 72);
}

// ---- ID3v1 -----------------------------------------------------------------

TEST(Id3v1Tag, LayoutAndRoundTrip) {
    struct Case {
        const char* name;
        Id3v1Tag tag;
        Id3v1Tag expected;  // after toBytes and fromBytes
    };
    Id3v1Tag full;
    full.title = QStringLiteral("Budget réview");
    full.artist = QStringLiteral("Board meeting");
    full.album = QStringLiteral("Board meeting");
    full.year = QStringLiteral("2024");
    full.comment = QStringLiteral("Twenty-eight characters ok!");
    full.track = 12;
    Id3v1Tag noTrack;
    noTrack.comment = QStringLiteral("A comment of thirty characters");
    noTrack.genre = 17;
    Id3v1Tag longTexts;
    longTexts.title = QString(40, QLatin1Char('t'));
    longTexts.year = QStringLiteral("20245");
    longTexts.comment = QString(40, QLatin1Char('c'));
    longTexts.track = 255;
    Id3v1Tag longCut = longTexts;
    longCut.title.truncate(30);
    longCut.year.truncate(4);
    longCut.comment.truncate(28);
    Id3v1Tag outOfRange;
    outOfRange.track = 300;
    outOfRange.genre = 300;
    Id3v1Tag none;
    // Over-long texts are cut to the field widths: 30 for the title, 4 for the year, and 28 for
    // the comment when a track takes the last two comment bytes. A track or genre outside a byte
    // reads back as a default tag.
    const Case cases[] = {
        {"ID3v1.1 with a track", full, full},
        {"no track: 30-character comment", noTrack, noTrack},
        {"long texts cut", longTexts, longCut},
        {"track and genre out of range", outOfRange, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray b = c.tag.toBytes();
        ASSERT_EQ(b.size(), 128);
        // fromBytes reads the last 128 bytes, so the leading audio must not matter.
        const auto back = Id3v1Tag::fromBytes(QByteArray("leading audio") + b);
        ASSERT_TRUE(back);
        for (auto f : {Id3v1Tag::Title, Id3v1Tag::Artist, Id3v1Tag::Year, Id3v1Tag::Album, Id3v1Tag::Comment})
            EXPECT_EQ(back->field(f), c.expected.field(f)) << f;
        EXPECT_EQ(back->track, c.expected.track);
        EXPECT_EQ(back->genre, c.expected.genre);
    }
    const QByteArray b = full.toBytes();
    EXPECT_EQ(b.left(3), "TAG");
    // The title starts after "TAG" at offset 3, and é is one Latin-1 byte.
    EXPECT_EQ(b.mid(3, 14), raw("Budget r\xe9view\0"));  // Latin-1, zero padded
    // The year follows the title, artist and album: 3 + 3 × 30 = 93.
    EXPECT_EQ(b.mid(93, 4), "2024");
    // A zero at 125 followed by the track at 126 is the ID3v1.1 form.
    EXPECT_EQ(b[125], '\0');
    EXPECT_EQ(b[126], char(12));
    EXPECT_EQ(uchar(b[127]), 255);  // no genre
    Id3v1Tag t;
    t.setField(Id3v1Tag::Year, QStringLiteral("1999"));
    t.setField(Id3v1Tag::Album, QStringLiteral("A"));
    EXPECT_EQ(t.year, "1999");
    EXPECT_EQ(t.field(Id3v1Tag::Album), "A");
    // No tag is read without "TAG" at the start of the last 128 bytes, or from fewer than 128
    // bytes.
    EXPECT_FALSE(Id3v1Tag::fromBytes(QByteArray(128, 'x')));
    EXPECT_FALSE(Id3v1Tag::fromBytes(b.left(127)));
}

class Mp3FileTest : public TempDirTest {};

TEST_F(Mp3FileTest, Id3v1SaveAppendsReplacesAndDeletes) {
    const QString file = path(QStringLiteral("a.mp3"));
    QByteArray audio(1000, '\0');
    for (int i = 0; i < audio.size(); ++i) audio[i] = char(i * 7);
    writeFile(file, audio);
    // Unusual permissions are set so that a later check can see whether saving keeps them.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions permissions = QFile::permissions(file);
    EXPECT_FALSE(Id3v1Tag::loadFromFile(file));

    Id3v1Tag first;
    first.title = QStringLiteral("First");
    first.track = 1;
    ASSERT_TRUE(first.saveToFile(file));
    // The first save appends exactly the 128 tag bytes.
    EXPECT_EQ(readFile(file), audio + first.toBytes());

    Id3v1Tag second;
    second.title = QStringLiteral("Second");
    second.artist = QStringLiteral("Someone");
    ASSERT_TRUE(second.saveToFile(file));
    // A second save overwrites the existing tag rather than adding another.
    EXPECT_EQ(readFile(file), audio + second.toBytes());
    const auto loaded = Id3v1Tag::loadFromFile(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->title, "Second");
    EXPECT_EQ(loaded->artist, "Someone");
    // A tag saved with no track reads back with track -1.
    EXPECT_EQ(loaded->track, -1);
    EXPECT_EQ(QFile::permissions(file), permissions);

    ASSERT_TRUE(Id3v1Tag::deleteFromFile(file));
    EXPECT_EQ(readFile(file), audio);
    // Deleting from an untagged file succeeds and leaves the file unchanged.
    EXPECT_TRUE(Id3v1Tag::deleteFromFile(file));  // nothing to remove
    EXPECT_EQ(readFile(file), audio);
    // No temporary or backup file is left beside the target.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.mp3")});

    // Saving to a missing file fails and does not create it.
    EXPECT_FALSE(second.saveToFile(path(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(Id3v1Tag::deleteFromFile(path(QStringLiteral("missing.mp3"))));
}

// ---- ID3v2 -------------------------------------------------------------------

QByteArray syncsafe(quint32 v) {
    // Spreads v over four bytes of seven bits each, so no byte has its top bit set; v must be
    // below 2^28.
    return bytes({int((v >> 21) & 0x7F), int((v >> 14) & 0x7F), int((v >> 7) & 0x7F), int(v & 0x7F)});
}

QByteArray bigEndian(quint32 v, int n) {
    QByteArray b;
    for (int i = n - 1; i >= 0; --i) b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

QByteArray littleEndian(quint32 v) {
    return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// Version 2.2 frames have a 3-byte id and size and no flags. Version 2.3 uses a plain 4-byte size
// and 2.4 a syncsafe one, and formatFlags fills the second flag byte.
QByteArray frame(int major, const QByteArray& id, const QByteArray& data, int formatFlags = 0) {
    if (major == 2) return id + bigEndian(quint32(data.size()), 3) + data;
    const QByteArray size = major == 3 ? bigEndian(quint32(data.size()), 4) : syncsafe(quint32(data.size()));
    return id + size + bytes({0, formatFlags}) + data;
}

// The header holds version major.0, the flags and the syncsafe body size. Flag 0x10 appends a
// "3DI" footer that repeats the header and is not counted in the size.
QByteArray tag(int major, int flags, const QByteArray& body) {
    QByteArray t = "ID3" + bytes({major, 0, flags}) + syncsafe(quint32(body.size())) + body;
    if (flags & 0x10) t += "3DI" + bytes({major, 0, flags}) + syncsafe(quint32(body.size()));
    return t;
}

// Unsynchronisation as a writer may do it: a zero after every 0xFF.
QByteArray unsynchronise(const QByteArray& in) {
    QByteArray out;
    for (char c : in) {
        out.append(c);
        // Inserts a zero after every 0xFF, even where the next byte could not form a false sync.
        if (uchar(c) == 0xFF) out.append('\0');
    }
    return out;
}

// Writes each QString code unit in the chosen byte order, after the matching BOM when asked.
QByteArray utf16(const QString& s, bool littleEndian, bool bom) {
    QByteArray b;
    if (bom) b += littleEndian ? bytes({0xFF, 0xFE}) : bytes({0xFE, 0xFF});
    for (QChar c : s) {
        const ushort u = c.unicode();
        b += littleEndian ? bytes({u & 0xFF, u >> 8}) : bytes({u >> 8, u & 0xFF});
    }
    return b;
}

TEST(Id3v2, ReadsTitles) {
    const QString unicode = QStringLiteral("Größe ☕ Ω 会议");
    // Read as a plain 2.3 size these bytes would mean 328, so the title after this frame is found
    // only when the 2.4 size is read as syncsafe.
    const QByteArray album = "\x03" + QByteArray(199, 'A');  // 200 bytes: syncsafe 00 00 01 48
    // A 0xFF pair that the unsynchronised case must escape and the reader must restore.
    const QByteArray ff = raw("\x00\xFF\xFF") + "junk";
    struct Case {
        const char* name;
        QByteArray tag;
        QString title;
    };
    // The first text byte selects the encoding: 0 Latin-1, 1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8.
    // A 2.4 extended header size counts its own four bytes (4 + flag count + flags = 6), while a
    // 2.3 size does not, so six more bytes follow there. The data-length case puts a syncsafe 4
    // before the unsynchronised bytes.
    const Case cases[] = {
        {"2.3 Latin-1",
         tag(3, 0, frame(3, "TALB", raw("\0Board")) + frame(3, "TIT2", raw("\0Caf\xe9 budget"))),
         QStringLiteral("Café budget")},
        {"2.3 UTF-16 LE with BOM", tag(3, 0, frame(3, "TIT2", "\x01" + utf16(unicode, true, true) + "\0\0")),
         unicode},
        {"2.3 UTF-16 BE with BOM", tag(3, 0, frame(3, "TIT2", "\x01" + utf16(unicode, false, true))),
         unicode},
        {"2.4 UTF-8, syncsafe frame sizes",
         tag(4, 0, frame(4, "TALB", album) + frame(4, "TIT2", "\x03" + unicode.toUtf8())), unicode},
        {"2.4 UTF-16BE", tag(4, 0, frame(4, "TIT2", "\x02" + utf16(unicode, false, false))), unicode},
        {"2.4 several strings: the first", tag(4, 0, frame(4, "TIT2", QByteArray("\x03One\0Two", 8))),
         QStringLiteral("One")},
        {"2.4 footer and extended header",
         tag(4, 0x50, syncsafe(6) + bytes({1, 0}) + frame(4, "TIT2", "\x03With footer")),
         QStringLiteral("With footer")},
        {"2.3 extended header",
         tag(3, 0x40, bigEndian(6, 4) + QByteArray(6, '\0') + frame(3, "TIT2", raw("\0Extended"))),
         QStringLiteral("Extended")},
        {"2.2 TT2", tag(2, 0, frame(2, "TAL", raw("\0Old")) + frame(2, "TT2", raw("\0Old tag"))),
         QStringLiteral("Old tag")},
        {"2.3 unsynchronised tag",
         tag(3, 0x80, unsynchronise(frame(3, "TALB", ff) + frame(3, "TIT2", raw("\0\xff\xff \xfe")))),
         QStringLiteral("ÿÿ þ")},
        {"2.4 unsynchronised frame with data length",
         tag(4, 0, frame(4, "TIT2", syncsafe(4) + unsynchronise(raw("\0\xff\xe0z")), 0x03)),
         QString::fromLatin1("\xff\xe0z")},
        {"padding, no title", tag(3, 0, frame(3, "TALB", raw("\0Board")) + QByteArray(300, '\0')), QString()},
        {"compressed title is skipped", tag(3, 0, frame(3, "TIT2", raw("\0\0\0\x10xyz"), 0x80)), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame header follows the tag, as in a file, and size must cover the whole tag
        // including any footer.
        const auto info = ReadId3v2(c.tag + bytes({0xFF, 0xFB, 0x90, 0x64}));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->size, c.tag.size());
        EXPECT_EQ(info->title, c.title);
    }
}

TEST(Id3v2, RefusesBrokenTags) {
    const QByteArray good = tag(3, 0, frame(3, "TIT2", raw("\0Title")));
    QByteArray notSyncsafe = good;
    // Byte 8 lies inside the syncsafe size, and setting its top bit breaks the syncsafe rule.
    notSyncsafe[8] = char(0x80);
    QByteArray version5 = good;
    // Byte 3 holds the major version.
    version5[3] = 5;
    QByteArray noFooter = tag(4, 0x10, frame(4, "TIT2", "\x03Title"));
    // The footer is replaced by zeros while the header still announces one.
    noFooter.chop(10);
    noFooter += QByteArray(10, '\0');
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"no tag", "ID2" + good.mid(3)},
        {"truncated", good.left(good.size() - 3)},
        {"header only", good.left(9)},
        {"frame overruns the tag", tag(3, 0, frame(3, "TIT2", raw("\0Title")).left(10) + raw("\0T"))},
        {"oversize frame", tag(3, 0, "TIT2" + bigEndian(0x7FFFFFFF, 4) + bytes({0, 0}) + raw("\0T"))},
        {"size not syncsafe", notSyncsafe},
        {"unknown version", version5},
        {"footer missing", noFooter},
        {"extended header beyond the tag", tag(4, 0x40, syncsafe(100) + bytes({1, 0}))},
    };
    // Every case must give no value at all rather than a partial result.
    for (const auto& c : cases) EXPECT_FALSE(ReadId3v2(c.data)) << c.name;
}

// ---- the format chooser's list ---------------------------------------------

TEST(Mp3Format, ChoicesFollowTheMpegVersionOfTheRate) {
    // Rates of MPEG-1 offer 14 bitrates from 32 to 320, MPEG-2 rates 14 from 8 to 160, and
    // MPEG-2.5 rates 8 from 8 to 64.
    const struct {
        int rate, channels;
        size_t count;
        int lowest, highest;
    } cases[] = {
        {44100, 2, 14, 32, 320}, {48000, 1, 14, 32, 320}, {32000, 2, 14, 32, 320},
        {22050, 1, 14, 8, 160},  {24000, 2, 14, 8, 160},  {16000, 2, 14, 8, 160},
        {11025, 1, 8, 8, 64},    {12000, 2, 8, 8, 64},    {8000, 1, 8, 8, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto list = Mp3Format::choices(c.rate, c.channels);
        ASSERT_EQ(list.size(), c.count);
        EXPECT_EQ(list.front().bitrate, c.lowest);
        EXPECT_EQ(list.back().bitrate, c.highest);
        // Every entry carries the requested rate and channels, and bitrates rise strictly.
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].sampleRate, c.rate);
            EXPECT_EQ(list[i].channels, c.channels);
            if (i > 0) {
                EXPECT_LT(list[i - 1].bitrate, list[i].bitrate);
            }
        }
    }
    // A rate that is not an MPEG rate, a rate above all of them, and three channels each give an
    // empty list.
    EXPECT_TRUE(Mp3Format::choices(44000, 2).empty());
    EXPECT_TRUE(Mp3Format::choices(96000, 2).empty());
    EXPECT_TRUE(Mp3Format::choices(44100, 3).empty());
    // The text uses a comma thousands separator and the channel name.
    EXPECT_EQ((Mp3Format{44100, 2, 128}.text()), "128 kBit/s, 44,100 Hz, Stereo");
    EXPECT_EQ((Mp3Format{8000, 1, 8}.text()), "8 kBit/s, 8,000 Hz, Mono");
}

// ---- encoding and decoding ---------------------------------------------------

std::vector<qint16> samples(const QByteArray& pcm) {
    // Two bytes per sample, copied in host byte order; an odd trailing byte is dropped.
    std::vector<qint16> s(size_t(pcm.size() / 2));
    std::memcpy(s.data(), pcm.constData(), s.size() * 2);
    return s;
}

void encode(Mp3Encoder& enc, const QString& file, const QByteArray& pcm, const Mp3Format& format,
            const std::optional<Id3v1Tag>& tag = std::nullopt) {
    ASSERT_TRUE(enc.open(file, format)) << enc.errorText().toStdString();
    const auto s = samples(pcm);
    // Uneven pieces, as a conversion loop hands them over.
    const qint64 frames = qint64(s.size()) / format.channels;
    // Pieces are 1000 + at % 3001 frames: 1000 at frame 0, 2000 at 1000, 4000 at 3000, then 1998
    // at 7000, and the last piece is shorter. write takes a count of frames, not samples.
    for (qint64 at = 0; at < frames;) {
        const qint64 n = qMin<qint64>(frames - at, 1000 + at % 3001);
        ASSERT_TRUE(enc.write(s.data() + at * format.channels, n));
        at += n;
    }
    ASSERT_TRUE(enc.finish(tag)) << enc.errorText().toStdString();
}

void encode(const QString& file, const QByteArray& pcm, const Mp3Format& format,
            const std::optional<Id3v1Tag>& tag = std::nullopt) {
    Mp3Encoder enc;
    encode(enc, file, pcm, format, tag);
}

struct Decoded {
    bool opened = false, complete = false;
    qint64 total = -1;
    std::vector<qint16> pcm;
    QString error;
};

// Reads blocks of up to 4096 frames until read returns 0. A negative return records the error and
// leaves complete false, so complete means that the whole file was read without error.
Decoded decode(const QString& file, Mp3Decoder& dec) {
    Decoded d;
    d.opened = dec.open(file);
    d.error = dec.errorText();
    if (!d.opened) return d;
    // The total is taken right after open, before any read, so that tests can compare the
    // announced length with what is read.
    d.total = dec.totalFrames();
    std::vector<qint16> block(size_t(4096 * dec.channels()));
    for (;;) {
        const qint64 n = dec.read(block.data(), 4096);
        if (n < 0) {
            d.error = dec.errorText();
            return d;
        }
        if (n == 0) break;
        // n counts frames, so n × channels samples are kept.
        d.pcm.insert(d.pcm.end(), block.begin(), block.begin() + n * dec.channels());
    }
    d.complete = true;
    return d;
}

Decoded decode(const QString& file) {
    Mp3Decoder dec;
    return decode(file, dec);
}

// Correlation of decoded and original audio, sample by sample: near 1 only
// when the decoder removed exactly the encoder's delay.
double correlation(const std::vector<qint16>& a, const std::vector<qint16>& b) {
    // Only the common length is compared, so a length difference alone does not lower the score.
    const size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Cosine of the two sample vectors with no mean removed; silence in either vector gives 0.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Follows frameLength from offset 0 while each four bytes parse as a header. A leading tag gives
// an empty list, and any bytes after the last frame end it.
std::vector<qsizetype> frameStarts(const QByteArray& file) {
    std::vector<qsizetype> starts;
    for (qsizetype at = 0; at + 4 <= file.size();) {
        const auto h = parse(file.mid(at, 4));
        if (!h) break;
        starts.push_back(at);
        at += h->frameLength;
    }
    return starts;
}

// Reads n bytes big-endian, the byte order of the Info frame's fields.
quint32 bigEndianAt(const QByteArray& b, qsizetype at, int n = 4) {
    quint32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | uchar(b[at + i]);
    return v;
}

// The Info frame's counts and checksums agree with the file (no tags).
void expectInfoFrameOf(const QByteArray& file) {
    const auto starts = frameStarts(file);
    ASSERT_GE(starts.size(), 2u);
    // The last frame must end exactly at the end of the file, so nothing trails the audio.
    ASSERT_EQ(starts.back() + parse(file.mid(starts.back(), 4))->frameLength, file.size());
    // x is where the first frame holds "Info", and l, 120 bytes further on, is where LAME's
    // extension starts.
    const int x = mp3::InfoOffset(*parse(file.left(4))), l = x + 120;
    ASSERT_EQ(file.mid(x, 4), "Info");
    // The frame count leaves out the Info frame itself, while both byte fields count the whole
    // file.
    EXPECT_EQ(bigEndianAt(file, x + 8), starts.size() - 1);  // frames after it
    EXPECT_EQ(bigEndianAt(file, x + 12), quint32(file.size()));
    EXPECT_EQ(bigEndianAt(file, l + 28), quint32(file.size()));
    // The music CRC covers every frame after the first, and the tag CRC covers the first frame up
    // to its own field at l + 34.
    EXPECT_EQ(bigEndianAt(file, l + 32, 2),
              mp3::LameTagCrc(file.constData() + starts[1], file.size() - starts[1]));
    EXPECT_EQ(bigEndianAt(file, l + 34, 2), mp3::LameTagCrc(file.constData(), l + 34));
}

Id3v1Tag exportTag(int section) {
    Id3v1Tag t;
    t.title = QStringLiteral("Budget review");
    t.artist = QStringLiteral("Board meeting");
    t.album = QStringLiteral("Board meeting");
    t.track = section;
    return t;
}

struct RoundTrip {
    Mp3Format format;
    // Expected channel mode of the first frame: 3 for mono, and 1 (joint stereo, as
    // ParsesTheTables shows) for stereo.
    int channelMode;
};

class Mp3RoundTripTest : public TempDirTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(Mp3RoundTripTest, DecodedAudioMatchesTheInput) {
    const Mp3Format format = GetParam().format;
    // 2.3 seconds, so that the input is not a whole number of frames.
    const QByteArray pcm = makePcm(format.sampleRate, format.channels, 16, 2.3);
    const qint64 inputFrames = pcm.size() / 2 / format.channels;
    const QString file = path(QStringLiteral("out.mp3"));
    encode(file, pcm, format, exportTag(3));

    Mp3Decoder dec;
    const Decoded d = decode(file, dec);
    ASSERT_TRUE(d.complete) << d.error.toStdString();
    EXPECT_EQ(dec.sampleRate(), format.sampleRate);
    EXPECT_EQ(dec.channels(), format.channels);
    const qint64 decodedFrames = qint64(d.pcm.size()) / format.channels;
    // The announced total must equal the number of frames read.
    EXPECT_EQ(d.total, decodedFrames);
    // The decoded length must be within one MPEG-1 frame (1152 samples) of the input, and the
    // samples must line up closely.
    EXPECT_LE(std::abs(decodedFrames - inputFrames), 1152);
    EXPECT_GT(correlation(d.pcm, samples(pcm)), 0.95);

    EXPECT_EQ(dec.firstHeader().sampleRate, format.sampleRate);
    EXPECT_EQ(dec.firstHeader().bitrate, format.bitrate);
    EXPECT_EQ(dec.firstHeader().layer, 3);
    EXPECT_EQ(dec.firstHeader().channelMode, GetParam().channelMode);
    ASSERT_TRUE(dec.id3v1());
    EXPECT_EQ(dec.id3v1()->title, "Budget review");
    EXPECT_EQ(dec.id3v1()->artist, "Board meeting");
    EXPECT_EQ(dec.id3v1()->album, "Board meeting");
    EXPECT_EQ(dec.id3v1()->track, 3);
    EXPECT_FALSE(dec.id3v2());
    EXPECT_EQ(dec.title(), "Budget review");
    // The Info frame first, then frames of the chosen bitrate only.
    const QByteArray bytes = readFile(file);
    const auto starts = frameStarts(bytes);
    // The first frame holds the Info text and every later frame has the chosen bitrate, so the
    // file is constant-bitrate.
    EXPECT_TRUE(bytes.left(starts.at(1)).contains("Info"));
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(parse(bytes.mid(starts[i], 4))->bitrate, format.bitrate);

    // The reference decoder agrees on the length and reads the tag.
    const QString wav = path(QStringLiteral("out.wav"));
    // mpg123 -w writes a WAV whose data chunk gives the tool's length; the output of the -t run is
    // then searched for the tag's title and artist.
    const ToolRun run =
        runTool(QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-w"), wav, file});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const qint64 toolFrames = wavData(wav).size() / 2 / format.channels;
    EXPECT_LE(std::abs(toolFrames - inputFrames), 1152);
    const ToolRun info = runTool(QStringLiteral("mpg123"), {QStringLiteral("-t"), file});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Title: +Budget review"))))
        << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Artist: +Board meeting"))));
}

// Low-rate mono, CD-rate stereo and the smallest format, with test names built from the rate and
// channels.
INSTANTIATE_TEST_SUITE_P(Formats, Mp3RoundTripTest,
                         ::testing::Values(RoundTrip{{22050, 1, 64}, 3}, RoundTrip{{44100, 2, 128}, 1},
                                           RoundTrip{{8000, 1, 8}, 3}),
                         [](const auto& p) {
                             return QStringLiteral("Rate%1Channels%2")
                                 .arg(p.param.format.sampleRate)
                                 .arg(p.param.format.channels)
                                 .toStdString();
                         });

TEST_F(Mp3FileTest, DecodesVariableBitrateFromLame) {
    const QByteArray pcm = makePcm(44100, 2, 16, 3.0);
    const QString wav = path(QStringLiteral("in.wav")), file = path(QStringLiteral("vbr.mp3"));
    writeWav(wav, 44100, 2, 16, pcm);
    // lame -V 4 makes a variable-bitrate file, and more than two distinct bitrates shows that it
    // really varies.
    const ToolRun run = runTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-V"),
                                                         QStringLiteral("4"), wav, file});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QByteArray bytes = readFile(file);
    std::set<int> bitrates;
    for (qsizetype at : frameStarts(bytes)) bitrates.insert(parse(bytes.mid(at, 4))->bitrate);
    ASSERT_GT(bitrates.size(), 2u) << "not a VBR file";

    const Decoded d = decode(file);
    ASSERT_TRUE(d.complete) << d.error.toStdString();
    // The file is stereo, so the total equals samples / 2, and the input has pcm.size() / 4 frames
    // (two bytes times two channels).
    EXPECT_EQ(d.total, qint64(d.pcm.size()) / 2);
    EXPECT_LE(std::abs(qint64(d.pcm.size() / 2) - pcm.size() / 4), 1152);
    EXPECT_GT(correlation(d.pcm, samples(pcm)), 0.95);
}

TEST_F(Mp3FileTest, TagsAndPaddingAroundTheAudioAreNoDamage) {
    const QString clean = path(QStringLiteral("clean.mp3"));
    // Reference decode of the untagged file; every variant below must give identical samples and
    // total.
    encode(clean, makePcm(22050, 1, 16, 1.0), {22050, 1, 64});
    const Decoded reference = decode(clean);
    ASSERT_TRUE(reference.complete) << reference.error.toStdString();
    const QByteArray audio = readFile(clean);
    const QByteArray id3v2 = tag(4, 0, frame(4, "TIT2", "\x03Planning") + QByteArray(100, '\0'));
    // APEv2: header, one item of 12 bytes, footer; the size counts items and footer.
    auto apeBlock = [](quint32 flags) {
        return "APETAGEX" + littleEndian(2000) + littleEndian(32 + 12) + littleEndian(1) +
               littleEndian(flags) + QByteArray(8, '\0');
    };
    // The size 44 counts the 32-byte footer and the 12-byte item; the header's flags differ from
    // the footer's in one bit.
    const QByteArray apeTag = apeBlock(0xA0000000) + QByteArray(12, 'i') + apeBlock(0x80000000);
    Id3v1Tag v1;
    v1.title = QStringLiteral("From ID3v1");
    // The title comes from ID3v2 when one leads the file, or else from ID3v1. An ID3v2.4 tag with
    // footer placed after the audio does not supply it. The Lyrics3 size 000021 counts the 11
    // bytes of LYRICSBEGIN plus the 10 of the IND field.
    const struct {
        const char* name;
        QByteArray file;
        QString title;
    } cases[] = {
        {"ID3v2 before, ID3v1 after", id3v2 + audio + v1.toBytes(), QStringLiteral("Planning")},
        {"APE and ID3v1 after", audio + apeTag + v1.toBytes(), QStringLiteral("From ID3v1")},
        {"Lyrics3 after", audio + "LYRICSBEGIN" + "IND0000211" + "000021LYRICS200", QString()},
        {"zeros after the last frame", audio + QByteArray(3000, '\0'), QString()},
        {"ID3v2.4 with footer after", audio + tag(4, 0x10, frame(4, "TIT2", "\x03At the end")) + v1.toBytes(),
         QStringLiteral("From ID3v1")},
        {"junk before the first frame", QByteArray(300, 'j') + audio, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("tagged.mp3"));
        writeFile(file, c.file);
        Mp3Decoder dec;
        const Decoded d = decode(file, dec);
        ASSERT_TRUE(d.complete) << d.error.toStdString();
        // Tags, padding and junk must not change a single decoded sample.
        EXPECT_EQ(d.pcm, reference.pcm);
        EXPECT_EQ(d.total, reference.total);
        EXPECT_EQ(dec.title(), c.title);
    }
}

TEST_F(Mp3FileTest, DecoderRefusesDamagedFiles) {
    const QString clean = path(QStringLiteral("clean.mp3"));
    encode(clean, makePcm(44100, 2, 16, 1.5), {44100, 2, 128}, exportTag(1));
    const QByteArray good = readFile(clean);
    // The encoder writes the 128-byte ID3v1 tag last, and splitting it off lets the damage fall in
    // the audio itself.
    const QByteArray audio = good.left(good.size() - 128), v1 = good.right(128);
    const auto starts = frameStarts(audio);
    // Indices up to frame 20 are used below, so more than 40 frames leaves audio on both sides of
    // each cut.
    ASSERT_GT(starts.size(), 40u);
    std::mt19937 rng(7);
    QByteArray garbage;
    for (int i = 0; i < 500; ++i) garbage.append(char(rng()));
    QByteArray brokenHeader = audio;
    // Clears the second byte of frame 15's header, so that frame no longer parses.
    brokenHeader[starts[15] + 1] = 0;
    QByteArray text;
    while (text.size() < 5000) text += "Minutes of the meeting: present, agenda, action, closure.\n";
    // Every case must fail with an error text rather than stop quietly partway. The cases include
    // a file holding only the Info frame with no audio, and an ID3v2 header claiming 50000 bytes
    // in front of the audio.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"zero-length file", {}},
        {"text file", text},
        {"cut inside a frame", audio.left(starts[20] + 100)},
        {"last frame cut short before the tag", audio.left(audio.size() - 50) + v1},
        {"garbage between frames", audio.left(starts[20]) + garbage + audio.mid(starts[20])},
        {"a damaged frame header", brokenHeader},
        {"a single frame", audio.left(starts[1])},
        {"ID3v2 tag longer than the file", tag(3, 0, QByteArray(50000, '\0')).left(10) + audio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("damaged.mp3"));
        writeFile(file, c.file);
        const Decoded d = decode(file);
        EXPECT_FALSE(d.complete);
        EXPECT_FALSE(d.error.isEmpty());
    }
    // The undamaged file still decodes, so the failures come from the damage alone.
    EXPECT_TRUE(decode(clean).complete);
}

// ---- encoder failures and threads -------------------------------------------

QStringList filesIn(const QString& dir) {
    // Folders are listed too, so a leftover working folder would show.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(Mp3FileTest, TargetIsReplacedOnlyOnSuccess) {
    const QString file = path(QStringLiteral("export.mp3"));
    writeFile(file, "previous export");
    const auto s = samples(makePcm(44100, 2, 16, 1.0));
    Mp3Encoder enc;
    ASSERT_TRUE(enc.open(file, {44100, 2, 128}));
    ASSERT_TRUE(enc.write(s.data(), qint64(s.size() / 2)));
    // Writing leaves the target alone, and its old content stays until finish.
    EXPECT_EQ(readFile(file), "previous export");
    ASSERT_TRUE(enc.finish(exportTag(2)));
    EXPECT_TRUE(decode(file).complete);
    // Only the target remains, with no working file beside it.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("export.mp3")});

    // A discarded encoder leaves the file as it was.
    ASSERT_TRUE(enc.open(file, {44100, 2, 128}));
    ASSERT_TRUE(enc.write(s.data(), 1000));
    const QByteArray before = readFile(file);
    // discard drops the new audio and keeps the file finished before.
    enc.discard();
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("export.mp3")});
    // 65 kbit/s is not an offered bitrate and 44000 Hz is not an MPEG rate; open refuses both and
    // sets errorText.
    EXPECT_FALSE(enc.open(file, {44100, 2, 64 + 1}));
    EXPECT_FALSE(enc.open(file, {44000, 2, 128}));
    EXPECT_FALSE(enc.errorText().isEmpty());
}

TEST_F(Mp3FileTest, FailedFinishLeavesNothingBehind) {
    const auto s = samples(makePcm(44100, 2, 16, 2.0));
    // The target's name is taken by a folder: the file cannot be put in place.
    const QString folder = path(QStringLiteral("taken.mp3"));
    // A folder with content in it cannot be replaced by a file, so finish must fail.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    {
        Mp3Encoder enc;
        ASSERT_TRUE(enc.open(folder, {44100, 2, 128}));
        ASSERT_TRUE(enc.write(s.data(), qint64(s.size() / 2)));
        EXPECT_FALSE(enc.finish(std::nullopt));
        EXPECT_FALSE(enc.errorText().isEmpty());
    }
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("taken.mp3")});

    // A full disk: writes beyond 16 KiB fail (the file size limit stands in).
    const QString file = path(QStringLiteral("export.mp3"));
    const QByteArray previous(40000, 'p');
    // Written before the limit is lowered.
    writeFile(file, previous);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would end the process; with the signal ignored,
    // the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok;
    {
        Mp3Encoder enc;
        ok = enc.open(file, {44100, 2, 128});
        ok = ok && enc.write(s.data(), qint64(s.size() / 2));
        // finish is called even after a failed write, so its cleanup still runs, and ok stays
        // false if any step failed.
        ok = enc.finish(exportTag(1)) && ok;
    }
    // The limit and the handler are restored before the checks and before any further file writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    // The target keeps its previous 40000 bytes, and no partial file is left.
    EXPECT_EQ(readFile(file), previous);
    EXPECT_EQ(filesIn(m_dir.path()),
              (QStringList{QStringLiteral("export.mp3"), QStringLiteral("taken.mp3")}));
}

TEST_F(Mp3FileTest, EncodersAndDecodersRunOnThreadsAtOnce) {
    const Mp3Format formats[] = {{22050, 1, 64}, {44100, 2, 128}};
    QByteArray pcm[2], reference[2];
    // Single-threaded references, each format with its own seed.
    for (int i = 0; i < 2; ++i) {
        pcm[i] = makePcm(formats[i].sampleRate, formats[i].channels, 16, 1.5, unsigned(i + 1));
        const QString file = path(QStringLiteral("ref%1.mp3").arg(i));
        encode(file, pcm[i], formats[i]);
        reference[i] = readFile(file);
    }
    std::vector<std::thread> threads;
    // Six encoders run at once, alternating the two formats, and each output must equal its
    // reference byte for byte.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t] { encode(path(QStringLiteral("t%1.mp3").arg(t)), pcm[t % 2], formats[t % 2]); });
    for (auto& t : threads) t.join();
    // Decoders too, each with a handle of its own.
    Decoded single[2];
    for (int i = 0; i < 2; ++i) {
        single[i] = decode(path(QStringLiteral("ref%1.mp3").arg(i)));
        ASSERT_TRUE(single[i].complete);
    }
    std::vector<Decoded> decoded(6);
    threads.clear();
    // Six decoders run at once on the two reference files, and their samples are compared with the
    // single-threaded decodes.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t] { decoded[size_t(t)] = decode(path(QStringLiteral("ref%1.mp3").arg(t % 2))); });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 6; ++t) {
        EXPECT_TRUE(decoded[size_t(t)].complete) << t;
        EXPECT_EQ(decoded[size_t(t)].pcm, single[t % 2].pcm) << t;
    }
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(readFile(path(QStringLiteral("t%1.mp3").arg(t))), reference[t % 2]) << t;
}

// Where LAME's Info frame does not fit a frame of the chosen bitrate (low
// bitrates, as speech is exported at) the encoder writes its own: every
// format of the chooser decodes to exactly the length put in.
TEST_F(Mp3FileTest, EveryOfferedFormatDecodesToItsExactLength) {
    Mp3Encoder encoder;
    for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
        const QByteArray pcm[2] = {makePcm(rate, 1, 16, 0.3, unsigned(rate)), makePcm(rate, 2, 16, 0.3)};
        // Mono and stereo in turn along the bitrates: both at low and at high
        // ones. One encoder for all: nothing of one file may stay for the next.
        const auto choices = Mp3Format::choices(rate, 1);
        for (size_t i = 0; i < choices.size(); ++i) {
            // Even indices are mono and odd ones stereo, so both channel counts meet low and high
            // bitrates.
            const Mp3Format format{rate, 1 + int(i % 2), choices[i].bitrate};
            SCOPED_TRACE(format.text().toStdString());
            const QString file = path(QStringLiteral("exact.mp3"));
            encode(encoder, file, pcm[i % 2], format);
            expectInfoFrameOf(readFile(file));
            const Decoded d = decode(file);
            ASSERT_TRUE(d.complete) << d.error.toStdString();
            // The sample count must match exactly, not just within a frame.
            EXPECT_EQ(qint64(d.pcm.size()), pcm[i % 2].size() / 2);
            EXPECT_EQ(d.total * format.channels, pcm[i % 2].size() / 2);
        }
    }
}

// The Info frame written here says what LAME's says, in the same places.
TEST_F(Mp3FileTest, OwnInfoFrameIsLaidOutAsLames) {
    const Mp3Format format{22050, 1, 64};
    // At 22050 Hz mono 64 kbit/s LAME writes its own Info frame, but at 8 kbit/s and at 44100 Hz
    // stereo 32 kbit/s it does not. In those cases the own Info frame uses a larger bitrate, 24
    // and 64.
    ASSERT_TRUE(mp3::LameWritesInfoFrame(format));
    EXPECT_FALSE(mp3::LameWritesInfoFrame({8000, 1, 8}));
    EXPECT_FALSE(mp3::LameWritesInfoFrame({44100, 2, 32}));
    EXPECT_EQ(mp3::InfoFrameBitrate({8000, 1, 8}), 24);
    EXPECT_EQ(mp3::InfoFrameBitrate({44100, 2, 32}), 64);

    const QString file = path(QStringLiteral("lame.mp3"));
    encode(file, makePcm(22050, 1, 16, 1.0), format);
    const QByteArray bytes = readFile(file);
    const auto starts = frameStarts(bytes);
    const QByteArray lame = bytes.left(starts[1]);
    const int x = 4 + 9, l = x + 120;  // MPEG-2 mono: 9 bytes of side information
    ASSERT_EQ(lame.mid(x, 4), "Info");
    // LAME's own tag checks out with this CRC.
    EXPECT_EQ(mp3::LameTagCrc(lame.constData(), l + 34),
              quint16((uchar(lame[l + 34]) << 8) | uchar(lame[l + 35])));

    mp3::InfoFrame info;
    info.format = format;
    info.audioFrames = qint64(starts.size()) - 1;
    info.streamBytes = bytes.size();
    // Delay and padding are two 12-bit values packed into the three bytes at l + 21: the delay
    // takes the first 12 bits and the padding the last 12.
    info.encoderDelay = (uchar(lame[l + 21]) << 4) | (uchar(lame[l + 22]) >> 4);
    info.encoderPadding = ((uchar(lame[l + 22]) & 0x0F) << 8) | uchar(lame[l + 23]);
    info.musicCrc = mp3::LameTagCrc(bytes.constData() + starts[1], bytes.size() - starts[1]);
    // Built at 64 kbit/s, the bitrate of LAME's frame, so the two frames have the same size.
    const QByteArray own = mp3::BuildInfoFrame(info, 64);
    ASSERT_EQ(own.size(), lame.size());
    // The first two header bytes must match.
    EXPECT_EQ(own.left(2), lame.left(2));
    EXPECT_EQ(own.mid(x, 16), lame.mid(x, 16));          // "Info", flags, frames, bytes
    EXPECT_EQ(own.mid(l, 9), lame.mid(l, 9));            // encoder
    EXPECT_EQ(own.mid(l + 20, 4), lame.mid(l + 20, 4));  // bitrate, delay, padding
    EXPECT_EQ(own.mid(l + 28, 6), lame.mid(l + 28, 6));  // music length and CRC
    // The own frame's tag CRC must check out in the same way as LAME's.
    EXPECT_EQ(mp3::LameTagCrc(own.constData(), l + 34),
              quint16((uchar(own[l + 34]) << 8) | uchar(own[l + 35])));
}

}  // namespace
}  // namespace quillon::test
