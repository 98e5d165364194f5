/*
 * Binds three one-line fields (meeting, date, place) and four rich-text fields to the meeting
 * document's minutes. It tracks which field has the focus in m_rtfStat and drives a toolbar of
 * font name and size boxes and format buttons from that field's formatting. Edits set bits in
 * m_dirty (bit 0 for the one-line fields, a rich field's index + 1 for it) and mark the document
 * modified. writeMinutes writes only the dirty parts, when the focus leaves a field, on Return, on
 * the autosave timer and when the window hides. An application-wide focus hook and event filters
 * on the window, fields and viewports handle focus, shortcuts, date-picker requests and link
 * clicks. On hide the focused field and selection are remembered; on show the minutes may be
 * reloaded, and the focus is restored through the event queue.
 */
#include "ui/minutes_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/meeting_document.h"
#include "ui/date_dialog.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// One bit per minutes part, the same bits markChanged sets, used to mark every part for writing.
constexpr unsigned kAllParts = (1u << Minutes::kPartCount) - 1;
// The font name the toolbar shows while no field has the focus.
const QString kNoFieldFont = QStringLiteral("Arial");

bool endsSentence(QChar c) {
    // Sentence punctuation and quotes, which trimAddress takes off an address's end.
    return QStringView(u".,;:!?'\"").contains(c);
}

// Drops what ends the sentence around an address, and closing brackets that
// the address did not open (so "(see www.a.org)" keeps only the address).
QString trimAddress(QString s) {
    while (!s.isEmpty()) {
        const QChar c = s.back();
        if (endsSentence(c)) {
            s.chop(1);
            continue;
        }
        const QChar open = c == u')' ? u'(' : c == u']' ? u'[' : c == u'}' ? u'{' : QChar();
        if (!open.isNull() && s.count(open) < s.count(c)) {
            s.chop(1);
            continue;
        }
        break;
    }
    return s;
}

struct SelectionState {
    QFont font;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The formatting of a rich field's selection: name and size of its first
// character, bold, italic and underline only when every selected character
// has them, and the alignment of its first paragraph; without a selection the
// formatting that typing would use.
SelectionState selectionState(const QTextEdit& edit) {
    const QTextDocument& doc = *edit.document();
    const QFont base = doc.defaultFont();
    const QTextCursor cursor = edit.textCursor();
    SelectionState st;
    auto take = [&](const QFont& f) {
        st.font = f;
        st.bold = f.bold();
        st.italic = f.italic();
        st.underline = f.underline();
    };
    bool found = false;
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        // Walks every block that overlaps the selection, from the one holding its start.
        for (QTextBlock b = doc.findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Fragments that lie wholly outside the selection are skipped, even within an
                // overlapping block.
                if (fragment.position() + fragment.length() <= start || fragment.position() >= end) continue;
                // Resolving against the document's default font fills in properties the character
                // format leaves unset.
                const QFont f = fragment.charFormat().font().resolve(base);
                if (!found) {
                    take(f);
                    found = true;
                    continue;
                }
                // ANDed over all fragments, so a single plain fragment unpresses the button.
                st.bold = st.bold && f.bold();
                st.italic = st.italic && f.italic();
                st.underline = st.underline && f.underline();
            }
        }
    }
    // No selection, or no fragment found: the cursor's current character format is what typing
    // would use.
    if (!found) take(cursor.charFormat().font().resolve(base));
    st.alignment =
        doc.findBlock(cursor.selectionStart()).blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    return st;
}

ButtonStatus pressedIf(bool on) {
    // UnpressedOK means available but not pressed; UnpressedNO is the state clickFormatButton
    // ignores.
    return on ? ButtonStatus::Pressed : ButtonStatus::UnpressedOK;
}

qreal pointSizeOf(const QFont& font) {
    // A font set in pixels reports a point size of -1, so the size actually resolved by QFontInfo
    // is used instead.
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

// Shows the addresses FindLinks finds as links, in the layout only: the text
// and what is written to the minutes parts stay as they are.
class LinkHighlighter : public QSyntaxHighlighter {
public:
    explicit LinkHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {}

protected:
    void highlightBlock(const QString& text) override {
        if (text.isEmpty()) return;
        QTextCharFormat link;
        link.setFontUnderline(true);
        link.setForeground(QGuiApplication::palette().color(QPalette::Link));
        // Formatting applied here changes only how the block is laid out, not the document's
        // character formats.
        for (const TextLink& l : FindLinks(text)) setFormat(l.start, l.length, link);
    }
};

}  // namespace

