// The audio editor's window (`TAudioEditForm`): a frameless, stay-on-top,
// modal window of 474 x 180 drawn from the picture Editor.tga with its
// per-pixel alpha, or cut to the picture's outline when that file cannot be
// used. It draws AudioEditorModel's state over the picture and forwards the
// mouse and the keys to it; click regions lie over the drawn keys as
// editor_layout.h places them. Also the double-click choice
// (`TDblClickActionForm`).
#pragma once

#include <QDialog>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "editing/audio_editor_model.h"
#include "ui/dialog_support.h"
#include "ui/editor_layout.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace quillon {

class MouseRegion;
class SettingsStore;

// The texts of the language file's "Audio Editor" section.
struct AudioEditorTexts {
    static constexpr int kMinimumLines = 24;
    enum Hint {
        Play,
        Stop,
        Rewind,
        Forward,
        MarkIn,
        MarkOut,
        Cut,
        Undo,
        BeginMarker,
        EndMarker,
        Minus5s,
        Plus5s
    };
    enum MenuItem {
        PlaySelection,
        MarkBegin,
        MarkEnd,
        ClearBegin,
        ClearEnd,
        ClearMarkers,
        SelectBegin,
        SelectEnd,
        Deselect,
        DoubleClickAction
    };

    QString caption = QStringLiteral("Audio Edit");
    QStringList hints = {QStringLiteral("Play (Enter, Space)"),
                         QStringLiteral("Stop (Enter, Space)"),
                         QStringLiteral("Rewind (Up, Ctrl+Up)"),
                         QStringLiteral("Forward (Down, Ctrl+Down)"),
                         QStringLiteral("Mark Begin Position (Ctrl+B)"),
                         QStringLiteral("Mark End Position (Ctrl+E)"),
                         QStringLiteral("Cut (Ctrl+X)"),
                         QStringLiteral("Undo (Ctrl+Z)"),
                         QStringLiteral("Select Begin marker (Alt+B)"),
                         QStringLiteral("Select End marker (Alt+E)"),
                         QStringLiteral("Rewind 5 sec (Alt+Up)"),
                         QStringLiteral("Forward 5 sec (Alt+Down)")};
    QStringList menu = {QStringLiteral("Play Selection"),        QStringLiteral("Mark Begin Position"),
                        QStringLiteral("Mark End Position"),     QStringLiteral("Clear Begin Marker"),
                        QStringLiteral("Clear End Marker"),      QStringLiteral("Clear Markers"),
                        QStringLiteral("Select Begin Marker"),   QStringLiteral("Select End Marker"),
                        QStringLiteral("Deselect Marker (Esc)"), QStringLiteral("Double Click Action ...")};
    // The message for a picture file of another kind (line 23, also used by
    // the main window when no editor exists).
    QString tgaRefused = QStringLiteral("Only 32-bpp Uncompressed TGA files are supported!");

    // The English texts when the section is shorter than its minimum.
    static AudioEditorTexts FromSection(const QStringList& lines);
};

// `TDblClickActionForm`: what a double click on the time line does.
class DoubleClickActionDialog : public QDialog {
    Q_OBJECT
public:
    using Mode = AudioEditorModel::DoubleClickMode;
    // languageSection: the "Double Click" section (caption and the three
    // choices; at least 4 lines, else the English texts).
    explicit DoubleClickActionDialog(Mode mode, const QStringList& languageSection = {},
                                     const CommonCaptions& buttons = {}, QWidget* parent = nullptr);

    // The checked choice.
    Mode mode() const;

    QRadioButton* rbNone() const { return m_rbNone; }
    QRadioButton* rbPlay() const { return m_rbPlay; }
    QRadioButton* rbClear() const { return m_rbClear; }
    QPushButton* btnOk() const { return m_btnOk; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRadioButton* m_rbNone;
    QRadioButton* m_rbPlay;
    QRadioButton* m_rbClear;
    QPushButton* m_btnOk;
};

class AudioEditorWindow : public QDialog {
    Q_OBJECT
public:
    using Key = editor_layout::Key;
    using Mode = AudioEditorModel::DoubleClickMode;

    // ProgramFolder() + "Skin/Default/Editor.tga".
    static QString DefaultPicturePath();
    // Every maximal run of pixels in a row whose colour differs from the
    // top-left pixel's: the window's outline when the picture has no alpha.
    static QRegion TopLeftKeyRegion(const QImage& image);

