// Message boxes shown as real dialogs.
#pragma once

#include <functional>

#include "platform/message_service.h"

class QWidget;

namespace quillon {

class DialogMessageService : public MessageService {
public:
    // parent may be null; beforeShow and afterShow run around every box (the
    // main window leaves the topmost band and swallows the next key then).
    explicit DialogMessageService(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void setHooks(std::function<void()> beforeShow, std::function<void()> afterShow) {
        m_before = std::move(beforeShow);
        m_after = std::move(afterShow);
    }

    MsgResult show(const MessageBoxRequest& request) override;

private:
    QWidget* m_parent;
    std::function<void()> m_before;
    std::function<void()> m_after;
};

}  // namespace quillon