QList<TextLink> FindLinks(const QString& text) {
    // An address starts where no word, address or path character goes before it.
    static const QRegularExpression kAddress(
        QStringLiteral(R"((?<![\w@.+\-/:])(?:((?:https?|ftp|file|news|mailto):[^\s<>"]+|www\.[^\s<>"]+))"
                       R"(|([\w.+\-]+@[\w\-]+(?:\.[\w\-]+)+)))"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    QList<TextLink> links;
    for (auto it = kAddress.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QUrl url;
        QString address;
        if (m.capturedLength(1) > 0) {
            const QString found = m.captured(1);
            const bool www = found.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
            const qsizetype prefix = www ? 4 : found.indexOf(u':') + 1;
            address = trimAddress(found);
            // A scheme or "www." alone is no address.
            if (address.size() <= prefix) continue;
            QStringView rest = QStringView(address).mid(prefix);
            while (rest.startsWith(u'/')) rest = rest.mid(1);
            if (rest.isEmpty()) continue;
            url = QUrl(www ? QStringLiteral("http://") + address : address, QUrl::TolerantMode);
        } else {
            address = m.captured(2);
            url = QUrl(QStringLiteral("mailto:") + address, QUrl::TolerantMode);
        }
        if (!url.isValid()) continue;
        links.append({int(m.capturedStart(0)), int(address.size()), url});
    }
    return links;
}

const QList<int>& MinutesEditor::FontSizes() {
    // The sizes listed in the size box; other whole sizes from 1 to 1638 can be typed.
    static const QList<int> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    return sizes;
}

MinutesEditor::MinutesEditor(MeetingDocument& document, QWidget* parent)
    : QObject(parent), m_document(document), m_window(parent->window()) {
    // Every button starts unavailable until a field takes the focus.
    m_status.fill(ButtonStatus::UnpressedNO);
    // A replaceable opener; handleLinkClick calls whatever is stored here.
    m_openLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    static const char* const kLineNames[] = {"edMeeting", "edDate", "edPlace"};
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(kLineNames[i]));
        edit->installEventFilter(this);
        m_lines[std::size_t(i)] = edit;
        m_owned.append(edit);
        // The date field (index 1) is read-only and gets its text from showDate, so its text
        // changes are not edits.
        if (i != 1) connect(edit, &QLineEdit::textChanged, this, [this, i] { lineChanged(i); });
        connect(edit, &QLineEdit::returnPressed, this, [this] { writeMinutes(); });
    }
    dateEdit()->setReadOnly(true);

    static const char* const kRichNames[] = {"rePresent", "reAgenda", "reAction", "reClosure"};
    for (int i = 0; i < 4; ++i) {
        // The fields display the minutes' own documents, so typing changes the document directly,
        // and contentsChanged reports it.
        QTextDocument* doc = m_document.minutes.rich(Minutes::RichField(i));
        auto* edit = new QTextEdit(parent);
        edit->setObjectName(QLatin1String(kRichNames[i]));
        edit->setDocument(doc);
        edit->setTabChangesFocus(true);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only Present has a scroll bar; the others scroll with the caret and the wheel.
        edit->setVerticalScrollBarPolicy(i == Minutes::kPresent ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
        edit->installEventFilter(this);
        // The viewport receives the mouse events for link clicks and the pointer shape; tracking
        // delivers moves without a button held.
        edit->viewport()->installEventFilter(this);
        edit->viewport()->setMouseTracking(true);
        m_rich[std::size_t(i)] = edit;
        m_viewports[std::size_t(i)] = edit->viewport();
        m_owned.append(edit);

        auto* highlighter = new LinkHighlighter(this);
        highlighter->setDocument(doc);

        connect(doc, &QTextDocument::contentsChanged, this, [this, i] { richChanged(i); });
        auto follow = [this, edit] {
            // Only the active field's caret and format changes refresh the toolbar.
            if (richEditOf(m_rtfStat) == edit) refreshToolbar();
        };
        connect(edit, &QTextEdit::cursorPositionChanged, this, follow);
        connect(edit, &QTextEdit::selectionChanged, this, follow);
        connect(edit, &QTextEdit::currentCharFormatChanged, this, follow);
    }

    m_fontName = new FontComboBox(parent);
    m_fontName->setObjectName(QStringLiteral("cmFontName"));
    m_fontName->setListWidth(200);
    m_fontName->setInsertPolicy(QComboBox::NoInsert);
    m_owned.append(m_fontName);
    connect(m_fontName, &QComboBox::textActivated, this, &MinutesEditor::fontNameChosen);
    connect(m_fontName->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { fontNameChosen(m_fontName->currentText()); });

    m_fontSize = new QComboBox(parent);
    m_fontSize->setObjectName(QStringLiteral("cmFontSize"));
    m_fontSize->setEditable(true);
    m_fontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : FontSizes()) m_fontSize->addItem(QString::number(size));
    // Typed sizes are limited to whole numbers from 1 to 1638.
    m_fontSize->setValidator(new QIntValidator(1, 1638, m_fontSize));
    m_owned.append(m_fontSize);
    connect(m_fontSize, &QComboBox::textActivated, this, &MinutesEditor::fontSizeChosen);
    connect(m_fontSize->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { fontSizeChosen(m_fontSize->currentText()); });

    // Ctrl+I is italic wherever the focus is in the window, the font boxes included.
    m_italicShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), m_window.data());
    connect(m_italicShortcut, &QShortcut::activated, this,
            [this] { clickFormatButton(FormatButton::Italic); });

    m_autosave.setInterval(kAutosaveInterval);
    connect(&m_autosave, &QTimer::timeout, this, [this] { writeMinutes(); });

    // Every focus change in the application passes through onFocusChanged.
    connect(qApp, &QApplication::focusChanged, this, &MinutesEditor::onFocusChanged);
    // The window's Hide and Show events go to eventFilter.
    m_window->installEventFilter(this);

    // Applies the starting font to the minutes and all fields, then fills them from the document.
    setDefaultFont(QFont(kNoFieldFont, 8));
    showMinutes();
}

