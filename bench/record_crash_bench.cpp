// The audio a crash costs: qlntool record on the simulated devices (a tone
// in real time) is killed with SIGKILL at a random moment of its take, the
// working files are recovered with qlntool recover, and the recovered take is
// measured with qlntool info --json. What was lost is the time the take ran
// (from the moment the child reads "take started" to the kill) less the
// recovered take's length; the target is at most one second, however the
// kill falls. Half the takes go to an uncompressed meeting, half to an Ogg
// Vorbis one.
//
//   record_crash_bench [--kills 100] [--seconds 4] [--seed 1]
//
// Kill moments are uniform in [0, seconds] of the take; qlntool is taken from
// the folder of this program.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Kind {
    const char* name;
    QStringList options;
};

struct Sample {
    double ran = 0;   // seconds from "take started" to the kill
    double kept = 0;  // seconds of the recovered take
    double lost() const { return ran - kept; }
};

struct Result {
    std::vector<Sample> samples;
    int dropped = 0;  // takes recovered without audio
    int failed = 0;   // runs where the take did not start or recovery failed
    QString format;
};

QString g_qlntool;
QProcessEnvironment g_env;

bool tool(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment(g_env);
    p.start(g_qlntool, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "qlntool %s: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return true;
}

// One take killed `at` seconds in and recovered; false when something failed.
bool killOnce(const Kind& kind, double at, Result& result) {
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    QProcess p;
    p.setProcessEnvironment(g_env);
    p.start(g_qlntool,
            QStringList{QStringLiteral("record"), dir.filePath(QStringLiteral("m.qln")),
                        QStringLiteral("--seconds"), QStringLiteral("600"), QStringLiteral("--temp"), temp} +
                kind.options);
    QByteArray out;
    while (!out.contains("take started\n")) {
        if (!p.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the take did not start: %s\n", p.readAllStandardError().constData());
            p.kill();
            p.waitForFinished();
            return false;
        }
        out += p.readAllStandardOutput();
    }
    QElapsedTimer since;
    since.start();
    while (double(since.nsecsElapsed()) / 1e9 < at && !p.waitForFinished(1)) {
    }
    if (p.state() == QProcess::NotRunning) return false;
    p.kill();
    Sample s;
    s.ran = double(since.nsecsElapsed()) / 1e9;
    p.waitForFinished();

    const QString recovered = dir.filePath(QStringLiteral("recovered.qln"));
    QByteArray info;
    if (!tool({QStringLiteral("recover"), recovered, QStringLiteral("--temp"), temp}) ||
        !tool({QStringLiteral("verify"), recovered}) ||
        !tool({QStringLiteral("info"), recovered, QStringLiteral("--json")}, &info))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(info).object();
    const QJsonArray records = o[QStringLiteral("records")].toArray();
    if (records.isEmpty())
        ++result.dropped;
    else
        s.kept = records.last().toObject()[QStringLiteral("duration")].toDouble();
    const QJsonObject f = o[QStringLiteral("format")].toObject();
    result.format = o[QStringLiteral("kind")].toString() == QLatin1String("ogg")
                        ? QStringLiteral("Ogg Vorbis, %1 Hz, quality %2")
                              .arg(f[QStringLiteral("sampleRate")].toInt())
                              .arg(f[QStringLiteral("oggQuality")].toInt())
                        : QStringLiteral("PCM, %1 Hz, %2 ch, %3 bit")
                              .arg(f[QStringLiteral("sampleRate")].toInt())
                              .arg(f[QStringLiteral("channels")].toInt())
                              .arg(f[QStringLiteral("bitsPerSample")].toInt());
    result.samples.push_back(s);
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printRow(const char* name, const Result& r) {
    std::vector<double> lost, ran;
    for (const Sample& s : r.samples) {
        lost.push_back(s.lost());
        ran.push_back(s.ran);
    }
    const double most = lost.empty() ? 0 : *std::max_element(lost.begin(), lost.end());
    std::printf("%-5s %6zu %8d %7d %10.2f %12.3f %10.3f   %s\n", name, r.samples.size(), r.dropped, r.failed,
                median(ran), median(lost), most, qPrintable(r.format));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int kills = 100;
    double seconds = 4;
    unsigned seed = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--kills"))
            kills = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
    }
    if (kills < 1 || seconds <= 0 || args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: record_crash_bench [--kills 100] [--seconds 4] [--seed 1]\n");
        return 2;
    }
    g_qlntool = QCoreApplication::applicationDirPath() + QStringLiteral("/qlntool");
    QTemporaryDir config;
    g_env = QProcessEnvironment::systemEnvironment();
    g_env.insert(QStringLiteral("QUILLON_AUDIO"), QStringLiteral("simulated"));
    g_env.insert(QStringLiteral("QUILLON_AUDIO_INPUT"), QStringLiteral("tone:440"));
    g_env.remove(QStringLiteral("QUILLON_AUDIO_SPEED"));
    g_env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

    const Kind kinds[] = {{"pcm",
                           {QStringLiteral("--rate"), QStringLiteral("44100"), QStringLiteral("--channels"),
                            QStringLiteral("2"), QStringLiteral("--bits"), QStringLiteral("16")}},
                          {"ogg", {QStringLiteral("--ogg")}}};
    Result results[2];
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.0, seconds);
    for (int i = 0; i < kills; ++i) {
        const int k = i % 2;
        if (!killOnce(kinds[k], moment(random), results[k])) ++results[k].failed;
        if ((i + 1) % 10 == 0) std::fprintf(stderr, "%d of %d kills\n", i + 1, kills);
    }

    Result all;
    for (const Result& r : results) {
        all.samples.insert(all.samples.end(), r.samples.begin(), r.samples.end());
        all.dropped += r.dropped;
        all.failed += r.failed;
    }
    std::printf("qlntool record killed with SIGKILL %d times in [0, %g] s of a take, then recovered\n\n",
                kills, seconds);
    std::printf("kind   kills  dropped  failed  median ran  median lost   max lost   format\n");
    printRow("pcm", results[0]);
    printRow("ogg", results[1]);
    printRow("all", all);
    double most = 0;
    for (const Sample& s : all.samples) most = std::max(most, s.lost());
    std::printf("\nmost audio lost: %.3f s (target: at most 1 s) %s\n", most,
                most <= 1.0 ? "met" : "NOT MET");
    return all.failed == 0 && most <= 1.0 ? 0 : 1;
}
