/*
 * The audio editor window: a frameless, skinned dialog whose picture, key regions, time line,
 * marker flags and position edit all sit at fixed places from editor_layout. All editing logic
 * lives in AudioEditorModel; the window turns mouse, key and menu input into model calls and
 * repaints from the model's state whenever it reports a change. A timer calls the model's tick and
 * takes the next interval from it. The double-click mode is read from the settings store on
 * construction and written back on destruction.
 */
#include "ui/audio_editor_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "ui/skin_widgets.h"
#include "ui/tga_image.h"

namespace quillon {

namespace {

using namespace editor_layout;
using Marker = AudioEditorModel::Marker;

constexpr int kMarkerWidth = 13;
constexpr int kMarkerHeight = 14;
// Where a marker picture's point lies inside it.
constexpr int kBeginPoint = 12;
constexpr int kEndPoint = 1;

const QColor kRulerBack(0xFF, 0xFF, 0xCD);  // $00CDFFFF
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kHighlight(0x9C, 0xD8, 0xFF, 110);
const QColor kEnvelope(0x5C, 0xB8, 0x8A);
// The plain picture's see-through colour.
const QColor kKeyColour(0xFF, 0x00, 0xFF);

// Returns the hint index for a key, or -1 for the OK key, which gets no tooltip.
int hintOf(Key key) {
    switch (key) {
        case Key::Play:
            return AudioEditorTexts::Play;
        case Key::Stop:
            return AudioEditorTexts::Stop;
        case Key::Rewind:
            return AudioEditorTexts::Rewind;
        case Key::Forward:
            return AudioEditorTexts::Forward;
        case Key::MarkIn:
            return AudioEditorTexts::MarkIn;
        case Key::MarkOut:
            return AudioEditorTexts::MarkOut;
        case Key::Cut:
            return AudioEditorTexts::Cut;
        case Key::UndoCut:
            return AudioEditorTexts::Undo;
        case Key::Minus5s:
            return AudioEditorTexts::Minus5s;
        case Key::Plus5s:
            return AudioEditorTexts::Plus5s;
        case Key::Ok:
            break;
    }
    return -1;
}

// The keys that step on mouse-down rather than on a click.
bool stepsOnPress(Key key) {
    return key == Key::Rewind || key == Key::Forward || key == Key::Minus5s || key == Key::Plus5s;
}

// The picture when Editor.tga cannot be used: a plain panel with the keys'
// places, on the see-through colour.
QImage plainPicture() {
    // The corners outside the rounded panel keep the see-through colour, so the top-left pixel
    // yields the window mask.
    QImage img(kSize, QImage::Format_ARGB32);
    img.fill(kKeyColour);
    QPainter p(&img);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kSize)).adjusted(1, 1, -1, -1), 12, 12);
    p.fillPath(panel, QColor(0x3A, 0x40, 0x48));
    p.fillRect(kTimeLine, QColor(0x10, 0x1C, 0x18));
    p.fillRect(kMarkerRail, QColor(0x26, 0x2A, 0x30));
    p.fillRect(kPositionDisplay, QColor(0x10, 0x1C, 0x18));
    p.fillRect(kExit, QColor(0x5A, 0x62, 0x6C));
    p.setPen(QColor(0xE0, 0xE4, 0xE8));
    p.drawText(kExit, Qt::AlignCenter, QStringLiteral("x"));
    for (const KeyPlace& k : kKeys) p.fillRect(k.rect.adjusted(1, 1, -1, -1), QColor(0x5A, 0x62, 0x6C));
    return img;
}

}  // namespace

// --- Texts -------------------------------------------------------------------

AudioEditorTexts AudioEditorTexts::FromSection(const QStringList& lines) {
    AudioEditorTexts t;
    // With too few lines every text keeps its built-in value; nothing is taken from a short
    // section.
    if (lines.size() < kMinimumLines) return t;
    t.caption = lines[0];
    for (int i = 0; i < t.hints.size(); ++i) t.hints[i] = lines[1 + i];
    for (int i = 0; i < t.menu.size(); ++i) t.menu[i] = lines[13 + i];
    t.tgaRefused = lines[23];
    return t;
}

