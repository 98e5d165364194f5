// Print, e-mail and review through the controller. The mail program is a
// recording stand-in for xdg-email put first on PATH: it keeps the
// arguments it was given, as the real one hands them to the mail program.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextDocument>

#include "controller_fixture.h"
#include "document/meeting_file_reader.h"
#include "exchange/minutes_report.h"
#include "platform/mail_client.h"

namespace quillon::test {
namespace {

// A file that cannot be opened reads as an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OutputCommandsTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        m_path = qgetenv("PATH");
        m_cache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("nothing"));
        mail = &xdgEmail;
        startController();
        // The name contains a space, so the tests see whether paths reach the mail program as one
        // argument.
        meetingFile = root.filePath(QStringLiteral("docs/Board review.qln"));
    }
    void TearDown() override {
        // Waiting for a pending send first lets the mail process finish before the fixture is torn
        // down.
        waitForMail();
        ControllerFixture::TearDown();
        qputenv("PATH", m_path);
        // The cache variable is unset, rather than set empty, when the saved value is null.
        if (m_cache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_cache);
    }

    // xdg-email on PATH as a script that writes its arguments, one a line,
    // and ends with exitCode.
    void installXdgEmail(int exitCode = 0) {
        // The script writes each argument on its own line into argumentsFile and exits with
        // exitCode. The file is owner-only and executable, and `bin` is put before the saved PATH
        // so this script is found first.
        const QString script = root.filePath(QStringLiteral("bin/xdg-email"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                    .arg(argumentsFile())
                    .arg(exitCode)
                    .toLocal8Bit());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH",
                (root.filePath(QStringLiteral("bin")) + QLatin1Char(':') + QString::fromLocal8Bit(m_path))
                    .toLocal8Bit());
    }
    QString argumentsFile() const { return root.filePath(QStringLiteral("xdg-email-arguments")); }
    // A missing file gives an empty list. The empty element after the final newline is dropped, so
    // the count equals the number of arguments.
    QStringList arguments() const {
        QFile f(argumentsFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // Events are processed in slices of up to 20 ms for at most 20 s while the client has pending
    // sends. The return is true only when none are left.
    bool waitForMail() {
        const QDeadlineTimer deadline(20000);
        while (xdgEmail.pending() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return xdgEmail.pending() == 0;
    }

    // A saved meeting with one section and words in two fields.
    void savedMeeting() {
        newMeeting(11025, 1, 8);
        record(500);
        MeetingDocument& doc = controller->document();
        doc.minutes.meeting = QStringLiteral("Board");
        doc.minutes.rich(Minutes::kAgenda)->setPlainText(QStringLiteral("Budget for next year"));
        prompts.saveNames.push_back(meetingFile);
        ASSERT_TRUE(controller->save());
        ASSERT_TRUE(QFileInfo::exists(meetingFile));
    }

    // Counts the table records that are live; a file without a section table has 0.
    static int liveSections(const MeetingFileContents& contents) {
        if (!contents.table) return 0;
        int n = 0;
        for (const SectionRecord& r : contents.table->records) n += r.isLive() ? 1 : 0;
        return n;
    }
    static QString agendaOf(const MeetingFileContents& contents) {
        QTextDocument doc;
        // Part 1 + kAgenda holds the agenda, so parts are one place ahead of the Minutes field
        // indexes.
        Minutes::LoadRichPart(contents.parts[1 + Minutes::kAgenda], &doc);
        return doc.toPlainText();
    }

    XdgEmailClient xdgEmail;
    QString meetingFile;

private:
    QByteArray m_path, m_cache;
};

// Gives each instantiated case a readable test name.
std::string formName(SendForm form) {
    switch (form) {
        case SendForm::AudioOnly:
            return "AudioOnly";
        case SendForm::TextOnly:
            return "TextOnly";
        case SendForm::Complete:
            break;
    }
    return "Complete";
}

struct SendCase {
    SendForm form;
    bool audio;  // the attachment holds the section
    bool text;   // the attachment holds the minutes
};

class SendForms : public OutputCommandsTest, public testing::WithParamInterface<SendCase> {};

TEST_P(SendForms, AttachTheFormAskedAndLeaveTheMeetingFileComplete) {
    const SendCase c = GetParam();
    installXdgEmail();
    savedMeeting();
    // An edit after the last save goes into the meeting file with the send.
    controller->document().minutes.rich(Minutes::kAgenda)->setPlainText(QStringLiteral("Budget, revised"));
    controller->document().state.Modified = true;

    // The edit made after the last save must reach both the attachment and the meeting file.
    controller->sendByEmail(c.form);
    ASSERT_TRUE(waitForMail());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
    const QStringList args = arguments();
    // Exactly four arguments: the subject option and its text, then the attach option and the
    // path.
    ASSERT_EQ(args.size(), 4) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[0], QStringLiteral("--subject"));
    EXPECT_EQ(args[1], QStringLiteral("Quillon: Board review.qln"));
    EXPECT_EQ(args[2], QStringLiteral("--attach"));
    const QString attached = args[3];
    EXPECT_EQ(QFileInfo(attached).fileName(), QStringLiteral("Board review.qln"));
    if (c.form == SendForm::Complete) {
        EXPECT_EQ(QFileInfo(attached).canonicalFilePath(), QFileInfo(meetingFile).canonicalFilePath());
    } else {
        // A folder of its own that only the user can read.
        EXPECT_NE(QFileInfo(attached).absolutePath(), QFileInfo(meetingFile).absolutePath());
        // The mask 0x0077 covers the group and other permission bits, so the folder must be open
        // to the owner only.
        EXPECT_EQ(QFileInfo(QFileInfo(attached).absolutePath()).permissions() & 0x0077, 0);
    }

    const auto sent = ReadMeetingFile(attached);
    ASSERT_TRUE(sent);
    // A form with audio keeps the one section; a form without text leaves every part empty.
    EXPECT_EQ(liveSections(*sent) == 1, c.audio);
    EXPECT_EQ(agendaOf(*sent) == QStringLiteral("Budget, revised"), c.text);
    if (!c.text) {
        for (const QByteArray& part : sent->parts) EXPECT_TRUE(part.isEmpty());
    }

    // The full save followed, and the attachment kept its form after it.
    const auto onDisk = ReadMeetingFile(meetingFile);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(liveSections(*onDisk), 1);
    EXPECT_EQ(agendaOf(*onDisk), QStringLiteral("Budget, revised"));
    EXPECT_FALSE(controller->document().state.Modified);
}

INSTANTIATE_TEST_SUITE_P(Forms, SendForms,
                         testing::Values(SendCase{SendForm::Complete, true, true},
                                         SendCase{SendForm::AudioOnly, true, false},
                                         SendCase{SendForm::TextOnly, false, true}),
                         [](const testing::TestParamInfo<SendCase>& p) { return formName(p.param.form); });

TEST_F(OutputCommandsTest, WithoutXdgEmailTheMessageNamesTheSavedFile) {
    // PATH points only to the empty folder, so xdg-email cannot be found.
    qputenv("PATH", root.filePath(QStringLiteral("nothing")).toLocal8Bit());
    savedMeeting();
    controller->sendByEmail(SendForm::Complete);
    ASSERT_TRUE(waitForMail());
    ASSERT_EQ(prompts.shown.size(), 1u);
    const QString text = prompts.shown[0].text;
    // The message starts with message 92 and names the saved file in native form.
    EXPECT_TRUE(text.startsWith(controller->messages()[92])) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(meetingFile))) << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(meetingFile));
}

