#include "app/window/window_prompts.h"

#include <QFileDialog>

namespace quillon {

namespace {

const QString kMeetingFilter = QStringLiteral("Quillon Meeting Files (*.qln)");

}  // namespace

WindowPrompts::WindowPrompts() {
    m_boxes.setHooks([this] { m_around(true); }, [this] { m_around(false); });
}

void WindowPrompts::attach(QWidget* parent, std::function<void(bool before)> aroundDialog) {
    m_parent = parent;
    m_boxes.setParent(parent);
    m_around = aroundDialog ? std::move(aroundDialog) : [](bool) {};
}

MsgResult WindowPrompts::show(const MessageBoxRequest& request) {
    return m_boxes.show(request);
}

std::optional<QString> WindowPrompts::openFileName(const QString& folder) {
    const QString file =
        around([&] { return QFileDialog::getOpenFileName(m_parent, QString(), folder, kMeetingFilter); });
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<QString> WindowPrompts::saveFileName(const QString& suggested) {
    // The controller asks before replacing a file itself.
    const QString file = around([&] {
        return QFileDialog::getSaveFileName(m_parent, QString(), suggested, kMeetingFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    });
    if (file.isEmpty()) return std::nullopt;
    return file;
}

std::optional<NewMeetingFormat> WindowPrompts::newMeetingFormat(const NewMeetingFormat& current) {
    // The format dialog comes with the dialogs; until then a new meeting
    // keeps the format of the one before.
    return current;
}

bool WindowPrompts::saveError(const QString& text) {
    return m_boxes.show({QString(), text, MsgIcon::Error, MsgButtons::YesNo, MsgResult::No}) ==
           MsgResult::Yes;
}

std::optional<int> WindowPrompts::chooseSection() {
    return std::nullopt;
}

}  // namespace quillon
