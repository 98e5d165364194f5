// Print, e-mail and review in the main window: the File menu's "Print" and
// the skin's print button, the three e-mail items of the settings menu's
// "Send File by EMail" and of the send button's menu, and "Previous Meeting
// Review". The send button itself opens its menu with the other menu
// buttons.

#include <QAction>
#include <QMenu>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "ui/skin_widgets.h"

namespace quillon {

void MainWindow::connectOutput() {
    MainMenus& m = *m_menus;
    Controller& c = m_controller;
    auto on = [this](QAction* action, auto handler) { connect(action, &QAction::triggered, this, handler); };

    on(m.Print1, [&c] { c.print(); });
    connect(button(QStringLiteral("Print")), &ImageButton::clicked, this, [&c] { c.print(); });
    for (QAction* a : {m.EMailAll1, m.EMailAll2}) on(a, [&c] { c.sendByEmail(SendForm::Complete); });
    for (QAction* a : {m.EMailAudio1, m.EMailAudio2}) on(a, [&c] { c.sendByEmail(SendForm::AudioOnly); });
    for (QAction* a : {m.EMailText1, m.EMailText2}) on(a, [&c] { c.sendByEmail(SendForm::TextOnly); });
    on(m.PreviousMeetingReview1, [&c] { c.reviewPreviousMeeting(); });

    connect(m.SendEmail1, &QMenu::aboutToShow, this, &MainWindow::enableSendItems);
    connect(m.email, &QMenu::aboutToShow, this, &MainWindow::enableSendItems);

    offer({m.Print1, m.EMailAll1, m.EMailAudio1, m.EMailText1, m.EMailAll2, m.EMailAudio2, m.EMailText2,
           m.PreviousMeetingReview1});
}

void MainWindow::enableSendItems() {
    MainMenus& m = *m_menus;
    const bool send = m.SendEmail1->menuAction()->isEnabled();
    const SendMenuState state = m_controller.sendMenuState();
    for (QAction* a : {m.EMailAll1, m.EMailAll2}) a->setEnabled(send && state.complete);
    for (QAction* a : {m.EMailAudio1, m.EMailAudio2}) a->setEnabled(send && state.audio);
    for (QAction* a : {m.EMailText1, m.EMailText2}) a->setEnabled(send && state.text);
}

}  // namespace quillon
