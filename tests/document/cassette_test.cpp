/*
 * Exercises the document's cassette: the bytes of new empty cassettes, how the compressed-or-not
 * kind is chosen, reading the section table, deleting sections with and without packing, renaming,
 * the table's size limit, and recording and playing back a compressed section. The fixture builds
 * an uncompressed cassette as all section audio followed by a table made of a marker, a format
 * word and one record per section, then opens it read-write. Compressed cassettes keep each
 * section in its own working file and the table in a separate footer file. Most tests act on
 * doc.cassette and then read the file back with cassetteBytes, which closes the stream first.
 */
#include <QFile>
#include <cmath>

#include "platform/working_file.h"

#include "document_fixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

struct CassetteTest : DocumentFixture {
    // A PCM cassette with sections of the given lengths (audio byte = number).
    void makePcm(const std::vector<int>& lengths, const std::vector<int>& numbers = {}) {
        // The table starts with the marker and the format word for 11025 Hz, 8 bits, mono, so one
        // audio byte is one sample frame.
        QByteArray audio, t = Le32(kTableMarker) + Le32(PcmFormatWord(11025, 8, 1));
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            // Sections are numbered 1, 2, 3… unless numbers is given, which lets a test put
            // kDeletedSection or 0 in a record.
            const int number = numbers.empty() ? int(i + 1) : numbers[i];
            const int start = int(audio.size());
            // Section i is filled with the letter 'A' + i, so a packed file shows which section's
            // audio survived.
            audio += QByteArray(lengths[i], char('A' + i));
            // Each record covers the byte range from its start to its end within the audio.
            t += record(number, start, int(audio.size()));
        }
        writeFile(working(WorkingFiles::kCassette), audio + t);
        doc.cassette.setCachedKind(false);
        ASSERT_TRUE(doc.cassette.openStream(fmOpenReadWrite | fmShareDenyWrite));
    }
    // The stream is closed before reading, so the bytes read are those the cassette has written.
    QByteArray cassetteBytes() {
        doc.cassette.closeStream();
        return readFile(working(WorkingFiles::kCassette));
    }
};

}  // namespace

