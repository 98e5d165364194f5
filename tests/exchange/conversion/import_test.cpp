// Import of WAV, MP3 and Ogg Vorbis files into both kinds of cassette, and
// the inputs that must be refused without touching the meeting.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "conversion_fixture.h"
#include "document/working_files.h"
#include "exchange/import_job.h"
#include "exchange/section_append.h"
#include "test_support.h"

namespace quillon {
namespace {

// Each test builds a two-section meeting with startMeeting, either PCM or compressed, makes an
// input file, runs it through ImportJob via import, and checks the outcome and the cassette
// through the fixture's accessors. A successful import must become section 3 with the expected
// length and name, mark the document modified, and leave section 1's audio as it was. A refusal
// must leave the cassette bytes, the work folder listing, the section count, the current message
// and the Modified flag unchanged. Parameterised suites cross WAV flavours with both cassette
// kinds and walk a table of bad inputs; length checks use kTolerance.
constexpr double kTolerance = 0.010;  // seconds

class Import : public test::MeetingFixture {
protected:
    // Each call makes a fresh ImportJob on the fixture's document and message table, points its
    // temp folder at the test's own directory, and runs it once on the given file.
    ImportOutcome import(const QString& file) {
        ImportJob job(doc(), messages);
        job.setTempFolder(m_dir.path());
        return job.run(file);
    }
    // Two sections, so that an import has a table and audio to keep.
    void startMeeting(bool compressed) {
        // The PCM meeting gets two mono 16-bit 22050 Hz tones of 0.4 s and 0.6 s. The compressed
        // meeting gets its two sections through the same import path, so a failing import here
        // stops the helper before m_first is taken.
        if (!compressed) {
            openPcm(22050, 1, 16,
                    {{test::pcmTone(22050, 1, 16, 0.4, 1)}, {test::pcmTone(22050, 1, 16, 0.6, 2)}});
        } else {
            newMeeting(true, 22050);
            for (int i = 0; i < 2; ++i) {
                const QString ogg = path(QStringLiteral("start%1.ogg").arg(i));
                test::writeOgg(ogg, 22050, 1, 0.5);
                ASSERT_TRUE(import(ogg).imported);
            }
        }
        // Snapshot of section 1's audio, compared by expectImported to show that earlier sections
        // are not rewritten.
        m_first = sectionAudio(1);
        ASSERT_FALSE(m_first.isEmpty());
    }
    // The new section must be number 3 and become the current message. messages.value(0) yields an
    // empty text instead of going out of range when the outcome has no message.
    void expectImported(const ImportOutcome& o, double seconds, const QString& name) {
        ASSERT_TRUE(o.imported) << qPrintable(o.messages.value(0).text);
        EXPECT_EQ(o.section, 3);
        EXPECT_EQ(doc().cassette.SectionCount, 3);
        EXPECT_EQ(doc().cassette.MessageNumber(), 3);
        EXPECT_TRUE(doc().state.Modified);
        EXPECT_NEAR(sectionSeconds(3), seconds, kTolerance);
        EXPECT_EQ(sectionUserName(3), name);
        // The sections before it are untouched.
        EXPECT_EQ(sectionAudio(1), m_first);
    }
    QByteArray m_first;
};

// coding is a libsndfile SF_FORMAT_* subtype, and name becomes part of the generated test name.
struct WavCase {
    const char* name;
    int rate, channels, coding;
    bool extensible;
};

// The parameter pairs a WAV flavour with whether the meeting is compressed.
class ImportWav : public Import, public ::testing::WithParamInterface<std::tuple<WavCase, bool>> {};

TEST_P(ImportWav, BecomesALastSectionOfTheSameLength) {
    const auto [c, compressed] = GetParam();
    startMeeting(compressed);
    const QString file = path(QStringLiteral("Talk.wav"));
    test::writeSndfileWav(file, c.rate, c.channels, c.coding, c.extensible, 1.3);
    // ADPCM fills its last block: the file holds a little more than 1.3 s.
    expectImported(import(file), test::sndfileSeconds(file), QStringLiteral("Talk"));
    // The stamped name is checked only in a PCM meeting.
    if (!compressed) {
        // The name is stamped in the converter's colour.
        const auto r = doc().cassette.LookUp(3);
        ASSERT_TRUE(r);
        // The name text must begin with that prefix and hold exactly three '%' signs, so it splits
        // into four fields.
        EXPECT_TRUE(r->nameText().startsWith("8388608%")) << r->nameText().constData();
        EXPECT_EQ(r->nameText().count('%'), 3);
    }
}

// Eight flavours: sample formats from unsigned 8-bit to float, an extensible header, an unusually
// low rate of 7350 Hz, and IMA ADPCM.
const WavCase kWavCases[] = {
    {"u8_mono_22050", 22050, 1, SF_FORMAT_PCM_U8, false},
    {"s16_stereo_44100", 44100, 2, SF_FORMAT_PCM_16, false},
    {"s24_mono_48000", 48000, 1, SF_FORMAT_PCM_24, false},
    {"s32_stereo_32000", 32000, 2, SF_FORMAT_PCM_32, false},
    {"float_stereo_44100", 44100, 2, SF_FORMAT_FLOAT, false},
    {"extensible_s16_stereo", 44100, 2, SF_FORMAT_PCM_16, true},
    {"s16_mono_7350", 7350, 1, SF_FORMAT_PCM_16, false},
    {"ima_adpcm_mono_16000", 16000, 1, SF_FORMAT_IMA_ADPCM, false},
};

// Combine gives 8 × 2 = 16 tests. The name generator must return a plain identifier, for example
// "u8_mono_22050" plus "_into_pcm" or "_into_compressed".
INSTANTIATE_TEST_SUITE_P(Flavours, ImportWav,
                         ::testing::Combine(::testing::ValuesIn(kWavCases), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "_into_compressed" : "_into_pcm");
                         });

TEST_F(Import, Mp3CbrAndVbrWithTheirId3v2Titles) {
    startMeeting(false);
    const QString wav = path("tone.wav");
    test::writeSndfileWav(wav, 44100, 2, SF_FORMAT_PCM_16, false, 2.0);
    const QString cbr = path("cbr.mp3");
    const QString vbr = path("vbr.mp3");
    // lame builds a 96 kbit/s CBR file and a -V 6 VBR file from the same 2.0 s stereo tone, each
    // carrying its title only in an ID3v2 tag.
    ASSERT_EQ(test::runTool(QStringLiteral("lame"),
                            {QStringLiteral("--quiet"), QStringLiteral("--cbr"), QStringLiteral("-b"),
                             QStringLiteral("96"), QStringLiteral("--tt"), QStringLiteral("Budget"),
                             QStringLiteral("--id3v2-only"), wav, cbr})
                  .exitCode,
              0);
    ASSERT_EQ(test::runTool(QStringLiteral("lame"),
                            {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("6"),
                             QStringLiteral("--tt"), QStringLiteral("Überblick"),
                             QStringLiteral("--id3v2-only"), wav, vbr})
                  .exitCode,
              0);
    // The CBR file becomes section 3 through expectImported; the VBR file then becomes section 4,
    // so its checks are written out by hand.
    expectImported(import(cbr), 2.0, QStringLiteral("Budget"));
    const ImportOutcome o = import(vbr);
    ASSERT_TRUE(o.imported) << qPrintable(o.messages.value(0).text);
    EXPECT_NEAR(sectionSeconds(4), 2.0, kTolerance);
    EXPECT_EQ(sectionUserName(4), QStringLiteral("Überblick"));
    // The converter reports the import under its own number, unchanged.
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_EQ(o.messages[0].caption, messages[116]);
    EXPECT_EQ(o.messages[0].text, QStringLiteral("Conversion Done! File vbr.mp3 imported!"));
    const QStringList log = QString::fromUtf8(test::readFile(path(QString(AudioConverter::kLogName))))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(log.last(), QStringLiteral("[ACMConvert]: Conversion Done! File vbr.mp3 imported!"));
}

TEST_F(Import, Mp3WithoutTagIsNamedAfterItsFile) {
    startMeeting(false);
    const QString mp3 = path("Q3 review.mp3");
    test::writeMp3(mp3, 32000, 1, 64, 1.0);
    // With no tag, the section takes the file's base name, spaces kept and extension dropped.
    expectImported(import(mp3), 1.0, QStringLiteral("Q3 review"));
}

TEST_F(Import, OggTitleNamesTheSectionOfAnUncompressedMeeting) {
    startMeeting(false);
    const QString ogg = path("file.ogg");
    test::writeOgg(ogg, 44100, 2, 1.7, {QStringLiteral("TITLE=Budget")});
    const ImportOutcome o = import(ogg);
    expectImported(o, 1.7, QStringLiteral("Budget"));
    // An Ogg import reports under caption messages[113], not the 116 used for MP3.
    EXPECT_EQ(o.messages.value(0).caption, messages[113]);
}

// A compressed meeting's sections share one format: an Ogg file made as the
// meeting makes its sections is kept byte for byte, any other rate, channel
// count or quality is converted, so that it plays at its own speed and joins
// with takes page by page.
TEST_F(Import, OggIntoACompressedMeetingTakesTheMeetingsFormat) {
    // Only the first row matches the meeting's 22050 Hz, mono and 0.3 quality, which the
    // EncoderSetup comparison below also assumes.
    const struct {
        const char* name;
        int rate, channels;
        float quality;
        bool kept;
    } cases[] = {
        {"the meeting's own", 22050, 1, 0.3f, true},
        {"another rate", 44100, 1, 0.3f, false},
        {"stereo at another rate", 44100, 2, 0.3f, false},
        {"another quality", 22050, 1, 0.9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass expects its import to be section 3, so each pass needs a fresh two-section
        // meeting from startMeeting.
        startMeeting(true);
        const QString ogg = path("Budget talk.ogg");
        {
            // A 1.7 s tone at the row's rate and channel count is encoded with a fixed serial and
            // a TITLE comment. The old file is removed first so that an earlier pass's output
            // cannot be read instead.
            const QByteArray pcm = test::pcmTone(c.rate, c.channels, 16, 1.7);
            TOvOggVorbis codec;
            codec.SetSampleRate(c.rate);
            codec.SetChannels(c.channels);
            codec.SetBits(16);
            codec.SetCompression(c.quality);
            codec.SetSerial(1234567890);
            codec.SetComments({QStringLiteral("TITLE=Budget")});
            QFile::remove(ogg);
            ASSERT_TRUE(codec.PrepareEncode(ogg));
            codec.Encode(pcm.constData(), pcm.size());
            codec.Encode(nullptr, 0);
            codec.FinishEncode();
        }
        // Unlike the uncompressed meeting, the TITLE comment is not used here: the name comes from
        // the file, "Budget talk".
        expectImported(import(ogg), 1.7, QStringLiteral("Budget talk"));
        const QString section = doc().files.TempFolder() + WorkingFiles::sectionFileName(3);
        // A file already in the meeting's format must be stored without change.
        if (c.kept) {
            EXPECT_EQ(sectionAudio(3), test::readFile(ogg));
            continue;
        }
        // A converted section must carry the same stream headers the encoder writes for 22050 Hz
        // mono at quality 0.3.
        const auto headers = TOvOggVorbis::ReadStreamHeaders(section);
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->setup, TOvOggVorbis::EncoderSetup(22050, 1, 0.3f));
        // It sounds as the file did, at the meeting's rate.
        TOvOggVorbis source;
        // The reference is the original file decoded and converted to 22050 Hz mono 16-bit. The
        // section is decoded without conversion, because it should already be in that format, and
        // both must give the same byte count.
        source.SetConvertPCMOnDecode(true);
        source.SetSampleRate(22050);
        source.SetChannels(1);
        source.SetBits(16);
        ASSERT_TRUE(source.PrepareDecode(ogg));
        QByteArray expected(source.Size(), '\0');
        expected.resize(source.Decode(expected.data(), expected.size()));
        source.FinishDecode();
        TOvOggVorbis imported;
        imported.SetConvertPCMOnDecode(false);
        imported.SetBits(16);
        ASSERT_TRUE(imported.PrepareDecode(section));
        QByteArray got(imported.Size(), '\0');
        got.resize(imported.Decode(got.data(), got.size()));
        imported.FinishDecode();
        ASSERT_EQ(got.size(), expected.size());
        // Samples are read as little-endian signed 16-bit pairs; the loop bound keeps i + 1 inside
        // the buffer. The relative RMS error, sqrt of summed squared difference over summed
        // squared reference, must stay under 0.25. For example, a uniform 10 % error on every
        // sample gives 0.1.
        double diff = 0, level = 0;
        for (qsizetype i = 0; i + 1 < got.size(); i += 2) {
            const double x = qint16(quint8(got[i]) | quint8(got[i + 1]) << 8);
            const double y = qint16(quint8(expected[i]) | quint8(expected[i + 1]) << 8);
            diff += (x - y) * (x - y);
            level += y * y;
        }
        EXPECT_LT(std::sqrt(diff / level), 0.25);
    }
}

// The meeting's quality, not the default one.
TEST_F(Import, WavIntoACompressedMeetingIsEncodedAtTheMeetingsQuality) {
    // The quality is set on the cassette after the meeting starts, and the header must show it
    // scaled by 0.1: 1, 5 and 9 give 0.1, 0.5 and 0.9.
    for (const int quality : {1, 5, 9}) {
        SCOPED_TRACE(quality);
        startMeeting(true);
        doc().cassette.OggQuality = quality;
        const QString wav = path("w.wav");
        test::writeSndfileWav(wav, 22050, 1, SF_FORMAT_PCM_16, false, 1.0);
        ASSERT_TRUE(import(wav).imported);
        const auto headers =
            TOvOggVorbis::ReadStreamHeaders(doc().files.TempFolder() + WorkingFiles::sectionFileName(3));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->setup, TOvOggVorbis::EncoderSetup(22050, 1, float(quality) * 0.1f));
    }
}

