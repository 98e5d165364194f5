// Helpers of the benchmarks that run on the test sound server
// (scripts/with-pulse): process CPU time, the server check, pactl and medians.
#pragma once

#include <benchmark/benchmark.h>

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <vector>

#include "sound/pulse_wave_device.h"

namespace quillon::bench {

// CPU time of the whole process, the sound client's threads included.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// False (and the benchmark marked) when no sound server with devices answers.
inline bool haveServer(benchmark::State& state) {
    QList<AudioDeviceInfo> inputs, outputs;
    if (!PulseDeviceLists(&inputs, &outputs) || inputs.isEmpty() || outputs.isEmpty()) {
        state.SkipWithError("no sound server: run through scripts/with-pulse");
        return false;
    }
    return true;
}

inline QString pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace quillon::bench
