// The audio editor without its window (`TAudioEditForm`'s state and rules):
// the time line of the current section, 228 pixels wide, its begin and end
// markers, the position, play and play selection through the main transport,
// and the cut with its one-step undo through the editing core. The window
// draws this state and forwards its input; tests drive it on a fake host.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace quillon {

// What the editor needs of the program: the transport, the current section's
// byte range and the cut. Positions are in the units of `CurrentPos`: bytes
// of the cassette (PCM) or raw bytes of the section's Ogg file.
class AudioEditorHost {
public:
    virtual ~AudioEditorHost() = default;

    // Playback started (it may be paused).
    virtual bool playing() const = 0;
    virtual bool paused() const = 0;
    // The main codec component still decodes (an Ogg section being played).
    virtual bool decoding() const = 0;
    // The main window's play and stop commands.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual qint64 currentPos() const = 0;
    virtual void setCurrentPos(qint64 pos) = 0;
    virtual qint64 messageStart() const = 0;
    virtual qint64 messageEnd() const = 0;
    // The cassette is Ogg Vorbis.
    virtual bool compressed() const = 0;
    // PCM: bytes per second of the cassette; Ogg Vorbis: the section's raw
    // bytes per second, 0 when not known.
    virtual double bytesPerSecond() const = 0;
    // Cuts [beginTime, endTime] seconds out of the current section and keeps
    // what it removed for one undo. fromStart: no begin marker; toEnd: no end
    // marker. False leaves the section as it was.
    virtual bool cut(double beginTime, double endTime, bool fromStart, bool toEnd) = 0;
    // Puts the last cut back; false leaves the section as it was.
    virtual bool undoCut() = 0;
    // The undo data of the last cut is there.
    virtual bool canUndo() const = 0;
    // The level envelope behind the time line: one peak (0..1) per pixel;
    // asked when the editor opens and after every cut and undo.
    virtual std::vector<float> levelEnvelope(int pixels) const {
        Q_UNUSED(pixels);
        return {};
    }
};

// The time line's ruler, in the ruler picture's coordinates (244 x 11).
struct RulerLine {
    int x;
    int top;
    int bottom;  // inclusive ends, as the lines are drawn from top to bottom
    friend bool operator==(const RulerLine&, const RulerLine&) = default;
};
struct RulerLabel {
    int right;  // the text ends here (2 pixels left of its mark)
    QString text;
    friend bool operator==(const RulerLabel&, const RulerLabel&) = default;
};
struct Ruler {
    double interval = 0;  // seconds between major marks
    int spacing = 0;      // pixels between minor marks
    QList<RulerLine> lines;
    QList<RulerLabel> labels;
};

class AudioEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 228;         // pixels of the time line
    static constexpr int kRulerOrigin = 9;     // the ruler's zero mark
    static constexpr int kPlayInterval = 50;   // ms between polls while playing
    static constexpr int kIdleInterval = 500;  // ms between blinks otherwise

    enum class DoubleClickMode { None, PlaySelection, ClearMarkers };
    enum class PendingEdit { None, Cut, Undo };
    enum class Marker { None, Begin, End };

    // The setting "DoubleClickAction": "None", "Play", anything else clears.
    static DoubleClickMode ParseDoubleClickAction(const QString& value);
    static QString DoubleClickActionText(DoubleClickMode mode);
    static inline const QString kDoubleClickSetting = QStringLiteral("DoubleClickAction");

    // "hh:mm:ss.t", each part truncated.
    static QString FormatPosition(double seconds);
    // hours × 3600 + minutes × 60 + seconds + tenths × 0.1; parts that are
    // missing or not digits count 0.
    static double ParsePosition(const QString& text);
    // The ruler of a section of totalTime seconds on 228 pixels.
    static Ruler ComputeRuler(double totalTime);
    // A ruler label for a time in tenths of a second.
    static QString RulerLabelText(qint64 tenths, double totalTime);

    // The section's length: PCM (end − start) / bytes per second; Ogg Vorbis
    // end / bytes per second, 0 when that figure is 0.
    static double SectionSeconds(const AudioEditorHost& host);

    // Takes TotalTime from the host.
    explicit AudioEditorModel(AudioEditorHost& host, QObject* parent = nullptr);

    AudioEditorHost& host() const { return m_host; }

    // False when PixelsPerSecond is 0: the editor closes.
    bool usable() const { return m_pixelsPerSecond > 0; }

    double totalTime() const { return m_totalTime; }
    // Values of 0 or below are ignored.
    void setTotalTime(double seconds);
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    int pixelOf(double seconds) const;
    double timeOf(int pixel) const;

    double curTime() const { return m_curTime; }
    // Clamped to 0..TotalTime; CurPos follows; the markers are deselected
    // unless one is being dragged.
    void setCurTime(double seconds);
    int curPos() const { return m_curPos; }
    // Clamped to 0..227; CurTime follows; deselects as setCurTime.
    void setCurPos(int pixel);

    bool inIsMarked() const { return m_inIsMarked; }
    bool outIsMarked() const { return m_outIsMarked; }
    bool inIsSelected() const { return m_inIsSelected; }
    bool outIsSelected() const { return m_outIsSelected; }
    bool anyMarker() const { return m_inIsMarked || m_outIsMarked; }
    int beginPixel() const { return m_beginPixel; }
    double beginTime() const { return m_beginTime; }
    int endPixel() const { return m_endPixel; }
    double endTime() const { return m_endTime; }

    int userStartPos() const { return m_userStartPos; }
    int userEndPos() const { return m_userEndPos; }
    // A selection is being made with the mouse or Shift.
    bool selecting() const { return m_selecting; }

    double playStartTime() const { return m_playStartTime; }
    DoubleClickMode doubleClickMode() const { return m_doubleClickMode; }
    void setDoubleClickMode(DoubleClickMode mode) { m_doubleClickMode = mode; }
    bool playSelectionMode() const { return m_playSelectionMode; }
    bool cutDone() const { return m_cutDone; }
    PendingEdit pendingEdit() const { return m_pendingEdit; }

    // Playing and not paused.
    bool playbackRuns() const;
    // The poll interval the window's timer should have now.
    int timerInterval() const { return m_timerInterval; }
    // The position line is shown (it blinks while stopped).
    bool positionLineVisible() const { return m_lineVisible; }

    // Markers (rules of marking, removing and selecting).
    void markBegin(int pixel, double seconds);
    void markEnd(int pixel, double seconds);
    void removeBegin();
    void removeEnd();
    void clearMarkers();
    void selectBegin();
    void selectEnd();
    void deselect();
    // mRegIn / mRegOut: set the marker at the position, or remove it when it is selected.
    void markBeginHere();
    void markEndHere();

    // Steps of the buttons and keys; a selected marker moves with them.
    // Nothing happens while playback runs.
    void stepPixels(int pixels);
    void stepSeconds(double seconds);
    void goToStart();
    void goToEnd();

    // The commit rule: order UserStartPos and UserEndPos, CurPos = the
    // smaller, and markers at both ends when more than 2 pixels apart.
    void commitSelection();

    // Mouse on the time line (pixels relative to it).
    void timeLinePressed(int pixel);
    void timeLineMoved(int pixel);
    void timeLineReleased(int pixel);
    void timeLineDoubleClicked();

    // Dragging a marker (pixel of the marker's point on the time line).
    void markerPressed(Marker marker);
    void markerMoved(int pixel);
    void markerReleased();
    Marker draggedMarker() const { return m_dragged; }

    // The position edit: the typed text. Returns the text the edit should
    // show instead when the typed time is beyond TotalTime, else an empty string.
    QString positionTyped(const QString& text);

    // Transport.
    void play();
    void playSelection();
    void stop();
    // Enter and Space: stop while playback runs, else play.
    void playOrStop();
    // Backspace: back to PlayStartTime, stopping playback first.
    void backToPlayStart();

    // Cut and undo (Ctrl+X, Ctrl+Z); deferred while the decoder is busy.
    void cut();
    void undoCut();

    // The keys of the editor (also those the main window routes to it).
    // True when the key was used.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
    bool keyReleased(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);

    // AudioPosTimer: runs a pending edit, follows playback, blinks.
    void tick();

signals:
    // Anything shown changed.
    void changed();
    // The section's audio changed (after a cut or an undo).
    void sectionChanged();
    // The editor must close (PixelsPerSecond 0, or the section became empty).
    void closeRequested();

private:
    // Moves the position with a selected marker following.
    template <typename Move>
    void moveWithMarker(Move move);
    qint64 mainPositionFor(double seconds) const;
    void startPlayback();
    void runCut();
    void runUndo();
    // Stops a paused playback; true when the edit must wait for the decoder.
    bool deferWhileDecoding(PendingEdit edit);
    void setInterval(int ms) { m_timerInterval = ms; }

    AudioEditorHost& m_host;
    double m_totalTime = 0;
    double m_pixelsPerSecond = 0;
    double m_curTime = 0;
    int m_curPos = 0;

    bool m_inIsMarked = false;
    bool m_outIsMarked = false;
    bool m_inIsSelected = false;
    bool m_outIsSelected = false;
    int m_beginPixel = 0;
    double m_beginTime = 0;
    int m_endPixel = kWidth;
    double m_endTime = 0;

    int m_userStartPos = 0;
    int m_userEndPos = 0;
    bool m_selecting = false;
    bool m_shiftSelecting = false;
    Marker m_dragged = Marker::None;

    double m_playStartTime = 0;
    DoubleClickMode m_doubleClickMode = DoubleClickMode::ClearMarkers;
    bool m_playSelectionMode = false;
    bool m_cutDone = false;
    PendingEdit m_pendingEdit = PendingEdit::None;

    // The markers as they were at the last cut.
    struct UndoRecord {
        double beginTime = 0;
        double endTime = 0;
        int beginPixel = 0;
        int endPixel = kWidth;
    } m_undo;

    int m_timerInterval = kIdleInterval;
    bool m_lineVisible = true;
};

}  // namespace quillon
