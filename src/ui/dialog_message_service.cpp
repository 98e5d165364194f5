/*
 * Turns a MessageBoxRequest into a modal QMessageBox and its result back into a MsgResult. The
 * icon and button set are chosen by switch, and the default button goes through toButton. The
 * optional hooks run right before and right after the blocking exec, and fromButton maps the
 * pressed button back.
 */
#include "ui/dialog_message_service.h"

#include <QMessageBox>

namespace quillon {

namespace {

QMessageBox::StandardButton toButton(MsgResult r) {
    switch (r) {
        case MsgResult::Ok:
            return QMessageBox::Ok;
        case MsgResult::Cancel:
            return QMessageBox::Cancel;
        case MsgResult::Yes:
            return QMessageBox::Yes;
        case MsgResult::No:
            return QMessageBox::No;
        case MsgResult::Retry:
            return QMessageBox::Retry;
    }
    // Reached only for a value outside the enum's cases.
    return QMessageBox::Ok;
}

MsgResult fromButton(int b) {
    switch (b) {
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Retry:
            return MsgResult::Retry;
        // Any other code, Ok included, is reported as Ok.
        default:
            return MsgResult::Ok;
    }
}

}  // namespace

MsgResult DialogMessageService::show(const MessageBoxRequest& request) {
    QMessageBox box(m_parent);
    box.setWindowTitle(request.caption);
    // CRLF pairs become single newlines so Windows-style texts do not show doubled breaks.
    box.setText(QString(request.text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    switch (request.icon) {
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::None:
            break;
    }
    // If request.buttons matches no case, the set stays empty.
    QMessageBox::StandardButtons buttons;
    switch (request.buttons) {
        case MsgButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case MsgButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MsgButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MsgButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case MsgButtons::RetryCancel:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(toButton(request.defaultButton));
    if (m_before) m_before();
    // Blocks in a local event loop until the box closes; the hooks bracket exactly this span.
    const int result = box.exec();
    if (m_after) m_after();
    return fromButton(result);
}

}  // namespace quillon
