// The minutes fields of the main window and their font toolbar: three one-line
// fields (meeting, date, place) and four rich-text fields (present, agenda,
// action, closure) showing the open meeting's minutes, the font name and size
// boxes, the state of the six formatting buttons at the caret, link detection,
// Modified, the autosave into the minutes parts while a field has the focus,
// and the focused field with its selection kept while the window is hidden.
#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>

#include "audio/transport_view.h"
#include "document/minutes.h"
#include "ui/dialog_support.h"

class QComboBox;
class QLineEdit;
class QShortcut;
class QTextCharFormat;
class QTextEdit;
class QWidget;

namespace quillon {

class DateDialog;
class FontComboBox;
class ImageButton;
class MeetingDocument;

// `rtfStat`: the minutes field that last received the focus (arNon ...
// arClosure); Non while none has it.
enum class ActiveRtf { Non, Meeting, Date, Place, Present, Agenda, Action, Closure };

// The formatting buttons of the toolbar; their states are `boldStat`,
// `italStat`, `underStat`, `leftStat`, `centStat` and `rightStat`.
enum class FormatButton { Bold, Italic, Underline, Left, Center, Right };
inline constexpr int kFormatButtons = 6;

// A web address or e-mail address found in a field's text.
struct TextLink {
    int start = 0;
    int length = 0;
    QUrl url;  // "www." gets "http://", an e-mail address "mailto:"
};
// The links in one paragraph: addresses with a scheme (http, https, ftp,
// file, news, mailto), addresses starting with "www." and e-mail addresses;
// punctuation that ends a sentence is not part of them.
QList<TextLink> FindLinks(const QString& text);

class MinutesEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int kAutosaveInterval = 30000;  // `WriteRTFTimer`, ms
    // The sizes the size box lists.
    static const QList<int>& FontSizes();

    // Creates the fields and the two font boxes as children of `parent` (the
    // main window), which places them by the skin's rects, and shows
    // `document`'s minutes in them. The document must outlive the editor;
    // parent must not be null.
    // The editor follows the hiding and showing of parent's window by itself
    // (windowHidden, windowShown, restoreFocus).
    MinutesEditor(MeetingDocument& document, QWidget* parent);
    ~MinutesEditor() override;

    // --- the widgets
    QLineEdit* meetingEdit() const { return m_lines[0]; }  // edMeeting
    QLineEdit* dateEdit() const { return m_lines[1]; }     // edDate: read-only, the picker changes it
    QLineEdit* placeEdit() const { return m_lines[2]; }    // edPlace
    QTextEdit* richEdit(Minutes::RichField f) const { return m_rich[std::size_t(f)]; }  // rePresent ...
    // The widget of a field; nullptr for Non.
    QWidget* field(ActiveRtf f) const;
    // The fields in the order of ActiveRtf (for the window's key handlers).
    QList<QWidget*> fields() const;
    FontComboBox* fontNameBox() const { return m_fontName; }  // cmFontName
    QComboBox* fontSizeBox() const { return m_fontSize; }     // cmFontSize
    // A skin button of the toolbar: its clicks act as clickFormatButton and
    // its active picture shows while the button's state is Pressed.
    void setFormatButton(FormatButton b, ImageButton* button);

    // --- the state at the caret
    ActiveRtf rtfStat() const { return m_rtfStat; }
    ButtonStatus status(FormatButton b) const { return m_status[std::size_t(b)]; }

    // --- toolbar commands (`boldButtonClick` ... `rightButtonClick`): nothing
    // while the button is UnpressedNO. Ctrl+I anywhere in the window and
    // Ctrl+B, Ctrl+U in a rich field act as the italic, bold and underline
    // buttons.
    void clickFormatButton(FormatButton b);

    // --- edit menu: act on the field `rtfStat` names (Paste not on the date).
    void cut();
    void copy();
    void paste();

    // --- the minutes
    // The font of all fields (the "DefaultFont" settings).
    void setDefaultFont(const QFont& font);
    QFont defaultFont() const { return m_defaultFont; }
    // Shows what the document holds; runs by itself after the document
    // loaded or cleared its minutes (a meeting was opened, made or closed).
    void showMinutes();
    // Writes the minutes parts whose fields changed since they were last
    // written; false when one could not be written (it is tried again next
    // time), or nothing was tried while the working files move or a long
    // operation uses them.
    bool writeMinutes();
    // The meeting date as a day number; setting it shows it and marks the
    // meeting modified (the date picker's OK).
    int meetingDate() const;
    void setMeetingDate(int day);
    // The date picker (`edDateDblClick`): the calendar just below the date
    // field (above it when it would leave the screen), preset to the meeting
    // date; OK sets the date and Modified. run shows the dialog modally and
    // returns its result (exec() when none is given).
    void pickDate(const CommonCaptions& buttons, const std::function<int(DateDialog&)>& run = {});

