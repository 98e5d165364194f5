// Helpers of the tests on a real X display: the application on the xcb
// platform, screenshots, and where they are left for people to look at.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace quillon::test {

// Makes sure a QApplication runs on the X display of DISPLAY (xcb); fails the
// test when there is none (the tests run under scripts/with-x11). A stand-in
// notification area is on the session bus first (a StatusNotifierWatcher
// with a host), so that the program's tray icon is really shown.
void RequireDisplay();

// The tray items registered with the stand-in notification area.
QStringList RegisteredTrayItems();

// What a registered tray item shows: its title, tooltip title and the
// largest picture of its icon.
struct TrayItemState {
    QString title;
    QString toolTip;
    QImage icon;
};
TrayItemState ReadTrayItem(const QString& item);

// What the display shows: the whole screen, or a window's rectangle of it.
QImage GrabScreen();
QImage GrabWindow(const QWidget& window);

// Writes a screenshot into the artefacts folder ($QUILLON_ARTIFACTS, or
// test-artifacts/ in the build) for people to look at.
void SaveArtifact(const QImage& image, const QString& name);

}  // namespace quillon::test
