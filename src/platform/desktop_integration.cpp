/*
 * Registers the program with an XDG desktop: a MIME package for the meeting type, a desktop entry,
 * a document icon, the default-application line in mimeapps.list and an optional autostart entry.
 * DesktopIntegration holds the data home, config home and data dirs; forUser fills them from the
 * environment, and the path methods build each file name from them. RegisterFileType always sets
 * the default application. It then either removes the per-user copies, when an installed copy
 * already provides them, or writes them and runs the cache tools for whatever changed.
 * writeIfChanged does all the writing, so registering again leaves unchanged files alone and skips
 * refreshes.
 */
#include "platform/desktop_integration.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillon {

namespace {

// Writes content unless the file already holds it; true when it was written.
bool writeIfChanged(const QString& path, const QByteArray& content, bool* failed = nullptr) {
    // A missing or unreadable file counts as changed. Comparing first leaves a matching file
    // untouched and lets callers skip cache refreshes.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return false;
    current.close();
    // Missing parent folders are created. QSaveFile writes a temporary file and renames it on
    // commit, so a failed write leaves the old content in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    const bool ok = out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    // failed is set only when a write was attempted; for an unchanged file it keeps the caller's
    // value.
    if (failed) *failed = !ok;
    return ok;
}

// Doubles backslashes in a value that has already been quoted for Exec, so the two escapings
// stack.
QString escapeDesktopValue(const QString& v) {
    QString out = v;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

// The first line of the desktop entry a registration writes for the user: an
// installed copy removes only entries that carry it.
const char kWrittenByRegistration[] = "# Written by Quillon for a copy that is not installed system-wide.\n";

// removeUserCopies compares this package byte for byte, so a package that differs from it is not
// removed.
const QByteArray kMimePackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-quillon-meeting\">\n"
    "    <comment>Orvalen QLN File</comment>\n"
    "    <icon name=\"application-x-quillon-meeting\"/>\n"
    "    <glob pattern=\"*.qln\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The registration entry gets the marker line, a %f field code, categories and the MIME type. The
// autostart entry gets none of these, only the autostart key.
QByteArray desktopEntry(const QString& programFile, bool autostart) {
    QString s = autostart ? QString() : QLatin1String(kWrittenByRegistration);
    s += QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillon\n"
        "GenericName=Meeting Recorder\n"
        "Comment=Record meetings and keep their minutes beside the audio\n");
    s += QStringLiteral("Exec=") + escapeDesktopValue(DesktopIntegration::quoteExecArgument(programFile)) +
         (autostart ? QString() : QStringLiteral(" %f")) + QLatin1Char('\n');
    s += QStringLiteral("Icon=org.orvalen.Quillon\nTerminal=false\nStartupWMClass=Quillon\n");
    if (autostart) {
        s += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    } else {
        s += QStringLiteral("Categories=AudioVideo;Audio;Recorder;\nMimeType=") +
             QLatin1String(DesktopIntegration::kMimeType) + QStringLiteral(";\n");
    }
    return s.toUtf8();
}

// Sets the default application of the meeting type in mimeapps.list, keeping
// every other line of the user's file as it is.
QByteArray withDefaultApplication(const QByteArray& existing) {
    const QString key = QLatin1String(DesktopIntegration::kMimeType);
    const QString entry = key + QLatin1Char('=') + QLatin1String(DesktopIntegration::kDesktopFile);
    // The empty item after the final newline is dropped so that the join below does not add a
    // blank line each time.
    QStringList lines = QString::fromUtf8(existing).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int section = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QLatin1String("[Default Applications]")) {
            section = i;
            break;
        }
    }
    if (section < 0) {
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
    } else {
        int i = section + 1;
        bool replaced = false;
        // Scans up to the next section header. Every existing line for the key is overwritten, so
        // any duplicates all end up with the same value.
        for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
            if (lines[i].trimmed().startsWith(key + QLatin1Char('='))) {
                lines[i] = entry;
                replaced = true;
            }
        }
        // Without a matching line, the entry goes directly under the section header.
        if (!replaced) lines.insert(section + 1, entry);
    }
    // Example: an empty file becomes the section header and the entry, each followed by a newline.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

void startIfPresent(const QString& tool, const QStringList& args) {
    // A tool that is not on the path is skipped without notice, and a started process is not
    // waited for.
    const QString exe = QStandardPaths::findExecutable(tool);
    if (!exe.isEmpty()) QProcess::startDetached(exe, args);
}

}  // namespace

DesktopIntegration::DesktopIntegration(QString dataHome, QString configHome, QStringList dataDirs)
    : m_dataHome(std::move(dataHome)), m_configHome(std::move(configHome)), m_dataDirs(std::move(dataDirs)) {}

