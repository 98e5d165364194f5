// The file formats the program reads its data files in, written byte for byte
// so that the same pictures always give the same files.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <functional>

#include "skin_art.h"

namespace skinmaker {

// A 24-bit Windows bitmap.
QByteArray BmpBytes(const QImage& image);
QByteArray PngBytes(const QImage& image);
// A scalable picture of what paint draws on a grid x grid canvas.
QByteArray SvgBytes(const QString& title, int grid, const std::function<void(QPainter&)>& paint);
// An uncompressed 32-bit true-colour TGA: 18-byte header (image descriptor 8:
// eight alpha bits, rows bottom-up), then blue-green-red-alpha pixels with
// straight (not premultiplied) alpha, nothing after them.
QByteArray TgaBytes(const QImage& image);
// An icon file holding each image as a 32-bit DIB with its AND mask.
QByteArray IcoBytes(const QList<QImage>& images);
// The notification sound: a short two-tone chime, 16-bit mono PCM WAVE.
QByteArray ChimeWave();
// The skin set's INI file: the section named after the style, every key in
// the order the program applies them.
QByteArray SkinSetText(const SkinStyle& style);

// Writes beside the old file and replaces it only when complete; makes the
// folder. False (with a message on stderr) when it cannot.
bool WriteDataFile(const QString& path, const QByteArray& bytes);

}  // namespace skinmaker