// A 44100 Hz stereo WAV must be stored as a mono 22050 Hz section, matching the meeting.
TEST_F(Import, StereoWavIntoACompressedMeetingBecomesMonoAtItsRate) {
    startMeeting(true);
    const QString wav = path("s.wav");
    test::writeSndfileWav(wav, 44100, 2, SF_FORMAT_PCM_16, false, 1.0);
    ASSERT_TRUE(import(wav).imported);
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    ASSERT_TRUE(codec.PrepareDecode(doc().files.TempFolder() + WorkingFiles::sectionFileName(3)));
    EXPECT_EQ(codec.Channels(), 1);
    EXPECT_EQ(codec.SampleRate(), 22050);
    codec.FinishDecode();
}

// The text file is refused with "Cannot open" and its full path. The missing WAV is refused too,
// but only the section count is checked for it.
TEST_F(Import, UnknownExtensionsAndMissingFilesAreRefused) {
    startMeeting(false);
    test::writeFile(path("notes.txt"), "hello");
    ImportOutcome o = import(path("notes.txt"));
    EXPECT_FALSE(o.imported);
    EXPECT_EQ(o.messages.value(0).text, QStringLiteral("Cannot open ") + path("notes.txt"));
    o = import(path("gone.wav"));
    EXPECT_FALSE(o.imported);
    EXPECT_EQ(doc().cassette.SectionCount, 2);
}

