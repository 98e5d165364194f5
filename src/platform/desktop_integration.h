// The desktop's side of the program: meeting files known as their own type and
// opened with the program, and the start at log-on. Written as freedesktop.org
// files under the user's XDG data and config folders, except what an installed
// copy already provides system-wide.
#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

class DesktopIntegration {
public:
    // dataHome and configHome as XDG_DATA_HOME and XDG_CONFIG_HOME; dataDirs
    // as XDG_DATA_DIRS, the system-wide folders the desktop reads.
    DesktopIntegration(QString dataHome, QString configHome, QStringList dataDirs = {});
    // The current user's folders.
    static DesktopIntegration forUser();

    static inline const char* kMimeType = "application/x-quillon-meeting";
    static inline const char* kDesktopFile = "org.orvalen.Quillon.desktop";

    // Registers "*.qln" as a MIME type with its document icon, a desktop entry
    // that opens it with programFile, and makes that entry the type's default.
    // When programFile is an installed copy whose desktop entry and MIME
    // package the desktop finds system-wide (systemWideFolder), only the
    // default is set, and the user's copies that an earlier registration wrote
    // are removed so that they cannot hide the system's. Each step is
    // independent; failures are ignored. Caches are refreshed (in the
    // background) when something changed and the tools exist.
    void RegisterFileType(const QString& programFile, const QString& documentIcon);

    // The data folder (<prefix>/share) of the installation programFile
    // (<prefix>/bin/quillon) belongs to, when it is one of the folders the
    // desktop reads and holds the desktop entry and the MIME package; empty
    // otherwise (a build tree, or a prefix the desktop does not read).
    QString systemWideFolder(const QString& programFile) const;

    // Writes or removes the autostart entry that starts programFile at log-on.
    bool setAutoStart(bool on, const QString& programFile);

    QString mimePackageFile() const;
    QString applicationFile() const;
    QString iconFile() const;
    QString mimeAppsFile() const;
    QString autostartFile() const;

    // Set to false in tests: no cache tools are started.
    void setRefreshCaches(bool on) { m_refreshCaches = on; }

    // Quotes one argument of an Exec line.
    static QString quoteExecArgument(const QString& arg);

private:
    void removeUserCopies(const QString& documentIcon);

    QString m_dataHome;
    QString m_configHome;
    QStringList m_dataDirs;
    bool m_refreshCaches = true;
};

}  // namespace quillon
