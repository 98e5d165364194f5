// Message boxes as a service: the program shows real dialogs, tests script
// the answers, command-line tools print to stderr.
#pragma once

#include <QString>
#include <deque>
#include <vector>

namespace quillon {

enum class MsgIcon { None, Error, Warning, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

struct MessageBoxRequest {
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::Error;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::Ok;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual MsgResult show(const MessageBoxRequest& request) = 0;

    // An error box: error icon, one OK button.
    void error(const QString& caption, const QString& text) {
        show({caption, text, MsgIcon::Error, MsgButtons::Ok, MsgResult::Ok});
    }
    // Confirmation of a destructive action: Yes and No, question icon, No as default.
    bool confirm(const QString& caption, const QString& text) {
        return show({caption, text, MsgIcon::Question, MsgButtons::YesNo, MsgResult::No}) == MsgResult::Yes;
    }
};

// Answers from a script and records every box shown; with an empty script it
// answers each box with its default button.
class ScriptedMessageService : public MessageService {
public:
    MsgResult show(const MessageBoxRequest& request) override;

    void answer(MsgResult r) { m_script.push_back(r); }
    const std::vector<MessageBoxRequest>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::deque<MsgResult> m_script;
    std::vector<MessageBoxRequest> m_shown;
};

// For tools without a window: prints caption and text to stderr and answers
// with the default button.
class StderrMessageService : public MessageService {
public:
    MsgResult show(const MessageBoxRequest& request) override;
};

}  // namespace quillon
