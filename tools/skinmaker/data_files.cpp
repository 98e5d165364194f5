/*
 * Turns pictures, a vector painting and a synthesised chime into the exact bytes of BMP, PNG, SVG,
 * TGA, ICO and WAVE files, and writes such bytes to disk. BMP and PNG go through encoded(), which
 * saves an image with Qt's writer into an in-memory buffer. TGA, ICO and WAVE are built field by
 * field with put16 and put32, which append little-endian integers. bottomUpBgra supplies the pixel
 * rows that TGA and ICO share. Each builder returns a fresh QByteArray and keeps no state between
 * calls, so any of them can be paired with WriteDataFile in any order.
 */
#include "data_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace skinmaker {

namespace {

// Appends v as two bytes, low byte first, as the TGA, ICO and WAVE headers store their fields;
// 0x1234 appends 0x34 then 0x12.
void put16(QByteArray& b, quint16 v) {
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

// Four-byte form of put16: 40 appends 0x28 0x00 0x00 0x00.
void put32(QByteArray& b, quint32 v) {
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

// Returns whatever Qt's writer for format put into the buffer; the result of save is not checked.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Straight-alpha BGRA rows, bottom row first, as DIBs and TGA files hold them.
QByteArray bottomUpBgra(const QImage& image) {
    // The non-premultiplied format gives straight alpha, so a half-transparent red comes out as
    // 255,0,0,128 rather than 128,0,0,128.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    // Four bytes a pixel: a 16 x 16 image reserves 1024.
    pixels.reserve(argb.width() * argb.height() * 4);
    for (int y = argb.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb px = line[x];
            const char bgra[4] = {char(qBlue(px)), char(qGreen(px)), char(qRed(px)), char(qAlpha(px))};
            pixels.append(bgra, 4);
        }
    }
    return pixels;
}

}  // namespace

// Converting to RGB888 drops alpha, so Qt writes a 24-bit bitmap.
QByteArray BmpBytes(const QImage& image) {
    return encoded(image.convertToFormat(QImage::Format_RGB888), "BMP");
}

QByteArray PngBytes(const QImage& image) {
    return encoded(image.convertToFormat(QImage::Format_ARGB32), "PNG");
}

// paint draws in grid units: the size and the view box are both grid x grid, so on a 64 grid one
// drawing unit is one SVG unit.
QByteArray SvgBytes(const QString& title, int grid, const std::function<void(QPainter&)>& paint) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(grid, grid));
    svg.setViewBox(QRect(0, 0, grid, grid));
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("Quillon"));
    // The painter is ended explicitly because the generator finishes the document when painting
    // ends; left to the destructor, that would happen only after bytes had been returned.
    QPainter p(&svg);
    paint(p);
    p.end();
    return bytes;
}

QByteArray TgaBytes(const QImage& image) {
    QByteArray b;
    b.append(char(0));  // no image ID
    b.append(char(0));  // no colour map
    b.append(char(2));  // uncompressed true colour
    // Five zero bytes: the unused colour-map specification.
    b.append(5, char(0));
    // X and Y origin, both zero.
    put16(b, 0);
    put16(b, 0);
    put16(b, quint16(image.width()));
    put16(b, quint16(image.height()));
    // 32 bits a pixel; in the descriptor byte that follows, the top-origin bit is clear, which is
    // why the pixels come from bottomUpBgra.
    b.append(char(32));
    b.append(char(8));
    b.append(bottomUpBgra(image));
    return b;
}

