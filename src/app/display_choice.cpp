/*
 * Picks the Qt window platform from the environment, preferring X11 whenever an X server answers
 * and using Wayland only when none does, and says what is lost on Wayland or why no display can be
 * used. ChooseDisplay gets its input from CurrentDisplayEnvironment and from a reachability test,
 * normally XServerReachable, which probes a local X server's socket through answers. A caller can
 * pass its own environment and test.
 */
#include "app/display_choice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quillon {

namespace {

// Shared by the note for a Wayland platform the user chose and the note for the Wayland fallback.
const char kWaylandLimits[] =
    "the window is not cut to its outline, cannot open where it was left and cannot stay on top";

// Connects to a Unix socket by path, or by abstract name when abstract.
bool answers(const QByteArray& path, bool abstract) {
    // The zeroed address lets offset 1 leave a leading zero byte, which marks an abstract name. A
    // path that would fill sun_path completely is refused.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.constData(), std::size_t(path.size()));
    // The socket is non-blocking, so EAGAIN or EINPROGRESS means a listener exists and counts as
    // an answer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The length covers only the bytes used, because with an abstract name any trailing zeros
    // would become part of the name.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(path.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
                    errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return ok;
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& env,
                            const std::function<bool(const QString&)>& reachable) {
    DisplayChoice choice;
    const QString noXServer = env.display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                                    : QStringLiteral("no X server on %1").arg(env.display);
    // The user's choice stands.
    if (!env.qpaPlatform.isEmpty()) {
        if (env.qpaPlatform.startsWith("wayland"))
            choice.note = QStringLiteral("on Wayland (QT_QPA_PLATFORM=%1) %2.")
                              .arg(QString::fromLocal8Bit(env.qpaPlatform), QLatin1String(kWaylandLimits));
        else if (env.qpaPlatform.startsWith("xcb") && (env.display.isEmpty() || !reachable(env.display)))
            choice.problem = QStringLiteral("no display available (%1)").arg(noXServer);
        return choice;
    }
    if (!env.display.isEmpty() && reachable(env.display)) {
        choice.platform = "xcb";
    } else if (!env.waylandDisplay.isEmpty()) {
        choice.platform = "wayland";
        choice.note =
            QStringLiteral(
                "no X server (XWayland) reachable (%1), so Quillon runs as a Wayland program, where %2. "
                "Start it where XWayland runs (DISPLAY set) to have these.")
                .arg(noXServer, QLatin1String(kWaylandLimits));
    } else {
        choice.problem = QStringLiteral("no display available (%1)").arg(noXServer);
    }
    return choice;
}

DisplayEnvironment CurrentDisplayEnvironment() {
    return {qgetenv("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY")};
}

bool XServerReachable(const QString& display) {
    // "host:N" reaches a server over the network: let Qt try.
    QString local = display;
    // "unix:0" becomes ":0", while "host:0" keeps no leading colon and is left to Qt.
    if (local.startsWith(QLatin1String("unix:"))) local = local.mid(4);
    if (!local.startsWith(QLatin1Char(':'))) return true;
    // ":1.0" gives "1" and the socket /tmp/.X11-unix/X1. A non-numeric value such as ":abc" is
    // unreachable; the path is tried before the abstract name.
    const QString number = local.mid(1).section(QLatin1Char('.'), 0, 0);
    bool isNumber = false;
    number.toUInt(&isNumber);
    if (!isNumber) return false;
    const QByteArray socket = "/tmp/.X11-unix/X" + number.toLatin1();
    return answers(socket, false) || answers(socket, true);
}

}  // namespace quillon