    // --- autosave (`WriteRTFTimer`): runs while `rtfStat` names a field.
    void setAutosaveInterval(int ms);
    int autosaveInterval() const { return m_autosave.interval(); }
    bool autosaveActive() const { return m_autosave.isActive(); }
    // Off while the working files move (the document host's stopAutosave
    // and restartAutosave); nothing is written meanwhile.
    void setAutosaveEnabled(bool on);

    // --- window shell; called by the editor itself for parent's window.
    // Hiding: stops the autosave, writes the minutes and remembers the focused
    // field with its selection.
    void windowHidden();
    // Showing: the minutes again from their working files (only when they
    // hold everything the fields do).
    void windowShown();
    // Once the window is up again: the remembered field gets the focus and
    // its selection back.
    void restoreFocus();

    // How a clicked link is opened; QDesktopServices by default.
    void setLinkOpener(std::function<bool(const QUrl&)> open) { m_openLink = std::move(open); }

signals:
    // The toolbar's state changed: button states, font name or size.
    void formatStateChanged();
    // `rtfStat` changed.
    void activeFieldChanged(ActiveRtf field);
    // A field changed the meeting from unmodified to modified.
    void modified();
    // A double click or a typed key in the date field: the calendar dialog
    // should open below it, preset to meetingDate().
    void datePickerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Kind { kNone, kLine, kRich };

    ActiveRtf fieldOf(const QObject* w) const;
    static Kind kindOf(ActiveRtf f);
    QLineEdit* lineEdit(ActiveRtf f) const;
    QTextEdit* richEditOf(ActiveRtf f) const;
    bool inFontBoxes(const QWidget* w) const;

    void onFocusChanged(QWidget* old, QWidget* now);
    void setRtfStat(ActiveRtf f);
    void hideInactiveSelections();
    void refreshToolbar();
    void setStatus(FormatButton b, ButtonStatus s);
    void publishToolbar();
    void showFontName(const QString& family);
    void showFontSize(qreal points);
    void clearFontSize();

    void applyToLineField();
    void applyCharFormat(const QTextCharFormat& format);
    void fontNameChosen(const QString& name);
    void fontSizeChosen(const QString& text);
    void returnFocusToField();

    void lineChanged(int line);
    void richChanged(int field);
    void markChanged(int part);
    void scheduleShowMinutes();
    void showDate();
    bool handleLinkClick(QTextEdit* edit, QPoint pos);
    // The link under a point of a rich field's viewport, or an empty URL.
    QUrl linkAt(QTextEdit* edit, QPoint pos) const;

    MeetingDocument& m_document;
    QPointer<QWidget> m_window;
    std::array<QLineEdit*, 3> m_lines{};
    std::array<QTextEdit*, 4> m_rich{};
    // Compared with, not called: events reach them while their field is destroyed.
    std::array<const QObject*, 4> m_viewports{};
    FontComboBox* m_fontName = nullptr;
    QComboBox* m_fontSize = nullptr;
    QPointer<QShortcut> m_italicShortcut;
    QList<QPointer<QWidget>> m_owned;

    ActiveRtf m_rtfStat = ActiveRtf::Non;
    std::array<ButtonStatus, kFormatButtons> m_status{};
    std::array<QPointer<ImageButton>, kFormatButtons> m_buttons;
    // What formatStateChanged last told.
    struct Toolbar {
        std::array<ButtonStatus, kFormatButtons> status{};
        QString fontName, fontSize;
        bool operator==(const Toolbar&) const = default;
    };
    Toolbar m_published;
    QFont m_defaultFont;

    // Selections of the rich fields that do not have the focus, kept hidden
    // (anchor, position) until the field has it again.
    struct Selection {
        int anchor = -1;
        int position = -1;
    };
    std::array<Selection, 4> m_hiddenSelections;

    QTimer m_autosave;
    bool m_autosaveEnabled = true;
    // Bit p: minutes part p changed since it was last written.
    unsigned m_dirty = 0;
    // The program itself fills the fields: no Modified.
    bool m_filling = false;
    bool m_showPending = false;

    // Remembered at hiding, given back after showing.
    ActiveRtf m_rememberedField = ActiveRtf::Non;
    Selection m_rememberedSelection;
    bool m_hidden = false;

    QPoint m_pressPos;
    bool m_pressOnViewport = false;
    std::function<bool(const QUrl&)> m_openLink;
};

}  // namespace quillon
