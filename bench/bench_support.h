// Measuring helpers shared by the benchmarks: wall time, medians and the
// peak memory of the process.
#pragma once

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QString>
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

// The size in MiB from argv[1] (1024 without it), and the template of the
// benchmark's folder: on the disk to measure, under argv[2] when given, else
// in the current folder.
inline qint64 sizeArgumentMiB(int argc, char** argv) {
    return argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
}
inline QString folderTemplate(int argc, char** argv) {
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    return parent + QStringLiteral("/qlnbench-XXXXXX");
}

inline long peakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace quillon::bench