MinutesEditor::~MinutesEditor() {
    // Nothing reaches the editor while its widgets go.
    if (qApp) qApp->disconnect(this);
    if (m_window) m_window->removeEventFilter(this);
    for (int i = 0; i < 4; ++i) m_document.minutes.rich(Minutes::RichField(i))->disconnect(this);
    for (const QPointer<QWidget>& w : std::as_const(m_owned)) {
        if (!w) continue;
        w->disconnect(this);
        w->removeEventFilter(this);
        if (auto* rich = qobject_cast<QTextEdit*>(w.data())) rich->viewport()->removeEventFilter(this);
    }
    delete m_italicShortcut.data();
    // The documents outlive the fields; the fields must not outlive the editor.
    for (const QPointer<QWidget>& w : std::as_const(m_owned)) delete w.data();
}

// ---------------------------------------------------------------------------
// Fields

QWidget* MinutesEditor::field(ActiveRtf f) const {
    // Rich values are every case after Place, which richEditOf maps.
    switch (f) {
        case ActiveRtf::Non:
            return nullptr;
        case ActiveRtf::Meeting:
        case ActiveRtf::Date:
        case ActiveRtf::Place:
            return lineEdit(f);
        default:
            return richEditOf(f);
    }
}

QList<QWidget*> MinutesEditor::fields() const {
    QList<QWidget*> all;
    // Relies on the values Meeting..Closure being consecutive, the three line fields before the
    // four rich ones.
    for (int f = int(ActiveRtf::Meeting); f <= int(ActiveRtf::Closure); ++f) all.append(field(ActiveRtf(f)));
    return all;
}

ActiveRtf MinutesEditor::fieldOf(const QObject* w) const {
    if (!w) return ActiveRtf::Non;
    for (int f = int(ActiveRtf::Meeting); f <= int(ActiveRtf::Closure); ++f) {
        const QWidget* widget = field(ActiveRtf(f));
        if (w == widget) return ActiveRtf(f);
        // The viewport of a rich field.
        if (kindOf(ActiveRtf(f)) == kRich && w == static_cast<const QTextEdit*>(widget)->viewport())
            return ActiveRtf(f);
    }
    return ActiveRtf::Non;
}

MinutesEditor::Kind MinutesEditor::kindOf(ActiveRtf f) {
    switch (f) {
        case ActiveRtf::Non:
            return kNone;
        case ActiveRtf::Meeting:
        case ActiveRtf::Date:
        case ActiveRtf::Place:
            return kLine;
        default:
            return kRich;
    }
}

QLineEdit* MinutesEditor::lineEdit(ActiveRtf f) const {
    if (kindOf(f) != kLine) return nullptr;
    // Meeting, Date and Place map to 0, 1 and 2, the order of kLineNames.
    return m_lines[std::size_t(int(f) - int(ActiveRtf::Meeting))];
}

QTextEdit* MinutesEditor::richEditOf(ActiveRtf f) const {
    if (kindOf(f) != kRich) return nullptr;
    return m_rich[std::size_t(int(f) - int(ActiveRtf::Present))];
}

