// Recording through the controller on the simulated devices: new sections
// and inserts for both cassette kinds, the rate fallback, the limits, the
// voice-operated gate, pause and the partly filled block.

#include <QFile>

#include "audio_test_support.h"
#include "codec/ogg_vorbis.h"
#include "controller_fixture.h"
#include "document/meeting_file_reader.h"
#include "sound/wav_file.h"

namespace quillon::test {
namespace {

// The PCM of a compressed section's working file, decoded at 16 bits.
QByteArray decodedSection(const QString& tempFolder, int n) {
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    codec.SetBits(16);
    if (!codec.PrepareDecode(tempFolder + WorkingFiles::sectionFileName(n))) return {};
    QByteArray pcm;
    std::vector<char> buffer(65536);
    for (qint64 got; (got = codec.Decode(buffer.data(), qint64(buffer.size()))) > 0;)
        pcm.append(buffer.data(), got);
    codec.FinishDecode();
    return pcm;
}

QByteArray wavAudio(const QString& path) {
    WavReader r;
    if (!r.open(path)) return {};
    return r.readAll();
}

using RecordingTest = ControllerFixture;

TEST_F(RecordingTest, APcmTakeLandsByteExactInANewSection) {
    const WaveFormat format{44100, 1, 8};
    audio.input = WriteToneWav(root.filePath(QStringLiteral("in.wav")), format, 440, 3.0);
    newMeeting(44100, 1, 8);
    record(2000);

    EXPECT_EQ(cassette().SectionCount, 1);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("1/1"));
    const QByteArray take = sectionAudio(1);
    // All that was captured up to Stop, the last block's part included.
    EXPECT_EQ(take.size(), 2 * 44100);
    EXPECT_EQ(take, wavAudio(audio.input).left(take.size()));
    EXPECT_TRUE(view().ticker().contains(QStringLiteral("13.12.2026"))) << qPrintable(view().ticker());
    EXPECT_EQ(view().status(TransportButton::Record), ButtonStatus::UnpressedOK);
    EXPECT_EQ(view().status(TransportButton::Stop), ButtonStatus::UnpressedNO);
    EXPECT_EQ(view().trayIcon(), QStringLiteral("idle1.ico"));
    EXPECT_TRUE(controller->document().state.Modified);

    // A second take follows the first; the table holds both.
    record(1000);
    EXPECT_EQ(cassette().SectionCount, 2);
    EXPECT_EQ(sectionAudio(1), take);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("2/2"));
}

TEST_F(RecordingTest, AnOggTakeDecodesToTheLengthRecorded) {
    audio.input = QStringLiteral("tone:440");
    newMeeting(22050, 1, 16, true, 3);
    record(3000);
    EXPECT_EQ(cassette().SectionCount, 1);
    const QString meeting = root.filePath(QStringLiteral("ogg.qln"));
    prompts.saveNames.push_back(meeting);
    ASSERT_TRUE(controller->saveAs());
    EXPECT_EQ(VerifyMeetingFile(meeting), QStringList());
    QString error;
    const std::optional<MeetingFileContents> contents = ReadMeetingFile(meeting, &error);
    ASSERT_TRUE(contents && contents->table) << qPrintable(error);
    ASSERT_EQ(contents->table->records.size(), 1u);
    const SectionRecord& r = contents->table->records[0];
    const std::optional<double> seconds = OggStreamSeconds(meeting, r.start, r.end);
    ASSERT_TRUE(seconds);
    // Whole blocks of 1,024 bytes were taken, 44,100 bytes a second.
    EXPECT_NEAR(*seconds, 3.0, 0.05);
}

// Lengths in seconds of the sections of a saved meeting file.
std::vector<double> savedSectionSeconds(const QString& meeting) {
    std::vector<double> out;
    const std::optional<MeetingFileContents> contents = ReadMeetingFile(meeting);
    if (!contents || !contents->table) return out;
    for (const SectionRecord& r : contents->table->records) {
        if (!r.isLive()) continue;
        if (contents->kind == MeetingKind::Ogg)
            out.push_back(OggStreamSeconds(meeting, r.start, r.end).value_or(-1));
        else
            out.push_back(double(r.end - r.start) / 44100);
    }
    return out;
}

