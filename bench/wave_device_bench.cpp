// The libpulse sound devices on a real sound server, measured: CPU time per
// second of audio for capture and playback (44.1 kHz, 16-bit stereo), the
// longest main-thread stall a capture survives without a gap, how far the
// output position is from the samples the sink has consumed, and how long a
// change of tape speed takes until the sink plays at the new rate, in place
// and by reopening the device.
//
// Run inside the test sound server:  scripts/with-pulse build/release/bin/wave_device_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "pulse_bench_support.h"
#include "sound/pulse_wave_device.h"
#include "sound/wave_loops.h"

namespace quillon {
namespace {

using namespace bench;

const WaveFormat kFormat{44100, 2, 16};

// CPU time of the whole process (the sound client's threads included) per
// second of captured audio.
void BM_CaptureCpu(benchmark::State& state) {
    if (!haveServer(state)) return;
    for (auto _ : state) {
        PulseWaveIn in;
        CaptureLoop capture(in);
        capture.onData = [](const char*, qint64) {};
        capture.start(kFormat);
        test::runFor(300);  // past the stream's start-up
        const double cpu0 = processCpuSeconds();
        const qint64 bytes0 = capture.capturedBytes();
        test::runFor(static_cast<int>(state.range(0) * 1000));
        const double cpu = processCpuSeconds() - cpu0;
        const double audio = double(capture.capturedBytes() - bytes0) / kFormat.bytesPerSecond();
        capture.stop();
        state.SetIterationTime(audio);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / audio;
    }
}
BENCHMARK(BM_CaptureCpu)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PlaybackCpu(benchmark::State& state) {
    if (!haveServer(state)) return;
    const double seconds = double(state.range(0));
    const QByteArray tone = test::makeTone(kFormat, 1000, seconds);
    for (auto _ : state) {
        PulseWaveOut out;
        PlaybackLoop playback(out);
        const double cpu0 = processCpuSeconds();
        playback.play(kFormat, tone);
        test::runUntil([&] { return !playback.isPlaying(); }, static_cast<int>(seconds * 1000) + 5000);
        const double cpu = processCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / seconds;
    }
}
BENCHMARK(BM_PlaybackCpu)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A sine from the sound server itself (module-sine) plays into the null sink
// while the capture's main thread sleeps; the capture must hold it unbroken.
void BM_CaptureStall(benchmark::State& state) {
    if (!haveServer(state)) return;
    const int stallMs = static_cast<int>(state.range(0));
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                  QStringLiteral("sink=quillon_out"), QStringLiteral("frequency=1000")})
                               .trimmed();
    if (module.isEmpty()) {
        state.SkipWithError("cannot load module-sine");
        return;
    }
    for (auto _ : state) {
        PulseWaveIn in;
        CaptureLoop capture(in);
        capture.start(kFormat);
        test::runFor(500);
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        test::runFor(1000);
        capture.stop();
        const QByteArray audio = capture.data();
        const double captured = double(audio.size()) / kFormat.bytesPerSecond();
        const test::ToneReport r = test::analyzeTone(audio, kFormat, 1000);
        // Lost audio shows as a shorter capture even where the sine's phase
        // happens to line up again.
        const double expected = 1.5 + stallMs / 1000.0;
        const bool whole =
            r.found && r.longestGapMs == 0 && r.phaseJump < 0.3 && std::abs(captured - expected) < 0.1;
        state.SetIterationTime(captured);
        state.counters["stall_s"] = stallMs / 1000.0;
        state.counters["captured_s"] = captured;
        state.counters["survived"] = whole ? 1 : 0;
        state.counters["phase_jump_rad"] = r.phaseJump;
    }
    pactl({QStringLiteral("unload-module"), module});
}
BENCHMARK(BM_CaptureStall)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(58000)
    ->Arg(62000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The sink-input entry of this process's playback stream: the server's
// buffer and sink latency, in microseconds.
bool streamLatencies(double& bufferUs, double& sinkUs) {
    const QString text = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : text.split(QStringLiteral("Sink Input #"))) {
        if (!entry.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid))) continue;
        const auto buffer = QRegularExpression(QStringLiteral("Buffer Latency: (\\d+) usec")).match(entry);
        const auto sink = QRegularExpression(QStringLiteral("Sink Latency: (\\d+) usec")).match(entry);
        if (!buffer.hasMatch() || !sink.hasMatch()) return false;
        bufferUs = buffer.captured(1).toDouble();
        sinkUs = sink.captured(1).toDouble();
        return true;
    }
    return false;
}

