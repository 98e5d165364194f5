/*
 * Gives the text for each device result code and converts between the twelve standard capability
 * flags and their formats through one shared table, searched in order in both directions.
 */
#include "sound/wave_device.h"

namespace quillon {

QString WaveErrorText(MmResult result) {
    switch (result) {
        case MmResult::NoError:
            return QStringLiteral("The sound device call succeeded.");
        case MmResult::Error:
            return QStringLiteral("The sound device reported an unspecified error.");
        case MmResult::BadDeviceId:
            return QStringLiteral("The sound device is not available or failed to open.");
        case MmResult::Allocated:
            return QStringLiteral("The sound device is already in use.");
        case MmResult::InvalidHandle:
            return QStringLiteral("The sound device is not open.");
        case MmResult::NoDriver:
            return QStringLiteral("No sound server or sound driver is present.");
        case MmResult::NoMemory:
            return QStringLiteral("There is not enough memory for the sound device.");
        case MmResult::NotSupported:
            return QStringLiteral("The sound device does not support this function.");
        case MmResult::InvalidParam:
            return QStringLiteral("An invalid block or parameter was passed to the sound device.");
        case MmResult::BadFormat:
            return QStringLiteral("The sound device does not support the requested wave format.");
        case MmResult::StillPlaying:
            return QStringLiteral("The block is still in the sound device's queue.");
        case MmResult::Unprepared:
            return QStringLiteral("The block has not been prepared.");
        case MmResult::Sync:
            return QStringLiteral("The sound device is synchronous.");
    }
    // Reached only for a value outside the named codes: MmResult(3) gives "Unknown sound device
    // error 3."
    return QStringLiteral("Unknown sound device error %1.").arg(static_cast<int>(result));
}

bool WaveFormat::isValid() const {
    // Both bounds are inclusive: 1000 Hz and 192000 Hz pass, so does 8000 Hz stereo 16-bit, while
    // 500 Hz or 24 bits fails.
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 1000 && sampleRate <= 192000;
}

namespace {

struct StandardEntry {
    quint32 flag;
    WaveFormat format;
};

const StandardEntry kStandard[] = {
    {WAVE_FORMAT_1M08, {11025, 1, 8}},  {WAVE_FORMAT_1S08, {11025, 2, 8}},
    {WAVE_FORMAT_1M16, {11025, 1, 16}}, {WAVE_FORMAT_1S16, {11025, 2, 16}},
    {WAVE_FORMAT_2M08, {22050, 1, 8}},  {WAVE_FORMAT_2S08, {22050, 2, 8}},
    {WAVE_FORMAT_2M16, {22050, 1, 16}}, {WAVE_FORMAT_2S16, {22050, 2, 16}},
    {WAVE_FORMAT_4M08, {44100, 1, 8}},  {WAVE_FORMAT_4S08, {44100, 2, 8}},
    {WAVE_FORMAT_4M16, {44100, 1, 16}}, {WAVE_FORMAT_4S16, {44100, 2, 16}},
};

}  // namespace

quint32 StandardFormatFlag(const WaveFormat& format) {
    for (const StandardEntry& e : kStandard) {
        // Rate, channels and bits must all match through the defaulted equality; 48000 Hz mono
        // 8-bit has no entry and gives 0.
        if (e.format == format) return e.flag;
    }
    return 0;
}

WaveFormat StandardFormat(quint32 flag) {
    for (const StandardEntry& e : kStandard) {
        // Only a single flag matches exactly; a mask with several bits set, such as 0x003, finds
        // nothing.
        if (e.flag == flag) return e.format;
    }
    // The default format is 44100 Hz mono 8-bit, equal to the WAVE_FORMAT_4M08 entry, so the
    // result alone does not tell an unmatched flag from that one.
    return {};
}

}  // namespace quillon
