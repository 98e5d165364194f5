// Reading a meeting file in place, without unpacking it: its index, its
// cassette part's section table and its minutes parts.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>

#include "document/section_table.h"

namespace quillon {

// The index at a meeting file's end: 0xFAFAFAFA and five 32-bit offsets.
inline constexpr qint64 kMeetingIndexSize = 24;

struct MeetingIndex {
    qint64 marker = -1;  // offset of 0xFAFAFAFA
    qint64 offsets[5] = {0, 0, 0, 0, 0};
    // Start and end of minutes part i (0 Strings .. 4 Closure).
    qint64 partStart(int i) const { return offsets[i]; }
    qint64 partEnd(int i) const { return i < 4 ? offsets[i + 1] : marker; }
};

// The index, searched backwards within the last 2,000 bytes. nullopt when no
// marker is there or its offsets do not lie in order inside the file.
std::optional<MeetingIndex> ReadMeetingIndex(QIODevice& file);

// The offset of a compressed cassette's footer: its marker, searched
// backwards from o0 - 4 over the 70,000 bytes before o0; -1 when missing.
qint64 FindFooterBefore(QIODevice& file, qint64 o0);

enum class MeetingKind { Pcm, Ogg, NoAudio };

struct MeetingFileContents {
    MeetingKind kind = MeetingKind::Pcm;
    bool vorbisCassette = false;  // Ogg streams, or a no-audio file whose word says so
    MeetingIndex index;
    std::optional<SectionTable> table;  // nullopt when the cassette part holds none
    qint64 tableOffset = -1;            // where the table's marker lies in the file
    QByteArray parts[5];
};

// Reads everything but the audio. nullopt (with a reason) when the file has no
// usable index.
std::optional<MeetingFileContents> ReadMeetingFile(const QString& path, QString* error = nullptr);

// The length in seconds of the Ogg Vorbis stream in [start, end) of a meeting
// file; nullopt when those bytes are not a decodable stream.
std::optional<double> OggStreamSeconds(const QString& path, qint64 start, qint64 end);

// The structural findings of a meeting file, one line each; empty when sound.
QStringList VerifyMeetingFile(const QString& path);

}  // namespace quillon
