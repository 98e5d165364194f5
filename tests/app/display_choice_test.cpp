/*
 * Checks how ChooseDisplay picks a Qt platform from the display environment, and how
 * XServerReachable probes an X display. The first test runs a table of environments through
 * ChooseDisplay. Judging by the cases, each environment holds a forced platform, an X display and
 * a Wayland display. The probe in each case reports a fixed reachability, and the test compares
 * the platform, note and problem that come back. The second test opens a real listening socket in
 * the abstract namespace for an unused display number and watches the probe's answer change.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "app/display_choice.h"

using namespace quillon;

namespace {

TEST(DisplayChoice, PrefersAnXServerAndFallsBackToWaylandWithANote) {
    const struct {
        const char* name;
        DisplayEnvironment env;
        bool reachable;
        QByteArray platform;
        const char* note;     // part of the note, or nullptr for none
        const char* problem;  // part of the problem, or nullptr for none
    } cases[] = {
        {"X11", {{}, ":0", {}}, true, "xcb", nullptr, nullptr},
        {"Wayland desktop with XWayland", {{}, ":0", "wayland-0"}, true, "xcb", nullptr, nullptr},
        {"Wayland, X server gone", {{}, ":0", "wayland-0"}, false, "wayland", "no X server on :0", nullptr},
        {"Wayland without XWayland", {{}, {}, "wayland-0"}, false, "wayland", "DISPLAY is not set", nullptr},
        {"nothing", {{}, {}, {}}, false, {}, nullptr, "DISPLAY is not set"},
        {"X server gone", {{}, ":5", {}}, false, {}, nullptr, "no X server on :5"},
        {"user forces Wayland", {"wayland", ":0", "wayland-0"}, true, {}, "QT_QPA_PLATFORM=wayland", nullptr},
        {"user forces X11", {"xcb", ":0", {}}, true, {}, nullptr, nullptr},
        {"user forces X11 without one", {"xcb", ":0", "wayland-0"}, false, {}, nullptr, "no X server on :0"},
        {"user forces offscreen", {"offscreen", {}, {}}, false, {}, nullptr, nullptr},
    };
    // Each case gets a probe that returns its fixed reachability and checks that it is asked only
    // about the environment's own X display.
    for (const auto& c : cases) {
        const DisplayChoice choice = ChooseDisplay(c.env, [&](const QString& display) {
            EXPECT_EQ(display, c.env.display) << c.name;
            return c.reachable;
        });
        // An empty expected platform means ChooseDisplay sets none. That holds in every case where
        // the user already forced one and where no display works.
        EXPECT_EQ(choice.platform, c.platform) << c.name;
        // Notes and problems are matched by substring; a null expectation requires the text to be
        // empty.
        if (c.note)
            EXPECT_TRUE(choice.note.contains(QLatin1String(c.note)))
                << c.name << ": " << choice.note.toStdString();
        else
            EXPECT_TRUE(choice.note.isEmpty()) << c.name;
        if (c.problem)
            EXPECT_TRUE(choice.problem.contains(QLatin1String(c.problem)))
                << c.name << ": " << choice.problem.toStdString();
        else
            EXPECT_TRUE(choice.problem.isEmpty()) << c.name;
    }
    // The note says what is lost.
    const DisplayChoice wayland = ChooseDisplay({{}, {}, "wayland-0"}, [](const QString&) { return false; });
    for (const char* lost : {"outline", "where it was left", "stay on top"})
        EXPECT_TRUE(wayland.note.contains(QLatin1String(lost))) << lost;
}

// An X server listening on its abstract socket (as XWayland does), for a
// display number no real server uses.
TEST(DisplayChoice, AnXServerIsReachableWhileItsSocketListens) {
    // Numbers run from 60000 to 64999, so parallel test processes differ; pid 12345 gives 60000 +
    // 2345 = 62345.
    const int number = 60000 + int(getpid() % 5000);
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
    const QString display = QStringLiteral(":%1").arg(number);
    EXPECT_FALSE(XServerReachable(display));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialised address, which puts the name in the
    // abstract namespace; the name follows without a terminator.
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    // Abstract names are not null-terminated, so the length counts exactly the offset of sun_path,
    // the leading zero and the name: "/tmp/.X11-unix/X62345" is 21 bytes, giving offset + 22.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), length), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_TRUE(XServerReachable(display));
    // A screen suffix and a "unix" host prefix name the same socket.
    EXPECT_TRUE(XServerReachable(display + QStringLiteral(".0")));
    EXPECT_TRUE(XServerReachable(QStringLiteral("unix") + display));
    ::close(fd);
    // Closing the only listener removes the abstract name, so the probe fails again.
    EXPECT_FALSE(XServerReachable(display));

    // Displays on another host are not probed and count as reachable.
    EXPECT_TRUE(XServerReachable(QStringLiteral("otherhost:0"))) << "left to Qt";
    // A display number that is not numeric is rejected.
    EXPECT_FALSE(XServerReachable(QStringLiteral(":x")));
}

}  // namespace