bool MinutesEditor::inFontBoxes(const QWidget* w) const {
    // Across window borders: the boxes' lists are windows of their own.
    for (; w; w = w->parentWidget())
        if (w == m_fontName || w == m_fontSize) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Focus and the toolbar

void MinutesEditor::onFocusChanged(QWidget* old, QWidget* now) {
    const ActiveRtf from = fieldOf(old);
    const ActiveRtf to = fieldOf(now);
    // Moving within one field (its viewport and its edit) writes nothing; leaving it for anywhere
    // else writes.
    if (from != ActiveRtf::Non && from != to) writeMinutes();
    if (to != ActiveRtf::Non) {
        setRtfStat(to);
        return;
    }
    // The font boxes act on the field that had the focus before them.
    if (inFontBoxes(now)) return;
    setRtfStat(ActiveRtf::Non);
}

void MinutesEditor::setRtfStat(ActiveRtf f) {
    if (f == m_rtfStat) return;
    m_rtfStat = f;
    hideInactiveSelections();
    if (f == ActiveRtf::Non) {
        // Losing every field writes the minutes if the document is modified, and stops autosave
        // until a field is focused again.
        if (m_document.state.Modified) writeMinutes();
        m_autosave.stop();
    } else if (m_autosaveEnabled && !m_autosave.isActive()) {
        m_autosave.start();
    }
    refreshToolbar();
    emit activeFieldChanged(f);
}

void MinutesEditor::hideInactiveSelections() {
    const QTextEdit* active = richEditOf(m_rtfStat);
    for (std::size_t i = 0; i < m_rich.size(); ++i) {
        QTextEdit* edit = m_rich[i];
        Selection& hidden = m_hiddenSelections[i];
        QTextCursor c = edit->textCursor();
        if (edit != active) {
            if (!c.hasSelection()) continue;
            // An inactive field's selection is removed so only the active field shows one, and its
            // ends are kept to bring it back.
            hidden = {c.anchor(), c.position()};
            c.clearSelection();
            edit->setTextCursor(c);
            continue;
        }
        // Back when the caret has not moved since (a click into the field
        // places it anew after this).
        const int last = edit->document()->characterCount() - 1;
        if (hidden.anchor >= 0 && !c.hasSelection() && c.position() == hidden.position &&
            hidden.anchor <= last) {
            c.setPosition(hidden.anchor);
            c.setPosition(hidden.position, QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
        }
        // The stored selection is consumed, so it is brought back at most once.
        hidden = {};
    }
}

void MinutesEditor::refreshToolbar() {
    const ButtonStatus no = ButtonStatus::UnpressedNO;
    switch (kindOf(m_rtfStat)) {
        case kNone:
            showFontName(kNoFieldFont);
            clearFontSize();
            // No field: every button unavailable, the name box shows Arial and the size box is
            // empty.
            m_status.fill(no);
            break;
        case kLine: {
            const QFont font = lineEdit(m_rtfStat)->font();
            showFontName(font.family());
            showFontSize(pointSizeOf(font));
            setStatus(FormatButton::Bold, pressedIf(font.bold()));
            setStatus(FormatButton::Italic, pressedIf(font.italic()));
            setStatus(FormatButton::Underline, pressedIf(font.underline()));
            // A line field has no paragraph alignment, so the three alignment buttons are
            // unavailable.
            setStatus(FormatButton::Left, no);
            setStatus(FormatButton::Center, no);
            setStatus(FormatButton::Right, no);
            break;
        }
        case kRich: {
            const SelectionState st = selectionState(*richEditOf(m_rtfStat));
            showFontName(st.font.family());
            showFontSize(pointSizeOf(st.font));
            setStatus(FormatButton::Bold, pressedIf(st.bold));
            setStatus(FormatButton::Italic, pressedIf(st.italic));
            setStatus(FormatButton::Underline, pressedIf(st.underline));
            // Justified text presses none of the three.
            const bool centre = st.alignment & Qt::AlignHCenter;
            const bool right = st.alignment & Qt::AlignRight;
            const bool justified = st.alignment & Qt::AlignJustify;
            // Left is pressed by default, including for plain left alignment; justified text
            // presses none.
            setStatus(FormatButton::Left, pressedIf(!centre && !right && !justified));
            setStatus(FormatButton::Center, pressedIf(centre));
            setStatus(FormatButton::Right, pressedIf(right));
            break;
        }
    }
    publishToolbar();
}

void MinutesEditor::setStatus(FormatButton b, ButtonStatus s) {
    m_status[std::size_t(b)] = s;
}

void MinutesEditor::publishToolbar() {
    // Buttons always get the current states; the signal is emitted only when the states or box
    // texts differ from the last published set.
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]) m_buttons[i]->setActive(m_status[i] == ButtonStatus::Pressed);
    const Toolbar now{m_status, m_fontName->currentText(), m_fontSize->currentText()};
    if (now == m_published) return;
    m_published = now;
    emit formatStateChanged();
}

// The boxes' current items follow what they show: a box whose text differs
// from its current item takes it for a choice when it loses the focus.
void MinutesEditor::showFontName(const QString& family) {
    // MatchFixedString compares case-insensitively. With no match the current index is left as it
    // was, but the edit text still changes.
    const int index = m_fontName->findText(family, Qt::MatchFixedString);
    if (index >= 0) m_fontName->setCurrentIndex(index);
    // A font that is not installed still shows its name.
    m_fontName->setEditText(family);
}

void MinutesEditor::showFontSize(qreal points) {
    // Rounded to one decimal: 10.5 shows "10.5", 12.0 shows "12". An unlisted size such as 13 sets
    // the current index to -1.
    const QString text = QString::number(std::round(points * 10) / 10);
    m_fontSize->setCurrentIndex(m_fontSize->findText(text));
    m_fontSize->setEditText(text);
}

