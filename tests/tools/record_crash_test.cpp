// qlntool record killed with SIGKILL in the middle of a take, and in the
// middle of an insert's stop, then qlntool recover: a crash never costs more
// than the last second of a take. Every result is read back with qlntool
// verify and info --json: the stored sections byte for byte, the take with at
// least the time it ran, less a second.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "crashed_session.h"
#include "sound/wav_file.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// What a crash may cost of a take.
constexpr double kMaxLoss = 1.0;
// A take may hold a little more than the time counted: its capture starts a
// moment before "take started" is printed and read, and --seconds is timed
// with a coarse timer (5 %).
constexpr double kSlack = 0.5;
// A fixed seed: the same kill moments on every run.
constexpr unsigned kSeed = 7;

const QString kQlntool = QStringLiteral(QUILLON_BIN_DIR "/qlntool");
const QString kMeetingTitle = QStringLiteral("Kill test");

qint64 sizeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// Whether length bytes of a at aStart equal those of b at bStart.
bool sameBytes(const QString& a, qint64 aStart, const QString& b, qint64 bStart, qint64 length) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || !fa.seek(aStart) ||
        !fb.seek(bStart))
        return false;
    for (qint64 left = length; left > 0;) {
        const qint64 n = qMin<qint64>(left, 4 << 20);
        const QByteArray x = fa.read(n), y = fb.read(n);
        if (x.size() != n || x != y) return false;
        left -= n;
    }
    return true;
}

// Whether every 1,024-byte block of 16-bit audio in [start, end) of file
// carries the input's tone: a take padded with zeros or with stale bytes of
// the old table fails.
bool holdsTone(const QString& file, qint64 start, qint64 end) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(start)) return false;
    const QByteArray audio = f.read(end - start);
    if (audio.size() != end - start) return false;
    for (qint64 at = 0; at + 1024 <= audio.size(); at += 1024) {
        int peak = 0;
        for (qint64 i = at; i < at + 1024; i += 2)
            peak = std::max(peak, std::abs(int(qint16(quint8(audio[i]) | quint8(audio[i + 1]) << 8))));
        if (peak < 4000) return false;
    }
    return true;
}

struct Section {
    qint64 start = 0, end = 0;
    double seconds = 0;
    qint64 size() const { return end - start; }
};

// A meeting file as qlntool info --json reads it: its live sections by number.
struct Meeting {
    QString file;
    QString kind;
    int bytesPerSecond = 0;
    QString title;
    std::vector<Section> sections;
};

// A point of the take's life at which the child is killed.
struct Kill {
    QString what;                     // for the failure messages
    std::function<bool(double)> due;  // given the seconds since "take started"
};

class RecordCrash : public ::testing::Test {
protected:
    RecordCrash() {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QUILLON_AUDIO"), QStringLiteral("simulated"));
        m_env.insert(QStringLiteral("QUILLON_AUDIO_INPUT"), QStringLiteral("tone:440:0.5"));
        for (const char* v :
             {"QUILLON_AUDIO_SPEED", "QUILLON_AUDIO_INPUT_FORMATS", "QUILLON_AUDIO_INPUT_ERROR"})
            m_env.remove(QLatin1String(v));
        // The user's settings stay out of it.
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    }

    struct Run {
        int code = -1;
        QByteArray out, err;
    };

