// The words the program uses when a sound device fails, built from the
// message table.
#pragma once

#include "platform/message_service.h"
#include "platform/message_table.h"
#include "sound/wave_device.h"

namespace quillon {

// Message 18 "Suported formats are:" followed by the text of every standard
// format in flags (messages 19 to 30), each text followed by CR LF and two blanks.
QString SupportedFormatsText(const MessageTable& messages, quint32 flags);

// The error box for an output device that would not open: caption message 5
// with its error number, text from messages 3 to 17 by result code; for a
// code the table does not know, caption message 0 and the code's description.
MessageBoxRequest WaveOutOpenErrorBox(const MessageTable& messages, MmResult result);

// The error box when recording cannot start: messages 60 to 62, caption
// message 5 with "07".
MessageBoxRequest RecordingStartErrorBox(const MessageTable& messages);

}  // namespace quillon
