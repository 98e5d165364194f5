// The emergency export of the save-error dialog: the working files of a
// meeting that could not be saved become plain Ogg Vorbis and RTF files in
// the working folder, usable without the program.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTextDocument>

#include "conversion_fixture.h"
#include "document/rtf_reader.h"
#include "exchange/import_job.h"
#include "platform/language_file.h"
#include "test_support.h"

namespace quillon {
namespace {

class EmergencyExport : public test::MeetingFixture {};

TEST_F(EmergencyExport, LeavesPlayableOggFilesAndTheMinutes) {
    newMeeting(true, 22050);
    for (int i = 0; i < 2; ++i) {
        const QString ogg = path(QStringLiteral("s%1.ogg").arg(i));
        test::writeOgg(ogg, 22050, 1, 1.0 + i);
        ImportJob job(doc(), messages);
        ASSERT_TRUE(job.run(ogg).imported);
    }
    doc().minutes.meeting = QStringLiteral("Board");
    doc().minutes.rich(Minutes::kPresent)->setPlainText(QStringLiteral("Alice and Bob"));
    ASSERT_TRUE(doc().minutes.WriteMinutes());

    const QStringList files = doc().ExportWorkingFiles();
    const QString w = doc().files.TempFolder();
    EXPECT_EQ(files, (QStringList{w + "Section_1.ogg", w + "Section_2.ogg", w + "Strings.rtf",
                                  w + "Present.rtf", w + "Agenda.rtf", w + "Action.rtf", w + "Closure.rtf"}));
    for (int n = 1; n <= 2; ++n) {
        const QString ogg = w + QStringLiteral("Section_%1.ogg").arg(n);
        const test::ToolRun info = test::runTool(QStringLiteral("ogginfo"), {ogg});
        EXPECT_EQ(info.exitCode, 0) << info.out.constData();
        EXPECT_NEAR(test::oggSeconds(ogg), double(n), 0.001);
    }
    QTextDocument present;
    ASSERT_TRUE(readRtf(test::readFile(w + "Present.rtf"), &present));
    EXPECT_EQ(present.toPlainText(), QStringLiteral("Alice and Bob"));
    for (const char* part : {"Agenda.rtf", "Action.rtf", "Closure.rtf"})
        EXPECT_TRUE(isRtf(test::readFile(w + part))) << part;
    // The header part keeps its own form (UTF-16 lines), whatever its name says.
    EXPECT_TRUE(LanguageFile::DecodeSection(test::readFile(w + "Strings.rtf"))
                    .startsWith(QStringLiteral("Board\r\n")));
}

}  // namespace
}  // namespace quillon
