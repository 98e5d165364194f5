// Export of audio and minutes, checked with the standard tools: ogginfo,
// mpg123 and LibreOffice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include "codec/mp3.h"
#include "conversion_fixture.h"
#include "document/rtf_reader.h"
#include "document/working_files.h"
#include "exchange/export_job.h"
#include "exchange/import_job.h"
#include "exchange/minutes_report.h"
#include "sound/wav_file.h"
#include "test_support.h"

namespace quillon {
namespace {

using test::SectionSpec;

class Export : public test::MeetingFixture {
protected:
    // Forces audio export and points the job's temp folder at the test directory. Its log file,
    // read by logLastLine, and any leftover temporary files, sought by
    // FailedExportKeepsTheOlderFile, therefore land there.
    ExportOutcome exportAudio(ExportRequest r) {
        r.audio = true;
        ExportJob job(doc(), messages);
        job.setTempFolder(m_dir.path());
        return job.run(r);
    }
    QString logLastLine() const {
        // The log uses CRLF line ends. Empty lines are dropped so a trailing CRLF does not hide
        // the last entry.
        const QStringList lines = QString::fromUtf8(test::readFile(m_dir.filePath(AudioConverter::kLogName)))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // value(-1) on an empty list yields an empty string, so a missing log compares unequal
        // instead of crashing.
        return lines.value(lines.size() - 1);
    }
};

struct PcmFormatCase {
    int rate, channels, bits;
};

// Each PcmFormatCase runs HoldsTheSectionsBytes once, in both the source and the target format.
class ExportPlainWav : public Export, public ::testing::WithParamInterface<PcmFormatCase> {};

// Without a change of format the file holds the section's bytes as they are
// (and a pad byte after an odd-sized 8-bit section).
TEST_P(ExportPlainWav, HoldsTheSectionsBytes) {
    const auto [rate, channels, bits] = GetParam();
    const QByteArray first = test::pcmTone(rate, channels, bits, 0.5, 1);
    // One extra frame of 'x' bytes makes the section's end recognisable. An odd byte count arises
    // only for 8-bit mono, since other formats use frames of 2 or 4 bytes.
    const QByteArray second =
        test::pcmTone(rate, channels, bits, 0.7, 2) + QByteArray(channels * bits / 8, 'x');
    openPcm(rate, channels, bits, {{first}, {second}});
    const QString out = path("s2.wav");
    ExportRequest r;
    r.audioFile = out;
    r.section = 2;
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok) << qPrintable(o.messages.value(0).text);
    const QByteArray file = test::readFile(out);
    // The header is computed from the same helper the exporter is expected to match, over the
    // section's exact byte count.
    const QByteArray expected = MakeWaveHeader(RiffFormat::pcm(rate, channels, bits), second.size()) + second;
    EXPECT_EQ(file.left(expected.size()), expected);
    // A WAV data chunk of odd size is followed by one pad byte, so the file is one byte longer
    // than header plus data.
    EXPECT_EQ(file.size(), expected.size() + (second.size() & 1));
    EXPECT_EQ(logLastLine(), QStringLiteral("[ACMConvert]: Conversion Done! File s2.wav created!"));
    ASSERT_EQ(o.messages.size(), 1);
    // The caption is looked up by message number in the loaded message table rather than spelled
    // out.
    EXPECT_EQ(o.messages[0].caption, messages[116]);
    EXPECT_EQ(o.messages[0].text, QStringLiteral("Export Done! File s2.wav created!"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportPlainWav,
                         ::testing::Values(PcmFormatCase{11025, 1, 8}, PcmFormatCase{22050, 2, 16},
                                           PcmFormatCase{48000, 1, 16}),
                         [](const auto& p) {
                             // Test names such as Rate11025Channels1Bits8 identify which format
                             // failed.
                             return "Rate" + std::to_string(p.param.rate) + "Channels" +
                                    std::to_string(p.param.channels) + "Bits" + std::to_string(p.param.bits);
                         });

// Rate, channels and bits all change (44100 mono 8-bit to 22050 stereo 16-bit), but the duration
// must stay 1.25 s within 1 ms, about 22 frames at 22050 Hz.
TEST_F(Export, ConvertedWavHasTheSectionsLength) {
    openPcm(44100, 1, 8, {{test::pcmTone(44100, 1, 8, 1.25)}});
    ExportRequest r;
    r.audioFile = path("low.wav");
    r.sampleRate = 22050;
    r.channels = 2;
    r.bits = 16;
    ASSERT_TRUE(exportAudio(r).ok);
    WavReader wav;
    ASSERT_TRUE(wav.open(r.audioFile));
    EXPECT_EQ(wav.format(), (WaveFormat{22050, 2, 16}));
    EXPECT_NEAR(double(wav.frames()) / 22050, 1.25, 0.001);
}

TEST_F(Export, OggPassesOgginfoAndLastsAsLongAsTheSection) {
    openPcm(22050, 1, 16, {{test::pcmTone(22050, 1, 16, 1.5, 1)}, {test::pcmTone(22050, 1, 16, 2.0, 2)}});
    // section = 2 selects the exported section only for the Section range. AllInOne joins both,
    // 1.5 + 2.0 = 3.5 s.
    for (const ExportRange range : {ExportRange::Section, ExportRange::AllInOne}) {
        SCOPED_TRACE(qPrintable(RangeCode(range)));
        ExportRequest r;
        r.audioFile = path("out.ogg");
        r.type = AudioFileType::Ogg;
        r.range = range;
        r.section = 2;
        const ExportOutcome o = exportAudio(r);
        ASSERT_TRUE(o.ok) << qPrintable(o.messages.value(0).text);
        EXPECT_EQ(o.messages.last().caption, messages[113]);
        const test::ToolRun info = test::runTool(QStringLiteral("ogginfo"), {r.audioFile});
        EXPECT_EQ(info.exitCode, 0) << info.out.constData();
        // Any warning from ogginfo counts as a failure, not just a nonzero exit code.
        EXPECT_FALSE(info.out.contains("WARNING") || info.out.contains("Warning")) << info.out.constData();
        EXPECT_NEAR(test::oggSeconds(r.audioFile), range == ExportRange::Section ? 2.0 : 3.5, 0.001);
    }
}

TEST_F(Export, UntitledOggSectionsAreNamedAfterTheMeeting) {
    // A title of "Untitled" or only blanks becomes the meeting file's base name plus " - Section
    // #n". Any other title is kept as given.
    EXPECT_EQ(ExportJob::OggTitle(QStringLiteral("Untitled"), QStringLiteral("/m/Board 7.qln"), 3, messages),
              QStringLiteral("Board 7 - Section #3"));
    EXPECT_EQ(ExportJob::OggTitle(QStringLiteral("   "), QStringLiteral("/m/Board 7.qln"), 1, messages),
              QStringLiteral("Board 7 - Section #1"));
    EXPECT_EQ(ExportJob::OggTitle(QStringLiteral("Budget"), QStringLiteral("/m/Board 7.qln"), 1, messages),
              QStringLiteral("Budget"));

    openPcm(22050, 1, 8, {{test::pcmTone(22050, 1, 8, 0.3)}, {test::pcmTone(22050, 1, 8, 0.3), "Budget"}});
    ExportRequest r;
    r.audioFile = path("t.ogg");
    r.type = AudioFileType::Ogg;
    r.range = ExportRange::Separate;
    ASSERT_TRUE(exportAudio(r).ok);
    const test::ToolRun first = test::runTool(QStringLiteral("ogginfo"), {path("t001.ogg")});
    const test::ToolRun second = test::runTool(QStringLiteral("ogginfo"), {path("t002.ogg")});
    // openPcm opens meeting.qln, so the unnamed first section is titled after "meeting". Separate
    // export numbers the files after the base name t.
    EXPECT_TRUE(first.out.contains("TITLE=meeting - Section #1")) << first.out.constData();
    EXPECT_TRUE(second.out.contains("TITLE=Budget")) << second.out.constData();
}

TEST_F(Export, Mp3DecodesToTheSectionsLengthAndKeepsItsTag) {
    openPcm(22050, 1, 8, {{test::pcmTone(22050, 1, 8, 1.0)}, {test::pcmTone(22050, 1, 8, 2.3), "Budget"}});
    ExportRequest r;
    r.audioFile = path("s.mp3");
    r.type = AudioFileType::Mp3;
    r.section = 2;
    r.mp3Format = Mp3Format{22050, 1, 32};
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok) << qPrintable(o.messages.value(0).text);
    const test::Mp3Decoded d = test::mpg123Frames(r.audioFile, m_dir.path());
    EXPECT_EQ(d.rate, 22050);
    // 2.3 s at 22050 Hz is 50715 frames. The tolerance of 576 samples is one MPEG-2 layer III
    // frame of encoder padding.
    EXPECT_NEAR(double(d.frames), 2.3 * 22050, 576);  // one MPEG-2 frame
    const auto tag = Id3v1Tag::loadFromFile(r.audioFile);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->title, QStringLiteral("Budget"));
    EXPECT_EQ(tag->artist, QStringLiteral("QLN Export"));
    EXPECT_EQ(tag->album, QStringLiteral("QLN Export"));
    // The track number is the section number, and the title is the section's user name.
    EXPECT_EQ(tag->track, 2);
}

TEST_F(Export, Mp3FormatTheEncoderDoesNotOfferIsRefused) {
    openPcm(22050, 1, 16, {{test::pcmTone(22050, 1, 16, 0.5)}});
    ExportRequest r;
    r.audioFile = path("s.mp3");
    r.type = AudioFileType::Mp3;
    // The request fails before any output file appears, with exactly one message.
    r.mp3Format = Mp3Format{22050, 1, 320};  // MPEG-2 stops at 160 kBit/s
    const ExportOutcome o = exportAudio(r);
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(QFileInfo::exists(r.audioFile));
    ASSERT_EQ(o.messages.size(), 1);
}

TEST_F(Export, TenSectionsGoToTalk001ToTalk010) {
    std::vector<SectionSpec> sections;
    // Section i lasts 0.1 * i seconds with seed i, so no two sections have equal bytes and a
    // swapped order would show.
    for (int i = 1; i <= 10; ++i) sections.push_back({test::pcmTone(11025, 1, 8, 0.1 * i, i)});
    openPcm(11025, 1, 8, sections);
    ExportRequest r;
    r.audioFile = path("Talk.wav");
    r.range = ExportRange::Separate;
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok) << qPrintable(o.messages.value(0).text);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << path(QStringLiteral("Talk%1.wav").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(o.audioFiles, expected);
    for (int i = 1; i <= 10; ++i) {
        WavReader wav;
        ASSERT_TRUE(wav.open(expected[i - 1]));
        EXPECT_EQ(wav.readAll(), sections[std::size_t(i - 1)].audio);
    }
    // Exactly ten Talk* entries means no temporary or extra file was left beside the exports.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("Talk*")}).size(), 10);
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_TRUE(o.messages[0].text.startsWith(QStringLiteral("Export Done! Files \r\n  Talk001.wav,\r\n")))
        << qPrintable(o.messages[0].text);
    EXPECT_TRUE(o.messages[0].text.endsWith(QStringLiteral("  Talk010.wav\r\n created!")));
}

TEST_F(Export, SeparateNamesSplitOnlyTheFilesOwnName) {
    // Only a dot in the file's own name starts an extension, so "/a.b/Talk" gets the number at its
    // end. Numbers above 999 use more digits, as in "x.y1000.wav", which splits at the last dot.
    EXPECT_EQ(ExportJob::SeparateNames(QStringLiteral("/a.b/Talk"), 2),
              (QStringList{QStringLiteral("/a.b/Talk001"), QStringLiteral("/a.b/Talk002")}));
    EXPECT_EQ(ExportJob::SeparateNames(QStringLiteral("x.y.wav"), 1000).last(),
              QStringLiteral("x.y1000.wav"));
}

TEST_F(Export, OverwritePromptListsTwentyTwoNamesThenDotsThenTheLast) {
    QStringList names;
    // Thirty names are more than the list shows, which forces the shortened form.
    for (int i = 1; i <= 30; ++i) names << QStringLiteral("/m/Talk%1.wav").arg(i, 3, 10, QLatin1Char('0'));
    const MessageBoxRequest box = ExportJob::OverwritePrompt(names, messages);
    QString list = QStringLiteral("\r\n");
    for (int i = 0; i < 22; ++i) list += QStringLiteral("  ") + names[i] + QStringLiteral(",\r\n");
    // The first 22 names are followed by a dots line, then the last name with a question mark.
    list += QStringLiteral("  ...\r\n  /m/Talk030.wav?\r\n");
    EXPECT_EQ(box.text, QStringLiteral("Overwrite Existing Files: ") + list);
    EXPECT_EQ(box.caption, QStringLiteral("Confirm Overwriting"));
    EXPECT_EQ(box.buttons, MsgButtons::OkCancel);
    EXPECT_EQ(box.defaultButton, MsgResult::Cancel);

    // 23 names are all listed; one is named in the single-file text.
    EXPECT_FALSE(ExportJob::OverwriteListText(names.mid(0, 23)).contains(QStringLiteral("...")));
    EXPECT_EQ(ExportJob::OverwritePrompt({names[0]}, messages).text,
              QStringLiteral("Overwrite Existing File: /m/Talk001.wav"));
}

// A failed export leaves an older file of the target's name as it was, and
// nothing beside it.
TEST_F(Export, FailedExportKeepsTheOlderFile) {
    // 3 s of 22050 Hz stereo 16-bit is 264600 bytes, far beyond the 4096-byte limit set around the
    // export, so every type fails part-way.
    openPcm(22050, 2, 16, {{test::pcmTone(22050, 2, 16, 3.0)}});
    for (const AudioFileType type : {AudioFileType::Wav, AudioFileType::Ogg, AudioFileType::Mp3}) {
        SCOPED_TRACE(qPrintable(TypeCode(type)));
        // Names are old.wav, old.ogg and old.mp3, each prefilled with 64 'o' bytes.
        const QString out = path(QStringLiteral("old.") + TypeCode(type).toLower());
        test::writeFile(out, QByteArray(64, 'o'));
        ExportRequest r;
        r.audioFile = out;
        r.type = type;
        r.mp3Format = Mp3Format{22050, 2, 64};
        ExportOutcome o;
        {
            // The limit's scope covers only the export call, so the reads and directory listing
            // below run outside it.
            test::FileSizeLimit limit(4096);
            o = exportAudio(r);
        }
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.messages.isEmpty());
        EXPECT_EQ(test::readFile(out), QByteArray(64, 'o'));
        // Hidden files are listed too, so any temporary file starting with "~$" left behind would
        // show up.
        EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("~$*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(Export, CompressedCassetteCopiesJoinsAndDecodes) {
    newMeeting(true, 22050);
    for (int i = 0; i < 2; ++i) {
        const QString ogg = path(QStringLiteral("in%1.ogg").arg(i));
        test::writeOgg(ogg, 22050, 1, 1.0 + i);
        ImportJob import(doc(), messages);
        ASSERT_TRUE(import.run(ogg).imported);
    }
    ExportRequest r;
    r.audioFile = path("one.ogg");
    r.type = AudioFileType::Ogg;
    r.section = 1;
    ASSERT_TRUE(exportAudio(r).ok);
    // A single section of a compressed meeting exported as Ogg is the imported file byte for byte.
    EXPECT_EQ(test::readFile(r.audioFile), test::readFile(path("in0.ogg")));

    // Joined page by page: each section's last packet counts whole.
    r.audioFile = path("all.ogg");
    r.range = ExportRange::AllInOne;
    ASSERT_TRUE(exportAudio(r).ok);
    // The wider 0.05 s tolerance allows for whole last packets at the joins.
    EXPECT_NEAR(test::oggSeconds(r.audioFile), 3.0, 0.05);
    EXPECT_EQ(test::runTool(QStringLiteral("ogginfo"), {r.audioFile}).exitCode, 0);

    r.audioFile = path("all.wav");
    r.type = AudioFileType::Wav;
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok);
    // A different caption from the Ogg case is expected when a compressed meeting is decoded to
    // WAV.
    EXPECT_EQ(o.messages.last().caption, messages[114]);
    WavReader wav;
    ASSERT_TRUE(wav.open(r.audioFile));
    EXPECT_EQ(wav.format(), (WaveFormat{22050, 1, 16}));
    // Decoding yields 16-bit mono at the meeting's rate, lasting 1 + 2 = 3 s.
    EXPECT_NEAR(double(wav.frames()) / 22050, 3.0, 0.001);

    r.type = AudioFileType::Mp3;
    r.audioFile = path("no.mp3");
    r.mp3Format = Mp3Format{22050, 1, 32};
    // MP3 export from this compressed meeting is refused and leaves no file.
    EXPECT_FALSE(exportAudio(r).ok);
    EXPECT_FALSE(QFileInfo::exists(r.audioFile));
}

// Sections of different formats in a compressed meeting (an Ogg file is
// imported as it is) still join into one stream.
TEST_F(Export, CompressedSectionsOfDifferentFormatsJoin) {
    newMeeting(true, 22050);
    test::writeOgg(path("a.ogg"), 22050, 1, 1.0);
    test::writeOgg(path("b.ogg"), 44100, 2, 1.5);
    for (const char* f : {"a.ogg", "b.ogg"}) {
        ImportJob import(doc(), messages);
        ASSERT_TRUE(import.run(path(f)).imported);
    }
    // Imports now take the meeting's format; an older meeting kept the file
    // as it came.
    const QString second = doc().files.TempFolder() + WorkingFiles::sectionFileName(2);
    // Section 2 is overwritten with the raw 44100 Hz stereo file, and its record is reset to span
    // the whole file, as the older meeting would hold it.
    ASSERT_TRUE(QFile::remove(second) && QFile::copy(path("b.ogg"), second));
    doc().cassette.SetRecordRange(2, 0, QFileInfo(second).size());
    ExportRequest r;
    r.audioFile = path("all.ogg");
    r.type = AudioFileType::Ogg;
    r.range = ExportRange::AllInOne;
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok) << qPrintable(o.messages.value(0).text);
    // The joined stream lasts 1.0 + 1.5 = 2.5 s, although the two sections differ in rate and
    // channels.
    EXPECT_NEAR(test::oggSeconds(r.audioFile), 2.5, 0.001);
    const test::ToolRun info = test::runTool(QStringLiteral("ogginfo"), {r.audioFile});
    EXPECT_EQ(info.exitCode, 0) << info.out.constData();
}