void MinutesEditor::clearFontSize() {
    m_fontSize->setCurrentIndex(-1);
    m_fontSize->setEditText(QString());
}

void MinutesEditor::setFormatButton(FormatButton b, ImageButton* button) {
    const auto i = std::size_t(b);
    // The previous button's connections are dropped so it no longer acts on this editor.
    if (m_buttons[i]) disconnect(m_buttons[i], nullptr, this, nullptr);
    m_buttons[i] = button;
    if (!button) return;
    connect(button, &ImageButton::clicked, this, [this, b] { clickFormatButton(b); });
    button->setActive(m_status[i] == ButtonStatus::Pressed);
}

void MinutesEditor::clickFormatButton(FormatButton b) {
    const auto i = std::size_t(b);
    // Unavailable buttons do nothing, e.g. any button without a focused field, or alignment in a
    // line field.
    if (m_status[i] == ButtonStatus::UnpressedNO) return;
    const bool alignment = b == FormatButton::Left || b == FormatButton::Center || b == FormatButton::Right;
    if (alignment) {
        // The alignment buttons act as one radio group: the clicked one is pressed and the others
        // become available.
        for (FormatButton a : {FormatButton::Left, FormatButton::Center, FormatButton::Right})
            setStatus(a, a == b ? ButtonStatus::Pressed : ButtonStatus::UnpressedOK);
    } else {
        // Bold, italic and underline toggle.
        setStatus(b,
                  m_status[i] == ButtonStatus::Pressed ? ButtonStatus::UnpressedOK : ButtonStatus::Pressed);
    }
    const bool on = m_status[i] == ButtonStatus::Pressed;

    if (kindOf(m_rtfStat) == kLine) {
        // A line field takes its whole font from the toolbar's new state.
        applyToLineField();
    } else if (QTextEdit* edit = richEditOf(m_rtfStat)) {
        QTextCharFormat format;
        switch (b) {
            case FormatButton::Bold:
                format.setFontWeight(on ? QFont::Bold : QFont::Normal);
                applyCharFormat(format);
                break;
            case FormatButton::Italic:
                format.setFontItalic(on);
                applyCharFormat(format);
                break;
            case FormatButton::Underline:
                format.setFontUnderline(on);
                applyCharFormat(format);
                break;
            default:
                edit->setAlignment(b == FormatButton::Left     ? Qt::AlignLeft
                                   : b == FormatButton::Center ? Qt::AlignHCenter
                                                               : Qt::AlignRight);
                break;
        }
    }
    // The toolbar is read back from the field so it shows the formatting actually applied.
    refreshToolbar();
}

// A one-line field has one font: the toolbar's name, size, bold, italic and
// underline become the whole field's.
void MinutesEditor::applyToLineField() {
    QLineEdit* edit = lineEdit(m_rtfStat);
    if (!edit) return;
    QFont font = edit->font();
    const QString name = m_fontName->currentText().trimmed();
    // An empty name box keeps the family, and an empty or non-positive size keeps the size.
    if (!name.isEmpty()) font.setFamily(name);
    bool ok = false;
    const double points = m_fontSize->currentText().toDouble(&ok);
    if (ok && points > 0) font.setPointSizeF(points);
    font.setBold(status(FormatButton::Bold) == ButtonStatus::Pressed);
    font.setItalic(status(FormatButton::Italic) == ButtonStatus::Pressed);
    font.setUnderline(status(FormatButton::Underline) == ButtonStatus::Pressed);
    edit->setFont(font);
    returnFocusToField();
}

// On the selection, or without one on what is typed next.
void MinutesEditor::applyCharFormat(const QTextCharFormat& format) {
    // mergeCurrentCharFormat changes only the properties set in format, on the selection, or
    // without one on the format for the next typed text.
    if (QTextEdit* edit = richEditOf(m_rtfStat)) edit->mergeCurrentCharFormat(format);
}

void MinutesEditor::fontNameChosen(const QString& name) {
    // Ignored without a field or for a blank name. For a line field the box's current text is
    // applied, not the argument.
    if (kindOf(m_rtfStat) == kNone || name.trimmed().isEmpty()) return;
    if (kindOf(m_rtfStat) == kLine) {
        applyToLineField();
    } else {
        QTextCharFormat format;
        format.setFontFamilies({name.trimmed()});
        applyCharFormat(format);
        returnFocusToField();
    }
    refreshToolbar();
}

void MinutesEditor::fontSizeChosen(const QString& text) {
    bool ok = false;
    const double points = text.trimmed().toDouble(&ok);
    // Text that is not a positive number, such as "abc" or "0", changes nothing; the refresh puts
    // back the field's real size.
    if (kindOf(m_rtfStat) == kNone || !ok || points <= 0) {
        refreshToolbar();
        return;
    }
    if (kindOf(m_rtfStat) == kLine) {
        applyToLineField();
    } else {
        QTextCharFormat format;
        format.setFontPointSize(points);
        applyCharFormat(format);
        returnFocusToField();
    }
    refreshToolbar();
}

