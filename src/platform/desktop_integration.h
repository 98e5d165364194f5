// The desktop's side of the program: meeting files known as their own type and
// opened with the program, and the start at log-on. Written as freedesktop.org
// files under the user's XDG data and config folders.
#pragma once

#include <QString>

namespace quillon {

class DesktopIntegration {
public:
    // dataHome and configHome as XDG_DATA_HOME and XDG_CONFIG_HOME.
    DesktopIntegration(QString dataHome, QString configHome);
    // The current user's folders.
    static DesktopIntegration forUser();

    static inline const char* kMimeType = "application/x-quillon-meeting";
    static inline const char* kDesktopFile = "org.orvalen.Quillon.desktop";

    // Registers "*.qln" as a MIME type with its document icon, a desktop entry
    // that opens it with programFile, and makes that entry the type's default.
    // Each step is independent; failures are ignored. Caches are refreshed
    // (in the background) when something changed and the tools exist.
    void RegisterFileType(const QString& programFile, const QString& documentIcon);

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
    QString m_dataHome;
    QString m_configHome;
    bool m_refreshCaches = true;
};

}  // namespace quillon