// --- Double click action -----------------------------------------------------

DoubleClickActionDialog::DoubleClickActionDialog(Mode mode, const QStringList& languageSection,
                                                 const CommonCaptions& buttons, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Fewer than four lines means the English texts are used for all four.
    const bool translated = languageSection.size() >= 4;
    setWindowTitle(translated ? languageSection[0] : QStringLiteral("Double Click Action"));
    m_rbNone = new QRadioButton(translated ? languageSection[1] : QStringLiteral("No Action"), this);
    m_rbPlay = new QRadioButton(translated ? languageSection[2] : QStringLiteral("Play Selection"), this);
    m_rbClear = new QRadioButton(translated ? languageSection[3] : QStringLiteral("Clear Markers"), this);
    m_rbNone->setObjectName(QStringLiteral("rbNone"));
    m_rbPlay->setObjectName(QStringLiteral("rbPlay"));
    m_rbClear->setObjectName(QStringLiteral("rbClear"));
    m_btnOk = new QPushButton(buttons.ok, this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rbNone);
    layout->addWidget(m_rbPlay);
    layout->addWidget(m_rbClear);
    layout->addWidget(m_btnOk, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    (mode == Mode::None ? m_rbNone : mode == Mode::PlaySelection ? m_rbPlay : m_rbClear)->setChecked(true);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

DoubleClickActionDialog::Mode DoubleClickActionDialog::mode() const {
    if (m_rbNone->isChecked()) return Mode::None;
    if (m_rbPlay->isChecked()) return Mode::PlaySelection;
    return Mode::ClearMarkers;
}

void DoubleClickActionDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        OpenHelpPage();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- The editor window -------------------------------------------------------

QString AudioEditorWindow::DefaultPicturePath() {
    return ProgramFolder() + QStringLiteral("Skin/Default/Editor.tga");
}

// Every pixel of the top-left pixel's colour is left out; each row's runs of other pixels become
// one-pixel-high rectangles. Example: a row coloured key, key, A, A, key, A gives rectangles at x
// 2 width 2 and at x 5 width 1. A null image gives an empty region.
QRegion AudioEditorWindow::TopLeftKeyRegion(const QImage& image) {
    if (image.isNull()) return {};
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0);
    QList<QRect> runs;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && line[x] == key) ++x;
            const int from = x;
            while (x < img.width() && line[x] != key) ++x;
            if (x > from) runs.append(QRect(from, y, x - from, 1));
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

AudioEditorWindow::AudioEditorWindow(AudioEditorHost& host, SettingsStore* settings,
                                     const QStringList& languageSection,
                                     const QStringList& doubleClickSection, const QString& picturePath,
                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_texts(AudioEditorTexts::FromSection(languageSection)),
      m_doubleClickSection(doubleClickSection),
      m_settings(settings),
      m_model(new AudioEditorModel(host, this)),
      m_openHelp([] { OpenHelpPage(); }) {
    setObjectName(QStringLiteral("AudioEditForm"));
    setWindowTitle(m_texts.caption);
    setModal(true);
    setFixedSize(kSize);
    if (m_settings)
        m_model->setDoubleClickMode(AudioEditorModel::ParseDoubleClickAction(
            m_settings->ReadSetting(AudioEditorModel::kDoubleClickSetting)));

    // The picture comes first so the regions and edits built next lie on top of it.
    loadPicture(picturePath);
    buildRegions();
    buildMenu();
    m_envelope = host.levelEnvelope(AudioEditorModel::kWidth);

    m_audioPosTimer = new QTimer(this);
    m_audioPosTimer->setObjectName(QStringLiteral("AudioPosTimer"));
    m_audioPosTimer->setInterval(AudioEditorModel::kIdleInterval);
    // The interval is taken from the model after each tick, so the model decides how often it is
    // polled.
    connect(m_audioPosTimer, &QTimer::timeout, this, [this] {
        m_model->tick();
        m_audioPosTimer->setInterval(m_model->timerInterval());
    });
    m_audioPosTimer->start();

    connect(m_model, &AudioEditorModel::changed, this, &AudioEditorWindow::refresh);
    connect(m_model, &AudioEditorModel::sectionChanged, this,
            [this] { m_envelope = m_model->host().levelEnvelope(AudioEditorModel::kWidth); });
    // Queued, so the model finishes the call that asked for the close before the dialog rejects.
    connect(m_model, &AudioEditorModel::closeRequested, this, &QDialog::reject, Qt::QueuedConnection);
    // Deferred to the event loop, so the reject happens once the dialog is running, not inside the
    // constructor.
    if (!m_model->usable()) QTimer::singleShot(0, this, &QDialog::reject);
    refresh();
}

AudioEditorWindow::~AudioEditorWindow() {
    if (m_settings)
        m_settings->WriteSetting(AudioEditorModel::kDoubleClickSetting,
                                 AudioEditorModel::DoubleClickActionText(m_model->doubleClickMode()));
}

void AudioEditorWindow::loadPicture(const QString& path) {
    m_picture = LoadTga32(path);
    // The picture is refused when it cannot be read or is not exactly the window's size.
    m_pictureRefused = m_picture.isNull() || m_picture.size() != kSize;
    if (!m_pictureRefused) {
        // An accepted picture shapes the window through its own transparency; only the plain
        // picture uses a mask.
        setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    m_picture = plainPicture();
    setMask(TopLeftKeyRegion(m_picture));
}

void AudioEditorWindow::buildRegions() {
    for (const KeyPlace& k : kKeys) {
        auto* region = new MouseRegion(this);
        region->setObjectName(QLatin1String(k.region));
        region->setGeometry(k.rect);
        const int hint = hintOf(k.key);
        if (hint >= 0) region->setToolTip(m_texts.hints.value(hint));
        region->installEventFilter(this);
        const Key key = k.key;
        // Only the left button presses a key; the stepping keys act on the press itself, the
        // others wait for the click.
        connect(region, &MouseRegion::pressed, this, [this, key](Qt::MouseButton button, QPoint) {
            if (button != Qt::LeftButton) return;
            m_pressedKey = key;
            if (stepsOnPress(key)) keyPressedOn(key);
            update();
        });
        connect(region, &MouseRegion::released, this, [this](Qt::MouseButton, QPoint) {
            // Any button's release clears the pressed look.
            m_pressedKey.reset();
            update();
        });
        connect(region, &MouseRegion::clicked, this, [this, key] {
            if (!stepsOnPress(key)) keyClicked(key);
        });
        if (key == Key::Ok) {
            connect(region, &MouseRegion::entered, this, [this] {
                m_overOk = true;
                update();
            });
            connect(region, &MouseRegion::left, this, [this] {
                m_overOk = false;
                update();
            });
        }
        m_keyRegions.insert(key, region);
    }
    m_mRegExit = new MouseRegion(this);
    m_mRegExit->setObjectName(QStringLiteral("mRegExit"));
    m_mRegExit->setGeometry(kExit);
    // The exit area accepts the dialog, the same as the OK key.
    connect(m_mRegExit, &MouseRegion::clicked, this, &QDialog::accept);

    m_mRegAudioPos = new QWidget(this);
    m_mRegAudioPos->setObjectName(QStringLiteral("mRegAudioPos"));
    m_mRegAudioPos->setGeometry(kTimeLine);
    m_mRegAudioPos->setCursor(Qt::IBeamCursor);
    m_mRegAudioPos->installEventFilter(this);

    m_imgInPos = new QWidget(this);
    m_imgInPos->setObjectName(QStringLiteral("imgInPos"));
    m_imgOutPos = new QWidget(this);
    m_imgOutPos->setObjectName(QStringLiteral("imgOutPos"));
    m_imgInPos->setToolTip(m_texts.hints.value(AudioEditorTexts::BeginMarker));
    m_imgOutPos->setToolTip(m_texts.hints.value(AudioEditorTexts::EndMarker));
    for (QWidget* marker : {m_imgInPos, m_imgOutPos}) {
        marker->resize(kMarkerWidth, kMarkerHeight);
        marker->setCursor(Qt::PointingHandCursor);
        marker->installEventFilter(this);
        marker->hide();
    }

    m_mskEdPosition = new QLineEdit(this);
    m_mskEdPosition->setObjectName(QStringLiteral("mskEdPosition"));
    m_mskEdPosition->setGeometry(kPositionEdit);
    // The mask takes digits only, and its blank character is "0", so empty places show as zeros.
    m_mskEdPosition->setInputMask(QStringLiteral("99:99:99.9;0"));
    m_mskEdPosition->setFrame(false);
    QPalette pal = m_mskEdPosition->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, kYellow);
    m_mskEdPosition->setPalette(pal);
    m_mskEdPosition->setAutoFillBackground(false);
    QFont font = m_mskEdPosition->font();
    font.setPixelSize(16);
    font.setBold(true);
    m_mskEdPosition->setFont(font);
    m_mskEdPosition->installEventFilter(this);
    connect(m_mskEdPosition, &QLineEdit::textEdited, this, &AudioEditorWindow::positionEdited);
}

void AudioEditorWindow::buildMenu() {
    using Item = AudioEditorTexts::MenuItem;
    m_menu = new QMenu(this);
    // Each action is stored by item, so updateMenuState can enable and embolden it later.
    const auto add = [this](Item item, auto slot) {
        QAction* action = m_menu->addAction(m_texts.menu.value(item));
        connect(action, &QAction::triggered, this, slot);
        m_menuActions.insert(item, action);
    };
    AudioEditorModel* m = m_model;
    add(Item::PlaySelection, [m] { m->playSelection(); });
    m_menu->addSeparator();
    add(Item::MarkBegin, [m] { m->markBegin(m->curPos(), m->curTime()); });
    add(Item::MarkEnd, [m] { m->markEnd(m->curPos(), m->curTime()); });
    m_menu->addSeparator();
    add(Item::ClearBegin, [m] { m->removeBegin(); });
    add(Item::ClearEnd, [m] { m->removeEnd(); });
    add(Item::ClearMarkers, [m] { m->clearMarkers(); });
    m_menu->addSeparator();
    add(Item::SelectBegin, [m] { m->selectBegin(); });
    add(Item::SelectEnd, [m] { m->selectEnd(); });
    add(Item::Deselect, [m] { m->deselect(); });
    m_menu->addSeparator();
    add(Item::DoubleClickAction, [this] { chooseDoubleClickAction(); });
    connect(m_menu, &QMenu::aboutToShow, this, &AudioEditorWindow::updateMenuState);
}

void AudioEditorWindow::updateMenuState() {
    using Item = AudioEditorTexts::MenuItem;
    const AudioEditorModel& m = *m_model;
    const bool runs = m.playbackRuns();
    const auto set = [this](Item item, bool enabled, bool bold = false) {
        QAction* action = m_menuActions.value(item);
        action->setEnabled(enabled);
        QFont f = action->font();
        f.setBold(bold);
        action->setFont(f);
    };
    set(Item::PlaySelection, m.anyMarker() && !runs, m.doubleClickMode() == Mode::PlaySelection);
    set(Item::MarkBegin, true);
    set(Item::MarkEnd, true);
    set(Item::ClearBegin, m.inIsMarked());
    set(Item::ClearEnd, m.outIsMarked());
    set(Item::ClearMarkers, m.anyMarker(), m.doubleClickMode() == Mode::ClearMarkers);
    set(Item::SelectBegin, m.inIsMarked() && !m.inIsSelected() && !runs);
    set(Item::SelectEnd, m.outIsMarked() && !m.outIsSelected() && !runs);
    set(Item::Deselect, m.inIsSelected() || m.outIsSelected());
    set(Item::DoubleClickAction, true);
}

void AudioEditorWindow::chooseDoubleClickAction() {
    const Mode current = m_model->doubleClickMode();
    std::optional<Mode> chosen;
    if (m_choose) {
        chosen = m_choose(current);
    } else {
        // The dialog gets default captions; a chooser set in m_choose replaces the dialog
        // entirely.
        DoubleClickActionDialog dialog(current, m_doubleClickSection, CommonCaptions(), this);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.mode();
    }
    // Cancelling leaves the mode unchanged.
    if (chosen) m_model->setDoubleClickMode(*chosen);
}

void AudioEditorWindow::keyPressedOn(Key key) {
    AudioEditorModel& m = *m_model;
    // Ctrl comes from the mouse press recorded in eventFilter, not from the keyboard state now.
    const bool ctrl = m_pressModifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Key::Rewind:
            // Without Ctrl the arrows move one pixel of the time line, with Ctrl one second; the 5
            // s keys move 10 s with Ctrl.
            ctrl ? m.stepSeconds(-1) : m.stepPixels(-1);
            break;
        case Key::Forward:
            ctrl ? m.stepSeconds(1) : m.stepPixels(1);
            break;
        case Key::Minus5s:
            m.stepSeconds(ctrl ? -10 : -5);
            break;
        case Key::Plus5s:
            m.stepSeconds(ctrl ? 10 : 5);
            break;
        default:
            break;
    }
}

void AudioEditorWindow::keyClicked(Key key) {
    AudioEditorModel& m = *m_model;
    switch (key) {
        case Key::Play:
            if (!m.playbackRuns()) m.play();
            break;
        case Key::Stop:
            m.stop();
            break;
        case Key::MarkIn:
            m.markBeginHere();
            break;
        case Key::MarkOut:
            m.markEndHere();
            break;
        case Key::Cut:
            m.cut();
            break;
        case Key::UndoCut:
            m.undoCut();
            break;
        case Key::Ok:
            accept();
            break;
        default:
            break;
    }
}

void AudioEditorWindow::refresh() {
    // The ruler is rebuilt only when the total time changes.
    if (m_rulerTotal != m_model->totalTime()) {
        m_rulerTotal = m_model->totalTime();
        m_ruler = AudioEditorModel::ComputeRuler(m_rulerTotal);
    }
    if (m_model->curTime() != m_shownTime) {
        m_shownTime = m_model->curTime();
        const QString text = AudioEditorModel::FormatPosition(m_shownTime);
        // The edit is rewritten only when the time moved and the text differs, so typing in
        // progress is not disturbed by each refresh.
        if (m_mskEdPosition->displayText() != text) m_mskEdPosition->setText(text);
    }
    placeMarkers();
    update();
}

void AudioEditorWindow::placeMarkers() {
    const AudioEditorModel& m = *m_model;
    // The flag widget is shifted by its point's offset so the point lands on the marker's pixel;
    // example: begin pixel 100 puts the widget's left at the time line's left plus 88.
    m_imgInPos->move(kTimeLine.left() + m.beginPixel() - kBeginPoint, kMarkerRail.top());
    m_imgOutPos->move(kTimeLine.left() + m.endPixel() - kEndPoint, kMarkerRail.top());
    m_imgInPos->setVisible(m.inIsMarked());
    m_imgOutPos->setVisible(m.outIsMarked());
}

void AudioEditorWindow::positionEdited() {
    // The mask's blank is "0": the digits are what the edit shows.
    const int caret = m_mskEdPosition->cursorPosition();
    // The model returns replacement text only when the typed text must change; an empty result
    // leaves the edit as typed.
    const QString replacement = m_model->positionTyped(m_mskEdPosition->displayText());
    if (!replacement.isEmpty()) {
        m_mskEdPosition->setText(replacement);
        // Setting the text moves the caret to the end, so the caret is put back where the user was
        // typing.
        m_mskEdPosition->setCursorPosition(caret);
    }
    // The edit keeps what was typed; the next move elsewhere rewrites it.
    m_shownTime = m_model->curTime();
}

void AudioEditorWindow::drawMarker(QPainter& p, Marker marker, int pixel, bool selected) const {
    const bool begin = marker == Marker::Begin;
    const int left = kTimeLine.left() + pixel - (begin ? kBeginPoint : kEndPoint);
    const QRectF box(left, kMarkerRail.top(), kMarkerWidth, kMarkerHeight);
    const QColor fill = selected ? QColor(0xFF, 0xD2, 0x3C) : QColor(0x7C, 0xF2, 0xC2);
    // The half pixel puts the pole at the centre of the marker's pixel.
    const qreal pointX = left + (begin ? kBeginPoint : kEndPoint) + 0.5;
    // A flag on a pole: the pole marks the pixel, the flag points inwards.
    QPainterPath flag;
    flag.moveTo(pointX, box.top() + 1);
    flag.lineTo(begin ? box.left() : box.right(), box.top() + 5);
    flag.lineTo(pointX, box.top() + 9);
    flag.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(flag, fill);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(pointX - 0.5, box.top(), 1, box.height()), fill.darker(130));
}

