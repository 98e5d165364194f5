// What code below the windows needs to tell the user something: the message
// service and the text lists the boxes take their words from.
#pragma once

#include "platform/message_service.h"
#include "platform/message_table.h"

namespace quillon {

struct Messenger {
    MessageService& service;
    const MessageTable& messages;
    const ConversionTexts& conversion;

    // An error box with the application title (message 0) as caption.
    void error(const QString& text) const { service.error(messages[0], text); }
    // An error box with another message-table caption.
    void error(int captionIndex, const QString& text) const { service.error(messages[captionIndex], text); }
};

}  // namespace quillon
