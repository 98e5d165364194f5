// The exact time positioner, the transcription settings, the About box and
// the calendar of the date field.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "app/window/window_prompts.h"
#include "audio/positioner.h"
#include "ui/about_dialog.h"
#include "ui/date_dialog.h"
#include "ui/etp_window.h"
#include "ui/minutes_editor.h"
#include "ui/shaped_background.h"

namespace quillon {

namespace {

// A left click (press and release) on a widget runs `clicked`.
class ClickFilter : public QObject {
public:
    // Parented to the widget, so the filter is deleted together with it; no other owner keeps it.
    ClickFilter(QWidget* widget, std::function<void()> clicked)
        : QObject(widget), m_clicked(std::move(clicked)) {
        widget->installEventFilter(this);
    }

protected:
    // Only a left press followed by a left release both seen here count as a click; any other
    // event goes on to the widget unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The press is consumed, so the widget itself never sees the left button going down.
            m_pressed = true;
            return true;
        }
        // The positioner opens once the button is up: its own release closes it.
        if (event->type() == QEvent::MouseButtonRelease && m_pressed &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = false;
            m_clicked();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_clicked;
    bool m_pressed = false;
};

// Delay after the positioner closes before the background may be dragged again.
constexpr int kMoveableDelayMs = 100;  // MoveableTimer

}  // namespace

void MainWindow::connectSmallDialogs() {
    MainMenus& m = *m_menus;
    // The filter belongs to the counter label, so this allocation needs no matching delete.
    new ClickFilter(m_count, [this] { showPositioner(); });
    m_count->setCursor(Qt::PointingHandCursor);

    // The cast is null when the prompts are not WindowPrompts; `buttons` then falls back to
    // default-constructed captions.
    auto* prompts = dynamic_cast<WindowPrompts*>(&m_prompts);
    auto section = [this](const QString& name) { return m_controller.core().language().ReadSection(name); };
    auto buttons = [prompts] { return prompts ? prompts->buttons() : CommonCaptions(); };

    connect(m.TranscriptionSettings1, &QAction::triggered, this,
            [this] { m_controller.openTranscriptionSettings(); });

    // Each dialog here runs between aroundDialog(true) and aroundDialog(false), which must stay
    // paired around exec().
    auto showAbout = [this, section, buttons] {
        AboutInfo info;
        info.homePage = kDefaultUserURL;
        AboutDialog about(info, section(QStringLiteral("About")), buttons(), this);
        aroundDialog(true);
        about.exec();
        aroundDialog(false);
        update();
    };
    for (QAction* a : {m.About1, m.About2, m.About3}) connect(a, &QAction::triggered, this, showAbout);

    // The date field's calendar, over the window's always-on-top state.
    connect(m_minutes.get(), &MinutesEditor::datePickerRequested, this, [this, buttons] {
        // The editor builds the date dialog and hands it back to be run, so it opens with the same
        // aroundDialog pairing as the others.
        m_minutes->pickDate(buttons(), [this](DateDialog& dialog) {
            aroundDialog(true);
            const int result = dialog.exec();
            aroundDialog(false);
            return result;
        });
    });

    offer({m.TranscriptionSettings1, m.About1, m.About2, m.About3});
}

void MainWindow::showPositioner() {
    ExactTimePositioner positioner(m_controller.transport());
    // No positioner is shown when the transport offers none, and window dragging stays as it was.
    if (!positioner.available()) return;
    m_background->setMoveable(false);
    EtpWindow window(positioner, m_controller.core().language().ReadSection(QStringLiteral("ETP")), this);
    const QPoint cursor = QCursor::pos();
    // The screen under the cursor is preferred, then the window's own screen, then a fixed
    // 1920×1080 rectangle for placing the window.
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen) screen = this->screen();
    window.move(EtpWindow::PlaceAt(cursor, m_count->height(), window.frameGeometry().size(),
                                   screen ? screen->geometry() : QRect(0, 0, 1920, 1080)));
    aroundDialog(true);
    window.exec();
    aroundDialog(false);
    // The single shot has this window as context, so it does not run once the window is gone.
    QTimer::singleShot(kMoveableDelayMs, this, [this] { m_background->setMoveable(true); });
}

}  // namespace quillon
