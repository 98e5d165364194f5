/*
 * Finds the running executable through /proc/self/exe and derives the data folder from its
 * location, with an environment variable taking precedence.
 */
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/file_system.h"

namespace quillon {

QString ProgramFile() {
    // canonicalFilePath resolves links and is empty when the path cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolder() {
    const QString overridden = qEnvironmentVariable("QUILLON_PROGRAM_FOLDER");
    if (!overridden.isEmpty()) return WithSlash(QDir::cleanPath(overridden));
    const QString bin = QFileInfo(ProgramFile()).absolutePath();
    const QString installed = QDir::cleanPath(bin + QStringLiteral("/../share/quillon"));
    const QString buildTree = QDir::cleanPath(bin + QStringLiteral("/../data"));
    if (FolderExists(installed)) return WithSlash(installed);
    if (FolderExists(buildTree)) return WithSlash(buildTree);
    // When neither folder exists the installed path is still returned, so the result may name a
    // missing folder; for a program in /usr/bin it is /usr/share/quillon/.
    return WithSlash(installed);
}

}  // namespace quillon