    Run tool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(kQlntool, args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Packs the working files in folder into file as the program saves them
    // (a folder without a take journal is recovered as it lies).
    void pack(const QString& folder, const QString& file) {
        writeMinutesParts(folder, kMeetingTitle);
        const Run r = tool({QStringLiteral("recover"), file, QStringLiteral("--temp"), folder});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        QDir(folder).removeRecursively();
    }

    // An uncompressed meeting with sections of the given bytes, 16-bit;
    // every MiB of each section differs from all others.
    void makePcmMeeting(const QString& file, const std::vector<qint64>& lengths, int rate, int channels) {
        const QString folder = path(QStringLiteral("make")) + QLatin1Char('/');
        QDir().mkpath(folder);
        QFile cas(folder + WorkingFiles::kCassette);
        ASSERT_TRUE(cas.open(QIODevice::WriteOnly | QIODevice::Truncate));
        std::mt19937 random(kSeed);
        QByteArray noise(1 << 20, '\0');
        for (char& b : noise) b = char(random());
        QByteArray table = Le32(kTableMarker) + Le32(PcmFormatWord(rate, 16, channels));
        qint64 at = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            for (qint64 done = 0; done < lengths[s];) {
                const qint64 n = qMin<qint64>(noise.size(), lengths[s] - done);
                QByteArray chunk = noise.left(n);
                const QByteArray stamp = Le32(quint32(s + 1)) + Le32(quint32(done >> 20));
                chunk.replace(0, qMin<qint64>(n, stamp.size()), stamp.left(n));
                ASSERT_EQ(cas.write(chunk), n);
                done += n;
            }
            table += recordBytes(int(s + 1), at, at + lengths[s], kStored);
            at += lengths[s];
        }
        ASSERT_EQ(cas.write(table), table.size());
        cas.close();
        pack(folder, file);
    }

    void makeOggMeeting(const QString& file, const std::vector<double>& seconds) {
        const QString folder = path(QStringLiteral("make")) + QLatin1Char('/');
        QDir().mkpath(folder);
        writeOggCassette(folder, seconds);
        pack(folder, file);
    }

    void readMeeting(const QString& file, Meeting* m) {
        const Run v = tool({QStringLiteral("verify"), file});
        ASSERT_EQ(v.code, 0) << file.toStdString() << ":\n" << v.out.constData() << v.err.constData();
        const Run r = tool({QStringLiteral("info"), file, QStringLiteral("--json")});
        ASSERT_EQ(r.code, 0) << r.err.constData();
        const QJsonObject info = QJsonDocument::fromJson(r.out).object();
        m->file = file;
        m->kind = info[QStringLiteral("kind")].toString();
        const QJsonObject format = info[QStringLiteral("format")].toObject();
        m->bytesPerSecond = format[QStringLiteral("sampleRate")].toInt() *
                            format[QStringLiteral("channels")].toInt() *
                            format[QStringLiteral("bitsPerSample")].toInt() / 8;
        m->title = info[QStringLiteral("minutes")].toObject()[QStringLiteral("meeting")].toString();
        std::map<int, Section> live;
        for (const QJsonValue& record : info[QStringLiteral("records")].toArray()) {
            const QJsonObject o = record.toObject();
            if (o[QStringLiteral("deleted")].toBool()) continue;
            live[o[QStringLiteral("number")].toInt()] = {o[QStringLiteral("start")].toInteger(),
                                                         o[QStringLiteral("end")].toInteger(),
                                                         o[QStringLiteral("duration")].toDouble(-1)};
        }
        m->sections.clear();
        for (const auto& [number, s] : live) {
            ASSERT_EQ(number, int(m->sections.size()) + 1) << "section numbers with a gap";
            m->sections.push_back(s);
        }
    }

    // What one killed run left.
    struct Outcome {
        bool killed = false;     // false: the child had ended by itself
        double alive = 0;        // seconds from "take started" to the kill
        QString state;           // as qlntool recover names it
        bool mergeLeft = false;  // a half-written merge lay in the working folder
        Meeting result;
    };

