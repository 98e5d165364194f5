/*
 * Reads one kind of TGA file into a premultiplied QImage: uncompressed true colour, 32 bits per
 * pixel with 8 alpha bits, origin at the bottom left. pixelBytes checks the header and gives the
 * pixel byte count. ReadTga32 converts a whole buffer, and LoadTga32 reads only the header plus
 * the promised pixels before handing them over. Any other input gives a null image.
 */
#include "ui/tga_image.h"

#include <QFile>
#include <QtEndian>

namespace quillon {

namespace {

constexpr int kHeaderSize = 18;

// The pixel bytes the header promises, or -1 when it is not the kind we read.
qint64 pixelBytes(const QByteArray& header, int* width, int* height) {
    if (header.size() < kHeaderSize) return -1;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    // ID length 0, no colour map, type 2, 32 bits per pixel, descriptor 8
    // (8 alpha bits, origin bottom left).
    if (h[0] != 0 || h[1] != 0 || h[2] != 2 || h[16] != 32 || h[17] != 8) return -1;
    *width = qFromLittleEndian<quint16>(h + 12);
    *height = qFromLittleEndian<quint16>(h + 14);
    if (*width == 0 || *height == 0) return -1;
    // Width and height can each reach 65535, so the product is computed in 64 bits; 65535 * 65535
    // * 4 is about 17 billion.
    return qint64(*width) * *height * 4;
}

}  // namespace

QImage ReadTga32(const QByteArray& bytes) {
    int width = 0;
    int height = 0;
    const qint64 size = pixelBytes(bytes, &width, &height);
    // Trailing bytes are ignored; too few bytes give a null image.
    if (size < 0 || bytes.size() - kHeaderSize < size) return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    const auto* pixels = reinterpret_cast<const uchar*>(bytes.constData()) + kHeaderSize;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up: with height 3, y 0 reads stored row 2.
        const uchar* src = pixels + qint64(height - 1 - y) * width * 4;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 4) {
            const uint a = src[3];
            // Bytes come as blue, green, red, alpha and are premultiplied: red 200 at alpha 128
            // becomes 200 * 128 / 255 = 100.
            line[x] = qRgba(src[2] * a / 255, src[1] * a / 255, src[0] * a / 255, int(a));
        }
    }
    return image;
}

QImage LoadTga32(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.read(kHeaderSize);
    int width = 0;
    int height = 0;
    const qint64 size = pixelBytes(bytes, &width, &height);
    if (size < 0) return {};
    // A short file yields fewer bytes, which ReadTga32's length check rejects.
    bytes += file.read(size);
    return ReadTga32(bytes);
}

}  // namespace quillon