// ---- inputs that must be refused, leaving the meeting as it was

QByteArray le32(quint32 v) {
    // The four bytes are copied in memory order, which gives the little-endian layout RIFF needs
    // on a little-endian host.
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// A RIFF WAVE file with the given format tag and a data chunk claiming
// dataSize bytes but holding `held`.
QByteArray rawWav(quint16 tag, quint32 dataSize, int held) {
    // The 16-byte fmt chunk holds the tag at bytes 0–1, channels at 2–3, rate at 4–7, byte rate at
    // 8–11, block align at 12–13 and bits at 14–15. The data bytes are filled with 0x11.
    QByteArray fmt(16, '\0');
    fmt[0] = char(tag & 0xFF);
    fmt[1] = char(tag >> 8);
    fmt[2] = 1;                      // channels
    fmt.replace(4, 4, le32(22050));  // rate
    fmt.replace(8, 4, le32(44100));  // bytes per second
    fmt[12] = 2;                     // block align
    fmt[14] = 16;                    // bits
    // The RIFF size counts the body only. For example, rawWav(1, 1000000, 4000) gives 4 + 4 + 4 +
    // 16 + 4 + 4 + 4000 = 4036, while its data size field still says 1000000.
    QByteArray body = "WAVEfmt " + le32(16) + fmt + "data" + le32(dataSize) + QByteArray(held, '\x11');
    return "RIFF" + le32(quint32(body.size())) + body;
}

// file is a name inside the test folder, make receives its full path plus the folder for scratch
// files, and expectedText is matched as a substring of the single message.
struct BadInput {
    const char* name;
    const char* file;
    // Writes the file into folder.
    void (*make)(const QString& path, const QString& folder);
    bool intoCompressed;
    const char* expectedText;  // a part of the message
};

void truncatedMp3(const QString& p, const QString&) {
    test::writeMp3(p, 44100, 2, 128, 2.0);
    QFile f(p);
    // A 2.0 s 128 kbit/s stereo MP3 is cut to half its size plus 7 bytes.
    ASSERT_TRUE(f.resize(f.size() / 2 + 7));
}
void garbageMp3(const QString& p, const QString&) {
    test::writeMp3(p, 44100, 2, 128, 2.0);
    QByteArray bytes = test::readFile(p);
    const QByteArray junk(700, '\x5A');
    // 700 bytes of 0x5A are spliced into the middle of an otherwise valid MP3.
    bytes.insert(bytes.size() / 2, junk);
    test::writeFile(p, bytes);
}
void lyingWav(const QString& p, const QString&) {
    test::writeFile(p, rawWav(1, 1000000, 4000));
}
void unsupportedWav(const QString& p, const QString&) {
    test::writeFile(p, rawWav(0x1234, 4000, 4000));
}
void chainedOgg(const QString& p, const QString& folder) {
    test::writeOgg(folder + "/one.ogg", 22050, 1, 0.5, {}, 11);
    test::writeOgg(folder + "/two.ogg", 22050, 1, 0.5, {}, 22);
    // Two separately written 0.5 s Ogg files are joined end to end; the two parts stay in the
    // folder beside the input.
    test::writeFile(p, test::readFile(folder + "/one.ogg") + test::readFile(folder + "/two.ogg"));
}
void empty(const QString& p, const QString&) {
    test::writeFile(p, QByteArray());
}
void text(const QString& p, const QString&) {
    test::writeFile(p, QByteArray("These are not the minutes you are looking for.\n").repeated(40));
}
void anyMp3(const QString& p, const QString&) {
    // A valid MP3, refused only when the meeting is compressed.
    test::writeMp3(p, 22050, 1, 32, 0.5);
}

const BadInput kBadInputs[] = {
    {"truncated_mp3", "t.mp3", truncatedMp3, false, "Cannot read from file: t.mp3"},
    {"garbage_between_mp3_frames", "g.mp3", garbageMp3, false, "Cannot read from file: g.mp3"},
    {"wav_data_size_beyond_the_file", "l.wav", lyingWav, false, "Not a valid Wave (RIFF) File"},
    {"wav_data_size_beyond_the_file_compressed", "l.wav", lyingWav, true, "Not a valid Wave (RIFF) File"},
    {"wav_of_an_unknown_codec", "u.wav", unsupportedWav, false, "File Format not Supported!"},
    {"wav_of_an_unknown_codec_compressed", "u.wav", unsupportedWav, true, "File Format not Supported!"},
    {"chained_ogg", "c.ogg", chainedOgg, false, "more than one Ogg stream"},
    {"chained_ogg_compressed", "c.ogg", chainedOgg, true, "more than one Ogg stream"},
    {"empty_wav", "e.wav", empty, false, "Not a valid Wave (RIFF) File"},
    {"empty_mp3", "e.mp3", empty, false, "Cannot read from file: e.mp3"},
    {"empty_ogg", "e.ogg", empty, false, "is not valid Ogg Vorbis file"},
    {"empty_ogg_compressed", "e.ogg", empty, true, "is not valid Ogg Vorbis file"},
    {"text_as_wav", "x.wav", text, true, "Not a valid Wave (RIFF) File"},
    {"text_as_mp3", "x.mp3", text, false, "Cannot read from file: x.mp3"},
    {"text_as_ogg", "x.ogg", text, false, "is not valid Ogg Vorbis file"},
    {"mp3_into_compressed", "m.mp3", anyMp3, true, "already compressed to OGG format"},
};

class ImportRefuses : public Import, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ImportRefuses, LeavesTheMeetingAsItWas) {
    const BadInput& c = GetParam();
    startMeeting(c.intoCompressed);
    const QString file = path(QString::fromLatin1(c.file));
    c.make(file, m_dir.path());
    // Modified is cleared and the snapshots are taken after setup and input creation, so only the
    // import's own effects are measured.
    doc().state.Modified = false;
    const QByteArray before = cassetteBytes();
    // Hidden files are listed too, so any temporary left in the work folder fails the test.
    const QStringList workBefore = QDir(workFolder()).entryList(QDir::Files | QDir::Hidden);
    const int current = doc().cassette.MessageNumber();

