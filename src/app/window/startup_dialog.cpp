/*
 * Builds the frameless start-up dialog. A welcome picture is painted from the skin's QLNA.bmp with
 * a translucent rounded panel and HTML text, and shown on a background cut to the main window's
 * outline. The picture OK button accepts the dialog. The check box, and the words beside it, write
 * the "ShowInfo" setting on every toggle: "OFF" when checked and "ON" when not. showEvent reloads
 * the box from the store with its signals blocked, so showing the dialog never writes the setting.
 */
#include "app/window/startup_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include "platform/settings_store.h"
#include "ui/shaped_background.h"
#include "ui/skin_set.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// Half of this margin insets the panel from the picture's edge. The full margin insets the text
// inside the panel, and the OK button and check box from the window's edges.
constexpr int kMargin = 36;

// The skin's background under a dark panel carrying the welcome text.
QPixmap welcomePicture(const SkinSet& skin, qreal ratio) {
    const QPixmap background = skin.picture(QStringLiteral("QLNA.bmp"), ratio);
    // Layout uses the device-independent size because the painter works in logical pixels once the
    // picture carries the background's pixel ratio.
    const QSize size = background.deviceIndependentSize().toSize();
    QPixmap picture(background.size());
    // Copying the ratio keeps the panel and text aligned with the skin on high-DPI screens, while
    // the pixmap keeps the background's full device resolution.
    picture.setDevicePixelRatio(background.devicePixelRatio());
    // The black fill shows through wherever the background pixmap has transparent parts.
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, background);
    // For a 400 by 300 logical background, the panel is inset 18 on each side, giving a 364 by 264
    // rectangle at (18, 18).
    const QRectF panel =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kMargin / 2, kMargin / 2, -kMargin / 2, -kMargin / 2);
    QPainterPath path;
    path.addRoundedRect(panel, 10, 10);
    p.fillPath(path, QColor(15, 28, 24, 235));
    p.setPen(QPen(QColor(124, 242, 194, 160), 1));
    p.drawPath(path);

    QTextDocument text;
    text.setDefaultStyleSheet(QStringLiteral(
        "body { color: #E8EAED; } h1 { color: #7CF2C2; font-size: 20pt; } b { color: #F2C94C; }"));
    text.setHtml(StartupDialog::WelcomeText());
    // The text wraps a full margin inside each side of the panel: for a 364-wide panel that is 364
    // − 72 = 292.
    text.setTextWidth(panel.width() - 2 * kMargin);
    // The text starts a full margin in from the panel's left edge but only half a margin below its
    // top.
    p.translate(panel.left() + kMargin, panel.top() + kMargin / 2);
    text.drawContents(&p);
    return picture;
}

}  // namespace

QString StartupDialog::WelcomeText() {
    return QStringLiteral(
        "<body><h1>Welcome to Quillon</h1>"
        "<p>Quillon records your meeting into <b>sections</b> and keeps the minutes beside the audio in one "
        "meeting file.</p>"
        "<p><b>Record</b> starts a new section at the end of the meeting; <b>Stop</b> ends it. Hold "
        "<b>Ctrl</b> while you press Record to insert into the current section instead.</p>"
        "<p><b>Play</b>, <b>Pause</b> and <b>Stop</b> work like a tape deck. Hold <b>Rewind</b> or "
        "<b>Forward</b> to wind; the outer buttons go to the previous and next section, and during "
        "playback they play slower and faster.</p>"
        "<p>Write the minutes on the notepad at the right: meeting, date, place, who is present, the "
        "agenda, the actions and the closure. <b>Save</b> keeps audio and minutes together.</p>"
        "<p>Press <b>F1</b> at any time for the user guide.</p></body>");
}

