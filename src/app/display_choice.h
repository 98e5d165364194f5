// Which window platform the program starts on. Its window is an X11 window:
// cut to the skin's outline, placed where it was left, above the others on
// request. On a Wayland desktop it therefore runs through XWayland whenever
// an X server can be reached, and as a native Wayland program only when none
// can, saying what it cannot do there.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quillon {

struct DisplayChoice {
    // For QT_QPA_PLATFORM while the application starts; empty: Qt's own choice
    // (the user's QT_QPA_PLATFORM).
    QByteArray platform;
    // What does not work on the chosen platform; empty when everything does.
    QString note;
    // Why no display can be used; empty when one can.
    QString problem;
};

struct DisplayEnvironment {
    QByteArray qpaPlatform;  // QT_QPA_PLATFORM
    QString display;         // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY
};

// reachable tells whether the X server of a DISPLAY value answers.
DisplayChoice ChooseDisplay(const DisplayEnvironment& env,
                            const std::function<bool(const QString&)>& reachable);

// The process's environment, and whether an X server answers on display
// (a local one ":N" is tried on its socket; one on another host is assumed to).
DisplayEnvironment CurrentDisplayEnvironment();
bool XServerReachable(const QString& display);

}  // namespace quillon
