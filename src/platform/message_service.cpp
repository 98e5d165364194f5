/*
 * Two message services that answer at once without any dialog, each returning a MsgResult.
 */
#include "platform/message_service.h"

#include <cstdio>

namespace quillon {

MsgResult ScriptedMessageService::show(const MessageBoxRequest& request) {
    // Recorded before answering, so boxes answered by default also appear in shown().
    m_shown.push_back(request);
    if (m_script.empty()) return request.defaultButton;
    const MsgResult r = m_script.front();
    m_script.pop_front();
    return r;
}

MsgResult StderrMessageService::show(const MessageBoxRequest& request) {
    QString text = request.text;
    // CR LF line ends, as JoinLines makes them, print as plain newlines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (request.caption.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(text));
    return request.defaultButton;
}

}  // namespace quillon