    const ImportOutcome o = import(file);
    EXPECT_FALSE(o.imported);
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_TRUE(o.messages[0].text.contains(QLatin1String(c.expectedText))) << qPrintable(o.messages[0].text);
    EXPECT_EQ(cassetteBytes(), before);
    EXPECT_EQ(QDir(workFolder()).entryList(QDir::Files | QDir::Hidden), workBefore);
    EXPECT_EQ(doc().cassette.SectionCount, 2);
    EXPECT_EQ(doc().cassette.MessageNumber(), current);
    EXPECT_FALSE(doc().state.Modified);
    // A refused import must also leave the document not busy.
    EXPECT_FALSE(doc().state.Busy);
}

// Each instance is named by its name field, for example
// BadInputs/ImportRefuses.LeavesTheMeetingAsItWas/truncated_mp3.
INSTANTIATE_TEST_SUITE_P(BadInputs, ImportRefuses, ::testing::ValuesIn(kBadInputs),
                         [](const auto& p) { return std::string(p.param.name); });

// A disk that fills up in the middle of an import: the working cassette keeps
// its bytes and its table, and nothing is left beside it.
TEST_F(Import, FullDiskLeavesTheCassetteByteForByte) {
    startMeeting(false);
    const QString wav = path("long.wav");
    test::writeSndfileWav(wav, 22050, 1, SF_FORMAT_PCM_16, false, 3.0);
    const QByteArray before = cassetteBytes();
    ImportOutcome o;
    {
        // The limit holds only inside this block and allows the cassette's size plus 20000 bytes.
        // Three seconds of mono 16-bit audio at 22050 Hz is 22050 × 2 × 3 = 132300 bytes, so
        // appending it cannot fit.
        test::FileSizeLimit limit(before.size() + 20000);
        o = import(wav);
    }
    EXPECT_FALSE(o.imported);
    ASSERT_EQ(o.messages.size(), 1);
    // The write failure is reported under caption 116 with " #161" appended.
    EXPECT_EQ(o.messages[0].caption, messages[116] + QStringLiteral(" #161"));
    EXPECT_EQ(cassetteBytes(), before);
    // The appender's side file next to the working cassette must be gone after the failure.
    EXPECT_FALSE(QFileInfo::exists(
        PcmSectionAppender::besideName(doc().files.TempFolder() + WorkingFiles::kCassette)));
    EXPECT_EQ(doc().cassette.SectionCount, 2);
}

