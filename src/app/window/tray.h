// The icon in the notification area: the transport's picture in its active
// or inactive look, the hint, and the tray menu. Where the desktop has no
// notification area the icon is never shown and the window behaves as with
// the "NoTray" setting.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace quillon {

class TransportView;

class Tray : public QObject {
    Q_OBJECT
public:
    // Icons are read from programFolder (the ".ico" files beside the program).
    Tray(TransportView& view, QString programFolder, QObject* parent = nullptr);
    ~Tray() override;

    static bool Available();

    void setMenu(QMenu* menu);
    // The icon is shown unless noTray or there is no notification area.
    void setNoTray(bool noTray);
    bool isShown() const;

    // `TrayActive`: the program is active or hidden in the tray.
    bool trayActive() const { return m_active; }
    void setTrayActive(bool active);

    // The picture in use ("record.ico", "idle8.ico", ...).
    QString iconFile() const { return m_iconFile; }
    QSystemTrayIcon* icon() const { return m_icon; }

    // `UpdateTrayIcon`: the picture of the transport state and TrayActive.
    void update();

signals:
    // A double click on the icon (`SysTrayIconDblClick`).
    void showRequested();

private:
    TransportView& m_view;
    QString m_programFolder;
    QSystemTrayIcon* m_icon = nullptr;
    bool m_noTray = false;
    bool m_active = true;
    QString m_iconFile;
};

}  // namespace quillon