// Inserts at the start, in the middle and at the end of the middle section
// of three: the take goes exactly there and the later section moves by it.
TEST_F(RecordingTest, PcmInsertsGoWhereThePositionStandsAndShiftTheLaterSections) {
    const WaveFormat format{44100, 1, 8};
    audio.input = WriteToneWav(root.filePath(QStringLiteral("in.wav")), format, 330, 5.0);
    const QByteArray source = wavAudio(audio.input);
    struct Case {
        const char* name;
        double at;  // fraction of section 2
    };
    for (const Case c : {Case{"start", 0.0}, Case{"middle", 0.5}, Case{"end", 1.0}}) {
        SCOPED_TRACE(c.name);
        newMeeting(44100, 1, 8);
        record(1000);
        record(2000);
        record(1000);
        const QByteArray before1 = sectionAudio(1), before2 = sectionAudio(2), before3 = sectionAudio(3);
        transport().navigator().SelectSection(2);
        const qint64 offset = qint64(c.at * before2.size());
        transport().navigator().setPositionerProgress(offset);
        record(500, true);
        EXPECT_EQ(cassette().SectionCount, 3);
        EXPECT_EQ(cassette().MessageNumber(), 2);
        const QByteArray after2 = sectionAudio(2);
        const qint64 take = after2.size() - before2.size();
        EXPECT_NEAR(double(take), 22050, 1024);
        EXPECT_EQ(after2, before2.left(offset) + source.left(take) + before2.mid(offset));
        EXPECT_EQ(sectionAudio(1), before1);
        EXPECT_EQ(sectionAudio(3), before3);
        const std::optional<SectionRecord> r3 = cassette().LookUp(3);
        ASSERT_TRUE(r3);
        EXPECT_EQ(r3->start, cassette().LookUp(2)->end);
        EXPECT_EQ(cassette().CurrentPos(), cassette().LookUp(2)->start + offset + take);
        EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kInsert));
        EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kJournal));
    }
}

TEST_F(RecordingTest, OggInsertsLengthenTheirSectionOnly) {
    audio.input = QStringLiteral("tone:440");
    for (const double at : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(at);
        newMeeting(22050, 1, 16, true, 3);
        record(2000);
        record(2000);
        transport().navigator().SelectSection(1);
        Cassette& c = cassette();
        c.setCurrentPos(qint64(at * (c.MessageEnd() - c.MessageStart())));
        record(1000, true);
        EXPECT_EQ(c.SectionCount, 2);
        const QString meeting = root.filePath(QStringLiteral("insert-%1.qln").arg(at));
        prompts.saveNames.push_back(meeting);
        prompts.answers.push_back(MsgResult::No);  // the save question before the next new meeting
        ASSERT_TRUE(controller->saveAs());
        EXPECT_EQ(VerifyMeetingFile(meeting), QStringList());
        const std::vector<double> seconds = savedSectionSeconds(meeting);
        ASSERT_EQ(seconds.size(), 2u);
        // Joined streams overlap by a few milliseconds at each joint.
        EXPECT_NEAR(seconds[0], 3.0, 0.08);
        EXPECT_NEAR(seconds[1], 2.0, 0.05);
    }
}