// The new cassette takes the old one's place only once complete: a copy of
// the working cassette taken at any moment of the import reads as the old
// table or as the new one, never as anything else.
TEST_F(Import, TheWorkingCassetteIsNeverHalfWritten) {
    startMeeting(false);
    const QString cassette = doc().files.TempFolder() + WorkingFiles::kCassette;
    const QByteArray before = test::readFile(cassette);
    const QString wav = path("w.wav");
    test::writeSndfileWav(wav, 22050, 1, SF_FORMAT_PCM_16, false, 2.0);
    // Looks at the working cassette whenever the import reports progress.
    struct Watcher : NoProgress {
        QString file;
        QByteArray expected;
        int seen = 0;
        void advance(qint64) override {
            ++seen;
            EXPECT_EQ(test::readFile(file), expected);
        }
    } watcher;
    watcher.file = cassette;
    watcher.expected = before;
    ImportJob job(doc(), messages);
    job.setTempFolder(m_dir.path());
    job.setProgress(&watcher);
    ASSERT_TRUE(job.run(wav).imported);
    // At least one report is required; without any, the Watcher's check would pass without looking
    // at the file.
    EXPECT_GT(watcher.seen, 0);
    const QByteArray after = test::readFile(cassette);
    // The last 8 + 2 × 140 = 288 bytes of the old file are left out; every byte before them must
    // be unchanged after the import.
    EXPECT_EQ(after.left(before.size() - 8 - 2 * 140), before.left(before.size() - 8 - 2 * 140));
    EXPECT_NEAR(sectionSeconds(3), 2.0, kTolerance);
}

}  // namespace
}  // namespace quillon