StartupDialog::StartupDialog(const SkinSet& skin, SettingsStore& store, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_store(store),
      m_mainWindow(mainWindow) {
    setWindowTitle(QStringLiteral("Info"));
    m_background = new ShapedBackground(this);
    m_background->setCalculateRegion(false);
    m_background->setRegionPoints(MainWindowOutline());
    // The painted welcome picture is built at the dialog's own device pixel ratio.
    m_background->setPicture(welcomePicture(skin, devicePixelRatioF()),
                             skin.image(QStringLiteral("QLNA.bmp")));

    m_ok = new ImageButton(this);
    m_ok->setSkinPictures(skin, QStringLiteral("InfoOK"));
    m_ok->setActiveOn(ImageButton::ActiveOn::Hover);
    m_ok->setCursor(Qt::PointingHandCursor);
    // The OK button sits at the bottom-right, a full margin in from both edges; this relies on
    // setPicture having already sized the background.
    const QSize size = m_background->size();
    m_ok->move(size.width() - kMargin - m_ok->width(), size.height() - kMargin - m_ok->height());
    connect(m_ok, &ImageButton::clicked, this, &QDialog::accept);

    m_showAgain = new QCheckBox(this);
    m_showAgain->setFocusPolicy(Qt::NoFocus);
    m_showAgain->setStyleSheet(QStringLiteral("QCheckBox { color: #E8EAED; background: transparent; }"));
    // The box is centred vertically on the OK button, so both sit on one line at the bottom.
    m_showAgain->move(kMargin, m_ok->y() + (m_ok->height() - m_showAgain->sizeHint().height()) / 2);
    m_showAgain->resize(m_showAgain->sizeHint());
    // Checked means "do not show again", so the stored value is the inverse: checked writes "OFF".
    connect(m_showAgain, &QCheckBox::toggled, this, [this](bool checked) {
        m_store.WriteSetting(QStringLiteral("ShowInfo"),
                             checked ? QStringLiteral("OFF") : QStringLiteral("ON"));
    });

    // The words beside the box toggle it too.
    m_checkRegion = new MouseRegion(this);
    auto* words = new QLabel(QStringLiteral("Do not show this dialog again"), m_checkRegion);
    // The label passes mouse events through, so a click anywhere on the words reaches the
    // MouseRegion beneath it.
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->setStyleSheet(QStringLiteral("color: #E8EAED;"));
    words->adjustSize();
    // The region starts 4 pixels to the right of the box, is 4 pixels wider than the words, and is
    // centred vertically on the box.
    m_checkRegion->setGeometry(m_showAgain->geometry().right() + 4,
                               m_showAgain->y() + (m_showAgain->height() - words->height()) / 2,
                               words->width() + 4, words->height());
    m_checkRegion->setCursor(Qt::PointingHandCursor);
    // toggle() emits toggled, so a click on the words also writes the setting.
    connect(m_checkRegion, &MouseRegion::clicked, m_showAgain, &QCheckBox::toggle);
}

void StartupDialog::showEvent(QShowEvent* event) {
    // The dialog takes the main window's position, so its outline-shaped background lies over the
    // window.
    if (m_mainWindow) move(m_mainWindow->pos());
    const QSignalBlocker block(m_showAgain);
    // Any stored value other than "OFF", including a missing one, leaves the box unchecked.
    m_showAgain->setChecked(m_store.ReadSetting(QStringLiteral("ShowInfo")) == QLatin1String("OFF"));
    QDialog::showEvent(event);
}

void StartupDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Pressing Return only shows the OK button as active; the dialog is accepted on release,
        // in keyReleaseEvent.
        m_ok->setActive(true);
        return;
    }
    if (key == Qt::Key_F1 || key == Qt::Key_F11 ||
        (key == Qt::Key_H && event->modifiers().testFlag(Qt::AltModifier))) {
        // F1, F11 and Alt+H open the help page and leave the dialog open.
        OpenHelpPage();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape closes
}

void StartupDialog::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat releases are ignored, so holding Return accepts the dialog only when the key is
    // really let go.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        m_ok->setActive(false);
        accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace quillon