// Inserts into compressed sections that can't be joined page by page: a
// section of another set-up is made anew around the take (under the
// progress window); a section that can't be read stays as it was, and the
// take becomes a new last section, with a message that says so. Nothing is
// lost either way, and no exception reaches the caller.
TEST_F(RecordingTest, OggInsertsIntoSectionsThatDoNotJoinLoseNothing) {
    audio.input = QStringLiteral("tone:440");
    struct Case {
        const char* name;
        bool damaged;
    };
    for (const Case c : {Case{"another quality", false}, Case{"damaged", true}}) {
        SCOPED_TRACE(c.name);
        newMeeting(22050, 1, 16, true, 3);
        record(2000);
        record(1000);
        // Section 1 replaced by a file made elsewhere.
        const QString file = tempFolder() + WorkingFiles::sectionFileName(1);
        if (c.damaged) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("OggS") + QByteArray(8000, 'z'));
        } else {
            const QByteArray pcm = makeTone({22050, 1, 16}, 300, 2.0, 0.5);
            TOvOggVorbis codec;
            codec.SetSampleRate(22050);
            codec.SetChannels(1);
            codec.SetBits(16);
            codec.SetCompression(0.9f);
            QFile::remove(file);
            ASSERT_TRUE(codec.PrepareEncode(file));
            codec.Encode(pcm.constData(), pcm.size());
            codec.Encode(nullptr, 0);
            codec.FinishEncode();
        }
        const QByteArray stored = test::readFile(file);
        Cassette& cas = cassette();
        cas.SetRecordRange(1, 0, stored.size());
        transport().navigator().SelectSection(1);
        cas.setCurrentPos(stored.size() / 2);
        prompts.shown.clear();
        prompts.progressWindow.captions.clear();
        record(1000, true);

        EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kInsert));
        EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kJournal));
        const QString meeting = root.filePath(QStringLiteral("%1.qln").arg(QLatin1String(c.name)));
        prompts.saveNames.push_back(meeting);
        ASSERT_TRUE(controller->saveAs());
        // Only the damage that was there before.
        EXPECT_EQ(VerifyMeetingFile(meeting),
                  c.damaged ? QStringList{QStringLiteral("record 1: its bytes are not an Ogg Vorbis stream")}
                            : QStringList());
        const std::vector<double> seconds = savedSectionSeconds(meeting);
        if (c.damaged) {
            EXPECT_EQ(transport().recorder().lastTake(), Recorder::TakeOutcome::KeptApart);
            EXPECT_EQ(cas.SectionCount, 3);
            EXPECT_EQ(cas.MessageNumber(), 3);
            EXPECT_EQ(test::readFile(file), stored);
            ASSERT_EQ(seconds.size(), 3u);
            EXPECT_NEAR(seconds[2], 1.0, 0.05);
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_TRUE(
                prompts.shown.back().text.contains(QStringLiteral("could not be inserted into section 1")))
                << qPrintable(prompts.shown.back().text);
            EXPECT_TRUE(prompts.shown.back().text.contains(QStringLiteral("section 3")));
        } else {
            EXPECT_EQ(transport().recorder().lastTake(), Recorder::TakeOutcome::Stored);
            EXPECT_EQ(cas.SectionCount, 2);
            EXPECT_EQ(cas.MessageNumber(), 1);
            const auto headers = TOvOggVorbis::ReadStreamHeaders(file);
            ASSERT_TRUE(headers);
            EXPECT_EQ(headers->setup, TOvOggVorbis::EncoderSetup(22050, 1, 0.3f));
            ASSERT_EQ(seconds.size(), 2u);
            EXPECT_NEAR(seconds[0], 3.0, 0.05);
            EXPECT_EQ(prompts.progressWindow.captions, std::vector<int>{kProgressInserting});
            EXPECT_TRUE(prompts.shown.empty()) << qPrintable(prompts.texts().join(QLatin1Char('|')));
            EXPECT_GT(cas.CurrentPos(), 0);
            EXPECT_LE(cas.CurrentPos(), cas.MessageEnd());
        }
        EXPECT_NEAR(seconds[1], 1.0, 0.05);
    }
}

