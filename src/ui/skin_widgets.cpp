/*
 * Implements the skin's small controls and the browser helpers. ImageButton holds a normal and an
 * active pixmap, shows one of them and sizes itself to it; setSkinPictures also keeps the two skin
 * file names, so that showPictureFile can map a file name back to a state. MouseRegion only turns
 * mouse events into signals and can pop up a menu. LevelTrace paints the last published points in
 * a colour chosen from its three colours. FontComboBox widens its list after the base class has
 * shown it, and StyleSkinLabel gives a label the skin's font and colour over the background.
 */
#include "ui/skin_widgets.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include "platform/program_folder.h"
#include "ui/skin_set.h"

namespace quillon {

// An address that is blank after trimming returns false without asking the desktop; fromUserInput
// turns a bare host name into an http address.
bool BrowseWeb(const QString& url) {
    if (url.trimmed().isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

// fromLocalFile gives a file URL, returned as text so that it goes through BrowseWeb like any web
// address.
QString HelpPageUrl() {
    return QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("Help/index.html")).toString();
}

bool OpenHelpPage() {
    return BrowseWeb(HelpPageUrl());
}

// ImageButton

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {}

// The file names are cleared, so showPictureFile returns false for pictures set directly.
void ImageButton::setPictures(const QPixmap& normal, const QPixmap& active) {
    m_normal = normal;
    m_activePicture = active;
    m_normalName.clear();
    m_activeName.clear();
    fitToPicture();
    update();
}

void ImageButton::setSkinPictures(const SkinSet& skin, const QString& name) {
    // The widget's own ratio lets picture() choose the 2x bitmap on high-density screens.
    const qreal ratio = devicePixelRatioF();
    setPictures(skin.picture(name + QStringLiteral("M.bmp"), ratio),
                skin.picture(name + QStringLiteral("A.bmp"), ratio));
    // The names are set after setPictures because setPictures clears them.
    m_normalName = name + QStringLiteral("M.bmp");
    m_activeName = name + QStringLiteral("A.bmp");
}

bool ImageButton::showPictureFile(const QString& fileName) {
    // The comparison ignores case, so "PAUSEM.BMP" matches "PauseM.bmp".
    if (fileName.compare(m_normalName, Qt::CaseInsensitive) == 0) {
        setActive(false);
        return true;
    }
    if (fileName.compare(m_activeName, Qt::CaseInsensitive) == 0) {
        setActive(true);
        return true;
    }
    return false;
}

void ImageButton::setActive(bool active) {
    // Returning early skips the refit and repaint when the state does not change.
    if (active == m_active) return;
    m_active = active;
    // The active picture may differ in size from the normal one, so the widget is refitted.
    fitToPicture();
    update();
}

void ImageButton::setStretch(bool stretch) {
    m_stretch = stretch;
    fitToPicture();
    update();
}

void ImageButton::setLink(const QString& url, const QString& hint) {
    m_link = url;
    setToolTip(hint);
    setCursor(url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ImageButton::fitToPicture() {
    const QPixmap& pm = currentPicture();
    // The size comes from the device-independent size: a 64x40 pixmap with ratio 2 gives 32x20,
    // the size of the plain bitmap. When stretching, the caller decides the size; a null picture
    // leaves it as it is.
    if (!m_stretch && !pm.isNull()) resize(pm.deviceIndependentSize().toSize());
}

void ImageButton::paintEvent(QPaintEvent*) {
    const QPixmap& pm = currentPicture();
    // With no picture nothing is drawn, so the widget shows through.
    if (pm.isNull()) return;
    QPainter p(this);
    if (m_stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), pm);
    } else {
        p.drawPixmap(0, 0, pm);
    }
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    if (m_activeOn == ActiveOn::Press && event->button() == Qt::LeftButton) setActive(true);
    // The global position is sent here, unlike MouseRegion, which sends widget coordinates.
    emit pressed(event->button(), event->globalPosition().toPoint());
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (m_activeOn == ActiveOn::Press && event->button() == Qt::LeftButton) setActive(false);
    emit released(event->button());
    // A click needs a left release inside the widget, so dragging off before release cancels it.
    // The link opens before clicked is emitted.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (!m_link.isEmpty()) BrowseWeb(m_link);
        emit clicked();
    }
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

void ImageButton::enterEvent(QEnterEvent*) {
    if (m_activeOn == ActiveOn::Hover) setActive(true);
    emit entered();
}

void ImageButton::leaveEvent(QEvent*) {
    if (m_activeOn == ActiveOn::Hover) setActive(false);
    emit left();
}

// MouseRegion

MouseRegion::MouseRegion(QWidget* parent) : QWidget(parent) {
    // With tracking on, moved is emitted even with no button held; buttons is then empty.
    setMouseTracking(true);
}

void MouseRegion::mousePressEvent(QMouseEvent* event) {
    emit pressed(event->button(), event->position().toPoint());
}

void MouseRegion::mouseMoveEvent(QMouseEvent* event) {
    emit moved(event->position().toPoint(), event->buttons());
}

void MouseRegion::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit released(event->button(), at);
    if (event->button() == Qt::LeftButton && rect().contains(at)) emit clicked();
}

void MouseRegion::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

void MouseRegion::enterEvent(QEnterEvent*) {
    emit entered();
}

void MouseRegion::leaveEvent(QEvent*) {
    emit left();
}

void MouseRegion::contextMenuEvent(QContextMenuEvent* event) {
    if (m_menu)
        m_menu->popup(event->globalPos());
    else
        event->ignore();
}

// LevelTrace

LevelTrace::LevelTrace(QWidget* parent) : QWidget(parent) {
    // Marked opaque because paintEvent fills the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelTrace::setColours(const QColor& background, const QColor& play, const QColor& record) {
    m_background = background;
    m_play = play;
    m_record = record;
    update();
}

QColor LevelTrace::colourOf(TraceColour colour) const {
    switch (colour) {
        case TraceColour::Background:
            return m_background;
        case TraceColour::Record:
            return m_record;
        case TraceColour::Play:
            return m_play;
    }
    // Reached only for a value outside the enum's listed cases.
    return m_play;
}

void LevelTrace::setTrace(const QVector<QPoint>& points, TraceColour colour) {
    m_points = points;
    m_colour = colour;
    update();
}

void LevelTrace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setPen(colourOf(m_colour));
    if (m_points.size() >= 2) {
        p.drawPolyline(m_points.constData(), static_cast<int>(m_points.size()));
    } else {
        // With height 40 the line runs at y 20 from x 0 to width - 1.
        const int y = height() / 2;
        p.drawLine(0, y, width() - 1, y);
    }
}

