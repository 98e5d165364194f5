// What the main window shows of the transport, as the controller publishes
// it: the twelve transport buttons with their states and pictures, the
// ticker, the time counter, the section label, the tray icon and hint, the
// level trace, and the enabled menu items. The window only renders this and
// forwards input; tests read it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>
#include <array>
#include <map>

namespace quillon {

// The state of a transport button (TButtonStatus): active, usable, not usable.
enum class ButtonStatus { Pressed, UnpressedOK, UnpressedNO };

enum class TransportButton {
    Play,
    Record,
    Pause,
    Stop,
    Rewind,
    Forward,
    Slow,  // the previous-section button while playing
    Fast,  // the next-section button while playing
    PreviousSection,
    NextSection,
    Exit,
    Settings,
};
inline constexpr int kTransportButtons = 12;

// Menu items whose state the transport changes.
enum class MenuItem {
    DeleteSection,    // delMsg
    SendEmail,        // SendEmail1
    DeleteAll,        // DeleteCassette1
    GoToSection,      // ListNotations1
    Rearrange,        // RearrangeCassette1
    EditSectionName,  // EnterNote1
    AudioEditor,      // enabled when the current section is not empty
    TrayRecord,       // Record1: "Start Recording" / "Stop Recording"
    TrayPlay,         // Play1
    Transcription,    // TranscriptionMode1/2: checked while the mode is on
};

enum class TraceColour { Background, Record, Play };

class TransportView : public QObject {
    Q_OBJECT
public:
    enum Aspect { Buttons, Ticker, Counter, MessageLabel, Tray, Trace, Menus, Marks };

    struct Button {
        ButtonStatus status = ButtonStatus::UnpressedNO;
        QString picture;
        QString hint;
    };
    struct Menu {
        bool enabled = true;
        bool checked = false;
        QString caption;
        int tag = 0;
    };

    TransportView();

    const Button& button(TransportButton b) const { return m_buttons[index(b)]; }
    ButtonStatus status(TransportButton b) const { return button(b).status; }
    void setStatus(TransportButton b, ButtonStatus s);
    void setPicture(TransportButton b, const QString& picture);
    void setHint(TransportButton b, const QString& hint);

    // The ticker: its text with colour prefixes and "|" separators, and
    // whether it stands still (a section name shown for a moment) or scrolls.
    QString ticker() const { return m_ticker; }
    bool tickerStanding() const { return m_tickerStanding; }
    void setTicker(const QString& text, bool standing = false);

    QString counter() const { return m_counter; }  // Count: "05:30 / 01:02"
    void setCounter(const QString& text);
    QString messageLabel() const { return m_messageLabel; }  // message: "1/3", "rec (pcm)", "pssst"
    void setMessageLabel(const QString& text);

    // The tray icon's active look (the program is active or hidden in the
    // tray) and its inactive look: "idle1.ico" and "idle4.ico", ...
    QString trayIcon() const { return m_trayIcon; }
    QString trayIconInactive() const { return m_trayIconInactive; }
    QString trayHint() const { return m_trayHint; }
    void setTrayIcon(const QString& active, const QString& inactive);
    void setTrayHint(const QString& hint);

    // The level trace: a polyline in a colour, or a centre line.
    const QVector<QPoint>& trace() const { return m_trace; }
    TraceColour traceColour() const { return m_traceColour; }
    QPoint traceSize() const { return m_traceSize; }  // width, height of the area
    void setTraceSize(int width, int height);
    void setTrace(const QVector<QPoint>& points, TraceColour colour);
    // The area cleared with a line across the middle.
    void clearTrace(TraceColour lineColour);

    const Menu& menu(MenuItem item) const;
    void setMenuEnabled(MenuItem item, bool enabled);
    void setMenuChecked(MenuItem item, bool checked);
    void setMenuCaption(MenuItem item, const QString& caption, int tag);

    bool transcriptionMark() const { return m_transcriptionMark; }  // TransMarkImage
    void setTranscriptionMark(bool visible);

    // The volume indicator `CGauge1` (0..65535) and the pictures of the two
    // volume buttons ("VolPlusM.bmp", "VolPlusA.bmp", ...); volumeChanged
    // reports a change of either.
    int volumeGauge() const { return m_volumeGauge; }
    void setVolumeGauge(int level);
    QString volumePicture(bool up) const { return up ? m_volumePlus : m_volumeMinus; }
    void setVolumePicture(bool up, const QString& picture);

signals:
    void changed(TransportView::Aspect aspect);
    void volumeChanged();

private:
    static int index(TransportButton b) { return static_cast<int>(b); }

    std::array<Button, kTransportButtons> m_buttons;
    QString m_ticker;
    bool m_tickerStanding = false;
    QString m_counter = QStringLiteral("00:00 / 00:00");
    QString m_messageLabel = QStringLiteral("0 / 0");
    QString m_trayIcon = QStringLiteral("idle1.ico");
    QString m_trayIconInactive = QStringLiteral("idle4.ico");
    QString m_trayHint;
    QVector<QPoint> m_trace;
    TraceColour m_traceColour = TraceColour::Play;
    QPoint m_traceSize{100, 30};
    std::map<MenuItem, Menu> m_menus;
    bool m_transcriptionMark = false;
    int m_volumeGauge = 0;
    QString m_volumePlus = QStringLiteral("VolPlusM.bmp");
    QString m_volumeMinus = QStringLiteral("VolMinusM.bmp");
};

}  // namespace quillon