TEST_F(RecordingTest, AnInputWithoutTheCassettesRateRecordsAtAFallbackRate) {
    // The device gives another rate than the meeting's: the take is
    // resampled, lasts as long as it was spoken and keeps its pitch, and the
    // counter shows real time. Whole ratios and others, up and down, into
    // both cassette kinds.
    struct Case {
        const char* name;
        int meetingRate;
        quint32 deviceFormats;
        int deviceRate;
        int bits;
        bool ogg;
    };
    const Case cases[] = {
        {"44.1 kHz meeting, 22.05 kHz device", 44100, WAVE_FORMAT_2M08, 22050, 8, false},
        {"48 kHz meeting, 44.1 kHz device", 48000, WAVE_FORMAT_4M16, 44100, 16, false},
        {"32 kHz meeting, 44.1 kHz device", 32000, WAVE_FORMAT_4M08, 44100, 8, false},
        {"22.05 kHz meeting, 11.025 kHz device", 22050, WAVE_FORMAT_1M16, 11025, 16, false},
        {"44.1 kHz Ogg Vorbis meeting, 22 kHz device", 44100, WAVE_FORMAT_2M16, 22050, 16, true},
        {"48 kHz Ogg Vorbis meeting, 44.1 kHz device", 48000, WAVE_FORMAT_4M16, 44100, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        prompts.shown.clear();
        audio.inputFormats = c.deviceFormats;
        audio.input = QStringLiteral("tone:500");
        newMeeting(c.meetingRate, 1, c.bits, c.ogg);
        transport().recButtonClick();
        ASSERT_TRUE(transport().Recording);
        EXPECT_EQ(transport().recorder().CaptureRatio, double(c.meetingRate) / c.deviceRate);
        EXPECT_TRUE(prompts.texts().join(QLatin1Char('\n')).contains(controller->messages()[18]));
        advance(2100);
        EXPECT_EQ(view().counter(), QStringLiteral("00:02"));
        transport().stopButtonClick();
        const WaveFormat format{c.meetingRate, 1, c.ogg ? 16 : c.bits};
        const QByteArray take = c.ogg ? decodedSection(tempFolder(), 1) : sectionAudio(1);
        EXPECT_NEAR(double(take.size()) / format.bytesPerSecond(), 2.1, 0.005);
        // Played back, it sounds as it was spoken: as long, as high.
        outputs.clear();
        transport().playButtonClick();
        ASSERT_TRUE(transport().Playing);
        advance(2600);
        ASSERT_FALSE(transport().Playing);
        ASSERT_EQ(outputs.back()->played().size(), 1u);
        const SimulatedWaveOut::Session& heard = outputs.back()->played().front();
        EXPECT_EQ(heard.format.sampleRate, c.meetingRate);
        const ToneReport tone = analyzeTone(heard.bytes, heard.format, 500);
        ASSERT_TRUE(tone.found);
        EXPECT_NEAR(tone.hz, 500, 5);
        EXPECT_EQ(tone.longestGapMs, 0);
        EXPECT_LT(tone.phaseJump, 0.3);
        EXPECT_NEAR(tone.seconds, 2.1, 0.02);
    }
}

TEST_F(RecordingTest, LowDiskAndTheSizeLimitStopTheTakeAndKeepIt) {
    audio.input = QStringLiteral("tone:500");
    struct Case {
        const char* name;
        qint64 freeBytes;
        qint64 limit;
        int message;
    };
    for (const Case c : {Case{"low disk", 900 * 1024, 2000LL * 1048576, 39},
                         Case{"size limit", qint64(1) << 40, 60000, 40}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        prompts.shown.clear();
        soundsPlayed.clear();
        fakeVolumes.setFreeBytes(tempFolder(), qint64(1) << 40);
        cassetteLimit = c.limit;
        newMeeting(44100, 1, 8);
        transport().recButtonClick();
        ASSERT_TRUE(transport().Recording);
        advance(1000);
        fakeVolumes.setFreeBytes(tempFolder(), c.freeBytes);
        advance(1000);
        EXPECT_FALSE(transport().Recording);
        EXPECT_EQ(cassette().SectionCount, 1);
        EXPECT_GT(sectionAudio(1).size(), 0);
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_TRUE(prompts.shown.back().text.startsWith(controller->messages()[c.message].left(10)))
            << qPrintable(prompts.shown.back().text);
        EXPECT_EQ(soundsPlayed.size(), c.message == 40 ? 1 : 0);
    }
}

TEST_F(RecordingTest, APausedTakeWritesNothingAndKeepsThePartlyFilledBlock) {
    audio.input = QStringLiteral("tone:500");
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "pcm");
        controller.reset();
        const WaveFormat format{44100, 1, ogg ? 16 : 8};
        const qint64 frame = format.blockAlign();
        newMeeting(44100, 1, format.bitsPerSample, ogg);
        transport().recButtonClick();
        advance(1000);
        // Mid-block: a partly filled block comes back at the pause, with
        // full ones not yet handled.
        clock->advanceUs(7000);
        transport().pauseButtonClick();
        EXPECT_TRUE(transport().RecordingPaused);
        EXPECT_EQ(view().trayIcon(), QStringLiteral("pause.ico"));
        // All of the 1.007 s captured before the pause is in the take.
        EXPECT_EQ(transport().recorder().takeBytes(), 44408 * frame);
        advance(1000);
        EXPECT_EQ(transport().recorder().takeBytes(), 44408 * frame) << "nothing is written while paused";
        // Record while paused resumes the take.
        transport().recButtonClick();
        EXPECT_FALSE(transport().RecordingPaused);
        advance(1000);
        transport().stopButtonClick();
        EXPECT_EQ(cassette().SectionCount, 1);
        // The take is the input's tone but for the paused second, which
        // holds whole periods of it: no seam.
        const QByteArray take = ogg ? decodedSection(tempFolder(), 1) : sectionAudio(1);
        EXPECT_EQ(take.size(), (44408 + 44100) * frame);
        if (!ogg) {
            const QByteArray tone = makeTone(format, 500, 3.007);
            EXPECT_EQ(take.left(44408), tone.left(44408));
            EXPECT_EQ(take.mid(44408), tone.mid(44408 + 44100, 44100));
        }
        const ToneReport r = analyzeTone(take, format, 500);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.longestGapMs, 0);
        EXPECT_LT(r.phaseJump, 0.3);
        EXPECT_NEAR(r.seconds, 2.007, 0.01);
    }
}

