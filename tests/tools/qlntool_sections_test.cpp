// qlntool sections, rename, delete, rearrange and cut on meeting files of
// both kinds, read back with qlntool's own sections --json and verify; and
// arguments that do not fit the file.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "crashed_session.h"

using namespace quillon;
using namespace quillon::test;

namespace {

QlntoolRun qlntool(const QStringList& args) {
    return RunQlntool(args);
}

// The parameter picks the cassette kind: true builds Ogg Vorbis sections, false builds PCM.
class QlntoolSections : public ::testing::TestWithParam<bool> {
protected:
    // A meeting of three sections (PCM: 2, 3 and 4 s at 11,025 Hz 16-bit stereo).
    void SetUp() override {
        const QString work = dir.filePath(QStringLiteral("make/"));
        QDir().mkpath(work);
        if (GetParam())
            writeOggCassette(work, {2.0, 3.0, 4.0});
        else
            writePcmCassette(work, {2 * 44100, 3 * 44100, 4 * 44100});
        writeMinutesParts(work, QStringLiteral("Board"));
        // recover turns the working files into the meeting file that every test starts from.
        const QlntoolRun r = qlntool({QStringLiteral("recover"), file, QStringLiteral("--temp"), work});
        ASSERT_EQ(r.code, 0) << r.err.constData();
    }
    QJsonArray sections() {
        // Every read-back is verified first, so a command that leaves a broken file fails here.
        const QlntoolRun v = qlntool({QStringLiteral("verify"), file});
        EXPECT_EQ(v.code, 0) << v.out.constData();
        const QlntoolRun r = qlntool({QStringLiteral("sections"), file, QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        return QJsonDocument::fromJson(r.out).array();
    }
    static std::vector<int> seconds(const QJsonArray& a) {
        std::vector<int> out;
        for (const QJsonValue& v : a) out.push_back(v.toObject()[QStringLiteral("seconds")].toInt());
        return out;
    }
    QlntoolRun run(QStringList args) {
        // The meeting file goes in after the command word; for example, {"delete","1"} runs delete
        // m.qln 1.
        args.insert(1, file);
        return qlntool(args);
    }

    QTemporaryDir dir;
    // This relies on dir being declared above file, so the folder exists when the path is built.
    QString file = dir.filePath(QStringLiteral("m.qln"));
};

TEST_P(QlntoolSections, EachCommandChangesTheMeetingAsAsked) {
    ASSERT_EQ(seconds(sections()), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(
        qlntool({QStringLiteral("sections"), file}).out.startsWith("1) 02.03.2026 09:00:00 (00:02)\n"));

    ASSERT_EQ(run({QStringLiteral("rename"), QStringLiteral("2"), QStringLiteral("Budget|100%")}).code, 0);
    // The '|' and the '%' in the requested name each come back as a space.
    EXPECT_EQ(sections()[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Budget 100 "));

    // After reordering to 3,1,2 the sections last 4, 2 and 3 s. Merging positions 2 and 3 gives 4
    // s and about 5 s, named "Merged Section".
    ASSERT_EQ(run({QStringLiteral("rearrange"), QStringLiteral("--order"), QStringLiteral("3,1,2"),
                   QStringLiteral("--merge"), QStringLiteral("2+3")})
                  .code,
              0);
    QJsonArray s = sections();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].toObject()[QStringLiteral("seconds")].toInt(), 4);
    // Whole seconds, and a compressed join may round either way, so one second of slack is
    // allowed.
    EXPECT_NEAR(s[1].toObject()[QStringLiteral("seconds")].toInt(), 5, 1);
    EXPECT_EQ(s[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Merged Section"));

    // Cutting 1 to 2.5 s out of the 4 s first section leaves about 2.5 s, read back as a whole
    // number.
    ASSERT_EQ(
        run({QStringLiteral("cut"), QStringLiteral("--section"), QStringLiteral("1"),
             QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2.5")})
            .code,
        0);
    EXPECT_NEAR(sections()[0].toObject()[QStringLiteral("seconds")].toInt(), 2, 1);

    ASSERT_EQ(run({QStringLiteral("delete"), QStringLiteral("1")}).code, 0);
    EXPECT_EQ(sections().size(), 1);
    ASSERT_EQ(run({QStringLiteral("delete"), QStringLiteral("--all")}).code, 0);
    EXPECT_EQ(sections().size(), 0);
}

TEST_P(QlntoolSections, ArgumentsThatDoNotFitTheFileChangeNothing) {
    const QByteArray before = readFile(file);
    // In order: a section past the three that exist, a blank name, section 0, an order naming
    // section 5, a repeated section, a merge past the two listed sections, a cut starting after
    // section 2 ends, and a cut whose start comes after its end.
    const QList<QStringList> cases = {
        {QStringLiteral("rename"), QStringLiteral("4"), QStringLiteral("x")},
        {QStringLiteral("rename"), QStringLiteral("1"), QStringLiteral(" ")},
        {QStringLiteral("delete"), QStringLiteral("0")},
        {QStringLiteral("rearrange"), QStringLiteral("--order"), QStringLiteral("1,5")},
        {QStringLiteral("rearrange"), QStringLiteral("--order"), QStringLiteral("2,2")},
        {QStringLiteral("rearrange"), QStringLiteral("--order"), QStringLiteral("1,2"),
         QStringLiteral("--merge"), QStringLiteral("2+3")},
        {QStringLiteral("cut"), QStringLiteral("--section"), QStringLiteral("2"), QStringLiteral("--from"),
         QStringLiteral("9"), QStringLiteral("--to"), QStringLiteral("10")},
        {QStringLiteral("cut"), QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--from"),
         QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("1")},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c.join(QLatin1Char(' ')).toStdString());
        const QlntoolRun r = run(c);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.err.isEmpty());
        // The file is compared byte for byte after every case, so no failed command may write
        // anything.
        EXPECT_EQ(readFile(file), before);
    }
}

// Cuts of section 3 (4 s) remove the time asked, to within 10 ms, short ones
// too, whatever the pages of a compressed section; a cut that would remove
// nothing fails and writes nothing.
TEST_P(QlntoolSections, CutsRemoveTheTimeAskedAndNeverNothing) {
    // Reads section 3's duration from info, in seconds, or -1 when it is missing.
    auto lengthOf3 = [&] {
        const QlntoolRun r = qlntool({QStringLiteral("info"), file, QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0);
        return QJsonDocument::fromJson(r.out)
            .object()[QStringLiteral("records")]
            .toArray()[2]
            .toObject()[QStringLiteral("duration")]
            .toDouble(-1);
    };
    const QByteArray original = readFile(file);
    const struct {
        const char* from;
        const char* to;
        double removed;
    } cases[] = {
        {"1", "2", 1.0}, {"0", "0.01", 0.01}, {"2", "2.01", 0.01}, {"0.5", "3.5", 3.0}, {"3.99", "9", 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        // Each cut starts from the original file, so the cases do not affect one another.
        writeFile(file, original);
        const double before = lengthOf3();
        const QlntoolRun r = run({QStringLiteral("cut"), QStringLiteral("--section"), QStringLiteral("3"),
                                  QStringLiteral("--from"), QLatin1String(c.from), QStringLiteral("--to"),
                                  QLatin1String(c.to)});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(qlntool({QStringLiteral("verify"), file}).code, 0);
        EXPECT_NEAR(before - lengthOf3(), c.removed, 0.010);
    }
    // Only for Ogg: a cut starting at 3.99999 s would remove nothing, so it must fail without
    // writing.
    if (GetParam()) {
        // At the very end: not one sample of the stream lies after 3.99999 s.
        writeFile(file, original);
        const QlntoolRun r = run({QStringLiteral("cut"), QStringLiteral("--section"), QStringLiteral("3"),
                                  QStringLiteral("--from"), QStringLiteral("3.99999"), QStringLiteral("--to"),
                                  QStringLiteral("9")});
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.out.contains("written")) << r.out.constData();
        EXPECT_EQ(readFile(file), original);
    }
}

// Names the two instances "pcm" and "ogg" in test output.
INSTANTIATE_TEST_SUITE_P(Kinds, QlntoolSections, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ogg" : "pcm"; });

}  // namespace
