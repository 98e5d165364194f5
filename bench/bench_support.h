// Measuring helpers shared by the benchmarks: wall time, medians and the
// peak memory of the process.
#pragma once

#include <sys/resource.h>

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace quillon::bench {

inline double seconds(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline long peakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace quillon::bench
