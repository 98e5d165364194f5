// Benchmarks of the Ogg Vorbis component against the standard tools, run side
// by side on the same 10-minute recording: encode (oggenc), decode (oggdec),
// split in the middle (vcut), join the halves (cat of the same bytes), and the
// latency of a raw-byte jump followed by one playback-sized Decode.
//
// Each operation runs in a child process of its own, ours as well as the
// tool's, so that both are measured alike: the median over the runs of the
// child's CPU time (user + system; steady on a shared machine) and of its
// wall-clock time.
//
//   codec_bench [--minutes M] [--runs N] [--dir DIR]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "codec/ogg_vorbis.h"
#include "platform/byte_stream.h"
#include "sound/wav_file.h"

extern char** environ;

namespace {

using quillon::TOvOggVorbis;
using Clock = std::chrono::steady_clock;

struct Sample {
    double seconds = 0;  // wall clock
    double cpu = 0;      // user + system
    bool ok = false;
};

Sample finish(pid_t pid, Clock::time_point start) {
    int status = 0;
    struct rusage ru {};
    Sample s;
    if (wait4(pid, &status, 0, &ru) != pid) return s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    s.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

// Our operation in a forked child.
Sample runOurs(const std::function<bool()>& op) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(op() ? 0 : 1);
    return finish(pid, start);
}

// A tool, optionally with its standard output sent to a file.
Sample runTool(const QStringList& argv, const QString& stdoutFile = {}) {
    std::vector<QByteArray> storage;
    std::vector<char*> args;
    for (const QString& a : argv) storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = stdoutFile.toLocal8Bit();
    if (!stdoutFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {};
    }
    posix_spawn_file_actions_destroy(&actions);
    return finish(pid, start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Result {
    std::vector<double> ours, tool, oursCpu, toolCpu;
    bool ok = true;
};

void report(const char* what, const char* tool, const Result& r) {
    if (!r.ok) {
        std::printf("%-30s FAILED\n", what);
        return;
    }
    const double a = median(r.oursCpu), b = median(r.toolCpu);
    const double wa = median(r.ours), wb = median(r.tool);
    std::printf("%-30s CPU ours %7.3f s  %-7s %7.3f s  ratio %.3f   (wall %7.3f s / %7.3f s, ratio %.3f)\n",
                what, a, tool, b, a / b, wa, wb, wa / wb);
}

Result compare(int runs, const std::function<Sample()>& ours, const std::function<Sample()>& tool) {
    Result r;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither side always finds warm caches.
        const Sample a = i % 2 ? tool() : ours();
        const Sample b = i % 2 ? ours() : tool();
        const Sample& o = i % 2 ? b : a;
        const Sample& t = i % 2 ? a : b;
        r.ok = r.ok && o.ok && t.ok;
        r.ours.push_back(o.seconds);
        r.tool.push_back(t.seconds);
        r.oursCpu.push_back(o.cpu);
        r.toolCpu.push_back(t.cpu);
    }
    return r;
}

// Ten minutes of speech-like sound: a voiced tone with moving pitch and
// harmonics, syllable-rate loudness, pauses and a noise floor.
bool makeRecording(const QString& name, double minutes) {
    const int rate = 44100;
    const qint64 frames = static_cast<qint64>(minutes * 60 * rate);
    quillon::WavWriter w;
    if (!w.create(name, quillon::RiffFormat::pcm(rate, 1, 16))) return false;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<char> block;
    double phase = 0;
    for (qint64 f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        const double pitch = 120 + 40 * std::sin(2 * M_PI * 0.3 * t) + 20 * std::sin(2 * M_PI * 2.1 * t);
        phase += 2 * M_PI * pitch / rate;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 4.0 * t));
        const double talking = std::fmod(t, 7.0) < 5.5 ? 1.0 : 0.05;
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        v = 0.25 * v * syllable * talking + noise(rng);
        const auto s = static_cast<qint16>(std::clamp(std::lrint(v * 32767), -32768L, 32767L));
        block.push_back(static_cast<char>(s & 0xff));
        block.push_back(static_cast<char>((s >> 8) & 0xff));
        if (block.size() >= 1 << 16) {
            if (!w.write(block.data(), static_cast<qint64>(block.size()))) return false;
            block.clear();
        }
    }
    return w.write(block.data(), static_cast<qint64>(block.size())) && w.finish();
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10;
    int runs = 3;
    QString dirName;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--dir")
            dirName = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temp;
    const QString dir = dirName.isEmpty() ? temp.path() : dirName;
    QDir().mkpath(dir);
    auto p = [&](const char* n) { return dir + QLatin1Char('/') + QLatin1String(n); };

