// The wave-input and wave-output devices: PCM capture and playback in blocks
// that the program owns and lends to the device. A device hands every block
// back through its callback, on the main thread, in the order the blocks were
// given, as the window messages MM_WIM_DATA (a capture block is full, or was
// returned by stop or reset) and MM_WOM_DONE (an output block has been played,
// or was returned by reset).
//
// Every call must come from the main thread. A notification is never delivered
// after close(), nor for a block that was unprepared in the meantime, so the
// program may free its blocks right after closing the device.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace quillon {

// Window message numbers of the two notifications.
constexpr int MM_WOM_DONE = 957;
constexpr int MM_WIM_DATA = 960;

// Result codes of the device calls; the numbers are the ones the program's
// error tables are keyed by.
enum class MmResult : int {
    NoError = 0,
    Error = 1,          // unspecified
    BadDeviceId = 2,    // the device is not there or failed
    Allocated = 4,      // another program holds the device
    InvalidHandle = 5,  // the device is not open
    NoDriver = 6,       // no sound server or driver
    NoMemory = 7,
    NotSupported = 8,  // the device cannot do this
    InvalidParam = 11,
    BadFormat = 32,     // the format is not supported
    StillPlaying = 33,  // the block is still in the device's queue
    Unprepared = 34,    // the block was not prepared
    Sync = 35,          // synchronous device
};

// A short description of a result code, for the end of an error message.
QString WaveErrorText(MmResult result);

struct WaveFormat {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 8;  // 8 (unsigned) or 16 (signed, little endian)

    int blockAlign() const { return channels * bitsPerSample / 8; }
    int bytesPerSecond() const { return sampleRate * blockAlign(); }
    // PCM with 1 or 2 channels, 8 or 16 bits, 1,000 to 192,000 Hz.
    bool isValid() const;
    bool operator==(const WaveFormat&) const = default;
};

// The standard-format capability flags (11.025, 22.05 and 44.1 kHz; mono and
// stereo; 8 and 16 bits) that an input device reports.
enum WaveFormatFlag : quint32 {
    WAVE_FORMAT_1M08 = 0x001,
    WAVE_FORMAT_1S08 = 0x002,
    WAVE_FORMAT_1M16 = 0x004,
    WAVE_FORMAT_1S16 = 0x008,
    WAVE_FORMAT_2M08 = 0x010,
    WAVE_FORMAT_2S08 = 0x020,
    WAVE_FORMAT_2M16 = 0x040,
    WAVE_FORMAT_2S16 = 0x080,
    WAVE_FORMAT_4M08 = 0x100,
    WAVE_FORMAT_4S08 = 0x200,
    WAVE_FORMAT_4M16 = 0x400,
    WAVE_FORMAT_4S16 = 0x800,
};
constexpr quint32 kAllStandardFormats = 0xFFF;

// The flag of a standard format; 0 for any other format.
quint32 StandardFormatFlag(const WaveFormat& format);
// The standard format of one flag.
WaveFormat StandardFormat(quint32 flag);

// Flags of WaveHeader::flags.
constexpr quint32 WHDR_DONE = 0x01;      // the device has returned the block
constexpr quint32 WHDR_PREPARED = 0x02;  // prepareHeader succeeded
constexpr quint32 WHDR_INQUEUE = 0x10;   // the block is in the device's queue

// One block of audio lent to a device. The program allocates the header and
// its data and keeps both alive until the block is back (or the device closed).
struct WaveHeader {
    char* data = nullptr;
    quint32 bufferLength = 0;   // bytes at data
    quint32 bytesRecorded = 0;  // capture: bytes filled; output: unused
    quintptr user = 0;          // the program's own; the device leaves it alone
    quint32 flags = 0;
    quint32 loops = 0;
};

// The main window's handler: message is MM_WIM_DATA or MM_WOM_DONE.
using WaveCallback = std::function<void(int message, WaveHeader* header)>;

class WaveIn {
public:
    virtual ~WaveIn() = default;

    // Opens the default input in format; capture starts with start().
    virtual MmResult open(const WaveFormat& format, WaveCallback callback) = 0;
    virtual MmResult prepareHeader(WaveHeader* header) = 0;
    // Fails with StillPlaying while the block is queued.
    virtual MmResult unprepareHeader(WaveHeader* header) = 0;
    // Queues an empty block; it comes back full, or partly filled by stop or reset.
    virtual MmResult addBuffer(WaveHeader* header) = 0;
    virtual MmResult start() = 0;
    // Stops capturing; the block being filled comes back with what it holds,
    // the empty ones stay queued for the next start().
    virtual MmResult stop() = 0;
    // Stops capturing and returns every queued block.
    virtual MmResult reset() = 0;
    // Stops and forgets every queued block without notifying.
    virtual MmResult close() = 0;
    // Delivers at once, in order, the notifications of the blocks already
    // returned, and of those returned meanwhile by the handler's own calls;
    // returns how many. At a pause or stop the program takes in this way all
    // that was captured, instead of waiting for the event loop.
    virtual int deliverReturned() = 0;

    virtual bool isOpen() const = 0;
    virtual WaveFormat format() const = 0;
    // Which standard formats the default input supports (WAVE_FORMAT_* flags).
    virtual quint32 supportedFormats() const = 0;
};

class WaveOut {
public:
    virtual ~WaveOut() = default;

    // Opens the default output in format; playback starts with the first write().
    virtual MmResult open(const WaveFormat& format, WaveCallback callback) = 0;
    virtual MmResult prepareHeader(WaveHeader* header) = 0;
    // Fails with StillPlaying while the block is queued.
    virtual MmResult unprepareHeader(WaveHeader* header) = 0;
    // Queues a block behind the ones already queued.
    virtual MmResult write(WaveHeader* header) = 0;
    virtual MmResult pause() = 0;
    virtual MmResult restart() = 0;
    // Stops at once, returns every queued block and sets the position to 0;
    // a paused device stays paused.
    virtual MmResult reset() = 0;
    // Plays on at another sample rate where it stands, without a gap: what
    // is queued sounds higher and faster, or lower and slower, as on a tape
    // machine. The position keeps counting bytes. NotSupported when the
    // device can't; the program then resets and reopens at the new rate.
    virtual MmResult setSampleRate(int rate) = 0;
    // Stops and forgets every queued block without notifying.
    virtual MmResult close() = 0;

    virtual bool isOpen() const = 0;
    virtual bool isPaused() const = 0;
    virtual WaveFormat format() const = 0;
    // Bytes played since open (or the last reset).
    virtual qint64 position() const = 0;
};

}  // namespace quillon