    // settings: where "DoubleClickAction" is read now and written when the
    // window is destroyed (none: clear markers, not written).
    // languageSection / doubleClickSection: the "Audio Editor" and "Double
    // Click" sections of the language file.
    explicit AudioEditorWindow(AudioEditorHost& host, SettingsStore* settings = nullptr,
                               const QStringList& languageSection = {},
                               const QStringList& doubleClickSection = {},
                               const QString& picturePath = DefaultPicturePath(), QWidget* parent = nullptr);
    ~AudioEditorWindow() override;

    AudioEditorModel& model() const { return *m_model; }
    const AudioEditorTexts& texts() const { return m_texts; }

    // The picture was refused: the caller shows texts().tgaRefused. The
    // window then has a plain picture and is cut to its outline.
    bool pictureRefused() const { return m_pictureRefused; }
    // Drawn with per-pixel alpha (the layered look); false: cut to a region.
    bool layered() const { return !m_pictureRefused; }
    QImage picture() const { return m_picture; }

    // Controls, for the caller's wiring and the tests.
    MouseRegion* keyRegion(Key key) const { return m_keyRegions.value(key); }
    MouseRegion* exitRegion() const { return m_mRegExit; }
    QWidget* timeLine() const { return m_mRegAudioPos; }
    QWidget* beginMarker() const { return m_imgInPos; }
    QWidget* endMarker() const { return m_imgOutPos; }
    QLineEdit* positionEdit() const { return m_mskEdPosition; }
    QMenu* timeLineMenu() const { return m_menu; }
    QAction* menuAction(AudioEditorTexts::MenuItem item) const { return m_menuActions.value(item); }
    QTimer* audioPosTimer() const { return m_audioPosTimer; }
    // The envelope behind the time line (one peak per pixel).
    const std::vector<float>& envelope() const { return m_envelope; }

    // Sets the menu items' enabled and bold states from the model (done
    // each time the menu opens).
    void updateMenuState();

    // Replaces the modal double-click dialog (tests): given the current
    // mode, the chosen one or nothing when cancelled.
    void setDoubleClickChooser(std::function<std::optional<Mode>(Mode)> choose) {
        m_choose = std::move(choose);
    }
    // The help page opener of F1, F11 and Alt+H (tests replace it).
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPicture(const QString& path);
    void buildRegions();
    void buildMenu();
    void keyPressedOn(Key key);
    void keyClicked(Key key);
    void refresh();
    void placeMarkers();
    void chooseDoubleClickAction();
    void positionEdited();
    bool timeLineEvent(QEvent* event);
    bool markerEvent(AudioEditorModel::Marker marker, QEvent* event);
    bool positionEditKey(QKeyEvent* event);
    void drawMarker(QPainter& p, AudioEditorModel::Marker marker, int pixel, bool selected) const;

    AudioEditorTexts m_texts;
    QStringList m_doubleClickSection;
    SettingsStore* m_settings;
    AudioEditorModel* m_model;
    QImage m_picture;
    bool m_pictureRefused = false;
    std::vector<float> m_envelope;
    Ruler m_ruler;
    double m_rulerTotal = -1;

    QMap<Key, MouseRegion*> m_keyRegions;
    MouseRegion* m_mRegExit = nullptr;
    QWidget* m_mRegAudioPos = nullptr;
    QWidget* m_imgInPos = nullptr;
    QWidget* m_imgOutPos = nullptr;
    QLineEdit* m_mskEdPosition = nullptr;
    QMenu* m_menu = nullptr;
    QMap<AudioEditorTexts::MenuItem, QAction*> m_menuActions;
    QTimer* m_audioPosTimer = nullptr;

    std::optional<Key> m_pressedKey;
    bool m_overOk = false;
    Qt::KeyboardModifiers m_pressModifiers;
    int m_markerGrabOffset = 0;  // mouse x minus the marker's point at the press
    double m_shownTime = -1;     // the time the position edit shows
    bool m_dragging = false;
    QPoint m_dragFrom;
    std::function<std::optional<Mode>(Mode)> m_choose;
    std::function<void()> m_openHelp;
};

}  // namespace quillon
