// The controller's start, hand-off and exit, and the recovery of a crashed
// session's working files at the next start.

#include <QFile>
#include <QSignalSpy>

#include "controller_fixture.h"
#include "document/meeting_file_reader.h"

namespace quillon::test {
namespace {

using ControllerTest = ControllerFixture;

// Covers two starts. With no arguments, the start gives a new meeting in docs with a cassette in,
// a zeroed counter, Record usable, Pause unusable and the cassette asleep. A saved one-take
// meeting is then reopened from the command line.
TEST_F(ControllerTest, StartPreparesANewMeetingOrOpensTheCommandLinesFile) {
    audio.input = QStringLiteral("tone:440");
    startController();
    MeetingDocument& doc = controller->document();
    EXPECT_TRUE(doc.state.CassetteIn);
    EXPECT_TRUE(doc.state.CurrentQLNFile.startsWith(root.filePath(QStringLiteral("docs"))));
    EXPECT_EQ(view().counter(), QStringLiteral("00:00 / 00:00"));
    EXPECT_EQ(view().status(TransportButton::Record), ButtonStatus::UnpressedOK);
    EXPECT_EQ(view().status(TransportButton::Pause), ButtonStatus::UnpressedNO);
    EXPECT_TRUE(cassette().Sleep());

    record(1100);
    // The name has a blank, so the next start receives it split into two arguments.
    const QString meeting = root.filePath(QStringLiteral("a meeting.qln"));
    prompts.saveNames.push_back(meeting);
    ASSERT_TRUE(controller->saveAs());
    // A clean shutdown before reset, unlike the crash in the recovery test.
    controller->shutdown();
    controller.reset();

    // A path with blanks comes as several arguments and is joined back.
    startController({root.filePath(QStringLiteral("a")), QStringLiteral("meeting.qln")});
    // The reopened file has the one take, shown in the message label as 1/1.
    EXPECT_EQ(controller->document().state.CurrentQLNFile, meeting);
    EXPECT_EQ(cassette().SectionCount, 1);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("1/1"));
}

TEST_F(ControllerTest, AHandOffOpensTheFileUnlessATakeOrPlaybackRuns) {
    audio.input = QStringLiteral("tone:440");
    startController();
    record(1100);
    const QString other = root.filePath(QStringLiteral("other.qln"));
    prompts.saveNames.push_back(other);
    ASSERT_TRUE(controller->saveAs());
    newMeeting(44100, 1, 8);
    // Counts the requests to bring up the window for the rest of the test.
    QSignalSpy shown(controller.get(), &Controller::showWindowRequested);

    // During a take the hand-off is ignored, and the window is not brought up.
    transport().recButtonClick();
    controller->handOff(other);
    EXPECT_NE(controller->document().state.CurrentQLNFile, other);
    EXPECT_EQ(shown.count(), 0);
    advance(500);
    transport().stopButtonClick();

    // Also during playback.
    cassette().setCurrentPos(cassette().MessageStart());
    transport().playButtonClick();
    ASSERT_TRUE(transport().Playing);
    controller->handOff(other);
    EXPECT_NE(controller->document().state.CurrentQLNFile, other);
    transport().stopButtonClick();
    advance(100);

    // Otherwise the save question comes first; Cancel keeps the meeting.
    prompts.answers.push_back(MsgResult::Cancel);
    controller->handOff(other);
    EXPECT_NE(controller->document().state.CurrentQLNFile, other);
    prompts.answers.push_back(MsgResult::No);
    controller->handOff(other);
    EXPECT_EQ(controller->document().state.CurrentQLNFile, other);
    EXPECT_EQ(cassette().SectionCount, 1);
    EXPECT_EQ(shown.count(), 1);
    controller->handOff(QStringLiteral("show"));
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(ControllerTest, ExitStopsATakeAndCancelKeepsTheProgramGoing) {
    audio.input = QStringLiteral("tone:440");
    startController();
    transport().recButtonClick();
    advance(1100);
    // Cancel on the save question makes exitRequested false, but the take has already been stopped
    // and kept as section 1, so the meeting stays modified.
    prompts.answers.push_back(MsgResult::Cancel);
    EXPECT_FALSE(controller->exitRequested());
    EXPECT_FALSE(transport().Recording);
    EXPECT_EQ(cassette().SectionCount, 1);
    EXPECT_TRUE(controller->document().state.Modified);
    // No drops the changes, and the working cassette file is gone after shutdown.
    prompts.answers.push_back(MsgResult::No);
    EXPECT_TRUE(controller->exitRequested());
    controller->shutdown();
    EXPECT_FALSE(QFile::exists(tempFolder() + WorkingFiles::kCassette)) << "the working files are gone";
}

TEST_F(ControllerTest, ACrashedTakeIsOfferedForRecoveryAtTheNextStart) {
    // Runs once on a PCM cassette and once on an Ogg one. Each pass ends with the controller shut
    // down and destroyed, so the next pass builds a fresh one.
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "pcm");
        audio.input = QStringLiteral("tone:440");
        newMeeting(22050, 1, 16, ogg);
        record(1100);
        transport().recButtonClick();
        advance(2100);
        ASSERT_TRUE(transport().Recording);
        // The program dies here: nothing is stopped, saved or deleted.
        controller.reset();
        // This journal, left behind by the crash, is what the next start finds.
        ASSERT_TRUE(QFile::exists(tempFolder() + WorkingFiles::kJournal));

        const QString recovered =
            root.filePath(ogg ? QStringLiteral("rec-ogg.qln") : QStringLiteral("rec-pcm.qln"));
        // Yes accepts the recovery question, and the queued save name is where the recovered
        // meeting goes. shown is cleared so that the first box recorded is that question.
        prompts.answers.push_back(MsgResult::Yes);
        prompts.saveNames.push_back(recovered);
        prompts.shown.clear();
        startController();
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.front().icon, MsgIcon::Question);
        // VerifyMeetingFile is expected to report nothing for the recovered file.
        EXPECT_EQ(VerifyMeetingFile(recovered), QStringList());
        EXPECT_EQ(controller->document().state.CurrentQLNFile, recovered);
        EXPECT_EQ(cassette().SectionCount, 2) << "the earlier section and the take";
        // Section 2 is the take that was cut off by the crash.
        transport().navigator().SelectSection(2);
        // Flushed every half second: at most that much of the 2.1 s is lost.
        EXPECT_GE(cassette().MessageDuration(), 1);
        controller->shutdown();
        controller.reset();
    }
}

}  // namespace
}  // namespace quillon::test
