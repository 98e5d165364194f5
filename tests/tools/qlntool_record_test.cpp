// qlntool record --section K --at S on compressed meetings, as users run it
// (simulated sound devices): the take goes into its section whatever the
// section's stream set-up, and when it can't, the section stays as it was,
// the take is kept as a new last section and the exit code says so.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>

#include "crashed_session.h"

using namespace quillon;
using namespace quillon::test;

namespace {

struct Record {
    qint64 start = 0, end = 0;
    double seconds = 0;
};

class QlntoolRecord : public ::testing::Test {
protected:
    QlntoolRecord() {
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_AUDIO"), QStringLiteral("simulated"));
        env.insert(QStringLiteral("QUILLON_AUDIO_INPUT"), QStringLiteral("tone:440:0.5"));
        for (const char* v :
             {"QUILLON_AUDIO_SPEED", "QUILLON_AUDIO_INPUT_FORMATS", "QUILLON_AUDIO_INPUT_ERROR"})
            env.remove(QLatin1String(v));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    }
    QlntoolRun tool(const QStringList& args) { return RunQlntool(args, env); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A compressed meeting of sections of these lengths (22,050 Hz mono,
    // quality 3); damage overwrites section 1's audio with bytes no decoder
    // takes.
    QString makeMeeting(const QString& name, const std::vector<double>& seconds, bool damage = false) {
        const QString work = path(name + QStringLiteral("-make/"));
        QDir().mkpath(work);
        writeOggCassette(work, seconds);
        if (damage) {
            const QString first = work + WorkingFiles::sectionFileName(1);
            const qint64 size = QFileInfo(first).size();
            writeFile(first, QByteArray("OggS") + QByteArray(size - 4, 'z'));
        }
        writeMinutesParts(work, QStringLiteral("Insert test"));
        const QString file = path(name + QStringLiteral(".qln"));
        const QlntoolRun r = tool({QStringLiteral("recover"), file, QStringLiteral("--temp"), work});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        return file;
    }

    std::vector<Record> records(const QString& file) {
        const QlntoolRun r = tool({QStringLiteral("info"), file, QStringLiteral("--json")});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        std::vector<Record> out;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(r.out).object()[QStringLiteral("records")].toArray()) {
            const QJsonObject o = v.toObject();
            out.push_back({o[QStringLiteral("start")].toInteger(), o[QStringLiteral("end")].toInteger(),
                           o[QStringLiteral("duration")].toDouble(-1)});
        }
        return out;
    }

    QlntoolRun insert(const QString& file, int section, double at) {
        return tool({QStringLiteral("record"), file, QStringLiteral("--seconds"), QStringLiteral("1"),
                     QStringLiteral("--section"), QString::number(section), QStringLiteral("--at"),
                     QString::number(at), QStringLiteral("--temp"), path(QStringLiteral("temp"))});
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

// The meeting: an Ogg file of another rate, channels and quality
// imported into a quality 3 meeting, then a take inserted into it.
TEST_F(QlntoolRecord, AnInsertIntoAnImportedSectionKeepsAllItsAudio) {
    const QString file = makeMeeting(QStringLiteral("imported"), {1.0});
    const QString ogg = path(QStringLiteral("talk.ogg"));
    {
        TOvOggVorbis codec;
        codec.SetSampleRate(44100);
        codec.SetChannels(2);
        codec.SetBits(16);
        codec.SetCompression(0.9f);
        ASSERT_TRUE(codec.PrepareEncode(ogg));
        std::vector<qint16> pcm(std::size_t(3 * 44100 * 2));
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = qint16(9000 * std::sin(2 * M_PI * 330.0 * double(i / 2) / 44100));
        codec.Encode(pcm.data(), qint64(pcm.size() * 2));
        codec.Encode(nullptr, 0);
        codec.FinishEncode();
    }
    ASSERT_EQ(tool({QStringLiteral("import"), file, ogg}).code, 0);
    const std::vector<Record> before = records(file);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NEAR(before[1].seconds, 3.0, 0.01) << "imported at the meeting's rate";

    const QlntoolRun r = insert(file, 2, 1.5);
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(tool({QStringLiteral("verify"), file}).code, 0);
    const std::vector<Record> after = records(file);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NEAR(after[0].seconds, before[0].seconds, 0.001);
    // The take (a second and a little) joins the three stored seconds.
    EXPECT_GT(after[1].seconds, 3.9);
    EXPECT_LT(after[1].seconds, 4.3);
}

TEST_F(QlntoolRecord, AnInsertThatCantBeJoinedIsANewLastSectionAndAFailure) {
    const QString file = makeMeeting(QStringLiteral("damaged"), {2.0, 1.0}, true);
    const QByteArray before = readFile(file);
    const std::vector<Record> stored = records(file);
    ASSERT_EQ(stored.size(), 2u);

    const QlntoolRun r = insert(file, 1, 0.5);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("not inserted into section 1")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("could not be inserted into section 1")) << r.err.constData();
    const std::vector<Record> after = records(file);
    ASSERT_EQ(after.size(), 3u) << "the take is kept";
    const QByteArray now = readFile(file);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(now.mid(after[k].start, after[k].end - after[k].start),
                  before.mid(stored[k].start, stored[k].end - stored[k].start))
            << "section " << k + 1;
    EXPECT_GT(after[2].seconds, 0.9);
    EXPECT_LT(after[2].seconds, 1.3);
}

}  // namespace