    // Copies meeting to a fresh file, runs qlntool record on it with args and
    // kills it at kill; then recovers its working files (or, when it ended by
    // itself, reads what it saved).
    void recordAndKill(const QString& meeting, const QStringList& args, const Kill& kill, Outcome* o) {
        const QString run = path(QStringLiteral("run")) + QLatin1Char('/');
        QDir(run).removeRecursively();
        const QString temp = run + QStringLiteral("temp/");
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString file = run + QStringLiteral("meeting.qln");
        ASSERT_TRUE(QFile::copy(meeting, file));

        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(kQlntool, QStringList{QStringLiteral("record"), file, QStringLiteral("--temp"), temp} + args);
        ASSERT_TRUE(p.waitForStarted());
        QByteArray out;
        while (!out.contains("take started\n")) {
            if (!p.waitForReadyRead(120000)) {
                p.kill();
                p.waitForFinished();
                FAIL() << "the take did not start: " << p.readAllStandardError().constData();
            }
            out += p.readAllStandardOutput();
        }
        QElapsedTimer since;
        since.start();
        auto seconds = [&] { return double(since.nsecsElapsed()) / 1e9; };
        while (!kill.due(seconds()) && !p.waitForFinished(1)) {
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            o->alive = seconds();
            ASSERT_TRUE(p.waitForFinished(120000));
        } else {
            o->alive = seconds();
        }
        o->killed = p.exitStatus() == QProcess::CrashExit;
        o->mergeLeft = QFileInfo::exists(temp + WorkingFiles::kMerge);
        if (!o->killed) {
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        }
        // Once the save has replaced the meeting file, that file is the
        // result (the working files may be half deleted). Until then the
        // meeting file is exactly as it was.
        if (!o->killed || sizeOf(file) != sizeOf(meeting)) {
            o->state = QStringLiteral("saved");
            ASSERT_NO_FATAL_FAILURE(readMeeting(file, &o->result));
            return;
        }
        EXPECT_TRUE(sameBytes(file, 0, meeting, 0, sizeOf(meeting)));
        const QString recovered = run + QStringLiteral("recovered.qln");
        const Run r = tool({QStringLiteral("recover"), recovered, QStringLiteral("--temp"), temp});
        ASSERT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
        const qsizetype open = r.out.indexOf('('), comma = r.out.indexOf(',', open);
        o->state = QString::fromUtf8(r.out.mid(open + 1, comma - open - 1));
        ASSERT_NO_FATAL_FAILURE(readMeeting(recovered, &o->result));
    }