TEST_F(OutputCommandsTest, AFailingXdgEmailIsReportedWithTheReducedFile) {
    installXdgEmail(3);
    savedMeeting();
    controller->sendByEmail(SendForm::TextOnly);
    ASSERT_TRUE(waitForMail());
    ASSERT_EQ(arguments().size(), 4);
    const QString attached = arguments()[3];
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(prompts.shown[0].text.contains(QStringLiteral("exit code 3")));
    EXPECT_TRUE(prompts.shown[0].text.contains(QDir::toNativeSeparators(attached)));
    // A reduced file is kept after the failure, at the path the message gives.
    EXPECT_TRUE(QFileInfo::exists(attached));
}

TEST_F(OutputCommandsTest, NoMailClientRefusesWithMessage92AndSavesNothing) {
    // The controller is restarted without a mail client.
    controller.reset();
    mail = nullptr;
    startController();
    newMeeting(11025, 1, 8);
    record(300);
    controller->document().minutes.meeting = QStringLiteral("Board");
    prompts.saveNames.push_back(meetingFile);
    controller->sendByEmail(SendForm::Complete);
    // Message 92 is the only prompt. The queued save name goes unused and no file is written.
    EXPECT_EQ(prompts.texts(), QStringList{controller->messages()[92]});
    EXPECT_FALSE(QFileInfo::exists(meetingFile));
}

struct EnablingCase {
    bool section;
    const char* meeting;
    const char* closure;
    bool complete, audio, text;
};

class SendEnabling : public OutputCommandsTest, public testing::WithParamInterface<EnablingCase> {};

TEST_P(SendEnabling, FollowsSectionsAndText) {
    const EnablingCase c = GetParam();
    newMeeting(11025, 1, 8);
    if (c.section) record(200);
    controller->document().minutes.meeting = QString::fromUtf8(c.meeting);
    controller->document().minutes.rich(Minutes::kClosure)->setPlainText(QString::fromUtf8(c.closure));
    // The menu state is read from the document as it stands, without a save.
    const SendMenuState s = controller->sendMenuState();
    EXPECT_EQ(s.complete, c.complete);
    EXPECT_EQ(s.audio, c.audio);
    EXPECT_EQ(s.text, c.text);
}

