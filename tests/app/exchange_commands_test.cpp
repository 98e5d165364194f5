// The exchange commands through the controller: compress and decompress
// with the program Busy until the job's end, export with the overwrite
// question, and import of an audio file as a new current section.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include "controller_fixture.h"
#include "sound/wav_file.h"

namespace quillon::test {
namespace {

// Each test starts from a running controller with a new 22,050 Hz mono 16-bit meeting and two
// recorded sections, so section numbers 1 and 2 exist.
class ExchangeCommandsTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        startController();
        newMeeting(22050, 1, 16);
        record(600);
        record(400);
        ASSERT_EQ(cassette().SectionCount, 2);
    }

    // Delivers the queued notifications of a compression until it ended.
    bool waitForCompression() {
        // QDeadlineTimer takes milliseconds: the wait gives up after 60 s, delivering events in
        // slices of at most 20 ms, and a false result means the job was still running at the
        // deadline.
        const QDeadlineTimer deadline(60000);
        while (controller->compressionRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !controller->compressionRunning();
    }

    // Bytes of section n, taken as its record's end minus start; -1 when LookUp finds no record.
    qint64 sectionBytes(int n) {
        const auto r = cassette().LookUp(n);
        return r ? r->end - r->start : -1;
    }
};

TEST_F(ExchangeCommandsTest, CompressAndDecompressKeepTheSectionsAndHoldTheProgramBusyMeanwhile) {
    // Sizes before the round trip, compared with the decompressed sections at the end.
    const qint64 first = sectionBytes(1), second = sectionBytes(2);
    // The fake prompts answer the compress dialog from this queue; the recorded question says
    // whether the cassette was already compressed and gives its sample rate.
    prompts.compressions.push_back(CompressAnswer{22050, 3});
    controller->compressMeeting();
    ASSERT_EQ(prompts.compressQuestions.size(), 1u);
    EXPECT_FALSE(prompts.compressQuestions[0].compressed);
    EXPECT_EQ(prompts.compressQuestions[0].sampleRate, 22050);
    // While the sections are encoded, file commands wait.
    EXPECT_TRUE(controller->document().state.Busy);
    // A file command during the job must be ignored, so no new-meeting format question is asked.
    controller->newMeeting();
    EXPECT_TRUE(prompts.formats.empty());
    ASSERT_TRUE(waitForCompression());
    EXPECT_FALSE(controller->document().state.Busy);
    EXPECT_TRUE(cassette().isVorbis());
    EXPECT_EQ(cassette().SectionCount, 2);
    EXPECT_EQ(cassette().MessageNumber(), 1);
    EXPECT_TRUE(controller->document().state.Modified);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("1/2"));

    // The second dialog sees a compressed cassette, and this answer turns it back to PCM.
    prompts.compressions.push_back(CompressAnswer{22050, 0});
    controller->compressMeeting();
    EXPECT_TRUE(prompts.compressQuestions.back().compressed);
    ASSERT_TRUE(waitForCompression());
    EXPECT_FALSE(cassette().isVorbis());
    ASSERT_EQ(cassette().SectionCount, 2);
    // 10 ms of 22,050 Hz 16-bit mono either way.
    EXPECT_NEAR(sectionBytes(1), first, 441);
    EXPECT_NEAR(sectionBytes(2), second, 441);
}

TEST_F(ExchangeCommandsTest, ACancelledDialogChangesNothing) {
    controller->document().state.Modified = false;
    // An empty optional is a cancelled dialog: no job starts and Modified stays as cleared above.
    prompts.compressions.push_back(std::nullopt);
    controller->compressMeeting();
    EXPECT_FALSE(controller->compressionRunning());
    EXPECT_FALSE(controller->document().state.Busy);
    EXPECT_FALSE(cassette().isVorbis());
    EXPECT_FALSE(controller->document().state.Modified);
}

TEST_F(ExchangeCommandsTest, ExportAsksBeforeReplacingAFileAndWritesTheSectionsAudio) {
    const QString target = root.path() + QStringLiteral("/Talk.wav");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older file");
    }
    ExportRequest request;
    request.audio = true;
    request.audioFile = target;
    request.type = AudioFileType::Wav;
    request.range = ExportRange::Section;
    request.bits = 16;

    // The user keeps the older file.
    prompts.exports.push_back(request);
    // Cancel to the overwrite question leaves the older file's bytes in place.
    prompts.answers.push_back(MsgResult::Cancel);
    controller->exportMeeting();
    ASSERT_EQ(prompts.exportQuestions.size(), 1u);
    EXPECT_TRUE(prompts.exportQuestions[0].hasAudio);
    EXPECT_EQ(prompts.exportQuestions[0].sections, 2);
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("older file"));
    }

    // Now they replace it.
    const std::size_t boxes = prompts.shown.size();
    prompts.exports.push_back(request);
    prompts.answers.push_back(MsgResult::Ok);
    controller->exportMeeting();
    EXPECT_FALSE(controller->document().state.Busy);
    WavReader wav;
    ASSERT_TRUE(wav.open(target));
    // The current section: the last one recorded.
    EXPECT_EQ(wav.readAll(), sectionAudio(cassette().MessageNumber()));
    // The overwrite question, then the done message.
    ASSERT_EQ(prompts.shown.size(), boxes + 2);
    EXPECT_TRUE(prompts.shown.back().text.contains(QStringLiteral("Talk.wav")));
}

TEST_F(ExchangeCommandsTest, ImportAddsTheFileAsTheNewCurrentSection) {
    const QString source =
        WriteToneWav(root.path() + QStringLiteral("/phone.wav"), WaveFormat{44100, 2, 16}, 440, 1.5);
    controller->document().state.Modified = false;
    prompts.importNames.push_back(source);
    controller->importAudio();
    EXPECT_FALSE(controller->document().state.Busy);
    // The import is appended after the two recorded sections and becomes current, so the label
    // reads 3/3.
    ASSERT_EQ(cassette().SectionCount, 3);
    EXPECT_EQ(cassette().MessageNumber(), 3);
    EXPECT_TRUE(controller->document().state.Modified);
    // 1.5 s at the cassette's 22,050 Hz, 16-bit mono, within 10 ms.
    EXPECT_NEAR(sectionBytes(3), 66150, 441);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("3/3"));
}

// Text bytes under a .txt name are refused: no section is added and the last box names the file.
TEST_F(ExchangeCommandsTest, ImportRefusesAFileOfAnotherKind) {
    const QString source = root.path() + QStringLiteral("/notes.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("minutes");
    }
    prompts.importNames.push_back(source);
    controller->importAudio();
    EXPECT_EQ(cassette().SectionCount, 2);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_TRUE(prompts.shown.back().text.contains(QStringLiteral("notes.txt")));
}

}  // namespace
}  // namespace quillon::test
