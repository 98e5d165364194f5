// Shared set-up of the fuzz targets: a GUI application without a display
// (rich text needs its fonts) and a private temporary folder.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace quillon::fuzz {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

inline const QString& scratchFolder() {
    static QTemporaryDir dir;
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

// Stops the run the way a fuzzer notices: a deliberate crash.
inline void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace quillon::fuzz