void AudioEditorWindow::paintEvent(QPaintEvent*) {
    const AudioEditorModel& m = *m_model;
    QPainter p(this);
    // Source mode copies the picture's alpha as well, so the translucent window gets the picture's
    // own transparency; later drawing blends normally.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, m_picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The pressed key, and the OK key under the mouse.
    if (m_pressedKey) p.fillRect(m_keyRegions.value(*m_pressedKey)->geometry(), QColor(0, 0, 0, 70));
    // The OK highlight is skipped while OK is pressed, so only the pressed shade shows.
    if (m_overOk && m_pressedKey != Key::Ok)
        p.fillRect(m_keyRegions.value(Key::Ok)->geometry(), QColor(255, 255, 255, 30));

    // The ruler.
    p.fillRect(kRuler, kRulerBack);
    p.setPen(Qt::gray);
    for (const RulerLine& l : m_ruler.lines)
        p.drawLine(kRuler.left() + l.x, kRuler.top() + l.top, kRuler.left() + l.x, kRuler.top() + l.bottom);
    QFont rulerFont(QStringLiteral("Arial"));
    rulerFont.setPointSize(8);
    p.setFont(rulerFont);
    p.setPen(Qt::black);
    p.setClipRect(kRuler);
    // Each label is right-aligned inside a 60-pixel box that ends at its x; clipping keeps labels
    // near the edges inside the ruler.
    for (const RulerLabel& l : m_ruler.labels)
        p.drawText(QRect(kRuler.left() + l.right - 60, kRuler.top() - 1, 60, kRuler.height() + 2),
                   Qt::AlignRight | Qt::AlignTop, l.text);
    p.setClipping(false);

    // The section's level envelope behind the time line.
    const int mid = kTimeLine.center().y();
    const int half = kTimeLine.height() / 2 - 2;
    for (int x = 0; x < int(m_envelope.size()) && x < AudioEditorModel::kWidth; ++x) {
        // Levels are clamped to 0 to 1 and scaled to half the time line's height less two pixels,
        // drawn symmetrically around the middle.
        const int h = int(std::clamp(m_envelope[size_t(x)], 0.0f, 1.0f) * half);
        if (h > 0) p.fillRect(kTimeLine.left() + x, mid - h, 1, 2 * h + 1, kEnvelope);
    }

    // The part between the markers.
    if (m.anyMarker()) {
        const int from = std::min(m.beginPixel(), m.endPixel());
        const int to = std::max(m.beginPixel(), m.endPixel());
        p.fillRect(QRect(kTimeLine.left() + from, kTimeLine.top(), to - from, kTimeLine.height()),
                   kHighlight);
    }

    // The position line, or the selection being made.
    if (m.positionLineVisible()) {
        int from = m.curPos();
        int width = 2;
        // While a selection is being dragged, the yellow band spans it, at least two pixels wide.
        if (m.selecting()) {
            from = std::min(m.userStartPos(), m.userEndPos());
            width = std::max(2, std::abs(m.userEndPos() - m.userStartPos()));
        }
        p.fillRect(QRect(kTimeLine.left() + from, kTimeLine.top(), width, kTimeLine.height()), kYellow);
    }

    if (m.inIsMarked()) drawMarker(p, Marker::Begin, m.beginPixel(), m.inIsSelected());
    if (m.outIsMarked()) drawMarker(p, Marker::End, m.endPixel(), m.outIsSelected());
}