    std::printf("making a %.1f-minute 44.1 kHz mono 16-bit recording...\n", minutes);
    if (!makeRecording(p("talk.wav"), minutes)) return 1;

    // Encode at quality 3 (oggenc -q 3 = Compression 0.3).
    const Result enc = compare(
        runs,
        [&] {
            return runOurs([&] {
                TOvOggVorbis ogg;
                ogg.SetFileName(p("ours.ogg"));
                quillon::ByteStream::remove(p("ours.ogg"));
                return ogg.WavEncode(p("talk.wav"), 0.3f);
            });
        },
        [&] {
            return runTool({"oggenc", "-Q", "-q", "3", "-o", p("ref.ogg"), p("talk.wav")});
        });

    // Both decoders and cutters work on oggenc's file.
    const Result dec = compare(
        runs,
        [&] {
            return runOurs([&] {
                TOvOggVorbis ogg;
                ogg.SetConvertPCMOnDecode(false);
                ogg.SetFileName(p("ref.ogg"));
                return ogg.DecodeToWav(p("ours.wav"));
            });
        },
        [&] {
            return runTool({"oggdec", "-Q", "-o", p("ref.wav"), p("ref.ogg")});
        });

    qint64 total = 0, rawTotal = 0;
    {
        TOvOggVorbis ogg;
        ogg.SetConvertPCMOnDecode(false);
        ogg.PrepareDecode(p("ref.ogg"));
        total = ogg.TotalInPCMSamples();
        rawTotal = ogg.TotalInRawBytes();
        ogg.FinishDecode();
    }
    const QString middle = QString::number(total / 2);
    const Result split = compare(
        runs,
        [&] {
            return runOurs([&] {
                TOvOggVorbis ogg;
                return ogg.FileSplit(p("ref.ogg"), p("a.ogg"), p("b.ogg"), total / 2, quillon::ctPCMSamples);
            });
        },
        [&] {
            return runTool({"vcut", p("ref.ogg"), p("va.ogg"), p("vb.ogg"), middle});
        });

    const Result join = compare(
        runs,
        [&] {
            return runOurs([&] {
                TOvOggVorbis ogg;
                QStringList files{p("a.ogg"), p("b.ogg")};
                return ogg.Merge(files, p("joined.ogg"));
            });
        },
        [&] {
            return runTool({"cat", p("a.ogg"), p("b.ogg")}, p("cat.ogg"));
        });

    // Playback's step: jump to a raw position, then fill a 262,144-byte buffer.
    std::vector<double> latency;
    {
        TOvOggVorbis ogg;
        ogg.SetConvertPCMOnDecode(false);
        ogg.PrepareDecode(p("ref.ogg"));
        std::vector<char> buf(262144);
        std::mt19937_64 rng(11);
        for (int i = 0; i < 100; ++i) {
            const quint64 pos = rng() % static_cast<quint64>(rawTotal);
            const auto start = Clock::now();
            ogg.JumpInRawBytes(pos);
            ogg.Decode(buf.data(), static_cast<qint64>(buf.size()));
            latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        ogg.FinishDecode();
    }

    std::printf("\n%.1f-minute recording, %lld samples, median of %d runs each, ratio = ours / tool\n",
                minutes, static_cast<long long>(total), runs);
    report("encode WAV -> Ogg, quality 3", "oggenc", enc);
    report("decode Ogg -> WAV", "oggdec", dec);
    report("split at the middle sample", "vcut", split);
    report("join the two halves", "cat", join);
    std::sort(latency.begin(), latency.end());
    std::printf(
        "JumpInRawBytes + Decode(262144), 100 random offsets: median %.2f ms, p90 %.2f ms, max %.2f ms\n",
        median(latency), latency[89], latency.back());
    return enc.ok && dec.ok && split.ok && join.ok ? 0 : 1;
}