    // Checks a result against the meeting before the take: every stored
    // section intact, the take (taken of `ran` seconds, inserted at byte
    // `insertAt` of section `insertInto`, or 0 for a new section) either a new
    // last section or inside its section, with at least ran - 1 s of audio.
    void checkTake(const Meeting& before, const Meeting& after, double ran, int insertInto, qint64 insertAt) {
        EXPECT_EQ(after.kind, before.kind);
        EXPECT_EQ(after.title, kMeetingTitle);
        const std::size_t stored = before.sections.size();
        ASSERT_TRUE(after.sections.size() == stored || after.sections.size() == stored + 1)
            << after.sections.size() << " sections after " << stored;
        const bool pcm = before.kind == QLatin1String("pcm");
        const bool merged = insertInto > 0 && after.sections.size() == stored;
        double take = 0;
        for (std::size_t i = 0; i < stored; ++i) {
            const Section& b = before.sections[i];
            const Section& a = after.sections[i];
            if (merged && int(i + 1) == insertInto) {
                if (!pcm) {
                    take = a.seconds - b.seconds;
                    continue;
                }
                // The stored audio before and after the insert point, the take between.
                const qint64 length = a.size() - b.size();
                ASSERT_GE(length, 0);
                EXPECT_TRUE(sameBytes(after.file, a.start, before.file, b.start, insertAt));
                EXPECT_TRUE(sameBytes(after.file, a.start + insertAt + length, before.file,
                                      b.start + insertAt, b.size() - insertAt))
                    << "section " << i + 1 << " after the insert";
                EXPECT_TRUE(holdsTone(after.file, a.start + insertAt, a.start + insertAt + length));
                take = double(length) / before.bytesPerSecond;
                continue;
            }
            EXPECT_EQ(a.size(), b.size()) << "section " << i + 1;
            EXPECT_TRUE(sameBytes(after.file, a.start, before.file, b.start, b.size()))
                << "section " << i + 1;
        }
        if (after.sections.size() == stored + 1) {
            const Section& t = after.sections.back();
            take = t.seconds;
            if (pcm) {
                EXPECT_TRUE(holdsTone(after.file, t.start, t.end));
            }
        }
        EXPECT_GE(take, ran - kMaxLoss) << "the take ran " << ran << " s";
        EXPECT_LE(take, ran + kSlack) << "the take ran " << ran << " s";
        std::printf("    %-8s ran %6.3f s, kept %6.3f s (%s%s)\n", qPrintable(before.kind), ran, take,
                    merged                           ? "inserted"
                    : after.sections.size() > stored ? "new section"
                                                     : "dropped",
                    pcm || !merged ? "" : ", joined");
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

// Kill moments: within the first second (spread over it: before and after
// the first flush) and several seconds in.
std::vector<double> killMoments(std::mt19937& random, int early, int late) {
    std::vector<double> at;
    for (int i = 0; i < early; ++i)
        at.push_back(
            std::uniform_real_distribution<double>(double(i) / early, double(i + 1) / early)(random));
    for (int i = 0; i < late; ++i) at.push_back(std::uniform_real_distribution<double>(2.0, 6.0)(random));
    return at;
}

Kill after(double seconds) {
    return {QStringLiteral("%1 s after the take started").arg(seconds, 0, 'f', 3),
            [seconds](double s) { return s >= seconds; }};
}

struct Kind {
    const char* name;
    bool ogg;
};
const Kind kKinds[] = {{"pcm", false}, {"ogg", true}};

TEST_F(RecordCrash, ANewTakeKilledAnywhereKeepsTheStoredSectionsAndAllButItsLastSecond) {
    std::mt19937 random(kSeed);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString meeting = path(QStringLiteral("%1.qln").arg(QLatin1String(kind.name)));
        if (kind.ogg) {
            ASSERT_NO_FATAL_FAILURE(makeOggMeeting(meeting, {1.0, 1.5}));
        } else {
            ASSERT_NO_FATAL_FAILURE(makePcmMeeting(meeting, {3 * 44100, 2 * 44100}, 11025, 2));
        }
        Meeting before;
        ASSERT_NO_FATAL_FAILURE(readMeeting(meeting, &before));
        ASSERT_EQ(before.sections.size(), 2u);
        for (const double at : killMoments(random, 2, 2)) {
            const Kill kill = after(at);
            SCOPED_TRACE(kill.what.toStdString());
            Outcome o;
            ASSERT_NO_FATAL_FAILURE(
                recordAndKill(meeting, {QStringLiteral("--seconds"), QStringLiteral("30")}, kill, &o));
            ASSERT_TRUE(o.killed);
            EXPECT_EQ(o.state, QStringLiteral("taking"));
            checkTake(before, o.result, o.alive, 0, 0);
        }
    }
}

TEST_F(RecordCrash, AnInsertKilledDuringItsTakeKeepsItsSectionAndTheTakeAsANewLastSection) {
    std::mt19937 random(kSeed + 1);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString meeting = path(QStringLiteral("%1.qln").arg(QLatin1String(kind.name)));
        if (kind.ogg) {
            ASSERT_NO_FATAL_FAILURE(makeOggMeeting(meeting, {2.0, 1.5}));
        } else {
            ASSERT_NO_FATAL_FAILURE(makePcmMeeting(meeting, {3 * 44100, 2 * 44100}, 11025, 2));
        }
        Meeting before;
        ASSERT_NO_FATAL_FAILURE(readMeeting(meeting, &before));
        for (const double at : killMoments(random, 1, 1)) {
            const Kill kill = after(at);
            SCOPED_TRACE(kill.what.toStdString());
            Outcome o;
            ASSERT_NO_FATAL_FAILURE(
                recordAndKill(meeting,
                              {QStringLiteral("--seconds"), QStringLiteral("30"), QStringLiteral("--section"),
                               QStringLiteral("1"), QStringLiteral("--at"), QStringLiteral("1")},
                              kill, &o));
            ASSERT_TRUE(o.killed);
            EXPECT_EQ(o.state, QStringLiteral("taking"));
            // Cut off in the middle of a section, the take is never merged
            // there: a new last section (or dropped with nothing on disk), the
            // section it went into untouched.
            checkTake(before, o.result, o.alive, 0, 0);
        }
    }
}