bool AudioEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mRegAudioPos) return timeLineEvent(event);
    if (watched == m_imgInPos) return markerEvent(Marker::Begin, event);
    if (watched == m_imgOutPos) return markerEvent(Marker::End, event);
    if (watched == m_mskEdPosition && event->type() == QEvent::KeyPress)
        return positionEditKey(static_cast<QKeyEvent*>(event));
    if (watched == m_mskEdPosition && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        return m_model->keyReleased(key->key(), key->modifiers(), key->isAutoRepeat());
    }
    // The steps read Ctrl from the press itself.
    if (event->type() == QEvent::MouseButtonPress)
        m_pressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QDialog::eventFilter(watched, event);
}

bool AudioEditorWindow::timeLineEvent(QEvent* event) {
    AudioEditorModel& m = *m_model;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            m.timeLinePressed(e->position().toPoint().x());
            // A double click first moves the position as a press does, then runs the double-click
            // action.
            if (event->type() == QEvent::MouseButtonDblClick) m.timeLineDoubleClicked();
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons().testFlag(Qt::LeftButton)) m.timeLineMoved(e->position().toPoint().x());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) m.timeLineReleased(e->position().toPoint().x());
            return true;
        }
        case QEvent::ContextMenu:
            // The menu state is set here too, before the popup, in addition to aboutToShow.
            updateMenuState();
            m_menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            return false;
    }
}