// Only from the boxes: a choice the boxes make as they lose the focus must not
// take it back from where it went.
void MinutesEditor::returnFocusToField() {
    // Focus is returned only when it is still in the font boxes.
    if (!inFontBoxes(QApplication::focusWidget())) return;
    if (QWidget* w = field(m_rtfStat)) w->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Edit menu

void MinutesEditor::cut() {
    // The date is read-only, so cut only copies it.
    if (m_rtfStat == ActiveRtf::Date) {
        // Nothing can be taken out of the date.
        copy();
    } else if (QLineEdit* line = lineEdit(m_rtfStat)) {
        line->cut();
        // All line fields share part 0.
        markChanged(0);
    } else if (QTextEdit* rich = richEditOf(m_rtfStat)) {
        rich->cut();
        // A rich field's part is its index + 1, the same numbering as richChanged.
        markChanged(int(m_rtfStat) - int(ActiveRtf::Present) + 1);
    }
}

void MinutesEditor::copy() {
    if (QLineEdit* line = lineEdit(m_rtfStat)) line->copy();
    if (QTextEdit* rich = richEditOf(m_rtfStat)) rich->copy();
}

void MinutesEditor::paste() {
    // The read-only date takes no paste.
    if (m_rtfStat == ActiveRtf::Date) return;
    if (QLineEdit* line = lineEdit(m_rtfStat)) {
        line->paste();
        markChanged(0);
    } else if (QTextEdit* rich = richEditOf(m_rtfStat)) {
        rich->paste();
        markChanged(int(m_rtfStat) - int(ActiveRtf::Present) + 1);
    }
}

// ---------------------------------------------------------------------------
// The minutes and their parts

void MinutesEditor::setDefaultFont(const QFont& font) {
    m_defaultFont = font;
    // m_filling makes lineChanged and richChanged ignore the changes the new font causes.
    m_filling = true;
    m_document.minutes.setDefaultFont(font);
    m_document.minutes.ApplyDefaultFont();
    // A rich field hands its own font to its document when it changes.
    for (QTextEdit* edit : m_rich) edit->setFont(font);
    for (QLineEdit* edit : m_lines) edit->setFont(font);
    m_filling = false;
    refreshToolbar();
}

void MinutesEditor::showMinutes() {
    // Cleared first, so a show still queued by scheduleShowMinutes does nothing.
    m_showPending = false;
    m_filling = true;
    const Minutes& minutes = m_document.minutes;
    meetingEdit()->setText(minutes.meeting);
    placeEdit()->setText(minutes.place);
    showDate();
    // Line fields return to the default font each time the minutes are shown.
    for (QLineEdit* edit : m_lines) edit->setFont(m_defaultFont);
    // What was loaded is not an edit to undo.
    for (QTextEdit* edit : m_rich) edit->document()->clearUndoRedoStacks();
    m_filling = false;
    // The fields now match the document, so nothing is waiting to be written.
    m_dirty = 0;
    // Remembered selections referred to the old text.
    m_hiddenSelections.fill({});
    refreshToolbar();
}

void MinutesEditor::scheduleShowMinutes() {
    // Many contentsChanged signals during one load produce one queued show.
    if (m_showPending) return;
    m_showPending = true;
    // After the document has finished filling its fields.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_showPending) showMinutes();
        },
        Qt::QueuedConnection);
}

bool MinutesEditor::writeMinutes() {
    // Nothing dirty counts as success.
    if (m_dirty == 0) return true;
    // The working files are moving or a long operation uses them.
    if (!m_autosaveEnabled || m_document.state.Busy || !m_document.state.CassetteIn) return false;
    bool ok = true;
    for (int part = 0; part < Minutes::kPartCount; ++part) {
        const unsigned bit = 1u << part;
        if (!(m_dirty & bit)) continue;
        // Only parts written without failure lose their bit: with dirty 0b101, part 0 and part 2
        // are tried, and a failing one stays set and makes the result false.
        if (m_document.minutes.WritePart(part))
            m_dirty &= ~bit;
        else
            ok = false;
    }
    return ok;
}

void MinutesEditor::lineChanged(int line) {
    if (m_filling) return;
    if (m_showPending) {
        // The document has just been refilled: its text wins.
        showMinutes();
        return;
    }
    (line == 0 ? m_document.minutes.meeting : m_document.minutes.place) = m_lines[std::size_t(line)]->text();
    markChanged(0);
}

void MinutesEditor::richChanged(int field) {
    // Changes during loading come from the document itself; the fields are refreshed afterwards
    // instead of being marked dirty.
    if (m_document.minutes.loading()) {
        scheduleShowMinutes();
        return;
    }
    if (m_filling) return;
    markChanged(field + 1);
}

void MinutesEditor::markChanged(int part) {
    m_dirty |= 1u << part;
    // modified() is emitted only when the document turns from unmodified to modified.
    if (m_document.state.Modified) return;
    m_document.state.Modified = true;
    emit modified();
}

