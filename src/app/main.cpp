// Entry point of the Quillon desktop program: one instance per user, the
// controller, and the window around it.

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

#include <csignal>

#include "app/controller.h"
#include "app/display_choice.h"
#include "app/mpris_player.h"
#include "app/window/main_window.h"
#include "app/window/window_prompts.h"
#include "platform/file_system.h"
#include "platform/global_hot_keys.h"
#include "platform/mail_client.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "sound/audio_mixer.h"
#include "ui/skin_set.h"

namespace {

// Termination signals reach the event loop through this pipe.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char c = 1;
    const ssize_t written = write(g_signalPipe[1], &c, 1);
    (void)written;
}

// SIGTERM (log-out), SIGINT and SIGHUP end the program as Exit would, but
// without questions: nothing unsaved is lost.
void catchTerminationSignals(quillon::MainWindow& window) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char buffer[16];
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        notifier->setEnabled(false);
        window.terminate();
    });
}

// Milliseconds since the process began, from the kernel's start time.
long long MillisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat")), uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
    // The fields after the command name, which may hold blanks: starttime is the 22nd field.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return static_cast<long long>((now - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write, which every writer reports,
    // instead of killing the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quillon %s (build %s)\n", QUILLON_VERSION, QUILLON_BUILD);
            return 0;
        }
    }
    // Checked before Qt starts, which would otherwise abort without a word to the user.
    const quillon::DisplayChoice display =
        quillon::ChooseDisplay(quillon::CurrentDisplayEnvironment(), quillon::XServerReachable);
    if (!display.problem.isEmpty()) {
        std::fprintf(stderr, "quillon: %s; Quillon is a desktop program and needs one.\n",
                     qPrintable(display.problem));
        return 1;
    }
    if (!display.note.isEmpty()) std::fprintf(stderr, "quillon: %s\n", qPrintable(display.note));

    // The platform is chosen for this process only: the programs it starts
    // (the browser, the mail program, the volume control) choose their own.
    if (!display.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", display.platform);
    QApplication app(argc, argv);
    if (!display.platform.isEmpty()) qunsetenv("QT_QPA_PLATFORM");
    // The desktop entry the window belongs to (its icon and name in the task list).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvalen.Quillon"));
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));
    // The window may live in the tray with nothing shown: only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    // A second start hands its meeting file (or "show") to the first and ends.
    quillon::SingleInstance instance;
    switch (instance.claim(quillon::HandOffMessage(arguments), 3000)) {
        case quillon::SingleInstance::Role::HandedOff:
            return 0;
        case quillon::SingleInstance::Role::NotAnswering:
            std::fprintf(stderr, "quillon: another Quillon is running but does not answer.\n");
            return 1;
        case quillon::SingleInstance::Role::Unavailable:
            // Without the guard the program still works; a second start then
            // runs beside it.
            std::fprintf(stderr, "quillon: %s\n", qPrintable(instance.errorString()));
            break;
        case quillon::SingleInstance::Role::First:
            break;
    }

    quillon::IniSettingsStore store(quillon::IniSettingsStore::defaultPath());
    quillon::DesktopIntegration desktop = quillon::DesktopIntegration::forUser();
    quillon::SystemProcessPriority priority;
    quillon::WindowPrompts prompts;
    quillon::ControllerOptions options;
    options.store = &store;
    options.prompts = &prompts;
    options.desktop = &desktop;
    options.programFolder = quillon::ProgramFolder();
    // The windows' icon in the task list and the window switcher: the icon
    // theme's where Quillon is installed, else the build tree's.
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.orvalen.Quillon"),
        QIcon(options.programFolder + QStringLiteral("icons/hicolor/256x256/apps/org.orvalen.Quillon.png"))));
    options.programFile = quillon::ProgramFile();
    options.documentsFolder = quillon::DocumentsFolder();
    options.priority = &priority;
    // The desktop's mail program, through xdg-email.
    quillon::XdgEmailClient mail;
    options.mail = &mail;
    // Off-focus hot keys: X11 grabs, or none where the desktop does not allow them.
    const std::unique_ptr<quillon::GlobalHotKeys> hotKeys = quillon::CreateGlobalHotKeys();
    options.hotKeys = hotKeys.get();
    // The sound server's mixer: the volume buttons, the gauge and the recording level.
    const std::unique_ptr<quillon::AudioMixer> mixer = quillon::CreateAudioMixer();
    options.mixer = mixer.get();
    quillon::Controller controller(options);
    quillon::MainWindow window(controller, prompts, store, options.programFolder);
    QObject::connect(&instance, &quillon::SingleInstance::messageReceived, &controller,
                     &quillon::Controller::handOff);
    if (qEnvironmentVariableIsSet("QUILLON_TRACE_STARTUP")) {
        QObject::connect(&window, &quillon::MainWindow::firstPainted, [] {
            std::fprintf(stderr, "quillon: first paint %lld ms after start\n",
                         static_cast<long long>(MillisecondsSinceProcessStart()));
        });
    }

    // Settings and language, then the skin, then the meeting.
    controller.startCore();
    QApplication::setApplicationDisplayName(controller.messages()[0]);
    window.setWindowTitle(controller.messages()[0]);
    if (!window.chooseSkin(quillon::SkinRoot())) {
        prompts.error(controller.messages()[0], controller.messages()[1]);
        controller.shutdown();
        return 1;
    }
    catchTerminationSignals(window);
    const bool fileGiven = controller.openStartMeeting(arguments);
    window.showAtStart(fileGiven);
    // Media keys and the desktop's sound menu; the program works without them.
    quillon::MprisPlayer mpris(controller);
    QObject::connect(&mpris, &quillon::MprisPlayer::raiseRequested, &window,
                     &quillon::MainWindow::showFromTray);
    const QString mprisProblem = mpris.registerOn(QDBusConnection::sessionBus());
    if (!mprisProblem.isEmpty())
        std::fprintf(stderr, "quillon: desktop media control: %s\n", qPrintable(mprisProblem));
    const int rc = app.exec();
    controller.shutdown();
    return rc;
}