bool AudioEditorWindow::markerEvent(Marker marker, QEvent* event) {
    AudioEditorModel& m = *m_model;
    const auto pointOf = [this](QMouseEvent* e) {
        // The grab offset keeps the marker from jumping to the mouse. Example: point at window x
        // 150, pressed at 153, offset 3; moving to 160 asks for pixel 157 minus the time line's
        // left.
        return mapFromGlobal(e->globalPosition().toPoint()).x() - m_markerGrabOffset - kTimeLine.left();
    };
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            const int point = kTimeLine.left() + (marker == Marker::Begin ? m.beginPixel() : m.endPixel());
            m_markerGrabOffset = mapFromGlobal(e->globalPosition().toPoint()).x() - point;
            m.markerPressed(marker);
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons().testFlag(Qt::LeftButton) && m.draggedMarker() == marker)
                m.markerMoved(pointOf(e));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && m.draggedMarker() == marker) {
                m.markerMoved(pointOf(e));
                m.markerReleased();
            }
            return true;
        }
        default:
            return false;
    }
}

bool AudioEditorWindow::positionEditKey(QKeyEvent* event) {
    // The edit keeps what it needs for typing and passes the editor's keys on.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Delete:
            return false;
        default:
            break;
    }
    // Plain digits without Ctrl or Alt stay in the edit for typing.
    if (event->text().size() == 1 && event->text()[0].isDigit() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    keyPressEvent(event);
    // keyPressEvent ignores keys it does not use, so those still reach the edit.
    return event->isAccepted();
}