// Whitespace counts as no text. Audio needs a section, text needs a meeting name or closure text,
// and complete needs both.
INSTANTIATE_TEST_SUITE_P(Meetings, SendEnabling,
                         testing::Values(EnablingCase{false, "", "", false, false, false},
                                         EnablingCase{true, "", "", false, true, false},
                                         EnablingCase{true, "   ", " \n ", false, true, false},
                                         EnablingCase{false, "Board", "", false, false, true},
                                         EnablingCase{false, "", "Done.", false, false, true},
                                         EnablingCase{true, "Board", "", true, true, true}));

TEST_F(OutputCommandsTest, TheSubjectNamesTheFileWithoutItsFolderUpTo255Characters) {
    EXPECT_EQ(MailSubject(QStringLiteral("/home/u/meetings/2026/Board.qln")),
              QStringLiteral("Quillon: Board.qln"));
    // A 304-character file name makes the subject longer than the limit, so the result is capped
    // at 255.
    const QString longName = QString(300, QLatin1Char('a')) + QStringLiteral(".qln");
    EXPECT_EQ(MailSubject(QStringLiteral("/tmp/") + longName).size(), 255);
}

TEST_F(OutputCommandsTest, PrintIsRefusedWhileRecording) {
    newMeeting(11025, 1, 8);
    transport().recButtonClick();
    advance(200);
    ASSERT_TRUE(controller->isRecording());
    // Printing is refused with message 94 before any print dialog: no caption is recorded and
    // nothing is printed.
    controller->print();
    EXPECT_EQ(prompts.texts(), QStringList{controller->messages()[94]});
    EXPECT_TRUE(prompts.printCaptions.isEmpty());
    EXPECT_TRUE(prompts.printed.isEmpty());
    transport().stopButtonClick();
    advance(100);
}

TEST_F(OutputCommandsTest, PrintSavesFirstAndPrintsTheSavedFile) {
    savedMeeting();
    controller->document().minutes.meeting = QStringLiteral("Board, edited");
    controller->document().state.Modified = true;
    // The queued answer for the print dialog. With no printer installed, message 130 follows.
    prompts.printParts.push_back(ReportParts{true, false, false, true});
    prompts.printerInstalled = false;
    controller->print();
    EXPECT_EQ(prompts.printCaptions, QStringList{QStringLiteral("Printing Board review.qln")});
    // The file printed is the one on disk, saved with the edit before printing.
    EXPECT_EQ(prompts.printed, QStringList{meetingFile});
    EXPECT_FALSE(controller->document().state.Modified);
    // Without a printer: message 130.
    EXPECT_EQ(prompts.texts(), QStringList{controller->messages()[130]});
    // Closed without printing: nothing printed.
    controller->print();
    // No parts are queued for this second print, so nothing is added to the printed list.
    EXPECT_EQ(prompts.printed.size(), 1);
}

TEST_F(OutputCommandsTest, ReviewOfTheOpenMeetingShowsItsLastSavedMinutes) {
    savedMeeting();
    const QByteArray saved = readAll(meetingFile);
    MeetingDocument& doc = controller->document();
    // An edit that is not saved, to show that the review reads the file and not the open document.
    doc.minutes.rich(Minutes::kAgenda)->setPlainText(QStringLiteral("Not saved yet"));
    doc.state.Modified = true;
    prompts.openNames.push_back(meetingFile);
    controller->reviewPreviousMeeting();
    ASSERT_EQ(prompts.reviewed, QStringList{meetingFile});

    QTextDocument report;
    // The report is built from the reviewed file, as the review would show it.
    BuildMinutesReport(prompts.reviewed[0], &report, ReportParts{}, controller->messages());
    EXPECT_TRUE(report.toPlainText().contains(QStringLiteral("Budget for next year")));
    EXPECT_FALSE(report.toPlainText().contains(QStringLiteral("Not saved yet")));
    // Nothing of the open meeting was touched.
    EXPECT_EQ(readAll(meetingFile), saved);
    EXPECT_TRUE(doc.state.Modified);
    EXPECT_EQ(doc.minutes.rich(Minutes::kAgenda)->toPlainText(), QStringLiteral("Not saved yet"));

    // A chosen file that is gone shows nothing.
    prompts.openNames.push_back(root.filePath(QStringLiteral("docs/gone.qln")));
    controller->reviewPreviousMeeting();
    // The missing file adds nothing to the reviewed list.
    EXPECT_EQ(prompts.reviewed.size(), 1);
}

}  // namespace
}  // namespace quillon::test
