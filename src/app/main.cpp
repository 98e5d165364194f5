// Entry point of the Quillon desktop program: one instance per user, the
// controller, and the window around it.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/controller.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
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

// The questions of the controller as dialogs.
class DialogPrompts : public quillon::Prompts {
public:
    explicit DialogPrompts(QWidget* parent) : m_boxes(parent), m_parent(parent) {}
    quillon::MsgResult show(const quillon::MessageBoxRequest& request) override {
        return m_boxes.show(request);
    }
    std::optional<QString> openFileName(const QString& folder) override {
        const QString f = QFileDialog::getOpenFileName(m_parent, QString(), folder,
                                                       QStringLiteral("Quillon Meeting Files (*.qln)"));
        return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
    }
    std::optional<QString> saveFileName(const QString& suggested) override {
        const QString f = QFileDialog::getSaveFileName(m_parent, QString(), suggested,
                                                       QStringLiteral("Quillon Meeting Files (*.qln)"));
        return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
    }
    std::optional<quillon::NewMeetingFormat> newMeetingFormat(
        const quillon::NewMeetingFormat& current) override {
        return current;
    }
    bool saveError(const QString& text) override {
        return m_boxes.show({QString(), text, quillon::MsgIcon::Error, quillon::MsgButtons::YesNo,
                             quillon::MsgResult::No}) == quillon::MsgResult::Yes;
    }
    std::optional<int> chooseSection() override { return std::nullopt; }

private:
    quillon::DialogMessageService m_boxes;
    QWidget* m_parent;
};

// The window that stands until the skinned main window is built: the
// transport's state as text.
class StartWindow : public QWidget {
public:
    explicit StartWindow(quillon::Controller& controller) : m_controller(controller) {
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        layout->addWidget(m_label);
        resize(360, 140);
        QObject::connect(&controller.view(), &quillon::TransportView::changed, m_label,
                         [this] { refresh(); });
    }
    void refresh() {
        const quillon::TransportView& v = m_controller.view();
        m_label->setText(QStringLiteral("%1\n%2\n%3   %4")
                             .arg(m_controller.messages()[0], m_controller.document().state.CurrentQLNFile,
                                  v.counter(), v.messageLabel()));
    }

private:
    quillon::Controller& m_controller;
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

    QWidget owner;
    DialogPrompts prompts(&owner);
    quillon::IniSettingsStore store(quillon::IniSettingsStore::defaultPath());
    quillon::DesktopIntegration desktop = quillon::DesktopIntegration::forUser();
    quillon::SystemProcessPriority priority;
    quillon::ControllerOptions options;
    options.store = &store;
    options.prompts = &prompts;
    options.desktop = &desktop;
    options.programFolder = quillon::ProgramFolder();
    options.programFile = quillon::ProgramFile();
    options.documentsFolder = quillon::DocumentsFolder();
    options.priority = &priority;
    quillon::Controller controller(options);
    StartWindow window(controller);
    QObject::connect(&instance, &quillon::SingleInstance::messageReceived, &controller,
                     &quillon::Controller::handOff);
    QObject::connect(&controller, &quillon::Controller::showWindowRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    controller.start(arguments);

    window.setWindowTitle(controller.messages()[0]);
    QApplication::setApplicationDisplayName(controller.messages()[0]);
    window.refresh();
    const QString x = store.ReadSetting(QStringLiteral("QLNX")),
                  y = store.ReadSetting(QStringLiteral("QLNY"));
    window.move(!x.isEmpty() && !y.isEmpty() ? QPoint(x.toInt(), y.toInt()) : QPoint(30, 30));
    window.show();
    const int rc = app.exec();
    controller.exitRequested();
    controller.shutdown();
    return rc;
}
