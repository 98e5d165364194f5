/*
 * Tests the section table code. It covers format words that pack sample rate, channels, bits and
 * Ogg quality; fixed-size name fields with their carriage return and end marks; and the name texts
 * stored in them. It also covers finding, looking up, rewriting and repairing a table that follows
 * the audio at the end of a file. The helper table() builds a well-formed table of marker, format
 * word and numbered records, which the later tests search, rewrite and repair.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "document/section_table.h"

using namespace quillon;

TEST(SectionTable, FormatWords) {
    // The marker and the format word are the first eight bytes of every table; these expected
    // bytes fix the layout that is written.
    EXPECT_EQ(Le32(kTableMarker) + Le32(PcmFormatWord(44100, 8, 1)),
              QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\x08\x01"));
    EXPECT_EQ(Le32(kTableMarker) + Le32(OggFormatWord(3, 44100)),
              QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\xF3\x00", 8));
    // Each word is decoded with 7 as the default quality, which is the quality reported for PCM
    // words and for a quality byte out of range.
    const struct {
        quint32 word;
        int rate, channels, bits, quality;
        bool vorbis;
    } cases[] = {
        {PcmFormatWord(22050, 16, 2), 22050, 2, 16, 7, false},
        {PcmFormatWord(11025, 24, 1), 11025, 1, 24, 7, false},
        {0x03120000u | 32000, 32000, 1, 8, 7, false},  // channels 3 read as 1, bits 0x12 as 8
        {OggFormatWord(10, 48000), 48000, 1, 8, 10, true},
        {0x00FB0000u | 44100, 44100, 1, 8, 7, true},  // quality byte above 250 takes the default
    };
    for (const auto& c : cases) {
        const CassetteFormat f = ReadFormatWord(c.word, 7);
        EXPECT_EQ(f.sampleRate, c.rate) << std::hex << c.word;
        EXPECT_EQ(f.channels, c.channels) << std::hex << c.word;
        EXPECT_EQ(f.bitsPerSample, c.bits) << std::hex << c.word;
        EXPECT_EQ(f.oggQuality, c.quality) << std::hex << c.word;
        EXPECT_EQ(f.vorbis, c.vorbis) << std::hex << c.word;
    }
}

TEST(SectionTable, NameFieldPadding) {
    // A 123-byte name leaves room for the carriage return at index 123 and four 0xFC marks in the
    // last four bytes. A 127-byte name gets the carriage return at the last index and no marks.
    const QByteArray short123(123, 'a');
    QByteArray f = MakeNameField(short123);
    ASSERT_EQ(f.size(), kNameFieldSize);
    EXPECT_EQ(f.at(123), '\r');
    EXPECT_EQ(f.right(4), QByteArray(4, char(0xFC)));
    // Between a short name's carriage return and the marks the padding is spaces: for "ab" the
    // return is at index 2 and indices 3 to 123 are blanks.
    EXPECT_EQ(MakeNameField("ab").mid(3, 121), QByteArray(121, ' '));
    f = MakeNameField(QByteArray(127, 'b'));
    EXPECT_EQ(f.at(127), '\r');
    EXPECT_FALSE(f.contains(char(0xFC)));
    SectionRecord r;
    r.nameField = MakeNameField("x|y");
    // nameText stops at the carriage return and keeps a | that is part of the text.
    EXPECT_EQ(r.nameText(), QByteArray("x|y"));
    r.nameField = QByteArray(128, 'z');  // no carriage return: all of it
    EXPECT_EQ(r.nameText().size(), 128);
    // Such a name, written again (a rearranged section), stays whole.
    r.nameField = MakeNameField(r.nameText());
    EXPECT_EQ(r.nameField, QByteArray(128, 'z'));
    // A 130-byte name is cut to 127 bytes plus the carriage return, while the 128-byte field above
    // came back unchanged.
    EXPECT_EQ(MakeNameField(QByteArray(130, 'y')), QByteArray(127, 'y') + '\r');
}

TEST(SectionTable, NameTexts) {
    const QDateTime when(QDate(2009, 5, 14), QTime(10, 30, 5));
    const QString c1 = QStringLiteral("8388608%"), c2 = QStringLiteral("255%");
    // The stored text is c1, the date as dd.MM.yyyy, a |, c2 and then the time as HH:mm:ss.
    EXPECT_EQ(BuildNameText(when, c1, c2), QStringLiteral("8388608%14.05.2009|255%10:30:05"));
    const QString named = BuildNameText(when, c1, c2, QStringLiteral("Budget|50%"));
    // A user name adds a | and c1 before it. Its own | and % become spaces, so they cannot split
    // the text.
    EXPECT_EQ(named, QStringLiteral("8388608%14.05.2009|255%10:30:05|8388608%Budget 50 "));
    EXPECT_EQ(UserNameOf(named), QStringLiteral("Budget 50 "));
    EXPECT_EQ(UserNameOf(BuildNameText(when, c1, c2)), QString());
    // DisplayTextOf keeps the date, the time and the user name, separated by spaces, and drops the
    // prefixes.
    EXPECT_EQ(DisplayTextOf(named), QStringLiteral("14.05.2009 10:30:05 Budget 50 "));
    // Long names are cut so that the stored text keeps its record-end mark.
    const QString longName = BuildNameText(when, c1, c2, QString(200, QLatin1Char('n')));
    // A 200-character name is cut to kMaxNameTextBytes, short enough that the field still ends
    // with its four marks.
    EXPECT_EQ(EncodeNameText(longName).size(), kMaxNameTextBytes);
    EXPECT_EQ(MakeNameField(EncodeNameText(longName)).right(4), QByteArray(4, char(0xFC)));
    // WithUserName replaces an existing user name, and adds one where there was none.
    EXPECT_EQ(WithUserName(named, c1, QStringLiteral("New")),
              QStringLiteral("8388608%14.05.2009|255%10:30:05|8388608%New"));
    EXPECT_EQ(WithUserName(BuildNameText(when, c1, c2), c1, QStringLiteral("N")),
              QStringLiteral("8388608%14.05.2009|255%10:30:05|8388608%N"));
    // Non-ASCII text survives encoding and decoding.
    EXPECT_EQ(DecodeNameText(EncodeNameText(QStringLiteral("Grüße €"))), QStringLiteral("Grüße €"));
}

namespace {

// Records are numbered from 1; record i runs from (i-1)*10 to i*10 and is named "n".
QByteArray table(int records, quint32 word = PcmFormatWord(44100, 8, 1)) {
    QByteArray t = Le32(kTableMarker) + Le32(word);
    for (int i = 1; i <= records; ++i) {
        SectionRecord r;
        r.number = i;
        r.start = (i - 1) * 10;
        r.end = i * 10;
        r.nameField = MakeNameField("n");
        t += EncodeRecord(r);
    }
    return t;
}

}  // namespace

TEST(SectionTable, PcmTableIsFoundOnlyWithinItsWindow) {
    for (int records : {0, 3, kMaxPcmRecords, kMaxPcmRecords + 1}) {
        // The filler's length is the expected marker offset, so each case checks where the table
        // was found, not only that it was.
        QByteArray file = QByteArray(records * 10, '\x7F') + table(records);
        QBuffer b(&file);
        b.open(QIODevice::ReadOnly);
        const auto t = ReadSectionTable(b, false);
        if (records <= kMaxPcmRecords) {
            ASSERT_TRUE(t) << records;
            EXPECT_EQ(t->records.size(), std::size_t(records));
            EXPECT_EQ(t->markerOffset, records * 10);
        } else {
            EXPECT_FALSE(t) << "a 500th record pushes the marker out of reach";
        }
    }
    // Three bytes cannot hold the four-byte marker, so no table is found and -1 comes back.
    QByteArray tiny("\xFE\xFE\xFE");
    QBuffer b(&tiny);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(FindPcmTable(b), -1);
}

TEST(SectionTable, LookUpAndRewrite) {
    QByteArray file = QByteArray(30, '\x10') + table(3);
    QBuffer b(&file);
    b.open(QIODevice::ReadWrite);
    qint64 at = 0;
    auto r = LookUpSection(b, false, 2, &at);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 10);
    // The offset of record 2 is 30 filler bytes, plus 8 bytes of marker and format word, plus one
    // 140-byte record.
    EXPECT_EQ(at, 30 + 8 + 140);
    // Writing kDeletedSection over the number hides the record from later lookups, just like the
    // number 9, which no record has.
    r->number = kDeletedSection;
    ASSERT_TRUE(WriteRecordAt(b, at, *r));
    EXPECT_FALSE(LookUpSection(b, false, 2));
    EXPECT_FALSE(LookUpSection(b, false, 9));
}

TEST(SectionTable, TableEndRepairMarksRecordEndsButLeavesLongNamesWhole) {
    // A first record whose name text reaches the mark's place, then a last
    // record with a name of `lastName` bytes and no marks (its padding lost).
    struct Case {
        const char* name;
        QByteArray lastField;
        bool marked;  // the repair writes the mark at the last record's end
    };
    auto field = [](int textBytes, bool cr, char padding) {
        QByteArray f = QByteArray(textBytes, 'n') + (cr ? QByteArray("\r") : QByteArray());
        return (f + QByteArray(kNameFieldSize, padding)).left(kNameFieldSize);
    };
    const std::vector<Case> cases = {
        {"a 20-byte name whose padding lost its marks", field(20, true, ' '), true},
        {"a 123-byte name whose padding lost its marks", field(123, true, ' '), true},
        {"a 124-byte name", field(124, true, ' '), false},
        {"a 126-byte name", field(126, true, ' '), false},
        {"a 127-byte name", field(127, true, ' '), false},
        {"a 128-byte name without carriage return", field(128, false, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionRecord first;
        first.number = 1;
        // The first record's name reaches the carriage return in the last byte, so its field has
        // no room for marks.
        first.nameField = field(127, true, ' ');
        SectionRecord last;
        last.number = 2;
        last.nameField = c.lastField;
        const QByteArray table =
            Le32(kTableMarker) + Le32(PcmFormatWord(44100, 8, 1)) + EncodeRecord(first) + EncodeRecord(last);
        QByteArray file = QByteArray(50, '\x33') + table;
        QBuffer b(&file);
        b.open(QIODevice::ReadWrite);
        // Repair is given the file's size, and afterwards the device position must be at that end.
        RepairTableEnd(b, file.size());
        EXPECT_EQ(b.pos(), file.size());
        const std::optional<SectionTable> read = ReadSectionTable(b, false);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->records.size(), 2u);
        EXPECT_EQ(read->records[0].nameField, first.nameField) << "a full name field stays whole";
        // Marks go in only where the last four bytes lie past the carriage return. A 123-byte name
        // keeps its return at index 123 and gets marks at 124 to 127. From 124 bytes on, the marks
        // would overwrite the return or the text, so the field is left as found.
        if (c.marked) {
            EXPECT_EQ(read->records[1].nameField, c.lastField.left(124) + QByteArray(4, char(0xFC)));
            EXPECT_EQ(read->records[1].nameText(), c.lastField.left(c.lastField.indexOf('\r')));
        } else {
            EXPECT_EQ(read->records[1].nameField, c.lastField);
        }
    }

    // An aligned table is left alone.
    QByteArray good = table(2);
    const QByteArray before = good;
    QBuffer g(&good);
    g.open(QIODevice::ReadWrite);
    RepairTableEnd(g, good.size());
    // A table whose fields already end in marks is not written to.
    EXPECT_EQ(good, before);
}