void AudioEditorWindow::keyPressEvent(QKeyEvent* event) {
    // The model has first choice of every key; only keys it declines are checked for help or
    // Escape.
    if (m_model->keyPressed(event->key(), event->modifiers(), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    if (IsHelpKey(event)) {
        m_openHelp();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    event->ignore();
}

void AudioEditorWindow::keyReleaseEvent(QKeyEvent* event) {
    if (m_model->keyReleased(event->key(), event->modifiers(), event->isAutoRepeat()))
        event->accept();
    else
        QDialog::keyReleaseEvent(event);
}

void AudioEditorWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Any left press outside the child areas drags the frameless window by the offset from its
        // frame's corner.
        m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void AudioEditorWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && event->buttons().testFlag(Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragFrom);
}

void AudioEditorWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

void AudioEditorWindow::showEvent(QShowEvent* event) {
    // Restarts the timer stopped by hideEvent, at the model's current interval.
    if (!m_audioPosTimer->isActive()) m_audioPosTimer->start(m_model->timerInterval());
    QDialog::showEvent(event);
}

void AudioEditorWindow::hideEvent(QHideEvent* event) {
    // The editor's playback ends with it.
    if (m_model->host().playing()) m_model->stop();
    m_audioPosTimer->stop();
    QDialog::hideEvent(event);
}

}  // namespace quillon
