/*
 * Keeps the notification-area icon in step with the transport view. Whenever the view reports a
 * change to its tray aspect, or the active flag changes, update picks the active or inactive icon
 * file and the hint from the view. The file name is cached, so the icon is reloaded only when the
 * name changes. A double click emits showRequested.
 */
#include "app/window/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "audio/transport_view.h"

namespace quillon {

Tray::Tray(TransportView& view, QString programFolder, QObject* parent)
    : QObject(parent), m_view(view), m_programFolder(std::move(programFolder)) {
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click does nothing; the menu opens on its own.
        if (reason == QSystemTrayIcon::DoubleClick) emit showRequested();
    });
    connect(&m_view, &TransportView::changed, this, [this](TransportView::Aspect aspect) {
        if (aspect == TransportView::Tray) update();
    });
    update();
}

Tray::~Tray() = default;

bool Tray::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::setMenu(QMenu* menu) {
    m_icon->setContextMenu(menu);
}

void Tray::setNoTray(bool noTray) {
    m_noTray = noTray;
    // The icon is visible only when the NoTray setting is off and the desktop offers a system
    // tray.
    m_icon->setVisible(!noTray && Available());
}

bool Tray::isShown() const {
    return m_icon->isVisible();
}

void Tray::setTrayActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    update();
}

void Tray::update() {
    const QString file = m_active ? m_view.trayIcon() : m_view.trayIconInactive();
    // Reloading is skipped when the name is unchanged.
    if (file != m_iconFile) {
        m_iconFile = file;
        // The file name is appended straight to the program folder, so that folder string must end
        // with a separator.
        m_icon->setIcon(QIcon(m_programFolder + file));
    }
    if (m_icon->toolTip() != m_view.trayHint()) m_icon->setToolTip(m_view.trayHint());
}

}  // namespace quillon
