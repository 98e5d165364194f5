/*
 * Holds the transport's display state (buttons, ticker, counter, section label, tray, trace,
 * menus, marks and volume) for the window to draw. Each setter stores its value and emits
 * changed() with the area it touched, or volumeChanged() for the volume. Most setters emit only
 * when the value differs, so a listener redraws only what changed. Reading a menu never creates an
 * entry; the menu setters add one on first use.
 */
#include "audio/transport_view.h"

namespace quillon {

TransportView::TransportView() {
    // Starting pictures. Slow and PreviousSection share one picture, as do Fast and NextSection.
    // Buttons not listed keep their default picture.
    const std::pair<TransportButton, const char*> pictures[] = {
        {TransportButton::Play, "PlayM.bmp"},
        {TransportButton::Record, "RecM.bmp"},
        {TransportButton::Pause, "PauseM.BMP"},
        {TransportButton::Stop, "StopM.BMP"},
        {TransportButton::Rewind, "BackwardM.bmp"},
        {TransportButton::Forward, "ForwardM.bmp"},
        {TransportButton::Slow, "FastBackwardM.bmp"},
        {TransportButton::Fast, "FastForwardM.bmp"},
        {TransportButton::PreviousSection, "FastBackwardM.bmp"},
        {TransportButton::NextSection, "FastForwardM.bmp"},
    };
    for (const auto& [b, picture] : pictures) m_buttons[index(b)].picture = QString::fromLatin1(picture);
}

void TransportView::setStatus(TransportButton b, ButtonStatus s) {
    Button& button = m_buttons[index(b)];
    // An unchanged status emits nothing, so the Transport's repeated setStatus calls cause no
    // redraw.
    if (button.status == s) return;
    button.status = s;
    emit changed(Buttons);
}

void TransportView::setPicture(TransportButton b, const QString& picture) {
    Button& button = m_buttons[index(b)];
    if (button.picture == picture) return;
    button.picture = picture;
    emit changed(Buttons);
}

void TransportView::setHint(TransportButton b, const QString& hint) {
    Button& button = m_buttons[index(b)];
    if (button.hint == hint) return;
    button.hint = hint;
    emit changed(Buttons);
}

void TransportView::setTicker(const QString& text, bool standing) {
    // Text and standing count together: a change in either one emits Ticker.
    if (m_ticker == text && m_tickerStanding == standing) return;
    m_ticker = text;
    m_tickerStanding = standing;
    emit changed(Ticker);
}

void TransportView::setCounter(const QString& text) {
    if (m_counter == text) return;
    m_counter = text;
    emit changed(Counter);
}

void TransportView::setMessageLabel(const QString& text) {
    if (m_messageLabel == text) return;
    m_messageLabel = text;
    emit changed(MessageLabel);
}

void TransportView::setTrayIcon(const QString& active, const QString& inactive) {
    if (m_trayIcon == active && m_trayIconInactive == inactive) return;
    m_trayIcon = active;
    m_trayIconInactive = inactive;
    emit changed(Tray);
}

void TransportView::setTrayHint(const QString& hint) {
    if (m_trayHint == hint) return;
    m_trayHint = hint;
    emit changed(Tray);
}

void TransportView::setTraceSize(int width, int height) {
    // Clamped to at least 1 by 1, so clearTrace always has a line to draw. Nothing is emitted; the
    // size only takes effect at the next trace.
    m_traceSize = QPoint(std::max(width, 1), std::max(height, 1));
}

void TransportView::setTrace(const QVector<QPoint>& points, TraceColour colour) {
    // Always emits, even for the same points, because traces are not compared.
    m_trace = points;
    m_traceColour = colour;
    emit changed(Trace);
}

void TransportView::clearTrace(TraceColour lineColour) {
    // A flat line through the middle: a 200 by 50 trace gives (0,25) to (199,25).
    const int y = m_traceSize.y() / 2;
    setTrace({QPoint(0, y), QPoint(m_traceSize.x() - 1, y)}, lineColour);
}

const TransportView::Menu& TransportView::menu(MenuItem item) const {
    // Items never set read as a static default Menu, and no entry is added to m_menus.
    static const Menu kDefault;
    auto it = m_menus.find(item);
    return it == m_menus.end() ? kDefault : it->second;
}

void TransportView::setMenuEnabled(MenuItem item, bool enabled) {
    // operator[] creates the entry on first use, so the new value is compared against the default
    // Menu's.
    Menu& m = m_menus[item];
    if (m.enabled == enabled) return;
    m.enabled = enabled;
    emit changed(Menus);
}

void TransportView::setMenuChecked(MenuItem item, bool checked) {
    Menu& m = m_menus[item];
    if (m.checked == checked) return;
    m.checked = checked;
    emit changed(Menus);
}

// Caption and tag change together; the tag is what Transport::Record1Click reads.
void TransportView::setMenuCaption(MenuItem item, const QString& caption, int tag) {
    Menu& m = m_menus[item];
    if (m.caption == caption && m.tag == tag) return;
    m.caption = caption;
    m.tag = tag;
    emit changed(Menus);
}

void TransportView::setTranscriptionMark(bool visible) {
    if (m_transcriptionMark == visible) return;
    m_transcriptionMark = visible;
    emit changed(Marks);
}

void TransportView::setVolumeGauge(int level) {
    if (m_volumeGauge == level) return;
    m_volumeGauge = level;
    emit volumeChanged();
}

void TransportView::setVolumePicture(bool up, const QString& picture) {
    // up selects the plus picture, otherwise the minus one.
    QString& current = up ? m_volumePlus : m_volumeMinus;
    if (current == picture) return;
    current = picture;
    emit volumeChanged();
}

}  // namespace quillon