// Kill moments told by the working files: once a file is there with at
// least `size` bytes, a delay after it grew, once it is gone after it was
// there.
Kill onceAtLeast(const QString& what, const QString& file, qint64 size) {
    return {what, [file, size](double) { return sizeOf(file) >= size; }};
}
// Kills `delay` seconds after file has grown beyond the size it had when
// first seen (the journal: once the stop has written its record there).
Kill afterGrown(const QString& what, const QString& file, double delay = 0) {
    auto first = std::make_shared<qint64>(-1);
    auto grownAt = std::make_shared<double>(-1);
    return {what, [=](double s) {
                const qint64 now = sizeOf(file);
                if (*first < 0) *first = now;
                if (*grownAt < 0 && *first >= 0 && now > *first) *grownAt = s;
                return *grownAt >= 0 && s >= *grownAt + delay;
            }};
}
Kill onceGone(const QString& what, const QString& file) {
    auto seen = std::make_shared<bool>(false);
    return {what, [file, seen](double) {
                const bool there = sizeOf(file) >= 0;
                *seen = *seen || there;
                return *seen && !there;
            }};
}

// An insert into a meeting of 300 MiB: its stop copies the whole cassette
// into the merged file, long enough to be killed in the middle of it.
TEST_F(RecordCrash, AnInsertKilledDuringItsStopIsMergedIntoItsSection) {
    constexpr int kRate = 44100, kChannels = 2, kFrame = 4;
    constexpr qint64 kPerSecond = qint64(kRate) * kFrame;
    constexpr double kTakeSeconds = 2.0, kInsertAt = 300.0;
    const QString meeting = path(QStringLiteral("big.qln"));
    ASSERT_NO_FATAL_FAILURE(makePcmMeeting(meeting, {240 << 20, 60 << 20}, kRate, kChannels));
    Meeting before;
    ASSERT_NO_FATAL_FAILURE(readMeeting(meeting, &before));
    const qint64 insertAt = qint64(std::llround(kInsertAt * kPerSecond)) / kFrame * kFrame;
    const QString merge = path(QStringLiteral("run/temp/")) + WorkingFiles::kMerge;
    const QString journal = path(QStringLiteral("run/temp/")) + WorkingFiles::kJournal;

    // While the merged file is written (as it appears, half way), just after
    // it was put in place, and at moments after the stop began (the journal
    // got its stopping record).
    std::vector<Kill> kills = {
        onceAtLeast(QStringLiteral("as the merge begins"), merge, 0),
        onceAtLeast(QStringLiteral("half way through the merge"), merge, sizeOf(meeting) / 2),
        onceGone(QStringLiteral("once the merge is in place"), merge)};
    std::mt19937 random(kSeed + 2);
    for (int i = 0; i < 3; ++i) {
        const double delay = std::uniform_real_distribution<double>(0.0, 1.5)(random);
        kills.push_back(
            afterGrown(QStringLiteral("%1 s after the stop began").arg(delay, 0, 'f', 3), journal, delay));
    }
    // A kill that should land inside the merge may come too late on a busy
    // machine (the poll runs late, the copy is quick): more runs, killed as
    // the merge begins, follow until one landed there, within a bound.
    constexpr int kMoreRunsAtMost = 6;
    int killedInMerge = 0, moreRuns = 0;
    for (std::size_t i = 0; i < kills.size(); ++i) {
        const Kill kill = kills[i];
        SCOPED_TRACE(kill.what.toStdString());
        Outcome o;
        ASSERT_NO_FATAL_FAILURE(recordAndKill(
            meeting,
            {QStringLiteral("--seconds"), QString::number(kTakeSeconds), QStringLiteral("--section"),
             QStringLiteral("1"), QStringLiteral("--at"), QString::number(kInsertAt)},
            kill, &o));
        std::printf("  killed %s: %s\n", qPrintable(kill.what), qPrintable(o.state));
        if (o.mergeLeft) {
            // Killed before the merged file was put in place: recovery merges.
            ++killedInMerge;
            EXPECT_EQ(o.state, QStringLiteral("stopping"));
        }
        // A take that had stopped is complete: it goes where the user put it.
        ASSERT_EQ(o.result.sections.size(), before.sections.size()) << o.state.toStdString();
        checkTake(before, o.result, std::min(o.alive, kTakeSeconds), 1, insertAt);
        if (i + 1 == kills.size() && killedInMerge == 0 && moreRuns++ < kMoreRunsAtMost)
            kills.push_back(onceAtLeast(QStringLiteral("as the merge begins, again"), merge, 0));
    }
    EXPECT_GE(killedInMerge, 1) << "no kill landed inside the merge";
}

