// The keyboard of the main window: the in-focus keys of the window and its
// minutes fields go to the controller's key table, the window does what the
// controller cannot (help, exit, the tray, menus, dialogs), and while the
// audio editor is open its keys reach it wherever the focus is.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "editing/audio_editor_model.h"
#include "platform/global_hot_keys.h"
#include "ui/audio_editor_window.h"
#include "ui/minutes_editor.h"
#include "ui/shortcuts_dialog.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

class KeyHook : public QObject {
public:
    KeyHook(QObject* parent, std::function<bool(QObject*, QKeyEvent*)> handle)
        : QObject(parent), m_handle(std::move(handle)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        // The window system's window hands the same event on to the focus widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A key a widget leaves passes on to its parents as the same event.
        // A new event may be made at the address of the last one, so the
        // address alone does not tell.
        if (event == m_last && type == m_lastType && key->key() == m_lastKey && m_lastReceiver &&
            widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver))
            return false;
        m_last = event;
        m_lastType = type;
        m_lastKey = key->key();
        m_lastReceiver = widget;
        return m_handle(watched, key);
    }

private:
    std::function<bool(QObject*, QKeyEvent*)> m_handle;
    const QEvent* m_last = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    int m_lastKey = 0;
    QPointer<QWidget> m_lastReceiver;
};

// The editor's keys that the main window's hook routes to it.
bool IsEditorKey(const QKeyEvent* e) {
    const Qt::KeyboardModifiers m =
        e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    switch (e->key()) {
        case Qt::Key_B:
        case Qt::Key_E:
            return m == Qt::ControlModifier || m == Qt::AltModifier;
        case Qt::Key_X:
        case Qt::Key_Z:
            return m == Qt::ControlModifier;
        case Qt::Key_Backspace:
            return m == Qt::NoModifier;
        default:
            return false;
    }
}

AudioEditorWindow* OpenAudioEditor() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<AudioEditorWindow*>(w); editor && editor->isVisible()) return editor;
    return nullptr;
}

}  // namespace

void MainWindow::connectShortcuts() {
    m_keyHook =
        new KeyHook(this, [this](QObject* receiver, QKeyEvent* event) { return hookKey(receiver, event); });
    qApp->installEventFilter(m_keyHook);

    MainMenus& m = *m_menus;
    for (QAction* a : {m.Shortcuts1, m.AvailableShortcuts1})
        if (a) connect(a, &QAction::triggered, this, &MainWindow::openShortcutsDialog);
    offer({m.Shortcuts1, m.AvailableShortcuts1});

    // Every hot key goes back to the system when the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_controller.disableHotKeys(); });
}

bool MainWindow::hookKey(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    const bool press = event->type() == QEvent::KeyPress;

    if (AudioEditorWindow* editor = OpenAudioEditor()) {
        // Inside the editor its own handlers take them.
        if (press && IsEditorKey(event) && widget->window() != editor) {
            editor->model().keyPressed(event->key(), event->modifiers(), event->isAutoRepeat());
            return true;
        }
        return false;
    }
    if (widget->window() != this) return false;

    if (m_ignoreNextKey) {
        m_ignoreNextKey = false;
        m_controller.IgnoreNextKey = true;
    }
    const Controller::KeyAction action =
        press ? m_controller.FormKeyDown(event->key(), event->modifiers(), event->isAutoRepeat())
              : m_controller.FormKeyUp(event->key(), event->modifiers(), event->isAutoRepeat());
    keyAction(int(action));
    // The fields go on seeing their keys (typing, Ctrl+B, Ctrl+U).
    return false;
}

void MainWindow::keyAction(int value) {
    using A = Controller::KeyAction;
    switch (A(value)) {
        case A::None:
            return;
        case A::Help:
            OpenHelpPage();
            return;
        case A::Exit:
            // After the key's own handling: Exit may close the window.
            QMetaObject::invokeMethod(this, &MainWindow::exitProgram, Qt::QueuedConnection);
            return;
        case A::MinimizeToTray:
            minimizeToTray();
            return;
        case A::SettingsMenu:
            if (ImageButton* more = button(QStringLiteral("More")))
                m_menus->settings->popup(more->mapToGlobal(QPoint(0, more->height())));
            return;
        case A::ShortcutDialog:
            QMetaObject::invokeMethod(this, &MainWindow::openShortcutsDialog, Qt::QueuedConnection);
            return;
        case A::Positioner:
            showPositioner();
            return;
        case A::VolumeUpPress:
        case A::VolumeUpRelease:
        case A::VolumeDownPress:
        case A::VolumeDownRelease: {
            const bool up = A(value) == A::VolumeUpPress || A(value) == A::VolumeUpRelease;
            ImageButton* b = button(up ? QStringLiteral("VolPlus") : QStringLiteral("VolMinus"));
            if (!b || !b->isVisible()) return;
            if (A(value) == A::VolumeUpPress || A(value) == A::VolumeDownPress)
                m_controller.volumeButtonDown(up);
            else
                m_controller.volumeButtonUp(up);
            return;
        }
    }
}

void MainWindow::openShortcutsDialog() {
    Controller& c = m_controller;
    ShortcutsDialogHost host;
    host.setShiftState = [&c](int group, int shift) { c.setHotKeyShiftState(group, shift); };
    host.setGroupOn = [&c](int group, bool on) { c.setHotKeyGroupOn(group, on); };
    host.refused = [&c] { return c.refusedHotKeys(); };
    host.openHelp = [] { OpenHelpPage(); };
    const auto& language = c.core().language();
    ShortcutsDialog dialog(language.ReadSection(QStringLiteral("AKS")),
                           CommonCaptions::FromSection(language.ReadSection(QStringLiteral("Buttons"))), host,
                           this);
    const int shift[2] = {c.hotKeyShiftState(0), c.hotKeyShiftState(1)};
    const bool on[2] = {c.hotKeyGroupOn(0), c.hotKeyGroupOn(1)};
    dialog.setState(shift, on, c.hotKeys());
    dialog.showPage(c.isRecording() ? ShortcutsDialog::RecordingMode
                    : c.isPlaying() ? ShortcutsDialog::PlayingMode
                                    : ShortcutsDialog::StopMode);
    aroundDialog(true);
    dialog.exec();
    aroundDialog(false);
}

}  // namespace quillon
