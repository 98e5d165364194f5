/*
 * Runs the program's frameless main window: it makes the skin's widgets and the menus, sends
 * button presses, clicks and menu commands to the Controller and its Transport, and redraws a part
 * whenever TransportView reports that aspect as changed. The constructor must create the controls
 * before the connect steps, because those look buttons up by name, and must run connectMenus
 * before hideUnavailable, because offer() fills m_offered. chooseSkin and applySkin place every
 * widget from the skin's keys. The rest is the window shell: tray, always-on-top state in the
 * "OnTop" setting, position in QLNX/QLNY, the startup dialog after the first paint, and an exit
 * path that asks the controller first.
 */
#include "app/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/startup_dialog.h"
#include "app/window/tray.h"
#include "app/window/window_prompts.h"
#include "audio/navigation.h"
#include "platform/settings_store.h"
#include "ui/gauge.h"
#include "ui/minutes_editor.h"
#include "ui/shaped_background.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// Only the exact value "ON" means on; anything else, empty included, is off.
const QString kOnTop = QStringLiteral("OnTop");
const QString kOn = QStringLiteral("ON");

// The menu buttons in the order of their menu numbers (File 0 ... Send 4).
constexpr std::array<const char*, 5> kMenuButtons = {"File", "Edit", "Options", "Help", "Send"};

QString settingsSupportUrl() {
    return kDefaultUserURL + QStringLiteral("support/");
}

}  // namespace

// Slow and PreviousSection share the FastBackward widget, and Fast and NextSection share
// FastForward, so renderButtons sets each shared widget twice and the later value in the enum's
// order wins.
QString MainWindow::ButtonName(TransportButton b) {
    switch (b) {
        case TransportButton::Play:
            return QStringLiteral("Play");
        case TransportButton::Record:
            return QStringLiteral("Rec");
        case TransportButton::Pause:
            return QStringLiteral("Pause");
        case TransportButton::Stop:
            return QStringLiteral("Stop");
        case TransportButton::Rewind:
            return QStringLiteral("Backward");
        case TransportButton::Forward:
            return QStringLiteral("Forward");
        case TransportButton::Slow:
        case TransportButton::PreviousSection:
            return QStringLiteral("FastBackward");
        case TransportButton::Fast:
        case TransportButton::NextSection:
            return QStringLiteral("FastForward");
        case TransportButton::Exit:
            return QStringLiteral("Off");
        case TransportButton::Settings:
            return QStringLiteral("More");
    }
    // An empty name for a value outside the listed ones.
    return {};
}

MainWindow::MainWindow(Controller& controller, Prompts& prompts, SettingsStore& store, QString programFolder)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_controller(controller),
      m_prompts(prompts),
      m_store(store),
      m_programFolder(std::move(programFolder)) {
    setAttribute(Qt::WA_QuitOnClose);
    // Only a WindowPrompts gets these hooks: aroundDialog around each of its dialogs, and the
    // store, current folder, message lookup and language sections for its exchanges.
    if (auto* dialogs = dynamic_cast<WindowPrompts*>(&m_prompts)) {
        dialogs->attach(this, [this](bool before) { aroundDialog(before); });
        dialogs->setExchangeContext(
            &m_store, [this] { return m_controller.document().files.CurrentFolder(); },
            [this](int n) { return m_controller.messages()[n]; });
        dialogs->setLanguage(
            [this](const QString& name) { return m_controller.core().language().ReadSection(name); });
    }
    createControls();
    connectTransport();
    connectMenus();
    connectShortcuts();
    connectVolume();
    connectSmallDialogs();
    connectOutput();
    // Hides every menu item that the offer() calls in connectMenus did not list.
    m_menus->hideUnavailable(m_offered);
    applyLanguageTexts();

    m_menuTimer.setSingleShot(true);
    m_menuTimer.setInterval(kMenuHoverMs);
    // Hovering a menu button opens its menu after kMenuHoverMs unless the mouse leaves first; the
    // timer is single-shot.
    connect(&m_menuTimer, &QTimer::timeout, this, [this] {
        if (m_hoveredMenu >= 0) openMenu(m_hoveredMenu);
    });
    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(kStartupDelayMs);
    connect(&m_startupTimer, &QTimer::timeout, this, &MainWindow::startupTimerFired);
    // Restarted by every move, so a drag is saved once, 500 ms after the last move.
    m_positionTimer.setSingleShot(true);
    m_positionTimer.setInterval(500);
    connect(&m_positionTimer, &QTimer::timeout, this, &MainWindow::rememberPosition);

    // The tray picture's active look follows the program's activation while
    // the window is visible.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only while the window is visible; a window kept in the tray leaves the tray picture
        // alone.
        if (isVisible()) m_tray->setTrayActive(state == Qt::ApplicationActive);
    });
}

MainWindow::~MainWindow() {
    // The editor's fields are children of this window: it goes first.
    m_minutes.reset();
}

// ---------------------------------------------------------------------------
// Controls

