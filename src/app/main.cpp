// Entry point of the Quillon desktop program.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/program_core.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"
#include "ui/dialog_message_service.h"

namespace {

// Why a display cannot be reached, or empty when one looks usable. Checked
// before Qt starts, which would otherwise abort without a word to the user.
QString displayProblem() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return {};
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return {};
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) return QStringLiteral("no display available (DISPLAY is not set)");
    // A local display ":N" needs its server socket.
    if (display.startsWith(QLatin1Char(':'))) {
        const QString number = display.mid(1).section(QLatin1Char('.'), 0, 0);
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number))
            return QStringLiteral("no display available (no X server on %1)").arg(display);
    }
    return {};
}

// The window that stands until the skinned main window is built: it holds
// what loading the settings hands to the window.
class StartWindow : public QWidget, public quillon::SettingsHost, public quillon::DocumentHost {
public:
    StartWindow() {
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        layout->addWidget(m_label);
        resize(320, 120);
    }
    void setStatus(const QString& text) { m_label->setText(text); }

    void setVolumeHints(const QString&, const QString&) override {}
    void setHotKeyModifiers(int, int) override {}
    void enableHotKeyGroup(int, bool) override {}
    void setLoopMenuChecked(bool) override {}
    void applyMinutesFont(const quillon::MinutesFont&) override {}
    void setExitButtonsHint(bool) override {}
    QPoint windowPosition() const override { return pos(); }
    void updateRecentFiles() override {}

private:
    QLabel* m_label;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quillon %s (build %s)\n", QUILLON_VERSION, QUILLON_BUILD);
            return 0;
        }
    }
    const QString problem = displayProblem();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "quillon: %s; Quillon is a desktop program and needs one.\n",
                     qPrintable(problem));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setOrganizationName(QStringLiteral("Orvalen"));

    StartWindow window;
    quillon::DialogMessageService dialogs(&window);
    quillon::IniSettingsStore store(quillon::IniSettingsStore::defaultPath());
    quillon::DesktopIntegration desktop = quillon::DesktopIntegration::forUser();
    quillon::ProgramCore core(store, dialogs, window, window, desktop, quillon::ProgramFolder(),
                              quillon::ProgramFile());
    core.start(quillon::DocumentsFolder());

    window.setWindowTitle(core.messages()[0]);
    QApplication::setApplicationDisplayName(core.messages()[0]);
    window.setStatus(
        QStringLiteral("%1 %2\n%3")
            .arg(core.messages()[0], QStringLiteral(QUILLON_VERSION), core.files().CurrentFolder()));
    const QPoint at(store.ReadSetting(QStringLiteral("QLNX")).toInt(),
                    store.ReadSetting(QStringLiteral("QLNY")).toInt());
    const bool placed = !store.ReadSetting(QStringLiteral("QLNX")).isEmpty() &&
                        !store.ReadSetting(QStringLiteral("QLNY")).isEmpty();
    window.move(placed ? at : QPoint(30, 30));
    window.show();
    const int rc = app.exec();
    core.settings().SaveSettings();
    return rc;
}
