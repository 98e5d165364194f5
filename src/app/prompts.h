// Everything the program asks the user goes through here: message boxes
// with the message table's texts (the MessageService part), the save
// question and the save-error choice, file names, the new meeting's format
// and the section to go to. The window answers with dialogs, tests with a
// script, qlntool with the defaults.
#pragma once

#include <QString>
#include <optional>

#include "document/meeting_document.h"
#include "platform/message_service.h"

namespace quillon {

class Prompts : public MessageService {
public:
    // A meeting file to open; nothing when cancelled.
    virtual std::optional<QString> openFileName(const QString& folder) = 0;
    // A name to save under, starting at suggested; nothing when cancelled.
    virtual std::optional<QString> saveFileName(const QString& suggested) = 0;
    // The format of a new meeting, starting at current; nothing when cancelled.
    virtual std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat& current) = 0;
    // The save-error dialog with its text; true when the user chose Export.
    virtual bool saveError(const QString& text) = 0;
    // The section list (Go To Section): the number chosen, nothing when closed.
    virtual std::optional<int> chooseSection() = 0;
};

// For the command line: boxes go to stderr and are answered with their
// default button; questions for names are answered with nothing.
class HeadlessPrompts : public Prompts {
public:
    MsgResult show(const MessageBoxRequest& request) override;
    std::optional<QString> openFileName(const QString&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&) override { return std::nullopt; }
    std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat&) override {
        return std::nullopt;
    }
    bool saveError(const QString&) override { return false; }
    std::optional<int> chooseSection() override { return std::nullopt; }
    // Everything shown, for the tool's own report.
    const std::vector<MessageBoxRequest>& shown() const { return m_shown; }

private:
    StderrMessageService m_stderr;
    std::vector<MessageBoxRequest> m_shown;
};

}  // namespace quillon