void MainWindow::createControls() {
    m_background = new ShapedBackground(this);
    // The outline comes from the fixed MainWindowOutline points, not from the background picture.
    m_background->setCalculateRegion(false);
    m_background->setRegionPoints(MainWindowOutline());

    for (const char* name : SkinButtonNames()) {
        // No widget is made for InfoOK. The others are stored under lower-case keys.
        if (QLatin1String(name) == QLatin1String("InfoOK")) continue;
        auto* b = new ImageButton(this);
        b->setObjectName(QLatin1String(name));
        m_buttons.insert(QString::fromLatin1(name).toLower(), b);
    }
    for (const char* name : kMenuButtons)
        button(QLatin1String(name))->setActiveOn(ImageButton::ActiveOn::Hover);
    button(QStringLiteral("Save"))->setActiveOn(ImageButton::ActiveOn::Hover);
    button(QStringLiteral("Print"))->setActiveOn(ImageButton::ActiveOn::Hover);

    m_logo = new ImageButton(this);
    m_logo->setStretch(true);
    m_gauge = new Gauge(this);
    // Levels set on the gauge are drawn against a full scale of 65535.
    m_gauge->setMaxValue(65535);
    m_gauge->setShowText(false);
    m_ticker = new Marquee(this);
    m_ticker->setContextMenuPolicy(Qt::PreventContextMenu);
    m_ticker->setToolTip(QStringLiteral("Double Click to Select Section"));
    m_message = new QLabel(QStringLiteral("0 / 0"), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setCursor(Qt::PointingHandCursor);
    m_count = new QLabel(QStringLiteral("00:00 / 00:00"), this);
    m_count->setAlignment(Qt::AlignCenter);
    m_transMark = new QLabel(this);
    m_transMark->setCursor(Qt::PointingHandCursor);
    m_transMark->hide();
    m_trace = new LevelTrace(this);
    m_traceLine = new QWidget(this);
    m_traceLine->setAutoFillBackground(true);
    // The filter lets a press on the section counter or the transcription mark open the section
    // list (see eventFilter).
    for (QLabel* label : {m_message, m_transMark}) label->installEventFilter(this);
    // The background covers the window: its first paint is the window's.
    m_background->installEventFilter(this);

    // Bound to the controller's document; the destructor resets it before the child widgets go.
    m_minutes = std::make_unique<MinutesEditor>(m_controller.document(), this);
    const std::pair<FormatButton, const char*> formats[] = {
        {FormatButton::Bold, "SBold"},           {FormatButton::Italic, "SItalic"},
        {FormatButton::Underline, "SUnderline"}, {FormatButton::Left, "JLeft"},
        {FormatButton::Center, "JCenter"},       {FormatButton::Right, "JRight"},
    };
    for (const auto& [format, name] : formats)
        m_minutes->setFormatButton(format, button(QLatin1String(name)));
    connect(&m_controller, &Controller::autosaveEnabled, m_minutes.get(), &MinutesEditor::setAutosaveEnabled);

    m_menus = new MainMenus(this);
    m_tray = new Tray(m_controller.view(), m_programFolder, this);
    // The tray icon shows the menus' tray menu.
    m_tray->setMenu(m_menus->tray);
    connect(m_tray, &Tray::showRequested, this, &MainWindow::showFromTray);
}

// Chooses the skin for the screen's density and logs every failure. Without a usable skin it
// returns false and applies nothing. A choice that differs from the current skin is written to the
// settings values and to the store's "CurrentSkin" before it is applied.
bool MainWindow::chooseSkin(const QString& skinRoot) {
    const SkinDensity density = SkinDensity::ForScreen(screen());
    const QString current = m_controller.core().settings().values().currentSkin;
    const SkinChoice choice = ChooseSkin(skinRoot, current, density);
    for (const QString& failure : choice.failures) qWarning("quillon: %s", qPrintable(failure));
    if (!choice.skin) return false;
    if (choice.name() != current) {
        m_controller.core().settings().values().currentSkin = choice.name();
        m_store.WriteSetting(QStringLiteral("CurrentSkin"), choice.name());
    }
    applySkin(*choice.skin);
    return true;
}

// Keys tied to a button set that button's pictures and position; the other keys go through the
// switch, and keys it does not handle are read by the key that needs them. Every key from SkinKeys
// is visited once.
void MainWindow::applySkin(const SkinSet& skin) {
    m_skin = skin;
    const qreal ratio = devicePixelRatioF();
    DocumentState& state = m_controller.document().state;
    for (const SkinKeyInfo& info : SkinKeys()) {
        const SkinKey key = info.key;
        if (info.button) {
            ImageButton* b = button(QLatin1String(info.button));
            b->setSkinPictures(skin, QLatin1String(info.button));
            b->move(skin.point(key));
            continue;
        }
        switch (key) {
            case SkinKey::VolumeIndicatorPos:
                m_gauge->setGeometry(skin.rect(key));
                break;
            case SkinKey::VolumeIndicatorBGColor:
                m_gauge->setBackColor(skin.colour(key));
                break;
            case SkinKey::VolumeIndicatorFGColor:
                m_gauge->setForeColor(skin.colour(key));
                break;
            case SkinKey::TickerTape:
                m_ticker->setGeometry(skin.rect(key));
                break;
            case SkinKey::TickerTapeColor:
                m_ticker->setColor(skin.colour(key));
                break;
            case SkinKey::TickerTapeTextColor1:
            case SkinKey::TickerTapeTextColor2:
            case SkinKey::TickerTapeTextColor3:
            case SkinKey::TickerTapeTextColor4: {
                // Needs the four text-colour keys to be adjacent in enum order. Example:
                // TickerTapeTextColor3 gives i = 2, which sets m_tickerPrefixes[2] and
                // state.mnameTextColor3.
                const int i = static_cast<int>(key) - static_cast<int>(SkinKey::TickerTapeTextColor1);
                m_tickerPrefixes[i] = skin.textColour(key).prefix();
                QString* prefixes[] = {&state.mnameTextColor1, &state.mnameTextColor2, &state.mnameTextColor3,
                                       &state.mnameTextColor4};
                *prefixes[i] = m_tickerPrefixes[i];
                break;
            }
            case SkinKey::TickerTapeFont: {
                // The text is measured again in the new font.
                const bool active = m_ticker->isActive();
                // The ticker is paused while its font changes, then its old active state is
                // restored, and its speed is read again from "MSpeed".
                m_ticker->setActive(false);
                m_ticker->setFont(skin.font(key).font());
                m_ticker->setText(m_ticker->text());
                m_ticker->setActive(active);
                m_ticker->setSpeed(TickerSpeedFromSetting(m_store.ReadSetting(QStringLiteral("MSpeed"))));
                applyTickerDirection();
                break;
            }
            case SkinKey::MessageLabel:
                m_message->setGeometry(skin.rect(key));
                break;
            case SkinKey::MessageLabelFont:
                StyleSkinLabel(*m_message, skin.font(key).font(), skin.colour(SkinKey::MessageLabelColor));
                break;
            case SkinKey::CountLabel:
                m_count->setGeometry(skin.rect(key));
                break;
            case SkinKey::CountLabelFont:
                StyleSkinLabel(*m_count, skin.font(key).font(), skin.colour(SkinKey::CountLabelColor));
                break;
            case SkinKey::UserBMP: {
                m_logo->setGeometry(skin.rect(key));
                ProgramSettings& v = m_controller.core().settings().values();
                // ChooseLogo picks the logo picture and link and may change the stored logo value,
                // which is written back.
                const SkinLogo logo = ChooseLogo(skin, v.logo, v.userURL, kDefaultUserURL);
                v.logo = logo.logoValue;
                QPixmap picture(logo.picture);
                // The skin's own logo is reloaded at the screen's pixel ratio; any other picture
                // is loaded from its path as it is.
                if (logo.picture == skin.file(QStringLiteral("Logo.bmp")))
                    picture = skin.picture(QStringLiteral("Logo.bmp"), ratio);
                m_logo->setPictures(picture, picture);
                m_logo->setLink(logo.link, logo.hint);
                break;
            }
            case SkinKey::GraphicAnalyser: {
                const SwitchedRect r = skin.switchedRect(key);
                m_trace->setGeometry(r.rect);
                m_trace->setVisible(r.on);
                // The view learns the trace's size so that it builds trace data for the area the
                // skin gives.
                m_controller.view().setTraceSize(r.rect.width(), r.rect.height());
                break;
            }
            case SkinKey::GraphicAnalyserBGColor:
                m_trace->setColours(skin.colour(key), skin.colour(SkinKey::GraphicAnalyserPlFGColor),
                                    skin.colour(SkinKey::GraphicAnalyserRecFGColor));
                break;
            case SkinKey::GraphicAnalyserLine: {
                const SwitchedRect r = skin.switchedRect(key);
                m_traceLine->setGeometry(r.rect);
                m_traceLine->setVisible(r.on);
                QPalette palette = m_traceLine->palette();
                palette.setColor(QPalette::Window, skin.colour(SkinKey::GraphicAnalyserPlFGColor));
                m_traceLine->setPalette(palette);
                break;
            }
            case SkinKey::FontNameCombo:
                m_minutes->fontNameBox()->setGeometry(skin.rect(key));
                break;
            case SkinKey::FontSizeCombo:
                m_minutes->fontSizeBox()->setGeometry(skin.rect(key));
                break;
            case SkinKey::MeetingEdit:
                m_minutes->field(ActiveRtf::Meeting)->setGeometry(skin.rect(key));
                break;
            case SkinKey::DateEdit:
                m_minutes->field(ActiveRtf::Date)->setGeometry(skin.rect(key));
                break;
            case SkinKey::PlaceEdit:
                m_minutes->field(ActiveRtf::Place)->setGeometry(skin.rect(key));
                break;
            case SkinKey::PresentRTF:
                m_minutes->field(ActiveRtf::Present)->setGeometry(skin.rect(key));
                break;
            case SkinKey::AgendaRTF:
                m_minutes->field(ActiveRtf::Agenda)->setGeometry(skin.rect(key));
                break;
            case SkinKey::ActionRTF:
                m_minutes->field(ActiveRtf::Action)->setGeometry(skin.rect(key));
                break;
            case SkinKey::ClosureRTF:
                m_minutes->field(ActiveRtf::Closure)->setGeometry(skin.rect(key));
                break;
            default:
                break;  // colours read with the key that uses them
        }
    }

    // Last the background, which sizes the window and cuts its outline.
    m_background->setPicture(skin.picture(QStringLiteral("QLNA.bmp"), ratio),
                             skin.image(QStringLiteral("QLNA.bmp")));
    // The window's size is fixed to the background picture, so the background must come after the
    // widgets it covers.
    setFixedSize(m_background->size());

    // The transcription mark stands left of the section counter, centred on it.
    QPixmap mark(m_programFolder + QStringLiteral("TransMark.png"));
    // The @2x picture is used only on a screen with ratio above 1 and only if it loads; its ratio
    // is set to 2, so a 40x20 pixel file takes the same 20x10 space as the plain one.
    if (ratio > 1.0) {
        const QPixmap large(m_programFolder + QStringLiteral("TransMark@2x.png"));
        if (!large.isNull()) {
            mark = large;
            mark.setDevicePixelRatio(2.0);
        }
    }
    m_transMark->setPixmap(mark);
    m_transMark->resize(mark.deviceIndependentSize().toSize());
    // Example: with the counter at (100, 50) and 20 high, a 16x16 mark goes to (84, 52).
    m_transMark->move(m_message->x() - m_transMark->width(),
                      m_message->y() + (m_message->height() - m_transMark->height()) / 2);
    m_transMark->setCursor(m_message->cursor());

    renderModeButtons();
    // Every aspect except Tray and Menus is drawn once, so the newly placed widgets show the
    // current state at once.
    for (TransportView::Aspect a : {TransportView::Buttons, TransportView::Ticker, TransportView::Counter,
                                    TransportView::MessageLabel, TransportView::Trace, TransportView::Marks})
        render(a);
}

// ---------------------------------------------------------------------------
// The transport: input forwarded, the view rendered

void MainWindow::connectTransport() {
    Controller& c = m_controller;
    // Read when the press happens, so Ctrl held on press selects the press's alternate behaviour.
    auto ctrlHeld = [] { return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };
    // onPress and onRelease pass on the left button only; onClick passes on every clicked signal.
    auto onPress = [this](const char* name, auto handler) {
        connect(button(QLatin1String(name)), &ImageButton::pressed, this,
                [handler](Qt::MouseButton b, QPoint) {
                    if (b == Qt::LeftButton) handler();
                });
    };
    auto onRelease = [this](const char* name, auto handler) {
        connect(button(QLatin1String(name)), &ImageButton::released, this, [handler](Qt::MouseButton b) {
            if (b == Qt::LeftButton) handler();
        });
    };
    auto onClick = [this](const char* name, auto handler) {
        connect(button(QLatin1String(name)), &ImageButton::clicked, this, handler);
    };

    // Rec and Play get both a press handler, told whether Ctrl is held, and a click handler.
    onPress("Rec", [&c, ctrlHeld] { c.transport().recButtonMouseDown(ctrlHeld()); });
    onClick("Rec", [&c] { c.transport().recButtonClick(); });
    onPress("Play", [&c, ctrlHeld] { c.transport().playButtonMouseDown(ctrlHeld()); });
    onClick("Play", [&c] { c.transport().playButtonClick(); });
    onClick("Pause", [&c] { c.transport().pauseButtonClick(); });
    onClick("Stop", [&c] { c.transport().stopButtonClick(); });
    onPress("Backward", [&c] { c.transport().navigator().rewButtonMouseDown(); });
    onRelease("Backward", [&c] { c.transport().navigator().rewButtonMouseUp(); });
    onPress("Forward", [&c] { c.transport().navigator().forwButtonMouseDown(); });
    onRelease("Forward", [&c] { c.transport().navigator().forwButtonMouseUp(); });
    onPress("FastBackward", [&c] { c.transport().navigator().rewSButtonMouseDown(); });
    onRelease("FastBackward", [&c] { c.transport().navigator().rewSButtonMouseUp(); });
    onPress("FastForward", [&c] { c.transport().navigator().forwEButtonMouseDown(); });
    onRelease("FastForward", [&c] { c.transport().navigator().forwEButtonMouseUp(); });
    for (const char* exit : {"Off", "Off1"}) {
        onClick(exit, [this] {
            // The exit buttons do nothing while the view reports Exit as UnpressedNO.
            if (m_controller.view().status(TransportButton::Exit) != ButtonStatus::UnpressedNO)
                minimizeToTray();
        });
    }
    onClick("nor", [this] {
        m_controller.transport().setVoiceOperated(false);
        renderModeButtons();
    });
    onClick("vor", [this] {
        m_controller.transport().setVoiceOperated(true);
        renderModeButtons();
    });
    onClick("More", [this] {
        ImageButton* more = button(QStringLiteral("More"));
        // The settings menu opens at the lower left corner of the More button.
        m_menus->settings->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    onClick("Save", [&c] { c.save(); });

    // Del shows its pressed picture only while deleting could be done.
    onPress("Del", [this] {
        const Transport& t = m_controller.transport();
        if (!t.Playing && !t.Recording && !t.Busy()) button(QStringLiteral("Del"))->setActive(true);
    });
    onRelease("Del", [this] { button(QStringLiteral("Del"))->setActive(false); });
    onClick("Del", [&c] { c.deleteSection(); });

    // The index i is the menu number openMenu switches on: File 0 through Send 4.
    for (int i = 0; i < int(kMenuButtons.size()); ++i) {
        ImageButton* b = button(QLatin1String(kMenuButtons[i]));
        connect(b, &ImageButton::entered, this, [this, i] { menuButtonEntered(i); });
        connect(b, &ImageButton::left, this, [this, i] { menuButtonLeft(i); });
        connect(b, &ImageButton::pressed, this, [this, i](Qt::MouseButton button, QPoint) {
            if (button != Qt::LeftButton) return;
            // A press opens the menu at once, without waiting for the hover timer.
            m_hoveredMenu = i;
            openMenu(i);
        });
    }

    // The ticker stops under the mouse and runs again over the background.
    connect(m_ticker, &Marquee::hovered, this, [this] { m_ticker->setActive(false); });
    connect(m_background, &ShapedBackground::hovered, this, [this] {
        // Running again also restores the stored direction, which a standing text may have set to
        // none.
        if (!m_ticker->isActive()) {
            m_ticker->setActive(true);
            applyTickerDirection();
        }
    });
    connect(m_background, &ShapedBackground::doubleClicked, this, [this] { m_ticker->setActive(false); });
    // Every release on the background saves the window position.
    connect(m_background, &ShapedBackground::released, this, &MainWindow::rememberPosition);
    connect(m_ticker, &Marquee::pressed, this, &MainWindow::tickerPressed);
    // A click on the ticker renames the current section (`mnameClick`).
    connect(m_ticker, &Marquee::clicked, this, [this] {
        if (!m_controller.document().state.Busy) m_controller.editSectionName();
    });

    // Every view change comes here with its aspect, and render redraws only that part.
    connect(&c.view(), &TransportView::changed, this, &MainWindow::render);
    connect(&c, &Controller::windowSettingsChanged, this, &MainWindow::renderWindowSettings);
    connect(&c, &Controller::showWindowRequested, this, &MainWindow::showFromTray);
    // Override cursors stack, so every busy true must be followed by a busy false to get the
    // normal cursor back.
    connect(&c, &Controller::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(&c.transport(), &Transport::settingChanged, this, [this](const QString& name, const QString&) {
        // The value passed is not used; renderModeButtons reads the mode from the transport.
        if (name == QLatin1String("RecMode")) renderModeButtons();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The startup timer starts on a paint of the background only while startup is pending and the
    // timer is idle, so repaints during the delay do not restart it. startupTimerFired clears the
    // pending flag, so this happens once.
    if (watched == m_background && event->type() == QEvent::Paint && m_startupPending &&
        !m_startupTimer.isActive()) {
        m_startupTimer.start();
        emit firstPainted();
    }
    // The section counter and the transcription mark open the section list.
    if ((watched == m_message || watched == m_transMark) && event->type() == QEvent::MouseButtonPress) {
        if (!m_controller.document().state.Busy) goToSection();
        // The press is consumed even while busy, so it never reaches the label.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::render(TransportView::Aspect aspect) {
    const TransportView& v = m_controller.view();
    switch (aspect) {
        case TransportView::Buttons:
            renderButtons();
            break;
        case TransportView::Ticker:
            renderTicker();
            break;
        case TransportView::Counter:
            m_count->setText(v.counter());
            // The section counter's hint (message 64); the time counter keeps "Exact Time Positioner".
            m_message->setToolTip(m_controller.counterHint());
            break;
        case TransportView::MessageLabel:
            m_message->setText(v.messageLabel());
            break;
        case TransportView::Tray:
            break;  // the tray follows the view by itself
        case TransportView::Trace:
            m_trace->setTrace(v.trace(), v.traceColour());
            break;
        case TransportView::Menus:
            renderMenus();
            break;
        case TransportView::Marks:
            m_transMark->setVisible(v.transcriptionMark());
            break;
    }
}

void MainWindow::renderButtons() {
    const TransportView& v = m_controller.view();
    for (int i = 0; i < kTransportButtons; ++i) {
        const auto b = static_cast<TransportButton>(i);
        const TransportView::Button& state = v.button(b);
        ImageButton* widget = button(ButtonName(b));
        // An empty picture or hint leaves the widget's current one in place.
        if (!state.picture.isEmpty()) widget->showPictureFile(state.picture);
        if (!state.hint.isEmpty()) widget->setToolTip(state.hint);
    }
}

void MainWindow::renderModeButtons() {
    const bool voice = m_controller.transport().VoiceOperated;
    button(QStringLiteral("nor"))->setActive(!voice);
    button(QStringLiteral("vor"))->setActive(voice);
}

void MainWindow::renderTicker() {
    const TransportView& v = m_controller.view();
    // Standing text is shown unmoving with its own colours, and the ticker's active state is not
    // changed.
    if (v.tickerStanding()) {
        // `ShowStandingText`: the text with its own colours, standing.
        m_ticker->setDirection(Marquee::Direction::tdNone);
        m_ticker->setText(v.ticker());
        m_ticker->update();
        return;
    }
    // `ShowTickerText`: each segment in the skin's colour of its place.
    const TickerText shown = ColourTickerText(v.ticker(), m_tickerPrefixes);
    m_ticker->setToolTip(shown.hint);
    m_ticker->setText(shown.text);
    m_ticker->update();
    m_ticker->setActive(true);
    applyTickerDirection();
}

void MainWindow::renderMenus() {
    const TransportView& v = m_controller.view();
    MainMenus& m = *m_menus;
    // The ticker menu's items follow the view's enabled flags; tickerPressed narrows them further
    // just before the menu opens.
    m.delMsg->setEnabled(v.menu(MenuItem::DeleteSection).enabled);
    m.DeleteCassette1->setEnabled(v.menu(MenuItem::DeleteAll).enabled);
    m.ListNotations1->setEnabled(v.menu(MenuItem::GoToSection).enabled);
    m.RearrangeCassette1->setEnabled(v.menu(MenuItem::Rearrange).enabled);
    m.EnterNote1->setEnabled(v.menu(MenuItem::EditSectionName).enabled);
    m.AudioEditor1->setEnabled(v.menu(MenuItem::AudioEditor).enabled);
    const bool send = v.menu(MenuItem::SendEmail).enabled;
    m.SendEmail1->menuAction()->setEnabled(send);
    const TransportView::Menu& record = v.menu(MenuItem::TrayRecord);
    // The tray's record caption changes only when the view supplies one.
    if (!record.caption.isEmpty()) m.Record1->setText(record.caption);
    const bool transcription = v.menu(MenuItem::Transcription).checked;
    m.TranscriptionMode1->setChecked(transcription);
    m.TranscriptionMode2->setChecked(transcription);
}

void MainWindow::renderWindowSettings() {
    const WindowSettings& w = m_controller.windowSettings();
    m_menus->Loop1->setChecked(w.loopChecked);
    m_menus->Loop2->setChecked(w.loopChecked);
    const QString exitHint = m_texts.exitHint(w.noTray);
    button(QStringLiteral("Off"))->setToolTip(exitHint);
    button(QStringLiteral("Off1"))->setToolTip(exitHint);
    button(QStringLiteral("VolPlus"))->setToolTip(w.increaseVolumeHint);
    button(QStringLiteral("VolMinus"))->setToolTip(w.decreaseVolumeHint);
    m_tray->setNoTray(w.noTray);
    const MinutesFont& f = w.minutesFont;
    QFont font(f.name, f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    // The editor's font changes only when it differs, so repeated calls with the same settings
    // leave the editor alone.
    if (font != m_minutes->defaultFont()) m_minutes->setDefaultFont(font);
}

// ---------------------------------------------------------------------------
// Menus

void MainWindow::connectMenus() {
    MainMenus& m = *m_menus;
    Controller& c = m_controller;
    // For checkable items, QAction's triggered signal passes the new checked state to handlers
    // that take a bool.
    auto on = [this](QAction* action, auto handler) { connect(action, &QAction::triggered, this, handler); };

    on(m.ShowQLN, [this] { showFromTray(); });
    // Each of the three items toggles the stored setting, and applyOnTop then checks or unchecks
    // all three together.
    for (QAction* a : m.alwaysOnTop()) on(a, [this] { setAlwaysOnTop(); });
    on(m.Record1, [&c] { c.transport().Record1Click(); });
    on(m.Play1, [&c] { c.transport().Play1Click(); });
    for (QAction* a : {m.Loop1, m.Loop2}) on(a, [&c](bool checked) { c.setLoopMessage(checked); });
    for (QAction* a : {m.TranscriptionMode1, m.TranscriptionMode2})
        on(a, [&c](bool checked) { c.setTranscription(checked); });
    for (QAction* a : {m.Help1, m.Help2, m.Help3}) on(a, [] { OpenHelpPage(); });
    for (QAction* a : {m.Exit1, m.Exit2}) on(a, [this] { exitProgram(); });
    for (QAction* a : {m.AvailableSpace1, m.AvailableSpace2}) on(a, [this] { showStartupDialog(); });
    on(m.Homepage1, [] { BrowseWeb(kDefaultUserURL); });
    on(m.Support1, [] { BrowseWeb(settingsSupportUrl()); });

    on(m.ListNotations1, [this] { goToSection(); });
    on(m.EnterNote1, [&c] { c.editSectionName(); });
    on(m.delMsg, [&c] { c.deleteSection(); });
    on(m.DeleteCassette1, [&c] { c.deleteAllSections(); });
    on(m.RearrangeCassette1, [&c] { c.rearrangeSections(); });
    on(m.AudioEditor1, [&c] { c.openAudioEditor(); });
    on(m.Slow1, [this] { setTickerSpeed(Marquee::Speed::tsSlow); });
    on(m.Medium1, [this] { setTickerSpeed(Marquee::Speed::tsMedium); });
    on(m.Fast1, [this] { setTickerSpeed(Marquee::Speed::tsFast); });
    on(m.Left1, [this] { setTickerDirection(Marquee::Direction::tdLeft); });
    on(m.Right1, [this] { setTickerDirection(Marquee::Direction::tdRight); });
    on(m.None1, [this] { setTickerDirection(Marquee::Direction::tdNone); });

    on(m.New1, [&c] { c.newMeeting(); });
    on(m.Open2, [&c] { c.openMeeting(); });
    // The path is read when the item is triggered, so it always matches the last setRecentFiles
    // call.
    for (QAction* r : m.recent) on(r, [&c, r] { c.openRecent(r->data().toString()); });
    on(m.Save1, [&c] { c.save(); });
    on(m.SaveAs1, [&c] { c.saveAs(); });
    on(m.Close1, [&c] { c.closeFile(); });
    on(m.Import1, [&c] { c.importAudio(); });
    on(m.Export1, [&c] { c.exportMeeting(); });
    on(m.Compress1, [&c] { c.compressMeeting(); });
    on(m.Compress2, [&c] { c.compressMeeting(); });

    on(m.Cut1, [this] { m_minutes->cut(); });
    on(m.Copy1, [this] { m_minutes->copy(); });
    on(m.Paste1, [this] { m_minutes->paste(); });

    // What later parts of the program bring is not offered yet.
    offer({m.ShowQLN,
           m.AlwaysonTop1,
           m.AlwaysonTop2,
           m.AlwaysonTop3,
           m.Record1,
           m.Play1,
           m.Loop1,
           m.Loop2,
           m.TranscriptionMode1,
           m.TranscriptionMode2,
           m.Help1,
           m.Help2,
           m.Help3,
           m.Exit1,
           m.Exit2,
           m.AvailableSpace1,
           m.AvailableSpace2,
           m.Homepage1,
           m.Support1,
           m.Slow1,
           m.Medium1,
           m.Fast1,
           m.Left1,
           m.Right1,
           m.None1,
           m.New1,
           m.Open2,
           m.Save1,
           m.SaveAs1,
           m.Close1,
           m.Import1,
           m.Export1,
           m.Compress1,
           m.Compress2,
           m.Cut1,
           m.Copy1,
           m.Paste1,
           m.ListNotations1,
           m.EnterNote1,
           m.delMsg,
           m.DeleteCassette1,
           m.RearrangeCassette1,
           m.AudioEditor1});

    // The enabled states are worked out again each time these menus are about to show.
    connect(m.tray, &QMenu::aboutToShow, this, &MainWindow::trayMenuAboutToShow);
    connect(m.file, &QMenu::aboutToShow, this, &MainWindow::enableFileMenu);
    connect(m.settings, &QMenu::aboutToShow, this, &MainWindow::enableSettingsMenu);
    connect(m.options, &QMenu::aboutToShow, this, &MainWindow::enableSettingsMenu);
    // The ticker's menu saves the settings once it closed.
    connect(m.ticker, &QMenu::aboutToHide, this, [this] {
        // The save is deferred to a later pass of the event loop rather than made inside the hide.
        QTimer::singleShot(0, this, [this] { m_controller.core().settings().SaveSettings(); });
    });
}

void MainWindow::trayMenuAboutToShow() {
    // `PopupMenu1Popup`
    MainMenus& m = *m_menus;
    const Transport& t = m_controller.transport();
    const MessageTable& msg = m_controller.messages();
    // Everything is enabled first, so states left by an earlier playback or take do not persist.
    // Example: during playback, Play stays enabled with message 86 as its caption, while Record,
    // Settings and Always on Top are disabled.
    for (QAction* a : {m.Settings1, m.Play1, m.AlwaysonTop2, m.Record1}) a->setEnabled(true);
    if (t.Playing) {
        m.Play1->setText(msg[86]);
        for (QAction* a : {m.Record1, m.Settings1, m.AlwaysonTop2}) a->setEnabled(false);
    } else {
        m.Play1->setText(msg[87]);
    }
    if (t.Recording) {
        for (QAction* a : {m.Play1, m.Settings1, m.AlwaysonTop2}) a->setEnabled(false);
        // During a take only Record remains usable.
        m.Record1->setEnabled(true);
    }
}

void MainWindow::enableFileMenu() {
    MainMenus& m = *m_menus;
    const Transport& t = m_controller.transport();
    // New and Open need only the transport to be idle; the meeting commands also need an open
    // meeting (CassetteIn).
    const bool idle = !t.Playing && !t.Recording;
    const bool meeting = idle && m_controller.document().state.CassetteIn;
    for (QAction* a : {m.New1, m.Open2}) a->setEnabled(idle);
    for (QAction* a : {m.Save1, m.SaveAs1, m.Export1, m.Import1, m.Print1, m.Close1, m.Compress2})
        a->setEnabled(meeting);
    updateCompressCaption();
    // The recent list is reloaded from the document each time the menu opens.
    m.setRecentFiles(m_controller.document().RecentFiles());
    for (QAction* r : m.recent) r->setEnabled(idle);
}

void MainWindow::updateCompressCaption() {
    // The one command compresses or decompresses, as the meeting is.
    m_menus->setCompressCaption(
        m_controller.messages()[m_controller.document().cassette.isVorbis() ? 82 : 83]);
}

void MainWindow::enableSettingsMenu() {
    MainMenus& m = *m_menus;
    updateCompressCaption();
    // The same rule as the File menu's compress item: idle and with an open meeting.
    m.Compress1->setEnabled(!m_controller.transport().Playing && !m_controller.transport().Recording &&
                            m_controller.document().state.CassetteIn);
    const Transport& t = m_controller.transport();
    const bool idle = !t.Playing && !t.Recording;
    for (QAction* a :
         {m.AvailableSpace1, m.AvailableSpace2, m.Settings2, m.Settings3, m.AlwaysonTop1, m.AlwaysonTop3})
        a->setEnabled(idle);
}

void MainWindow::menuButtonEntered(int which) {
    m_hoveredMenu = which;
    m_menuTimer.start();
}

void MainWindow::menuButtonLeft(int which) {
    // Leaving stops the timer only when this button is still the hovered one, so a late leave from
    // the previous button does not cancel the new one.
    if (m_hoveredMenu == which) m_menuTimer.stop();
}

void MainWindow::openMenu(int which) {
    m_menuTimer.stop();
    // No menu opens while the window is not active; the pending hover is dropped as well.
    if (!isActiveWindow()) return;
    ImageButton* b = button(QLatin1String(kMenuButtons[which]));
    const Transport& t = m_controller.transport();
    QMenu* menu = nullptr;
    switch (which) {
        case 0:
            enableFileMenu();
            menu = m_menus->file;
            break;
        case 1:
            menu = m_menus->edit;
            break;
        case 2:
            menu = m_menus->options;
            break;
        case 3:
            menu = m_menus->help;
            break;
        case 4:
            // During playback or a take the Send button shows message 98 or 99 instead of the
            // menu.
            if (t.Playing || t.Recording) {
                m_prompts.show({m_controller.messages()[0], m_controller.messages()[t.Playing ? 98 : 99],
                                MsgIcon::Information, MsgButtons::Ok, MsgResult::Ok});
                return;
            }
            // The e-mail menu opens only when sending is enabled and its first item is visible;
            // hideUnavailable hides that item because it is not offered.
            if (!m_menus->SendEmail1->menuAction()->isEnabled() || !m_menus->EMailAll2->isVisible()) return;
            menu = m_menus->email;
            break;
        default:
            return;
    }
    // The button's hover picture is turned off before the menu takes the mouse.
    b->setActive(false);
    menu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void MainWindow::tickerPressed(Qt::MouseButton pressed, QPoint globalPos) {
    // Only the right button opens the ticker menu.
    if (pressed != Qt::RightButton) return;
    // The section items only while neither playback nor a take runs.
    const Transport& t = m_controller.transport();
    const bool idle = !t.Playing && !t.Recording;
    const TransportView& v = m_controller.view();
    MainMenus& m = *m_menus;
    m.delMsg->setEnabled(idle && v.menu(MenuItem::DeleteSection).enabled);
    m.DeleteCassette1->setEnabled(idle && v.menu(MenuItem::DeleteAll).enabled);
    m.ListNotations1->setEnabled(idle && v.menu(MenuItem::GoToSection).enabled);
    m.RearrangeCassette1->setEnabled(idle && v.menu(MenuItem::Rearrange).enabled);
    m.EnterNote1->setEnabled(idle && v.menu(MenuItem::EditSectionName).enabled);
    const Marquee::Speed speed = m_ticker->speed();
    m.Slow1->setChecked(speed == Marquee::Speed::tsSlow);
    m.Medium1->setChecked(speed == Marquee::Speed::tsMedium);
    m.Fast1->setChecked(speed == Marquee::Speed::tsFast);
    const QString direction = m_store.ReadSetting(QStringLiteral("MDirection"));
    // An empty stored direction counts as Left.
    m.Left1->setChecked(direction.isEmpty() || direction == QLatin1String("Left"));
    m.Right1->setChecked(direction == QLatin1String("Right"));
    m.None1->setChecked(direction == QLatin1String("None"));
    m.ticker->popup(globalPos);
}

void MainWindow::setTickerSpeed(Marquee::Speed speed) {
    m_ticker->setSpeed(speed);
    // The speed is kept both in the store's "MSpeed" and in the settings values, and a paused
    // ticker is restarted.
    m_store.WriteSetting(QStringLiteral("MSpeed"), TickerSpeedSetting(speed));
    m_controller.core().settings().values().tickerSpeed = static_cast<int>(speed);
    if (!m_ticker->isActive()) m_ticker->setActive(true);
}

void MainWindow::setTickerDirection(Marquee::Direction direction) {
    // The direction is written first and then applied by reading it back, so the store's text
    // decides what the ticker shows; a standing ticker is repainted at once.
    m_store.WriteSetting(QStringLiteral("MDirection"), TickerDirectionSetting(direction));
    m_controller.core().settings().values().tickerDirection = static_cast<int>(direction);
    applyTickerDirection();
    if (direction == Marquee::Direction::tdNone) m_ticker->update();
    if (!m_ticker->isActive()) m_ticker->setActive(true);
}

void MainWindow::applyTickerDirection() {
    const QString setting = m_store.ReadSetting(QStringLiteral("MDirection"));
    const std::optional<Marquee::Direction> direction = TickerDirectionFromSetting(setting);
    // A value that cannot be read changes neither the ticker nor the store.
    if (!direction) return;
    m_ticker->setDirection(*direction);
    // Writes the direction back in the form TickerDirectionSetting gives.
    m_store.WriteSetting(QStringLiteral("MDirection"), TickerDirectionSetting(*direction));
}

void MainWindow::goToSection() {
    m_controller.goToSection();
}

// ---------------------------------------------------------------------------
// Window shell

bool MainWindow::noTray() const {
    // No tray both when the setting asks for none and when the system offers none.
    return m_controller.windowSettings().noTray || !Tray::Available();
}

void MainWindow::showAtStart(bool fileGiven) {
    // The core has read the language file by now; a window left in the tray has its texts too.
    applyLanguageTexts();
    move(m_controller.windowSettings().position);
    renderWindowSettings();
    applyOnTop();
    // The window shows when there is no tray, a file was given, or showOnStart is set; otherwise
    // only the tray picture is made active.
    if (noTray() || fileGiven || m_controller.core().settings().values().showOnStart)
        showFromTray();
    else
        m_tray->setTrayActive(true);
}

void MainWindow::setTopmost(bool on) {
    if (QWindow* w = windowHandle()) {
        // On the native window: a widget's new flags would hide and show it again.
        w->setFlag(Qt::WindowStaysOnTopHint, on);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void MainWindow::applyOnTop() {
    // All three Always on Top items are checked to match the stored value before the window flag
    // is set.
    const bool on = m_store.ReadSetting(kOnTop) == kOn;
    for (QAction* a : m_menus->alwaysOnTop()) a->setChecked(on);
    setTopmost(on);
}

void MainWindow::setAlwaysOnTop() {
    // A toggle: "ON" becomes "OFF", and any other value, empty included, becomes "ON".
    const bool on = m_store.ReadSetting(kOnTop) != kOn;
    m_store.WriteSetting(kOnTop, on ? kOn : QStringLiteral("OFF"));
    applyOnTop();
}

void MainWindow::aroundDialog(bool before) {
    // Set on both calls, before and after a dialog, whatever the on-top setting.
    m_ignoreNextKey = true;
    if (m_store.ReadSetting(kOnTop) != kOn) return;
    // The flag pairs a suspend with its resume: a second "before" does nothing, and an "after"
    // without a suspend leaves the window as it is.
    if (before && !m_topmostSuspended) {
        m_topmostSuspended = true;
        setTopmost(false);
    } else if (!before && m_topmostSuspended) {
        m_topmostSuspended = false;
        setTopmost(true);
    }
}

void MainWindow::minimizeToTray() {
    if (noTray()) {
        // Without a tray, hiding would leave no way back, so the window closes, which goes through
        // closeEvent's exit questions.
        close();
        return;
    }
    hide();
    m_tray->setTrayActive(true);
}

void MainWindow::showFromTray() {
    // Clears only the minimized bit, keeping any other state such as maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::exitProgram() {
    // A refused exit leaves everything as it is; m_exiting stops closeEvent from asking a second
    // time.
    if (!m_controller.exitRequested()) return;
    m_exiting = true;
    close();
}

void MainWindow::terminate() {
    // Ends the program without the exit questions: the minutes are written, the controller
    // terminates, and the window closes.
    m_minutes->writeMinutes();
    m_controller.terminate();
    m_exiting = true;
    close();
}

void MainWindow::showStartupDialog() {
    // Needs an applied skin, and only one dialog is open at a time.
    if (!m_skin || m_startupDialog) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* dialog = new StartupDialog(*m_skin, m_store, this);
    m_startupDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QApplication::restoreOverrideCursor();
    // Modal without a loop of its own: the program goes on beneath it.
    aroundDialog(true);
    // When the dialog ends, the on-top state returns and the settings are saved.
    connect(dialog, &QDialog::finished, this, [this] {
        aroundDialog(false);
        m_controller.core().settings().SaveSettings();
    });
    dialog->open();
}

// Runs once after the first paint; the dialog shows when "ShowInfo" is empty or "ON".
void MainWindow::startupTimerFired() {
    applyOnTop();
    m_startupPending = false;
    const QString showInfo = m_store.ReadSetting(QStringLiteral("ShowInfo"));
    if (showInfo.isEmpty() || showInfo == kOn) showStartupDialog();
}

void MainWindow::rememberPosition() {
    // Every release of a mouse button on the window keeps where it stands.
    m_positionTimer.stop();
    m_controller.setWindowPosition(pos());
    // The position goes to the controller and to the store's QLNX and QLNY.
    m_store.WriteSetting(QStringLiteral("QLNX"), QString::number(x()));
    m_store.WriteSetting(QStringLiteral("QLNY"), QString::number(y()));
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A move the window manager ran ends without a release on the window.
    if (isVisible()) m_positionTimer.start();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A language file replaced while the window was away shows now.
    reloadLanguage();
    // Showing again starts with a clear trace and a running ticker in its stored direction.
    m_controller.view().clearTrace(TraceColour::Play);
    m_ticker->setActive(true);
    applyTickerDirection();
    m_tray->setTrayActive(true);
}

void MainWindow::hideEvent(QHideEvent* event) {
    // The ticker stops while the window is hidden.
    m_ticker->setActive(false);
    QWidget::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing asks the exit questions, unless Exit already did.
    if (!m_exiting && !m_controller.exitRequested()) {
        event->ignore();
        return;
    }
    m_exiting = true;
    // The tray icon is hidden before the application quits.
    m_tray->icon()->hide();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !noTray()) {
        // Minimized: into the tray.
        QTimer::singleShot(0, this, [this] {
            hide();
            m_tray->setTrayActive(true);
        });
    }
    QWidget::changeEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    // A standard notch is 120. Example: a delta of 240 gives 2 notches, while a finer wheel's 60
    // gives 0, and that event is passed on unhandled.
    const int notches = event->angleDelta().y() / 120;
    if (!kCassetteArea.contains(at) || notches == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Only turns over the cassette area reach the navigator; Ctrl or Shift sets its second
    // argument.
    m_controller.transport().navigator().wheel(
        notches, mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::ShiftModifier));
    event->accept();
}

}  // namespace quillon
