// The main window's volume buttons, the volume gauge, the volume menus and
// the settings menu items.
#include <QAction>
#include <QMenu>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "ui/gauge.h"
#include "ui/skin_widgets.h"

namespace quillon {

// Both buttons share the same wiring: `up` is captured by value, so each lambda keeps its own
// direction, while the controller is captured by reference.
void MainWindow::connectVolume() {
    Controller& c = m_controller;
    for (const bool up : {true, false}) {
        ImageButton* b = button(up ? QStringLiteral("VolPlus") : QStringLiteral("VolMinus"));
        connect(b, &ImageButton::pressed, this, [&c, up](Qt::MouseButton pressed, QPoint) {
            // Press and release are both filtered to the left mouse button, so the controller gets
            // its down and up calls only for that button.
            if (pressed == Qt::LeftButton) c.volumeButtonDown(up);
        });
        connect(b, &ImageButton::released, this, [&c, up](Qt::MouseButton released) {
            if (released == Qt::LeftButton) c.volumeButtonUp(up);
        });
    }
    m_gauge->setToolTip(QStringLiteral("Volume Indicator"));
    connect(&c.view(), &TransportView::volumeChanged, this, &MainWindow::renderVolume);
    // This call is made once directly so the gauge and both button pictures are right before the
    // first volumeChanged signal arrives.
    renderVolume();

    MainMenus& m = *m_menus;
    // `on` is generic over the handler, so each lambda below can be connected without naming its
    // type; every connection uses the window as its context.
    auto on = [this](QAction* action, auto handler) { connect(action, &QAction::triggered, this, handler); };
    for (QAction* a : {m.Playback1, m.Playback2}) on(a, [&c] { c.openVolumeControl(false); });
    for (QAction* a : {m.Recording1, m.Recording2}) on(a, [&c] { c.openVolumeControl(true); });
    for (QAction* a : {m.Settings1, m.Settings3}) on(a, [&c] { c.openSettings(); });
    // `Settings2Click`: the level trace is cleared around the dialog.
    on(m.Settings2, [&c] {
        // Unlike Settings1 and Settings3, this item clears the play trace both before and after
        // the settings dialog.
        c.view().clearTrace(TraceColour::Play);
        c.openSettings();
        c.view().clearTrace(TraceColour::Play);
    });
    offer({m.Playback1, m.Playback2, m.Recording1, m.Recording2, m.Settings1, m.Settings2, m.Settings3});

    // The settings dialog's OK may have chosen another logo or address.
    connect(&c, &Controller::windowSettingsChanged, this, &MainWindow::showLogo);
}

void MainWindow::renderVolume() {
    const TransportView& v = m_controller.view();
    m_gauge->setProgress(v.volumeGauge());
    button(QStringLiteral("VolPlus"))->showPictureFile(v.volumePicture(true));
    button(QStringLiteral("VolMinus"))->showPictureFile(v.volumePicture(false));
}

void MainWindow::showLogo() {
    // With no skin loaded there is nothing to choose a logo from.
    if (!m_skin) return;
    ProgramSettings& v = m_controller.core().settings().values();
    // The last shown logo and URL are kept, so a windowSettingsChanged signal that leaves both
    // unchanged does not reload the picture.
    if (v.logo == m_shownLogo && v.userURL == m_shownUrl) return;
    const SkinLogo logo = ChooseLogo(*m_skin, v.logo, v.userURL, kDefaultUserURL);
    // The chosen logo value is written back to the settings, and that value, not the one asked
    // for, is what gets cached below.
    v.logo = logo.logoValue;
    QPixmap picture(logo.picture);
    // When the choice is the skin's own Logo.bmp, it is loaded again through the skin at the
    // window's device pixel ratio instead of from the plain file.
    if (logo.picture == m_skin->file(QStringLiteral("Logo.bmp")))
        picture = m_skin->picture(QStringLiteral("Logo.bmp"), devicePixelRatioF());
    m_logo->setPictures(picture, picture);
    m_logo->setLink(logo.link, logo.hint);
    m_shownLogo = v.logo;
    m_shownUrl = v.userURL;
}

}  // namespace quillon
