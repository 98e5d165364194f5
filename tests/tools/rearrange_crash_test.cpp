// qlntool rearrange killed with SIGKILL at random moments, and run with a
// file-size limit standing in for a full disk: the meeting file and the
// working files it leaves hold either the old arrangement or the new one,
// each with a table that matches its audio, read back with qlntool verify,
// info --json and recover.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "crashed_session.h"

using namespace quillon;
using namespace quillon::test;

namespace {

const QString kQlntool = QStringLiteral(QUILLON_BIN_DIR "/qlntool");
constexpr unsigned kSeed = 11;

// The audio of each live section, in section order.
using Arrangement = std::vector<QByteArray>;

class RearrangeCrash : public ::testing::Test {
protected:
    RearrangeCrash() {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    }

    QlntoolRun tool(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        if (fileSizeLimit != RLIM_INFINITY) {
            p.setChildProcessModifier([fileSizeLimit] {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        p.start(kQlntool, args);
        p.waitForFinished(300000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Packs the working files in folder into file as the program saves them.
    void pack(const QString& folder, const QString& file) {
        writeMinutesParts(folder, QStringLiteral("Rearranged"));
        const QlntoolRun r = tool({QStringLiteral("recover"), file, QStringLiteral("--temp"), folder});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        QDir(folder).removeRecursively();
    }

    // A meeting of `count` sections; returns each section's audio.
    Arrangement makeMeeting(const QString& file, bool ogg, int count) {
        const QString folder = path(QStringLiteral("make/"));
        QDir().mkpath(folder);
        Arrangement sections;
        if (ogg) {
            std::vector<double> seconds;
            for (int i = 0; i < count; ++i) seconds.push_back(0.5 + 0.1 * i);
            sections = writeOggCassette(folder, seconds).sections;
        } else {
            // Big enough that a rebuild takes a while to be killed in.
            sections = writePcmCassette(folder, std::vector<qint64>(std::size_t(count), 2 << 20)).sections;
        }
        pack(folder, file);
        return sections;
    }

    // The arrangement of a meeting file, or a failure when it does not verify.
    void readArrangement(const QString& file, Arrangement* a) {
        const QlntoolRun v = tool({QStringLiteral("verify"), file});
        ASSERT_EQ(v.code, 0) << file.toStdString() << ":\n" << v.out.constData() << v.err.constData();
        const QlntoolRun r = tool({QStringLiteral("info"), file, QStringLiteral("--json")});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        std::map<int, std::pair<qint64, qint64>> live;
        const QJsonObject info = QJsonDocument::fromJson(r.out).object();
        for (const QJsonValue& record : info[QStringLiteral("records")].toArray()) {
            const QJsonObject o = record.toObject();
            if (o[QStringLiteral("deleted")].toBool()) continue;
            live[o[QStringLiteral("number")].toInt()] = {o[QStringLiteral("start")].toInteger(),
                                                         o[QStringLiteral("end")].toInteger()};
        }
        const QByteArray bytes = readFile(file);
        a->clear();
        for (const auto& [number, range] : live) {
            ASSERT_EQ(number, int(a->size()) + 1) << "section numbers with a gap";
            a->push_back(bytes.mid(range.first, range.second - range.first));
        }
    }

    static bool oneOf(const Arrangement& got, const Arrangement& a, const Arrangement& b) {
        return got == a || got == b;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

struct Kind {
    const char* name;
    bool ogg;
};
const Kind kKinds[] = {{"pcm", false}, {"ogg", true}};

// Reverses eight sections, drops the first; uncompressed meetings also merge
// the new first two entries (the audio joined byte for byte).
struct Plan {
    QStringList args;
    Arrangement expected;
};
Plan planFor(const Arrangement& old, bool ogg) {
    Plan p;
    QStringList order;
    for (int n = int(old.size()); n >= 2; --n) {
        order << QString::number(n);
        p.expected.push_back(old[std::size_t(n - 1)]);
    }
    p.args = {QStringLiteral("--order"), order.join(QLatin1Char(','))};
    if (!ogg) {
        p.args << QStringLiteral("--merge") << QStringLiteral("1+2");
        p.expected[0] += p.expected[1];
        p.expected.erase(p.expected.begin() + 1);
    }
    return p;
}

TEST_F(RearrangeCrash, AKilledRearrangeLeavesTheOldOrTheNewArrangement) {
    std::mt19937 random(kSeed);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString meeting = path(QStringLiteral("%1.qln").arg(QLatin1String(kind.name)));
        const Arrangement old = makeMeeting(meeting, kind.ogg, 8);
        Arrangement check;
        ASSERT_NO_FATAL_FAILURE(readArrangement(meeting, &check));
        ASSERT_EQ(check, old);
        const Plan plan = planFor(old, kind.ogg);

        // One run to the end: the new arrangement, and how long it takes.
        const QString run = path(QStringLiteral("run/"));
        auto fresh = [&] {
            QDir(run).removeRecursively();
            QDir().mkpath(run + QStringLiteral("temp"));
            return QFile::copy(meeting, run + QStringLiteral("m.qln"));
        };
        ASSERT_TRUE(fresh());
        QElapsedTimer timer;
        timer.start();
        const QlntoolRun whole = tool(QStringList{QStringLiteral("rearrange"), run + QStringLiteral("m.qln"),
                                                  QStringLiteral("--temp"), run + QStringLiteral("temp")} +
                                      plan.args);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ASSERT_EQ(whole.code, 0) << whole.err.constData();
        ASSERT_NO_FATAL_FAILURE(readArrangement(run + QStringLiteral("m.qln"), &check));
        ASSERT_EQ(check, plan.expected);

        // Kill moments are drawn from the length of the operation as measured
        // on the way: a run that ends before its kill tells how long a whole
        // one takes now, and later moments come from that (a busy machine
        // only makes the runs longer or shorter, never the kills rarer).
        // Runs go on until enough kills have landed, within a bound.
        constexpr int kKills = 6, kRunsAtLeast = 12, kRunsAtMost = 60;
        double length = seconds;
        int killed = 0, runs = 0;
        for (; runs < kRunsAtMost && (runs < kRunsAtLeast || killed < kKills); ++runs) {
            const double at = std::uniform_real_distribution<double>(0.0, 0.9 * length)(random);
            SCOPED_TRACE(QStringLiteral("killed %1 s in").arg(at, 0, 'f', 3).toStdString());
            ASSERT_TRUE(fresh());
            QProcess p;
            p.setProcessEnvironment(m_env);
            p.start(kQlntool, QStringList{QStringLiteral("rearrange"), run + QStringLiteral("m.qln"),
                                          QStringLiteral("--temp"), run + QStringLiteral("temp")} +
                                  plan.args);
            QElapsedTimer ran;
            ran.start();
            ASSERT_TRUE(p.waitForStarted());
            if (!p.waitForFinished(int(at * 1000))) {
                p.kill();
                ++killed;
                ASSERT_TRUE(p.waitForFinished(60000));
            } else {
                length = std::min(length, double(ran.nsecsElapsed()) / 1e9);
            }

            // The meeting file is whole: old or new.
            ASSERT_NO_FATAL_FAILURE(readArrangement(run + QStringLiteral("m.qln"), &check));
            EXPECT_TRUE(oneOf(check, old, plan.expected));
            // Working files that recover hold old or new too.
            const QlntoolRun r = tool({QStringLiteral("recover"), run + QStringLiteral("r.qln"),
                                       QStringLiteral("--temp"), run + QStringLiteral("temp")});
            if (r.code == 0) {
                ASSERT_NO_FATAL_FAILURE(readArrangement(run + QStringLiteral("r.qln"), &check));
                EXPECT_TRUE(oneOf(check, old, plan.expected)) << r.out.constData();
            }
        }
        std::printf("  %s: %d of %d runs killed (a whole run took %.3f s, the shortest %.3f s)\n", kind.name,
                    killed, runs, seconds, length);
        EXPECT_GE(killed, kKills) << "too few kills landed while the rearrange ran";
    }
}

// A file-size limit makes writes fail as on a full disk: the meeting stays as
// it was, and the tool says why.
TEST_F(RearrangeCrash, AFileSizeLimitLeavesTheMeetingAsItWas) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString meeting = path(QStringLiteral("%1.qln").arg(QLatin1String(kind.name)));
        const Arrangement old = makeMeeting(meeting, kind.ogg, 4);
        const QByteArray before = readFile(meeting);
        qint64 audio = 0;
        for (const QByteArray& s : old) audio += s.size();
        // The order reversed, nothing dropped: the new meeting is as large as the old.
        QStringList order;
        for (int n = int(old.size()); n >= 1; --n) order << QString::number(n);
        const QStringList args = {QStringLiteral("--order"), order.join(QLatin1Char(','))};
        // Too small for the working cassette; enough for it but not for the
        // new meeting file beside the old.
        for (const qint64 limit : {audio / 2, qint64(before.size()) - 16}) {
            SCOPED_TRACE(limit);
            const QString copy = path(QStringLiteral("limited.qln"));
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(meeting, copy));
            const QlntoolRun r = tool(QStringList{QStringLiteral("rearrange"), copy} + args, rlim_t(limit));
            EXPECT_NE(r.code, 0);
            EXPECT_EQ(r.code, 1) << "not a clean failure: " << r.err.constData();
            EXPECT_FALSE(r.err.isEmpty());
            EXPECT_EQ(readFile(copy), before);
            const QStringList left =
                QDir(m_dir.path()).entryList({QStringLiteral("~$*")}, QDir::Files | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

}  // namespace