int MinutesEditor::meetingDate() const {
    return m_document.minutes.date;
}

void MinutesEditor::setMeetingDate(int day) {
    m_document.minutes.date = day;
    // The date belongs to part 0, with the other line fields.
    showDate();
    markChanged(0);
}

// run lets a caller drive the dialog in place of exec.
void MinutesEditor::pickDate(const CommonCaptions& buttons, const std::function<int(DateDialog&)>& run) {
    QLineEdit* field = dateEdit();
    DateDialog dialog(buttons, field->window());
    dialog.setDate(Minutes::DateOfDay(meetingDate()));
    const QRect at(field->mapToGlobal(QPoint(0, 0)), field->size());
    const QScreen* screen = field->screen();
    // Positioned just under the date field on its screen, with a 1x1 rectangle at the field's
    // corner as the bounds when the field has no screen.
    dialog.move(
        DateDialog::PlaceBelow(at, dialog.frameGeometry().size(),
                               screen ? screen->availableGeometry() : QRect(at.topLeft(), QSize(1, 1))));
    const int result = run ? run(dialog) : dialog.exec();
    // A cancelled dialog or an invalid date leaves the date as it is.
    if (result == QDialog::Accepted && dialog.date().isValid())
        setMeetingDate(Minutes::DayNumber(dialog.date()));
}

void MinutesEditor::showDate() {
    dateEdit()->setText(
        QLocale::system().toString(Minutes::DateOfDay(m_document.minutes.date), QLocale::ShortFormat));
}

// ---------------------------------------------------------------------------
// Autosave

void MinutesEditor::setAutosaveInterval(int ms) {
    m_autosave.setInterval(ms);
}

