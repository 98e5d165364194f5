/*
 * Builds texts from numbered messages: the list of supported standard formats, and the message
 * boxes for a failed output open and a failed recording start.
 */
#include "sound/wave_messages.h"

namespace quillon {

QString SupportedFormatsText(const MessageTable& messages, quint32 flags) {
    // The order of the list, with the message of each flag.
    static const struct {
        quint32 flag;
        int message;
    } kOrder[] = {
        {WAVE_FORMAT_1M08, 19}, {WAVE_FORMAT_1M16, 20}, {WAVE_FORMAT_1S08, 21}, {WAVE_FORMAT_1S16, 22},
        {WAVE_FORMAT_2M08, 23}, {WAVE_FORMAT_2M16, 24}, {WAVE_FORMAT_2S08, 25}, {WAVE_FORMAT_2S16, 26},
        {WAVE_FORMAT_4M08, 27}, {WAVE_FORMAT_4M16, 28}, {WAVE_FORMAT_4S08, 29}, {WAVE_FORMAT_4S16, 30},
    };
    const QString separator = QStringLiteral("\r\n  ");
    QString text = messages[18] + separator;
    for (const auto& e : kOrder) {
        // Every entry, the last included, ends with the separator: flags 0x005 give message 18,
        // then 19 and 20, each followed by it, and flags 0 give message 18 alone.
        if (flags & e.flag) text += messages[e.message] + separator;
    }
    return text;
}

MessageBoxRequest WaveOutOpenErrorBox(const MessageTable& messages, MmResult result) {
    int first = 0, last = -1;
    const char* number = nullptr;
    switch (result) {
        case MmResult::Allocated:
            first = 3, last = 4, number = "01";
            break;
        case MmResult::BadDeviceId:
            first = 6, last = 8, number = "02";
            break;
        case MmResult::NoDriver:
            first = 9, last = 10, number = "03";
            break;
        case MmResult::NoMemory:
            first = 11, last = 13, number = "04";
            break;
        case MmResult::BadFormat:
            first = 14, last = 16, number = "05";
            break;
        case MmResult::Sync:
            first = 17, last = 17, number = "06";
            break;
        default:
            break;
    }
    MessageBoxRequest box;
    box.icon = MsgIcon::Error;
    // Six codes have their own message range and number; any other code, NoError and InvalidParam
    // included, falls back to message 0 and WaveErrorText.
    if (number) {
        box.caption = messages.text(5, QString::fromLatin1(number));
        box.text = messages.lines(first, last);
    } else {
        // A code without words of its own still says what went wrong.
        box.caption = messages[0];
        box.text = WaveErrorText(result);
    }
    return box;
}

MessageBoxRequest RecordingStartErrorBox(const MessageTable& messages) {
    MessageBoxRequest box;
    box.icon = MsgIcon::Error;
    // Continues the numbering after WaveOutOpenErrorBox, whose numbers run from 01 to 06.
    box.caption = messages.text(5, QStringLiteral("07"));
    box.text = messages.lines(60, 62);
    return box;
}

}  // namespace quillon
