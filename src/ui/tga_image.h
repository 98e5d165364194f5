// The one TGA kind the audio editor's picture may be: no image ID, no colour
// map, uncompressed true colour, 32 bits per pixel with 8 alpha bits, rows
// bottom-up in blue, green, red, alpha. Anything else is refused.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quillon {

// The picture with each colour channel multiplied by alpha / 255
// (Format_ARGB32_Premultiplied); a null image when the bytes are not of that
// kind or are too short for the size their header gives. Bytes after the
// pixels (a TGA 2.0 footer) are ignored.
QImage ReadTga32(const QByteArray& bytes);

// The same from a file; reads no more than the header asks for.
QImage LoadTga32(const QString& path);

}  // namespace quillon