// A compressed insert's stop splits the stored section at the insert point
// and joins the take in between, in a few milliseconds: the kills follow
// the working files.
TEST_F(RecordCrash, ACompressedInsertKilledDuringItsStopIsJoinedIntoItsSection) {
    constexpr double kTakeSeconds = 1.5;
    const QString meeting = path(QStringLiteral("ogg.qln"));
    ASSERT_NO_FATAL_FAILURE(makeOggMeeting(meeting, {2.0, 1.5}));
    Meeting before;
    ASSERT_NO_FATAL_FAILURE(readMeeting(meeting, &before));
    const QString temp = path(QStringLiteral("run/temp/"));
    const std::vector<Kill> kills = {
        afterGrown(QStringLiteral("once the stop is in the journal"), temp + WorkingFiles::kJournal),
        onceAtLeast(QStringLiteral("as the joined file appears"), temp + WorkingFiles::kMerge, 0),
        onceGone(QStringLiteral("once the stored copy is gone"), temp + WorkingFiles::kInsert),
        onceGone(QStringLiteral("once the journal is gone"), temp + WorkingFiles::kJournal)};
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.what.toStdString());
        Outcome o;
        ASSERT_NO_FATAL_FAILURE(recordAndKill(
            meeting,
            {QStringLiteral("--seconds"), QString::number(kTakeSeconds), QStringLiteral("--section"),
             QStringLiteral("1"), QStringLiteral("--at"), QStringLiteral("1")},
            kill, &o));
        std::printf("  killed %s: %s\n", qPrintable(kill.what), qPrintable(o.state));
        // Ogg inserts tell the stopped take from the running one too.
        ASSERT_EQ(o.result.sections.size(), before.sections.size()) << o.state.toStdString();
        checkTake(before, o.result, std::min(o.alive, kTakeSeconds), 1, 0);
    }
}

// The 16-bit samples of section n of a saved meeting file, decoded (its
// first channel), and the stream's rate.
std::vector<qint16> decodeSection(const Meeting& m, std::size_t n, const QString& scratch,
                                  int* rate = nullptr) {
    const Section& s = m.sections[n - 1];
    QFile in(m.file);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(s.start)) return {};
    writeFile(scratch, in.read(s.size()));
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    codec.SetBits(16);
    try {
        if (!codec.PrepareDecode(scratch)) return {};
    } catch (const EInvalidFile&) {
        return {};
    }
    const std::size_t channels = std::size_t(std::max(1, codec.Channels()));
    if (rate) *rate = codec.SampleRate();
    std::vector<qint16> out;
    std::vector<qint16> block(32768);
    for (qint64 got; (got = codec.Decode(block.data(), qint64(block.size()) * 2)) > 0;)
        for (std::size_t i = 0; i < std::size_t(got / 2); i += channels) out.push_back(block[i]);
    codec.FinishDecode();
    return out;
}