// FontComboBox

FontComboBox::FontComboBox(QWidget* parent) : QFontComboBox(parent) {}

void FontComboBox::showPopup() {
    QFontComboBox::showPopup();
    QWidget* popup = view()->window();
    // The list is only ever widened, never narrowed, so a listWidth of 0 leaves it alone. A popup
    // that is the box's own window is not a separate list and is skipped.
    if (!popup || popup == window() || popup->width() >= m_listWidth) return;
    QRect r = popup->geometry();
    r.setWidth(m_listWidth);
    // Widened to the right, or to the left where the screen ends.
    if (const QScreen* s = popup->screen()) {
        const QRect avail = s->availableGeometry();
        // Example: left 1800 widened to 400 has right 2199; on a screen ending at 1919 it moves to
        // left 1520.
        if (r.right() > avail.right()) r.moveRight(avail.right());
        if (r.left() < avail.left()) r.moveLeft(avail.left());
    }
    popup->setGeometry(r);
}

void StyleSkinLabel(QLabel& label, const QFont& font, const QColor& colour) {
    label.setFont(font);
    QPalette pal = label.palette();
    pal.setColor(QPalette::WindowText, colour);
    label.setPalette(pal);
    // No fill, so the skin's background shows around the text.
    label.setAutoFillBackground(false);
}

}  // namespace quillon
