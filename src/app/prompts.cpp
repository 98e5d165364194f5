/*
 * Each box is recorded for shown(), then printed and answered on stderr.
 */
#include "app/prompts.h"

namespace quillon {

MsgResult HeadlessPrompts::show(const MessageBoxRequest& request) {
    m_shown.push_back(request);
    return m_stderr.show(request);
}

}  // namespace quillon
