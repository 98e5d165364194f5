// The controller's questions as dialogs over the main window. Every box and
// dialog first takes an always-on-top window out of the topmost band, so that
// the dialog is not hidden behind it, and swallows the next key of the main
// window (the key that closed the dialog).
#pragma once

#include <functional>

#include "app/prompts.h"
#include "ui/dialog_message_service.h"

class QWidget;

namespace quillon {

class WindowPrompts : public Prompts {
public:
    WindowPrompts();
    // The window the dialogs belong to; aroundDialog(true) runs before a
    // dialog, aroundDialog(false) after it.
    void attach(QWidget* parent, std::function<void(bool before)> aroundDialog);

    MsgResult show(const MessageBoxRequest& request) override;
    std::optional<QString> openFileName(const QString& folder) override;
    std::optional<QString> saveFileName(const QString& suggested) override;
    std::optional<NewMeetingFormat> newMeetingFormat(const NewMeetingFormat& current) override;
    bool saveError(const QString& text) override;
    std::optional<int> chooseSection() override;

    // Runs a dialog of the window's own between the same steps.
    template <typename F>
    auto around(F&& dialog) {
        const Guard guard(*this);
        return dialog();
    }

private:
    struct Guard {
        explicit Guard(WindowPrompts& p) : prompts(p) { prompts.m_around(true); }
        ~Guard() { prompts.m_around(false); }
        WindowPrompts& prompts;
    };

    QWidget* m_parent = nullptr;
    std::function<void(bool)> m_around = [](bool) {};
    DialogMessageService m_boxes;
};

}  // namespace quillon
