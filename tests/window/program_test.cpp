// The program as users start it, on a real X display (scripts/with-x11) with
// the simulated sound devices: where its window appears, the hand-off of a
// second start, the end of a session during a take, and a start without any
// usable skin. The windows are found and clicked with xdotool.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "document/recovery.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace quillon::test {
namespace {

const QString kQuillon = QStringLiteral(QUILLON_BIN_DIR "/quillon");
const QString kQlntool = QStringLiteral(QUILLON_BIN_DIR "/qlntool");
const QString kData = QStringLiteral(QUILLON_BUILD_DATA_DIR);

// Runs a command to its end; its standard output, or nothing when it failed.
std::optional<QString> RunCommand(const QString& program, const QStringList& arguments,
                                  int timeoutMs = 20000) {
    ChildProcess p;
    if (!p.start(program, arguments) || !p.waitForFinished(timeoutMs) || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.standardOutput()).trimmed();
}

template <typename F>
bool WaitFor(F condition, int timeoutMs = 15000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run the tests under scripts/with-x11";
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"home", "config", "data", "cache", "tmp", "run", "docs"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Everything of the program's lies in the test's folder; the test
        // process itself keeps the offscreen platform it started with.
        qputenv("HOME", path("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", path("cache").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", path("run").toLocal8Bit());
        qputenv("TMPDIR", path("tmp").toLocal8Bit());
        qputenv("QUILLON_AUDIO", "simulated");
        qputenv("QUILLON_AUDIO_INPUT", "tone:440");
        qputenv("QUILLON_TRACE_STARTUP", "1");
        qunsetenv("QUILLON_PROGRAM_FOLDER");
        settings =
            std::make_unique<IniSettingsStore>(path("config") + QStringLiteral("/Orvalen/Quillon.ini"));
        settings->WriteSetting(QStringLiteral("ShowInfo"), QStringLiteral("OFF"));
        settings->WriteSetting(QStringLiteral("QLNX"), QStringLiteral("100"));
        settings->WriteSetting(QStringLiteral("QLNY"), QStringLiteral("80"));
        settings->WriteSetting(QStringLiteral("CurrentFolder"), path("docs"));
        settings->WriteSetting(QStringLiteral("AutoRun"), QStringLiteral("OFF"));
    }

    void TearDown() override {
        for (ChildProcess* p : {&first, &second})
            if (!p->finished()) p->signal(SIGKILL);
    }

    QString path(const char* name) const { return root.filePath(QLatin1String(name)); }

    // Starts the program; the child's platform is the display's.
    void startProgram(ChildProcess& p, const QStringList& arguments = {}) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(p.start(kQuillon, arguments));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // The visible top-level window of the program with this title.
    std::optional<QString> findWindow(const QString& title = QStringLiteral("^Quillon$")) {
        std::optional<QString> id;
        WaitFor([&] {
            id = RunCommand(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
            return id && !id->isEmpty();
        });
        if (id) id = id->section(QLatin1Char('\n'), 0, 0);
        return id;
    }

    QRect geometryOf(const QString& window) {
        const std::optional<QString> shell =
            RunCommand(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        if (!shell) return {};
        auto value = [&](const char* name) {
            const QRegularExpression re(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(name)),
                                        QRegularExpression::MultilineOption);
            return re.match(*shell).captured(1).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    void clickAt(QPoint at) {
        ASSERT_TRUE(
            RunCommand(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
    }

    QString recentFile() {
        // Another process writes the settings: read them afresh.
        IniSettingsStore fresh(path("config") + QStringLiteral("/Orvalen/Quillon.ini"));
        return fresh.ReadSetting(QStringLiteral("RecentQLNFile1"));
    }

    QTemporaryDir root;
    std::unique_ptr<IniSettingsStore> settings;
    ChildProcess first, second;
};

TEST_F(ProgramTest, OpensWhereItWasLeftAndHandsASecondStartsFileToTheFirst) {
    const QString a = path("docs") + QStringLiteral("/Board meeting.qln");
    const QString b = path("docs") + QStringLiteral("/Staff meeting.qln");
    for (const QString& file : {a, b}) ASSERT_TRUE(RunCommand(kQlntool, {QStringLiteral("new"), file}));

    startProgram(first, {a});
    const std::optional<QString> window = findWindow();
    ASSERT_TRUE(window) << first.standardError().toStdString();
    EXPECT_EQ(geometryOf(*window), QRect(100, 80, 640, 460));
    ASSERT_TRUE(WaitFor([&] { return recentFile() == a; }));

    // A second start with a file hands it over and ends at once.
    startProgram(second, {b});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return recentFile() == b; })) << recentFile().toStdString();
    // One without a file only brings the window up.
    ChildProcess third;
    startProgram(third);
    ASSERT_TRUE(third.waitForFinished(15000));
    EXPECT_EQ(third.exitCode(), 0);

    // The end of the session closes the program without a question.
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(first.standardError());
    const QRegularExpressionMatch paint =
        QRegularExpression(QStringLiteral("first paint (\\d+) ms")).match(log);
    ASSERT_TRUE(paint.hasMatch()) << log.toStdString();
    std::printf("start to first paint: %s ms\n", qPrintable(paint.captured(1)));
}

TEST_F(ProgramTest, ATakeRunningWhenTheSessionEndsIsKeptForTheNextStart) {
    startProgram(first);
    const std::optional<QString> window = findWindow();
    ASSERT_TRUE(window) << first.standardError().toStdString();
    // The Record key of the default skin, at (24, 242) in the window.
    clickAt(QPoint(100 + 24 + 20, 80 + 242 + 15));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0) << first.standardError().toStdString();

    // The system mode's working folder: private, in the cache.
    const QList<CrashedSession> left =
        FindCrashedSessions({path("cache") + QStringLiteral("/Orvalen/Quillon/work")});
    ASSERT_EQ(left.size(), 1) << "the take's working files were not kept";
    EXPECT_TRUE(left[0].recoverable()) << left[0].problem.toStdString();
    EXPECT_EQ(left[0].sections, 1);
    EXPECT_TRUE(left[0].holdsWork());
}

TEST_F(ProgramTest, WithoutAUsableSkinItSaysSoAndEnds) {
    // A program folder whose only skin set misses a bitmap.
    const QString folder = path("program");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Skin/Default")));
    ASSERT_TRUE(QFile::copy(kData + QStringLiteral("/eng.qll"), folder + QStringLiteral("/eng.qll")));
    ASSERT_TRUE(QFile::copy(kData + QStringLiteral("/Skin/Default.set"),
                            folder + QStringLiteral("/Skin/Default.set")));
    ASSERT_TRUE(QFile::copy(kData + QStringLiteral("/Skin/Default/QLNA.bmp"),
                            folder + QStringLiteral("/Skin/Default/QLNA.bmp")));
    qputenv("QUILLON_PROGRAM_FOLDER", folder.toLocal8Bit());
    startProgram(first);

    // The message box, answered with Enter.
    const std::optional<QString> box = findWindow(QStringLiteral("^Quillon$"));
    ASSERT_TRUE(box) << first.standardError().toStdString();
    EXPECT_LT(geometryOf(*box).width(), 640) << "the box, not the main window";
    ASSERT_TRUE(
        RunCommand(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *box,
                                               QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_NE(first.exitCode(), 0);
    EXPECT_NE(first.exitCode(), -1) << "ended by a signal";
    EXPECT_TRUE(first.standardError().contains("Default:")) << first.standardError().toStdString();
}

}  // namespace
}  // namespace quillon::test
