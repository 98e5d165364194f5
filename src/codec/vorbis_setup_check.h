// A check of Vorbis set-up headers for values that libvorbis accepts when it
// reads the headers but can't survive when it decodes audio with them (a
// codebook of dimension 0, or one without a single used entry, which it
// stores as dimension 0, makes the residue decoder divide by zero). Files with such headers are refused
// before decoding starts.
#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// The set-up header packet (the third header) of a Vorbis stream.
bool VorbisSetupUsable(const unsigned char* packet, long bytes);

// Reads the headers of the logical stream with the given serial that starts
// at offset in the file and checks its set-up header.
bool VorbisStreamSetupUsable(const QString& fileName, qint64 offset, long serial);

}  // namespace quillon