void MinutesEditor::setAutosaveEnabled(bool on) {
    if (on == m_autosaveEnabled) return;
    m_autosaveEnabled = on;
    if (!on) {
        m_autosave.stop();
        return;
    }
    // The parts may have moved with the working files or been left behind:
    // all of them are written again.
    m_dirty = kAllParts;
    // The timer starts only if a field has the focus, matching setRtfStat.
    if (m_rtfStat != ActiveRtf::Non) m_autosave.start();
    // Queued, so the write happens after the caller's current work, such as moving the working
    // files.
    QMetaObject::invokeMethod(
        this, [this] { writeMinutes(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Hiding and showing the window

void MinutesEditor::windowHidden() {
    // Everything is written before hiding, and the focused field and selection are kept for
    // restoreFocus.
    m_autosave.stop();
    writeMinutes();
    m_hidden = true;
    // The window's focus widget may be a rich field's viewport, which fieldOf maps to its field.
    m_rememberedField = fieldOf(m_window ? m_window->focusWidget() : nullptr);
    m_rememberedSelection = {};
    if (const QLineEdit* line = lineEdit(m_rememberedField)) {
        const int position = line->cursorPosition();
        int anchor = position;
        // QLineEdit gives no anchor, so it is the selection end away from the caret: a selection
        // 2..7 with the caret at 2 has anchor 7.
        if (line->hasSelectedText())
            anchor = position == line->selectionStart() ? line->selectionEnd() : line->selectionStart();
        m_rememberedSelection = {anchor, position};
    } else if (const QTextEdit* rich = richEditOf(m_rememberedField)) {
        const QTextCursor c = rich->textCursor();
        m_rememberedSelection = {c.anchor(), c.position()};
        // The window may have lost the focus first, which hid the selection.
        const Selection hidden =
            m_hiddenSelections[std::size_t(int(m_rememberedField) - int(ActiveRtf::Present))];
        if (hidden.anchor >= 0 && !c.hasSelection() && c.position() == hidden.position)
            m_rememberedSelection = hidden;
    }
}

void MinutesEditor::windowShown() {
    if (!m_hidden) return;
    m_hidden = false;
    // Only when the parts hold all the fields do: a part that could not be
    // written would otherwise take back what was typed.
    if (m_document.state.CassetteIn && m_dirty == 0 && m_autosaveEnabled) {
        // The minutes are read again, in case they changed while the window was hidden.
        m_document.minutes.LoadMinutes();
        showMinutes();
    }
}

void MinutesEditor::restoreFocus() {
    // Taken and cleared, so one hide is restored at most once.
    const ActiveRtf f = std::exchange(m_rememberedField, ActiveRtf::Non);
    if (f == ActiveRtf::Non) return;
    field(f)->setFocus(Qt::OtherFocusReason);
    const Selection s = m_rememberedSelection;
    if (QLineEdit* line = lineEdit(f)) {
        const int length = int(line->text().size());
        // Clamped because the text may have been reloaded and become shorter.
        const int anchor = std::clamp(s.anchor, 0, length);
        const int position = std::clamp(s.position, 0, length);
        if (anchor == position)
            line->setCursorPosition(position);
        else
            line->setSelection(anchor, position - anchor);
    } else if (QTextEdit* rich = richEditOf(f)) {
        const int last = rich->document()->characterCount() - 1;
        QTextCursor c = rich->textCursor();
        // Clamped to the document's last cursor position for the same reason.
        c.setPosition(std::clamp(s.anchor, 0, last));
        c.setPosition(std::clamp(s.position, 0, last), QTextCursor::KeepAnchor);
        rich->setTextCursor(c);
    }
}

// ---------------------------------------------------------------------------
// Events of the fields and the window

QUrl MinutesEditor::linkAt(QTextEdit* edit, QPoint pos) const {
    QTextDocument* doc = edit->document();
    // Viewport coordinates plus the scroll offsets give document coordinates.
    const QPointF point =
        QPointF(pos) + QPointF(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    // ExactHit gives -1 unless the point is on text.
    const int hit = doc->documentLayout()->hitTest(point, Qt::ExactHit);
    if (hit < 0) return {};
    const QTextBlock block = doc->findBlock(hit);
    // A link the text brought with it.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.contains(hit)) continue;
        const QTextCharFormat format = fragment.charFormat();
        // A link stored in the rich text takes precedence over the addresses FindLinks finds.
        if (format.isAnchor() && !format.anchorHref().isEmpty()) return QUrl(format.anchorHref());
        // The fragment under the point has been found; without an anchor the search falls back to
        // FindLinks.
        break;
    }
    const int offset = hit - block.position();
    // The same search the highlighter uses, over the same block, so whatever is underlined is also
    // clickable.
    for (const TextLink& link : FindLinks(block.text()))
        if (offset >= link.start && offset < link.start + link.length) return link.url;
    return {};
}

bool MinutesEditor::handleLinkClick(QTextEdit* edit, QPoint pos) {
    const QUrl url = linkAt(edit, pos);
    // True means a link was handed to the opener, whatever the opener then returned.
    if (url.isEmpty() || !m_openLink) return false;
    m_openLink(url);
    return true;
}

bool MinutesEditor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The window's events always continue to the window itself.
    if (watched == m_window) {
        if (type == QEvent::Hide) {
            windowHidden();
        } else if (type == QEvent::Show) {
            windowShown();
            // Queued, so the focus is set after the window's own showing has run.
            QMetaObject::invokeMethod(this, &MinutesEditor::restoreFocus, Qt::QueuedConnection);
        }
        return false;
    }

    if (watched == dateEdit()) {
        // A double-click asks for the picker and is kept from the field.
        if (type == QEvent::MouseButtonDblClick) {
            emit datePickerRequested();
            return true;
        }
        if (type == QEvent::KeyPress) {
            // A typed character opens the picker; keys that move or copy work as usual.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool command =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            // Ctrl, Alt and Meta combinations pass through, so copy works; a printable character
            // requests the picker and is swallowed.
            if (!command && !key->text().isEmpty() && key->text().front().isPrint()) {
                emit datePickerRequested();
                return true;
            }
        }
        return false;
    }

    for (std::size_t i = 0; i < m_rich.size(); ++i) {
        QTextEdit* edit = m_rich[i];
        if (watched == edit) {
            if (type == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Only Ctrl alone: Ctrl+Shift+B reaches the field unchanged.
                if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_B) {
                    clickFormatButton(FormatButton::Bold);
                    return true;
                }
                if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_U) {
                    clickFormatButton(FormatButton::Underline);
                    return true;
                }
            } else if (type == QEvent::KeyRelease) {
                const int k = static_cast<QKeyEvent*>(event)->key();
                // On release, so the new paragraph is already in the document when it is written.
                if (k == Qt::Key_Return || k == Qt::Key_Enter) writeMinutes();
            }
            return false;
        }
        if (watched == m_viewports[i]) {
            if (type == QEvent::MouseButtonPress) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // Only a left-button press on the viewport can count as a link click.
                m_pressOnViewport = mouse->button() == Qt::LeftButton;
                m_pressPos = mouse->position().toPoint();
            } else if (type == QEvent::MouseButtonRelease) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const QPoint pos = mouse->position().toPoint();
                // A click, not the end of a selection made by dragging.
                if (mouse->button() == Qt::LeftButton && m_pressOnViewport &&
                    (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance() &&
                    !edit->textCursor().hasSelection())
                    handleLinkClick(edit, pos);
                m_pressOnViewport = false;
            } else if (type == QEvent::MouseMove) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // The pointer shape changes only while no button is held, so a drag keeps its
                // cursor.
                if (mouse->buttons() == Qt::NoButton)
                    edit->viewport()->setCursor(linkAt(edit, mouse->position().toPoint()).isEmpty()
                                                    ? Qt::IBeamCursor
                                                    : Qt::PointingHandCursor);
            }
            return false;
        }
    }
    return false;
}

}  // namespace quillon