// Emits the 6-byte directory header, one 16-byte entry per image, then each image's data in the
// same order; each entry's offset is firstOffset plus the data already appended. With two images,
// firstOffset is 6 + 32 = 38: the first image starts at 38, the second at 38 plus the first's
// size.
QByteArray IcoBytes(const QList<QImage>& images) {
    QByteArray header;
    put16(header, 0);
    put16(header, 1);  // icon
    put16(header, quint16(images.size()));
    QByteArray data;
    const int firstOffset = 6 + 16 * int(images.size());
    for (const QImage& image : images) {
        const int w = image.width();
        const int h = image.height();
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The AND mask: one bit a pixel, rows padded to 32 bits, set where
        // the pixel is fully transparent (for readers that ignore alpha).
        const int maskRow = (w + 31) / 32 * 4;
        // Row width in bytes: w = 16 gives (16 + 31) / 32 * 4 = 4, and w = 48 gives 8. The buffer
        // starts at zero, so opaque pixels leave their bits clear.
        QByteArray mask(maskRow * h, char(0));
        for (int y = 0; y < h; ++y) {
            // Mask rows also run bottom-up, so mask row y reads image row h - 1 - y.
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(h - 1 - y));
            // Bit 7 of each byte is the leftmost pixel: x = 9 sets 0x40 in byte 1 of the row.
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) == 0)
                    mask[y * maskRow + x / 8] = char(mask[y * maskRow + x / 8] | (0x80 >> (x % 8)));
        }
        QByteArray entry;
        put32(entry, 40);  // BITMAPINFOHEADER
        put32(entry, quint32(w));
        put32(entry, quint32(2 * h));  // colour rows and mask rows
        put16(entry, 1);
        put16(entry, 32);
        put32(entry, 0);
        // Size of the colour and mask data: 16 x 16 gives 1024 + 64 = 1088.
        put32(entry, quint32(w * h * 4 + mask.size()));
        put32(entry, 0);
        put32(entry, 0);
        put32(entry, 0);
        put32(entry, 0);
        entry.append(bottomUpBgra(argb));
        entry.append(mask);

        // The directory's one-byte width and height write 0 for 256 px and for anything larger.
        header.append(char(w >= 256 ? 0 : w));
        header.append(char(h >= 256 ? 0 : h));
        header.append(char(0));  // no palette
        header.append(char(0));
        // One colour plane, 32 bits a pixel.
        put16(header, 1);
        put16(header, 32);
        put32(header, quint32(entry.size()));
        put32(header, quint32(firstOffset + data.size()));
        data.append(entry);
    }
    return header + data;
}

QByteArray ChimeWave() {
    // Two bell-like notes, the second a fourth lower and entering while the
    // first dies away; 0.4 s in all, ending in silence.
    constexpr int kRate = 22050;
    // 22050 * 2 / 5 = 8820 samples, 0.4 s.
    constexpr int kSamples = kRate * 2 / 5;
    struct Note {
        double start, frequency, decay;
    };
    const Note notes[] = {{0.0, 1318.51, 0.085}, {0.13, 987.77, 0.11}};
    std::vector<double> mix(kSamples, 0.0);
    for (const Note& n : notes) {
        // Each note starts at its own sample (the second at int(0.13 * 22050) = 2866) and rings to
        // the end; t is the time since that start.
        for (int i = int(n.start * kRate); i < kSamples; ++i) {
            const double t = double(i) / kRate - n.start;
            // A 4 ms linear rise (about 88 samples) and then exponential decay: after decay
            // seconds the level has fallen to 1/e.
            const double attack = std::min(1.0, t / 0.004);
            const double env = attack * std::exp(-t / n.decay);
            const double w = 2 * std::numbers::pi * n.frequency * t;
            // The fundamental plus the second and third harmonics at 0.28 and 0.08 of its
            // amplitude.
            mix[size_t(i)] += env * (std::sin(w) + 0.28 * std::sin(2 * w) + 0.08 * std::sin(3 * w));
        }
    }
    QByteArray pcm;
    for (int i = 0; i < kSamples; ++i) {
        // Linear fade over the last 0.02 s (441 samples): 1 until 441 samples remain and 0 at the
        // last sample, so the file ends in exact silence.
        const double fade = std::min(1.0, double(kSamples - 1 - i) / (0.02 * kRate));
        // Scales the summed notes down, and the clamp keeps v * 32767 inside the range of qint16.
        const double v = std::clamp(mix[size_t(i)] * fade * 0.42, -1.0, 1.0);
        put16(pcm, quint16(qint16(std::lround(v * 32767))));
    }
    QByteArray b("RIFF");
    // The RIFF size counts everything after this field: 36 bytes of WAVE id, fmt chunk and data
    // header plus 8820 * 2 = 17640 sample bytes, 17676 in all.
    put32(b, quint32(36 + pcm.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kRate);
    // Byte rate is 22050 samples a second at 2 bytes each; block align 2, 16 bits a sample.
    put32(b, kRate * 2);
    put16(b, 2);
    put16(b, 16);
    b.append("data");
    put32(b, quint32(pcm.size()));
    return b + pcm;
}

bool WriteDataFile(const QString& path, const QByteArray& bytes) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        std::fprintf(stderr, "skinmaker: cannot create the folder of %s\n", qPrintable(path));
        return false;
    }
    QSaveFile file(path);
    // A short write also counts as failure; without commit, QSaveFile discards its temporary file,
    // so the old file at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "skinmaker: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace skinmaker
