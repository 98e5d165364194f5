#include "platform/desktop_integration.h"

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
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return false;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    const bool ok = out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    if (failed) *failed = !ok;
    return ok;
}

QString escapeDesktopValue(const QString& v) {
    QString out = v;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

QByteArray desktopEntry(const QString& programFile, bool autostart) {
    QString s = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quillon\n"
        "GenericName=Meeting Recorder\n"
        "Comment=Record meetings and keep their minutes beside the audio\n");
    s += QStringLiteral("Exec=") + escapeDesktopValue(DesktopIntegration::quoteExecArgument(programFile)) +
         (autostart ? QString() : QStringLiteral(" %f")) + QLatin1Char('\n');
    s += QStringLiteral("Icon=org.orvalen.Quillon\nTerminal=false\n");
    if (autostart) {
        s += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    } else {
        s += QStringLiteral("Categories=AudioVideo;Audio;Recorder;Office;\nMimeType=") +
             QLatin1String(DesktopIntegration::kMimeType) + QStringLiteral(";\n");
    }
    return s.toUtf8();
}

// Sets the default application of the meeting type in mimeapps.list, keeping
// every other line of the user's file as it is.
QByteArray withDefaultApplication(const QByteArray& existing) {
    const QString key = QLatin1String(DesktopIntegration::kMimeType);
    const QString entry = key + QLatin1Char('=') + QLatin1String(DesktopIntegration::kDesktopFile);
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
        for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
            if (lines[i].trimmed().startsWith(key + QLatin1Char('='))) {
                lines[i] = entry;
                replaced = true;
            }
        }
        if (!replaced) lines.insert(section + 1, entry);
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

void startIfPresent(const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (!exe.isEmpty()) QProcess::startDetached(exe, args);
}

}  // namespace

DesktopIntegration::DesktopIntegration(QString dataHome, QString configHome)
    : m_dataHome(std::move(dataHome)), m_configHome(std::move(configHome)) {}

DesktopIntegration DesktopIntegration::forUser() {
    return DesktopIntegration(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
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
    const QByteArray mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-quillon-meeting\">\n"
        "    <comment>Orvalen QLN File</comment>\n"
        "    <icon name=\"application-x-quillon-meeting\"/>\n"
        "    <glob pattern=\"*.qln\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const bool mimeChanged = writeIfChanged(mimePackageFile(), mime);

    QFile icon(documentIcon);
    if (icon.open(QIODevice::ReadOnly)) writeIfChanged(iconFile(), icon.readAll());

    const bool appChanged = writeIfChanged(applicationFile(), desktopEntry(programFile, false));

    QFile apps(mimeAppsFile());
    QByteArray current;
    if (apps.open(QIODevice::ReadOnly)) current = apps.readAll();
    apps.close();
    writeIfChanged(mimeAppsFile(), withDefaultApplication(current));

    if (!m_refreshCaches) return;
    if (mimeChanged)
        startIfPresent(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    if (appChanged)
        startIfPresent(QStringLiteral("update-desktop-database"),
                       {m_dataHome + QStringLiteral("/applications")});
}

bool DesktopIntegration::setAutoStart(bool on, const QString& programFile) {
    if (!on) return !QFile::exists(autostartFile()) || QFile::remove(autostartFile());
    bool failed = false;
    writeIfChanged(autostartFile(), desktopEntry(programFile, true), &failed);
    return !failed;
}

}  // namespace quillon