TEST_F(RecordingTest, ALongNameOnTheLastSectionStaysWholeWhenATakeIsAdded) {
    // Names of 124 to 128 bytes leave no room for the record-end mark; a
    // meeting file may hold them. The last one ends in "ü" (0xFC, the
    // mark's byte).
    audio.input = QStringLiteral("tone:500");
    for (const bool ogg : {false, true}) {
        for (const int bytes : {124, 125, 126, 127, 128}) {
            SCOPED_TRACE(testing::Message() << (ogg ? "ogg " : "pcm ") << bytes << " bytes");
            controller.reset();
            newMeeting(22050, 1, 16, ogg);
            record(300);
            QByteArray text = "0%13.12.2026|0%09:30:00|0%" + QByteArray(bytes, 'a');
            text = text.left(bytes - 3) + "\xFC\xFC\xFC";
            const QByteArray field = (text + "\r" + QByteArray(128, ' ')).left(kNameFieldSize);
            {
                cassette().closeStream();
                QFile table(ogg ? controller->document().files.FTmpFooterFileName()
                                : tempFolder() + WorkingFiles::kCassette);
                ASSERT_TRUE(table.open(QIODevice::ReadWrite));
                qint64 at = 0;
                std::optional<SectionRecord> r = LookUpSection(table, ogg, 1, &at);
                ASSERT_TRUE(r);
                r->nameField = field;
                ASSERT_TRUE(WriteRecordAt(table, at, *r));
            }
            record(300);
            ASSERT_EQ(cassette().SectionCount, 2);
            EXPECT_EQ(cassette().LookUp(1)->nameField, field);
            cassette().closeStream();
            const QString meeting = root.filePath(QStringLiteral("long%1%2.qln").arg(ogg).arg(bytes));
            prompts.saveNames.push_back(meeting);
            ASSERT_TRUE(controller->saveAs());
            EXPECT_EQ(VerifyMeetingFile(meeting), QStringList());
            const std::optional<MeetingFileContents> read = ReadMeetingFile(meeting);
            ASSERT_TRUE(read && read->table);
            ASSERT_EQ(read->table->records.size(), 2u);
            EXPECT_EQ(read->table->records[0].nameField, field);
            EXPECT_EQ(read->table->records[0].nameText(), field.left(bytes));
            EXPECT_EQ(read->table->records[1].nameField.right(4), QByteArray(4, char(0xFC)));
        }
    }
}

TEST_F(RecordingTest, TheVoiceOperatedGateSkipsLongQuiet) {
    // A second of tone, three of silence, a second of tone at 11,025 Hz:
    // after the tone the gate stays open for HangBlocks - 1 = 4 blocks.
    const WaveFormat format{11025, 1, 8};
    QByteArray pcm = makeTone(format, 400, 1.0, 0.6);
    pcm += QByteArray(3 * 11025, char(0x80));
    pcm += makeTone(format, 400, 1.0, 0.6);
    const QString path = root.filePath(QStringLiteral("speech.wav"));
    WavWriter w;
    ASSERT_TRUE(w.create(path, format));
    w.write(pcm.constData(), pcm.size());
    ASSERT_TRUE(w.finish());
    audio.input = path;
    newMeeting(11025, 1, 8);
    transport().setVoiceOperated(true);
    EXPECT_EQ(store.ReadSetting(QStringLiteral("RecMode")), QStringLiteral("VOR"));
    transport().recButtonClick();
    bool quietSeen = false;
    for (int i = 0; i < 500; ++i) {
        advance(10);
        quietSeen = quietSeen || view().messageLabel() == QStringLiteral("pssst");
    }
    transport().stopButtonClick();
    EXPECT_TRUE(quietSeen);
    const qint64 blocks = sectionAudio(1).size() / 1024;
    const qint64 toneBlocks = 2 * 11025 / 1024;  // about 21
    EXPECT_GE(blocks, toneBlocks - 1);
    EXPECT_LE(blocks, toneBlocks + 4 + 2);
    // The mode can't change during a take, and normal mode writes everything.
    transport().setVoiceOperated(false);
    EXPECT_FALSE(transport().VoiceOperated);
}

}  // namespace
}  // namespace quillon::test