DesktopIntegration DesktopIntegration::forUser() {
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The XDG default, used when the variable is unset or empty.
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    return DesktopIntegration(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                              dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

QString DesktopIntegration::systemWideFolder(const QString& programFile) const {
    // Looks for a share folder next to the program's folder; canonicalFilePath gives an empty
    // string when it does not exist.
    const QFileInfo share(QFileInfo(programFile).absolutePath() + QStringLiteral("/../share"));
    const QString folder = share.canonicalFilePath();
    if (folder.isEmpty()) return {};
    // The folder counts only when one of the data dirs resolves to it, since only then does the
    // desktop read from there.
    const bool read = std::any_of(m_dataDirs.cbegin(), m_dataDirs.cend(), [&](const QString& dir) {
        return QFileInfo(dir).canonicalFilePath() == folder;
    });
    if (!read) return {};
    // Both the desktop entry and the MIME package must be present; either one alone does not make
    // the copy count as installed.
    const bool provided =
        QFileInfo::exists(folder + QStringLiteral("/applications/") + QLatin1String(kDesktopFile)) &&
        QFileInfo::exists(folder + QStringLiteral("/mime/packages/org.orvalen.Quillon.xml"));
    return provided ? folder : QString();
}

QString DesktopIntegration::mimePackageFile() const {
    return m_dataHome + QStringLiteral("/mime/packages/org.orvalen.Quillon.xml");
}
QString DesktopIntegration::applicationFile() const {
    return m_dataHome + QStringLiteral("/applications/") + QLatin1String(kDesktopFile);
}
QString DesktopIntegration::iconFile() const {
    return m_dataHome + QStringLiteral("/icons/hicolor/scalable/mimetypes/application-x-quillon-meeting.svg");
}
QString DesktopIntegration::mimeAppsFile() const {
    return m_configHome + QStringLiteral("/mimeapps.list");
}
QString DesktopIntegration::autostartFile() const {
    return m_configHome + QStringLiteral("/autostart/") + QLatin1String(kDesktopFile);
}

// Quotes only when the argument holds a reserved character; inside the quotes, double quote,
// backquote, dollar and backslash get a backslash. Example: /opt/a b/run becomes "/opt/a b/run".
QString DesktopIntegration::quoteExecArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = false;
    for (const QChar c : arg) needs = needs || reserved.contains(c);
    if (!needs) return arg;
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

void DesktopIntegration::RegisterFileType(const QString& programFile, const QString& documentIcon) {
    // Runs first in every case, whether or not the user copies below are written.
    writeIfChanged(mimeAppsFile(), withDefaultApplication(readAll(mimeAppsFile())));
    // An installed copy supplies the entry and the MIME package, so user copies are removed
    // instead of written.
    if (!systemWideFolder(programFile).isEmpty()) {
        removeUserCopies(documentIcon);
        return;
    }

    const bool mimeChanged = writeIfChanged(mimePackageFile(), kMimePackage);
    QFile icon(documentIcon);
    // The icon is copied only when the source icon opens.
    if (icon.open(QIODevice::ReadOnly)) writeIfChanged(iconFile(), icon.readAll());
    const bool appChanged = writeIfChanged(applicationFile(), desktopEntry(programFile, false));

    // Cache tools run only when enabled, and each one runs only for a file that really changed.
    if (!m_refreshCaches) return;
    if (mimeChanged)
        startIfPresent(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    if (appChanged)
        startIfPresent(QStringLiteral("update-desktop-database"),
                       {m_dataHome + QStringLiteral("/applications")});
}

void DesktopIntegration::removeUserCopies(const QString& documentIcon) {
    // Only what a registration wrote: a desktop entry the user made stays.
    const bool appRemoved =
        readAll(applicationFile()).startsWith(kWrittenByRegistration) && QFile::remove(applicationFile());
    // The package is removed only when it matches exactly what registration writes.
    const bool mimeRemoved = readAll(mimePackageFile()) == kMimePackage && QFile::remove(mimePackageFile());
    const QByteArray icon = readAll(iconFile());
    // The icon is removed along with a removed package, or when it equals the given document icon;
    // a missing or empty one is left alone.
    if (!icon.isEmpty() && (mimeRemoved || icon == readAll(documentIcon))) QFile::remove(iconFile());

    if (!m_refreshCaches) return;
    if (mimeRemoved)
        startIfPresent(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    if (appRemoved)
        startIfPresent(QStringLiteral("update-desktop-database"),
                       {m_dataHome + QStringLiteral("/applications")});
}

bool DesktopIntegration::setAutoStart(bool on, const QString& programFile) {
    // Turning autostart off succeeds when no file is there or when the file was removed.
    if (!on) return !QFile::exists(autostartFile()) || QFile::remove(autostartFile());
    bool failed = false;
    // An entry that already matches counts as success, since failed stays false.
    writeIfChanged(autostartFile(), desktopEntry(programFile, true), &failed);
    return !failed;
}

}  // namespace quillon
