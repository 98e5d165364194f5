// Pieces shared by the MP3 sources: the ID3v2 tag header and the tags that
// may trail the audio of an MP3 file.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "codec/mp3.h"

#include <functional>
#include <optional>

namespace quillon::mp3 {

// The 10-byte header of an ID3v2 tag.
struct Id3v2Header {
    int major = 0;         // 2, 3 or 4 (others are refused by ReadId3v2, not here)
    unsigned flags = 0;    // 0x80 unsynchronised, 0x40 extended header (2.3, 2.4), 0x10 footer (2.4)
    qint64 bodySize = 0;   // bytes after the header, footer excluded
    qint64 totalSize = 0;  // header, body and footer
};
// Reads the header at the start of bytes; nullopt unless it starts "ID3" and
// its size bytes are syncsafe.
std::optional<Id3v2Header> ParseId3v2Header(const char* bytes, qsizetype size);

// Reads length bytes at pos of the file (fewer at its end or on an error).
using ReadAt = std::function<QByteArray(qint64 pos, qint64 length)>;
// The end of the audio in [begin, end) of a file: end less the tags that may
// follow the audio (ID3v1, APEv2, Lyrics3v2, an ID3v2.4 tag with footer, in
// any order). A tag whose size
// does not fit between begin and end is left as it is, to count as damage.
qint64 AudioEndBeforeTags(qint64 begin, qint64 end, const ReadAt& read);

// CRC-16 as the LAME tag uses it (polynomial 0x8005 reflected, start 0),
// continued from crc.
quint16 LameTagCrc(const char* data, qsizetype size, quint16 crc = 0);

// What the Info frame at the start of a constant-bitrate stream tells a
// decoder: above all the encoder delay and padding, for exact lengths.
struct InfoFrame {
    Mp3Format format;
    qint64 audioFrames = 0;  // the frames after the Info frame
    qint64 streamBytes = 0;  // the Info frame and the audio frames
    int encoderDelay = 0, encoderPadding = 0;
    quint16 musicCrc = 0;  // of the audio frames
    int lowpassHz = 0;
    int quality = 0;  // LAME's 0 (best) to 100
};
// Where Xing/Info data begins in a layer 3 frame: after the header and the
// side information.
int InfoOffset(const Mp3FrameHeader& h);
// Whether the frame at frame (length bytes) is a Xing or Info frame, which
// carries no audio.
bool IsInfoFrame(const unsigned char* frame, qsizetype length);
// Whether LAME writes its own Info frame for a constant bitrate: only when it
// fits into a frame of that bitrate, which low bitrates are too short for.
bool LameWritesInfoFrame(const Mp3Format& format);
// The lowest bitrate whose frame holds an Info frame at the format's rate and
// channels; 0 when none does.
int InfoFrameBitrate(const Mp3Format& format);
// An Info frame laid out as LAME lays out its own, in a frame of headerBitrate.
QByteArray BuildInfoFrame(const InfoFrame& info, int headerBitrate);

}  // namespace quillon::mp3