TEST_F(CassetteTest, NewCassettesAreTheTableAlone) {
    doc.cassette.SampleRate = 44100;
    ASSERT_TRUE(doc.cassette.CreateEmpty(false));
    // An empty uncompressed cassette is only the 8-byte marker and format word with no records;
    // the compressed one below writes the same kind of 8 bytes to the footer file instead.
    EXPECT_EQ(cassetteBytes(), QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\x08\x01"));
    doc.state.DefaultOggQuality = 3;
    ASSERT_TRUE(doc.cassette.CreateEmpty(true));
    // The explicit length 8 keeps the final zero byte, where the char-pointer constructor would
    // stop at it.
    EXPECT_EQ(readFile(doc.files.FTmpFooterFileName()), QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\xF3\x00", 8));
    // A rate the format word cannot carry back is refused.
    doc.cassette.SampleRate = 96000;
    EXPECT_FALSE(doc.cassette.CreateEmpty(false));
}

TEST_F(CassetteTest, KindComesFromTheMeetingFile) {
    const struct {
        QByteArray head;
        bool vorbis;
        int quality;
    } cases[] = {
        {QByteArray("OggS\0\x02\0\0", 8), true, 5},
        {QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\xF3\x00", 8), true, 3},
        {QByteArray("\xFE\xFE\xFE\xFE\x44\xAC\x10\x01", 8), false, 5},
        {QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"), false, 5},
        {QByteArray("OggS"), false, 5},  // shorter than 8 bytes
    };
    // OggQuality is set to 5 before each check, so an expected 5 means the head left it alone,
    // while the footer-style compressed head sets it to 3.
    for (const auto& c : cases) {
        writeFile(path("k.qln"), c.head);
        doc.state.CurrentQLNFile = path("k.qln");
        doc.cassette.OggQuality = 5;
        EXPECT_EQ(doc.cassette.CassTypeIsVorbis(), c.vorbis) << c.head.toHex().constData();
        EXPECT_EQ(doc.cassette.OggQuality, c.quality) << c.head.toHex().constData();
    }
    // With no meeting file to read, NewFilesAreOgg decides the kind.
    doc.state.CurrentQLNFile = path("missing.qln");
    doc.state.NewFilesAreOgg = true;
    EXPECT_TRUE(doc.cassette.CassTypeIsVorbis());
    // A meeting decompressed before it was ever saved stays uncompressed,
    // whatever new files default to.
    doc.state.CassetteKindOverride = 1;
    EXPECT_FALSE(doc.cassette.CassTypeIsVorbis());
    doc.state.NewFilesAreOgg = false;
    // An override of 2 forces compressed even when new files default to uncompressed.
    doc.state.CassetteKindOverride = 2;
    EXPECT_TRUE(doc.cassette.CassTypeIsVorbis());
}

TEST_F(CassetteTest, TableReadAfterOpen) {
    // The first record is deleted, so only two sections count, and message 1 is the 50-byte
    // section at 100..150; at 11025 bytes per second that is under a second, so its duration reads
    // 0.
    makePcm({100, 50, 30}, {kDeletedSection, 1, 2});
    const auto check = doc.cassette.ReadTableAfterOpen();
    EXPECT_TRUE(check.valid);
    EXPECT_FALSE(check.irregular);
    EXPECT_EQ(doc.cassette.SectionCount, 2);
    EXPECT_EQ(doc.cassette.MessageNumber(), 1);
    EXPECT_EQ(doc.cassette.MessageStart(), 100);
    EXPECT_EQ(doc.cassette.MessageEnd(), 150);
    EXPECT_EQ(doc.cassette.SampleRate, 11025);
    EXPECT_EQ(doc.cassette.MessageDuration(), 0);

    // A record numbered 0 makes the table irregular.
    makePcm({10}, {0});
    EXPECT_TRUE(doc.cassette.ReadTableAfterOpen().irregular);
}

TEST_F(CassetteTest, DeletingTheMiddleSectionRenumbersWithAndWithoutPacking) {
    for (bool pack : {false, true}) {
        makePcm({100, 50, 30});
        doc.cassette.ReadTableAfterOpen();
        doc.state.PackCassette = pack;
        doc.cassette.setMessageNumber(2);
        ASSERT_TRUE(doc.cassette.MarkDeleted());
        EXPECT_EQ(doc.cassette.SectionCount, 2);
        EXPECT_EQ(doc.cassette.MessageNumber(), 2);
        const QByteArray bytes = cassetteBytes();
        if (!pack) {
            // Unpacked: the 180 audio bytes stay, and after the 8-byte header come three 140-byte
            // records, the middle one now kDeletedSection over 100..150 and the last renumbered 2
            // over 150..180.
            ASSERT_EQ(bytes.size(), 180 + 8 + 3 * 140);
            EXPECT_EQ(bytes.mid(180 + 8 + 140, 12), Le32(kDeletedSection) + Le32(100) + Le32(150));
            EXPECT_EQ(bytes.mid(180 + 8 + 280, 12), Le32(2) + Le32(150) + Le32(180));
        } else {
            // Packed: the 50 'B' bytes are gone, leaving 130 audio bytes and two records, with
            // section 2 moved to 100..130.
            ASSERT_EQ(bytes.size(), 130 + 8 + 2 * 140);
            EXPECT_EQ(bytes.left(130), QByteArray(100, 'A') + QByteArray(30, 'C'));
            EXPECT_EQ(bytes.mid(130 + 8 + 140, 12), Le32(2) + Le32(100) + Le32(130));
            EXPECT_EQ(doc.cassette.MessageStart(), 100);
            EXPECT_EQ(doc.cassette.MessageEnd(), 130);
        }
    }
}

TEST_F(CassetteTest, PackingWhenOnlyTheLastSectionIsDeleted) {
    makePcm({40, 20});
    doc.cassette.ReadTableAfterOpen();
    doc.cassette.setMessageNumber(2);
    ASSERT_TRUE(doc.cassette.MarkDeleted());
    // With the last section gone, the current message falls back to 1, and the file keeps only the
    // first 40 bytes, the header and one record.
    EXPECT_EQ(doc.cassette.MessageNumber(), 1);
    EXPECT_EQ(cassetteBytes(),
              QByteArray(40, 'A') + Le32(kTableMarker) + Le32(PcmFormatWord(11025, 8, 1)) + record(1, 0, 40));
}

TEST_F(CassetteTest, PackingABrokenTableChangesNothing) {
    // The second record starts past a gap: the walk cannot cover the audio.
    QByteArray audio(60, 'x');
    // Records cover 0..20 and 30..60, leaving bytes 20..30 unaccounted for.
    QByteArray t = Le32(kTableMarker) + Le32(PcmFormatWord(11025, 8, 1)) + record(kDeletedSection, 0, 20) +
                   record(1, 30, 60);
    writeFile(working(WorkingFiles::kCassette), audio + t);
    doc.cassette.setCachedKind(false);
    // CompactPcm runs here with no stream opened, and must report failure and leave every byte of
    // the file as it was.
    EXPECT_FALSE(doc.cassette.CompactPcm());
    EXPECT_EQ(readFile(working(WorkingFiles::kCassette)), audio + t);
}

TEST_F(CassetteTest, RenamingKeepsTheRecordEndMark) {
    makePcm({10, 10});
    doc.cassette.ReadTableAfterOpen();
    doc.state.mnameTextColor1 = QStringLiteral("16711680%");
    // A 300-character name is cut so its encoded text fills exactly kMaxNameTextBytes, with the
    // colour from mnameTextColor1 placed before it after a '|'.
    ASSERT_TRUE(doc.cassette.WriteSectionName(2, QString(300, QLatin1Char('w'))));
    const QString text = doc.cassette.ReadSectionName(2);
    EXPECT_EQ(EncodeNameText(text).size(), kMaxNameTextBytes);
    EXPECT_TRUE(text.contains(QStringLiteral("|16711680%www")));
    // The last four 0xFC bytes of the record survive the long name.
    EXPECT_EQ(cassetteBytes().right(4), QByteArray(4, char(0xFC)));
}

TEST_F(CassetteTest, AFullTableRefusesAnotherSection) {
    makePcm(std::vector<int>(kMaxPcmRecords - 1, 1));
    QString why;
    // One record below kMaxPcmRecords still allows another section; at kMaxPcmRecords it is
    // refused, and the reason names 499.
    EXPECT_TRUE(doc.cassette.CanAddSection(&why));
    makePcm(std::vector<int>(kMaxPcmRecords, 1));
    EXPECT_FALSE(doc.cassette.CanAddSection(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("499")));
}

TEST_F(CassetteTest, CompressedSectionsAreRenumberedWithTheirFiles) {
    doc.state.DefaultOggQuality = 3;
    doc.cassette.SampleRate = 44100;
    ASSERT_TRUE(doc.cassette.CreateEmpty(true));
    QByteArray footer = readFile(doc.files.FTmpFooterFileName());
    for (int i = 1; i <= 3; ++i) {
        // Three records appended to the footer made by CreateEmpty, each over 0..4 bytes of its
        // own section file holding "sec1" to "sec3".
        footer += record(i, 0, 4);
        writeFile(working(WorkingFiles::sectionFileName(i)), QByteArray("sec") + char('0' + i));
    }
    writeFile(doc.files.FTmpFooterFileName(), footer);
    doc.cassette.ReadTableAfterOpen();
    ASSERT_EQ(doc.cassette.SectionCount, 3);
    doc.cassette.setMessageNumber(2);
    // Deleting section 2 renames file 3 to file 2 and removes file 3, so the files stay numbered
    // like the records.
    ASSERT_TRUE(doc.cassette.MarkDeleted());
    EXPECT_EQ(readFile(working(WorkingFiles::sectionFileName(1))), QByteArray("sec1"));
    EXPECT_EQ(readFile(working(WorkingFiles::sectionFileName(2))), QByteArray("sec3"));
    EXPECT_FALSE(QFile::exists(working(WorkingFiles::sectionFileName(3))));
    // The footer lost the deleted record.
    const QByteArray compacted = readFile(doc.files.FTmpFooterFileName());
    // The footer is now the 8-byte header and two 140-byte records, the second numbered 2.
    ASSERT_EQ(compacted.size(), 8 + 2 * 140);
    EXPECT_EQ(compacted.mid(8 + 140, 4), Le32(2));
}

TEST_F(CassetteTest, CompressedSectionRecordsAndPlaysBack) {
    doc.state.DefaultOggQuality = 2;
    doc.cassette.SampleRate = 11025;
    doc.cassette.Channels = 1;
    doc.cassette.BitsPerSample = 16;
    ASSERT_TRUE(doc.cassette.CreateEmpty(true));
    // No record exists yet, so the section count and raw message number are set by hand before
    // BeginOggSection.
    doc.cassette.SectionCount = 1;
    doc.cassette.setRawMessageNumber(1);
    ASSERT_TRUE(doc.cassette.BeginOggSection());
    // Two seconds of a 440 Hz tone, written in recording-sized blocks.
    QByteArray pcm(2 * 11025 * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < 2 * 11025; ++i) samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 11025.0));
    // 44100 bytes go in 1024-byte blocks, the last one 68 bytes, and each WriteAudio must report
    // the whole block written.
    for (qsizetype at = 0; at < pcm.size(); at += 1024)
        ASSERT_EQ(doc.cassette.WriteAudio(pcm.constData() + at, qMin<qsizetype>(1024, pcm.size() - at)),
                  qMin<qsizetype>(1024, pcm.size() - at));
    doc.cassette.EndOggEncoding();
    const QString file = working(WorkingFiles::sectionFileName(1));
    // The section's record is set to cover the whole encoded file, headers included.
    ASSERT_TRUE(doc.cassette.SetRecordRange(1, 0, FileSize(file)));

    doc.cassette.closeStream();
    // The stream is closed and the message number cleared, so ReadTableAfterOpen rebuilds
    // everything from the footer.
    doc.cassette.setRawMessageNumber(0);
    ASSERT_TRUE(doc.cassette.ReadTableAfterOpen().valid);
    ASSERT_EQ(doc.cassette.SectionCount, 1);
    EXPECT_EQ(doc.cassette.MessageEnd(), FileSize(file));
    EXPECT_GT(doc.cassette.VorbisOneSecondRawBytes(), 0);
    // The rate counts the stream's audio bytes while the section's end is the
    // whole file with its headers, so a short section reads a little long.
    EXPECT_GE(doc.cassette.MessageDuration(), 2);
    EXPECT_LE(doc.cassette.MessageDuration(), 3);

    ASSERT_TRUE(doc.cassette.BeginOggDecoding());
    QByteArray decoded, block(Cassette::kReadBlock, '\0');
    // PrepareRead gives how many bytes the next block holds, and the loop stops at zero or less;
    // the decoded total must equal the 44100 bytes written.
    for (qint64 n; (n = doc.cassette.PrepareRead(false)) > 0;)
        decoded.append(block.constData(), doc.cassette.ReadAudio(block.data(), n));
    doc.cassette.EndOggDecoding();
    EXPECT_EQ(decoded.size(), pcm.size());
    // Starting again where a block began hands out the same block.
    doc.cassette.setCurrentPos(0);
    ASSERT_TRUE(doc.cassette.BeginOggDecoding());
    // Reading from position 0 twice must prepare the same first block length.
    const qint64 first = doc.cassette.PrepareRead(false);
    doc.cassette.setCurrentPos(0);
    EXPECT_EQ(doc.cassette.PrepareRead(false), first);
    doc.cassette.EndOggDecoding();
}