TEST_F(Export, MinutesRtfOpensInLibreOffice) {
    openPcm(22050, 1, 8, {{test::pcmTone(22050, 1, 8, 0.2)}}, QStringLiteral("Board meeting"),
            QStringLiteral("Alice and Bob"));
    const QString rtf = path("minutes.rtf");
    // The minutes come from the meeting file just opened, whose parts pcmMeetingFile wrote.
    ASSERT_TRUE(ExportMinutesRtf(doc().state.CurrentQLNFile, rtf, messages));
    const auto text = rtfToPlainText(test::readFile(rtf));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("Meeting: Board meeting\nDate: "))) << qPrintable(*text);
    // "Room 4" is the place written into the strings part by pcmMeetingFile.
    EXPECT_TRUE(text->contains(QStringLiteral("Place: Room 4\n\nPresent: \nAlice and Bob")));

    const QString out = path("lo");
    const test::ToolRun lo =
        test::runTool(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + path("profile"),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), out, rtf},
                      180000);
    ASSERT_EQ(lo.exitCode, 0) << lo.err.constData();
    // soffice names its output after the input, so minutes.rtf becomes minutes.txt in the output
    // folder.
    const QString seen = QString::fromUtf8(test::readFile(out + QStringLiteral("/minutes.txt")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Meeting: Board meeting"))) << qPrintable(seen);
    EXPECT_TRUE(seen.contains(QStringLiteral("Alice and Bob"))) << qPrintable(seen);
    EXPECT_TRUE(seen.contains(QStringLiteral("Closure:")));
}

TEST_F(Export, TextAndAudioTogetherAreToldInOneMessage) {
    openPcm(22050, 1, 8, {{test::pcmTone(22050, 1, 8, 0.2)}}, QStringLiteral("Board"));
    ExportRequest r;
    r.text = true;
    r.textFile = path("m.rtf");
    r.audioFile = path("a.wav");
    const ExportOutcome o = exportAudio(r);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.textWritten);
    ASSERT_EQ(o.messages.size(), 1);
    // The text file is listed before the audio file in the one combined message.
    EXPECT_EQ(o.messages[0].text, QStringLiteral("Export Done! Files \r\n  m.rtf,\r\n  a.wav\r\n created!"));
}

}  // namespace
}  // namespace quillon