// The pitch of samples [from, to) (seconds) of a decode: zero crossings.
double pitch(const std::vector<qint16>& s, int rate, double from, double to) {
    const std::size_t a = std::size_t(from * rate), b = std::min(s.size(), std::size_t(to * rate));
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    return b > a ? crossings / 2.0 / (double(b - a) / rate) : 0;
}

// An insert into an imported section (an Ogg file of another rate, channels
// and quality; a WAV file into a meeting of another quality than the
// default), killed during its take and at every step of its stop: the
// section decodes exactly as before up to the insert point and after the
// take, or it is left as it was and the take is a new last section. A
// section an older version kept in another format is joined by encoding it
// anew, and is killed half way through that too: then it keeps all its
// seconds at its own pitch around the take.
TEST_F(RecordCrash, AnInsertIntoAnImportedSectionKilledAnywhereKeepsTheSectionsAudio) {
    constexpr double kTakeSeconds = 1.5;
    const QString foreignOgg = path(QStringLiteral("talk.ogg"));
    const QString wav = path(QStringLiteral("talk.wav"));
    {
        // Three seconds of a 330 Hz tone: at 44.1 kHz stereo quality 9 in Ogg,
        // at 22,050 Hz stereo in the WAV file.
        TOvOggVorbis codec;
        codec.SetSampleRate(44100);
        codec.SetChannels(2);
        codec.SetBits(16);
        codec.SetCompression(0.9f);
        ASSERT_TRUE(codec.PrepareEncode(foreignOgg));
        std::vector<qint16> pcm(std::size_t(3 * 44100 * 2));
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = qint16(9000 * std::sin(2 * M_PI * 330.0 * double(i / 2) / 44100));
        codec.Encode(pcm.data(), qint64(pcm.size() * 2));
        codec.Encode(nullptr, 0);
        codec.FinishEncode();
        WavWriter w;
        ASSERT_TRUE(w.create(wav, RiffFormat::pcm(22050, 2, 16)));
        std::vector<qint16> half(std::size_t(3 * 22050 * 2));
        for (std::size_t i = 0; i < half.size(); ++i)
            half[i] = qint16(9000 * std::sin(2 * M_PI * 330.0 * double(i / 2) / 22050));
        ASSERT_TRUE(w.write(half.data(), qint64(half.size() * 2)));
        ASSERT_TRUE(w.finish());
    }
    const struct {
        const char* name;
        const char* quality;
        QString source;
        bool keptAsItCame;  // the file is the section as it is (the meeting made from working files)
    } kinds[] = {{"an Ogg import", "3", foreignOgg, false},
                 {"a WAV import at quality 5", "5", wav, false},
                 {"an Ogg file kept as it came", "3", foreignOgg, true}};
    const QString temp = path(QStringLiteral("run/temp/"));
    std::mt19937 random(kSeed + 3);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString meeting = path(
            QStringLiteral("imported-%1-%2.qln").arg(QLatin1String(kind.quality)).arg(kind.keptAsItCame));
        if (kind.keptAsItCame) {
            const QString folder = path(QStringLiteral("make")) + QLatin1Char('/');
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            const CassetteFormat f = oggFormat();
            writeFile(folder + WorkingFiles::sectionFileName(1), readFile(kind.source));
            writeFile(folder + WorkingFiles::kFooter, Le32(kTableMarker) +
                                                          Le32(OggFormatWord(f.oggQuality, f.sampleRate)) +
                                                          recordBytes(1, 0, sizeOf(kind.source), kStored));
            ASSERT_NO_FATAL_FAILURE(pack(folder, meeting));
        } else {
            ASSERT_EQ(
                tool({QStringLiteral("new"), meeting, QStringLiteral("--ogg"), QStringLiteral("--quality"),
                      QLatin1String(kind.quality), QStringLiteral("--meeting"), kMeetingTitle})
                    .code,
                0);
            ASSERT_EQ(tool({QStringLiteral("import"), meeting, kind.source}).code, 0);
        }
        Meeting before;
        ASSERT_NO_FATAL_FAILURE(readMeeting(meeting, &before));
        ASSERT_EQ(before.sections.size(), 1u);
        const std::vector<qint16> stored = decodeSection(before, 1, path(QStringLiteral("stored.ogg")));
        ASSERT_GT(stored.size(), 0u);

        // During the take (a random moment of it), and at the steps of the
        // stop as the working files show them.
        std::vector<Kill> kills = {
            after(std::uniform_real_distribution<double>(0.2, kTakeSeconds - 0.2)(random)),
            afterGrown(QStringLiteral("once the stop is in the journal"), temp + WorkingFiles::kJournal),
            onceAtLeast(QStringLiteral("as the joined file appears"), temp + WorkingFiles::kMerge, 0),
            onceGone(QStringLiteral("once the stored copy is gone"), temp + WorkingFiles::kInsert),
            onceGone(QStringLiteral("once the journal is gone"), temp + WorkingFiles::kJournal)};
        for (int i = 0; i < 2; ++i) {
            const double delay = std::uniform_real_distribution<double>(0.0, 0.5)(random);
            kills.push_back(afterGrown(QStringLiteral("%1 s after the stop began").arg(delay, 0, 'f', 3),
                                       temp + WorkingFiles::kJournal, delay));
        }
        for (const Kill& kill : kills) {
            SCOPED_TRACE(kill.what.toStdString());
            Outcome o;
            ASSERT_NO_FATAL_FAILURE(recordAndKill(
                meeting,
                {QStringLiteral("--seconds"), QString::number(kTakeSeconds), QStringLiteral("--section"),
                 QStringLiteral("1"), QStringLiteral("--at"), QStringLiteral("1")},
                kill, &o));
            std::printf("  killed %s: %s\n", qPrintable(kill.what), qPrintable(o.state));
            checkTake(before, o.result, std::min(o.alive, kTakeSeconds), 1, 0);
            if (o.result.sections.size() == before.sections.size() && kind.keptAsItCame) {
                // Made anew in the meeting's format: the stored tone before
                // the insert point and after the take, the take's between.
                int rate = 0;
                const std::vector<qint16> joined =
                    decodeSection(o.result, 1, path(QStringLiteral("joined.ogg")), &rate);
                const double seconds = double(joined.size()) / rate;
                EXPECT_NEAR(pitch(joined, rate, 0.0, 0.6), 330, 5);
                EXPECT_NEAR(pitch(joined, rate, seconds - 1.5, seconds), 330, 5);
            } else if (o.result.sections.size() == before.sections.size()) {
                // Joined: every stored sample decodes as it did, before the
                // insert point or after the take.
                const std::vector<qint16> joined =
                    decodeSection(o.result, 1, path(QStringLiteral("joined.ogg")));
                std::size_t head = 0, tail = 0;
                while (head < joined.size() && head < stored.size() && joined[head] == stored[head]) ++head;
                while (tail < joined.size() && tail < stored.size() &&
                       joined[joined.size() - 1 - tail] == stored[stored.size() - 1 - tail])
                    ++tail;
                EXPECT_GE(head + tail, stored.size()) << head << " + " << tail << " of " << stored.size();
            } else {
                EXPECT_TRUE(sameBytes(o.result.file, o.result.sections[0].start, before.file,
                                      before.sections[0].start, before.sections[0].size()));
            }
        }
    }
}

}  // namespace