// Every 100 ms: the device position against the bytes the sink has taken from
// the stream (handed to the server minus what its buffer still holds), and
// against those minus the sink's own latency (what has left the sink).
void BM_OutputPositionError(benchmark::State& state) {
    if (!haveServer(state)) return;
    const double seconds = 6;
    const QByteArray tone = test::makeTone(kFormat, 1000, seconds);
    for (auto _ : state) {
        PulseWaveOut out;
        PlaybackLoop playback(out);
        playback.play(kFormat, tone);
        test::runFor(500);
        double sumConsumed = 0, maxConsumed = 0, sumLeft = 0, maxLeft = 0;
        int samples = 0;
        while (playback.isPlaying() && playback.position() < tone.size() - kFormat.bytesPerSecond()) {
            const qint64 before = out.position();
            const qint64 handed = out.streamBytes();
            double bufferUs = 0, sinkUs = 0;
            const bool ok = streamLatencies(bufferUs, sinkUs);
            const qint64 after = out.position();
            if (ok) {
                const double position = (before + after) / 2.0 / kFormat.bytesPerSecond() * 1000;
                const double consumed = double(handed) / kFormat.bytesPerSecond() * 1000 - bufferUs / 1000;
                const double left = consumed - sinkUs / 1000;
                sumConsumed += position - consumed,
                    maxConsumed = std::max(maxConsumed, std::abs(position - consumed));
                sumLeft += position - left, maxLeft = std::max(maxLeft, std::abs(position - left));
                ++samples;
            }
            test::runFor(100);
        }
        playback.stop();
        state.SetIterationTime(seconds);
        if (samples == 0) {
            state.SkipWithError("no latency figures from pactl");
            return;
        }
        state.counters["mean_vs_consumed_ms"] = sumConsumed / samples;
        state.counters["max_abs_vs_consumed_ms"] = maxConsumed;
        state.counters["mean_vs_sink_output_ms"] = sumLeft / samples;
        state.counters["max_abs_vs_sink_output_ms"] = maxLeft;
        state.counters["samples"] = samples;
    }
}
BENCHMARK(BM_OutputPositionError)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Tape speed: a tone plays at 44.1 kHz and changes to 60,484 Hz. In place,
// the change takes the server's answer, and then what the sink had already
// taken at the old rate still plays out: the sink's latency at that moment.
// Reopened, it takes until the sink has taken the first sample of the new
// stream (the output position leaves 0), and then the sink's latency. Both
// are the time from the command to the first sample the sink plays at the
// new rate; the sink's latency is reported beside them.
void BM_RateChange(benchmark::State& state) {
    if (!haveServer(state)) return;
    const bool inPlace = state.range(0) != 0;
    const int newRate = 60484;
    const QByteArray tone = test::makeTone(kFormat, 1000, 4.0);
    std::vector<double> latencies, sinkLatencies;
    for (auto _ : state) {
        for (int run = 0; run < 15; ++run) {
            PulseWaveOut out;
            PlaybackLoop playback(out);
            playback.play(kFormat, tone);
            test::runFor(1000);
            const double sinkMs = out.sinkLatencyUs() / 1000.0;
            QElapsedTimer clock;
            clock.start();
            playback.changeRate(newRate, inPlace);
            if (inPlace) {
                if (out.format().sampleRate != newRate) continue;
                latencies.push_back(clock.nsecsElapsed() / 1e6 + sinkMs);
            } else {
                // Polled every millisecond from a timer of its own.
                double first = -1;
                QTimer poll;
                poll.setTimerType(Qt::PreciseTimer);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (first < 0 && out.isOpen() && out.format().sampleRate == newRate && out.position() > 0)
                        first = clock.nsecsElapsed() / 1e6;
                });
                poll.start(1);
                test::runUntil([&] { return first >= 0; }, 2000);
                if (first < 0) continue;
                latencies.push_back(first + sinkMs);
            }
            sinkLatencies.push_back(sinkMs);
            playback.stop();
        }
        state.SetIterationTime(1);
    }
    if (latencies.empty()) {
        state.SkipWithError("the rate did not change");
        return;
    }
    state.counters["median_ms"] = medianOf(latencies);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["sink_latency_ms"] = medianOf(sinkLatencies);
    state.counters["runs"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_RateChange)
    ->ArgName("in_place")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
    qputenv("QUILLON_AUDIO", "real");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
