// Compressing a meeting against oggenc: qlntool compress of a meeting of four
// sections (5 minutes each, 44.1 kHz mono 16-bit, speech-like sound) against
// oggenc encoding the same four sections' raw samples one after the other at
// the same quality (level 3 = oggenc -q 3). qlntool's time includes opening
// and saving the meeting file.
//
// Each run is a child process; the figures are the medians over the runs of
// the wall-clock time and of the CPU time (user + system). The machine may be
// shared: the wall-clock ratio is what the multi-core encode gains, the CPU
// ratio what it costs.
//
//   compress_bench [--minutes M] [--sections N] [--runs R] [--dir DIR]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.h"
#include "document/headless_document.h"

// Declared so that posix_spawnp can hand this process's environment to each child, so qlntool and
// oggenc both run with the same variables.
extern char** environ;

namespace {

using namespace quillon;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;

// One child's measurement; ok stays false unless the child was spawned, reaped and exited with
// status 0, so a missing program shows up as a failed run with zero times.
struct Sample {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

// Spawns argv[0], looked up on PATH, and waits for it; wall time runs from just before the spawn
// to the return of wait4, and CPU time comes from the rusage of that one child.
Sample run(const QStringList& argv) {
    std::vector<QByteArray> storage;
    std::vector<char*> args;
    for (const QString& a : argv) storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null so that neither side's printing reaches the
    // terminal or costs time there.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Sample s;
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The file actions are destroyed before this check so that they are freed whether or not the
    // spawn worked.
    if (spawned != 0) return s;
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid) return s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Seconds and microseconds are summed apart and then joined: user 1 s 400000 µs plus system 0
    // s 300000 µs gives 1 + 700000 / 1e6 = 1.7 s.
    s.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

// Speech-like sound: a voiced tone with moving pitch and harmonics,
// syllable-rate loudness, pauses and a noise floor; each section its own voice.
QByteArray talk(double minutes, int voice) {
    const int rate = 44100;
    const qint64 frames = qint64(minutes * 60 * rate);
    QByteArray out;
    // Two bytes per mono 16-bit frame: 5 minutes give 13,230,000 frames, so 26,460,000 bytes.
    out.reserve(frames * 2);
    // The seed depends on the voice, so each section gets its own noise, and every run of the
    // program gets the same noise again.
    std::mt19937 rng(7 + voice);
    std::normal_distribution<double> noise(0.0, 0.01);
    double phase = 0;
    // Voice 1 speaks around 125 Hz and voice 4 around 200 Hz.
    const double base = 100 + 25 * voice;
    for (qint64 f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double pitch = base + 40 * std::sin(2 * M_PI * 0.3 * t) + 20 * std::sin(2 * M_PI * 2.1 * t);
        // The phase is accumulated step by step, not taken from t times pitch, so that a changing
        // pitch never makes the waveform jump.
        phase += 2 * M_PI * pitch / rate;
        // Only the positive half of a 4 Hz sine is kept, giving four bursts a second with silence
        // between them.
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 4.0 * t));
        // In each 7-second stretch the first 5.5 s are full loudness and the last 1.5 s drop to
        // 5%, which makes the pauses.
        const double talking = std::fmod(t, 7.0) < 5.5 ? 1.0 : 0.05;
        double v = 0;
        // Six harmonics at 1/h amplitude can add up to more than 1, hence the 0.25 scale and the
        // clamp below.
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        v = 0.25 * v * syllable * talking + noise(rng);
        const auto s = qint16(std::clamp(std::lrint(v * 32767), -32768L, 32767L));
        // Low byte first, as 16-bit little-endian PCM, for both the cassette and the raw files
        // given to oggenc.
        out.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is needed before applicationDirPath is used to find qlntool.
    QCoreApplication app(argc, argv);
    double minutes = 5;
    int sections = 4, runs = 3;
    QString dirName;
    // Options are read in pairs; unknown names are skipped and a final option without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray a = argv[i];
        if (a == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (a == "--sections")
            sections = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--dir")
            dirName = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temp;
    // A folder given with --dir is used as it is and kept; otherwise the temporary folder is used
    // and removed on exit.
    const QString dir = dirName.isEmpty() ? temp.path() : dirName;
    const QString work = dir + QStringLiteral("/work/");
    QDir().mkpath(work);
    auto p = [&](const QString& n) { return dir + QLatin1Char('/') + n; };
    const QString qlntool = QCoreApplication::applicationDirPath() + QStringLiteral("/qlntool");

    std::printf("making a meeting of %d sections of %.1f minutes, 44.1 kHz mono 16-bit...\n", sections,
                minutes);
    {
        // The document lives only in this scope, so it is closed before any timing starts.
        HeadlessDocument headless(work);
        MeetingDocument& doc = headless.doc();
        doc.cassette.SampleRate = 44100;
        doc.cassette.Channels = 1;
        doc.cassette.BitsPerSample = 16;
        doc.NewEmptyMeeting(QString());
        // The stream is closed so that the cassette file can be rewritten directly through QFile
        // below.
        doc.cassette.closeStream();
        QFile cassette(work + WorkingFiles::kCassette);
        if (!cassette.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        // The section table starts with the marker and the format word, gets one record per
        // section, and is written after the last section's audio.
        QByteArray table = Le32(kTableMarker) + Le32(PcmFormatWord(44100, 16, 1));
        for (int n = 1; n <= sections; ++n) {
            const QByteArray audio = talk(minutes, n);
            SectionRecord r;
            r.number = n;
            // start and end are the byte offsets in the cassette that bound this section's audio.
            r.start = qint32(cassette.pos());
            cassette.write(audio);
            r.end = qint32(cassette.pos());
            r.nameField = MakeNameField("0%01.01.2026|0%10:00:00");
            table += EncodeRecord(r);
            // The same bytes also go to a raw file of their own, so that oggenc encodes exactly
            // the audio that qlntool compresses.
            QFile raw(p(QStringLiteral("section%1.raw").arg(n)));
            if (!raw.open(QIODevice::WriteOnly) || raw.write(audio) != audio.size()) return 1;
        }
        cassette.write(table);
        cassette.close();
        if (!doc.SaveMeeting(p(QStringLiteral("meeting.qln")), MeetingDocument::kComplete)) return 1;
    }

    std::vector<double> ours, oursCpu, tool, toolCpu;
    bool ok = true;
    auto compress = [&] {
        // The previous output is removed first so that every run writes a fresh meeting file.
        QFile::remove(p(QStringLiteral("out.qln")));
        return run({qlntool, QStringLiteral("compress"), p(QStringLiteral("meeting.qln")),
                    p(QStringLiteral("out.qln")), QStringLiteral("--quality"), QStringLiteral("3")});
    };
    // oggenc runs once per section, one after the other; their wall and CPU times are summed, and
    // the result is ok only if every section succeeded.
    auto oggenc = [&] {
        Sample total{0, 0, true};
        for (int n = 1; n <= sections; ++n) {
            // -r reads raw input, described by -B 16 bits, -C 1 channel and -R 44100 Hz.
            const Sample s = run(
                {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-r"), QStringLiteral("-B"),
                 QStringLiteral("16"), QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-R"),
                 QStringLiteral("44100"), QStringLiteral("-q"), QStringLiteral("3"), QStringLiteral("-o"),
                 p(QStringLiteral("ref%1.ogg").arg(n)), p(QStringLiteral("section%1.raw").arg(n))});
            total.seconds += s.seconds;
            total.cpu += s.cpu;
            total.ok = total.ok && s.ok;
        }
        return total;
    };
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither side always finds warm caches.
        const Sample a = i % 2 ? oggenc() : compress();
        const Sample b = i % 2 ? compress() : oggenc();
        // The samples are mapped back to their sides whatever order they ran in.
        const Sample& o = i % 2 ? b : a;
        const Sample& t = i % 2 ? a : b;
        ok = ok && o.ok && t.ok;
        ours.push_back(o.seconds);
        oursCpu.push_back(o.cpu);
        tool.push_back(t.seconds);
        toolCpu.push_back(t.cpu);
    }
    // A single failed run in any round fails the whole benchmark, since its times would be zeros.
    if (!ok) {
        std::printf("FAILED (is qlntool built beside this program, and oggenc installed?)\n");
        return 1;
    }
    qint64 refBytes = 0;
    // The Ogg sizes are those of the last round's files.
    for (int n = 1; n <= sections; ++n) refBytes += QFile(p(QStringLiteral("ref%1.ogg").arg(n))).size();
    const double w = median(ours), wt = median(tool), c = median(oursCpu), ct = median(toolCpu);
    // The core count is printed because the wall-clock ratio depends on how many cores the
    // compress can use.
    std::printf("cores: %d, runs: %d (medians)\n", QThread::idealThreadCount(), runs);
    std::printf("qlntool compress  wall %7.3f s  CPU %7.3f s  meeting file %lld bytes\n", w, c,
                static_cast<long long>(QFile(p(QStringLiteral("out.qln"))).size()));
    std::printf("oggenc x %d        wall %7.3f s  CPU %7.3f s  Ogg files    %lld bytes\n", sections, wt, ct,
                static_cast<long long>(refBytes));
    std::printf("ratio (qlntool / oggenc): wall %.3f  CPU %.3f\n", w / wt, c / ct);
    return 0;
}
