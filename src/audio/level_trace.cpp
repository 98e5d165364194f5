/*
 * Turns a block of raw PCM bytes into trace points, one per pixel column, by reading one sample at
 * evenly spaced offsets and scaling it to the trace height. RecordTrace serves captured blocks and
 * PlayTrace the bytes just played.
 */
#include "audio/level_trace.h"

#include <QtEndian>

namespace quillon {

namespace {

int sample8(const char* p) {
    return static_cast<quint8>(*p);
}

int sample16(const char* p) {
    return qFromLittleEndian<qint16>(p);
}

}  // namespace

QVector<QPoint> RecordTrace(const char* data, qint64 bytes, int bits, int width, int height) {
    QVector<QPoint> points;
    if (!data || bytes <= 0 || width <= 0) return points;
    // Example: 4,000 bytes over 100 columns step 40 bytes; fewer bytes than columns step 1 and
    // stop at the data's end.
    const qint64 step = std::max<qint64>(bytes / width, 1);
    for (int x = 0; x < width; ++x) {
        qint64 at = x * step;
        // A 16-bit sample is read from an even byte, so a value is never split across two samples.
        if (bits == 16) at &= ~qint64(1);
        if (at + bits / 8 > bytes) break;
        const int y =
            bits == 8 ? sample8(data + at) * height / 255 : sample16(data + at) * height / 65535 + height / 2;
        points.push_back(QPoint(x, y));
    }
    return points;
}

QVector<QPoint> PlayTrace(const char* data, qint64 count, int bits, int width, int height) {
    QVector<QPoint> points;
    if (!data || count <= 0 || width <= 0) return points;
    if (bits == 8) {
        const qint64 step = std::max<qint64>(count / width, 1);
        for (int x = 0; x < width && x * step < count; ++x)
            points.push_back(QPoint(x, (sample8(data + x * step) * height - 1) / 255));
    } else {
        const qint64 samples = count / 2;
        const qint64 step = std::max<qint64>(samples / (2 * width), 1);
        for (int x = 0; x < width && x * step < samples; ++x)
            points.push_back(QPoint(x, (sample16(data + 2 * x * step) * height - 1) / 65535 + height / 2));
    }
    return points;
}

}  // namespace quillon
