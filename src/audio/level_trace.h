// The level trace of the main window: the audio being recorded or played,
// drawn as a polyline, one point per pixel column of the trace area.
#pragma once

#include <QPoint>
#include <QVector>

namespace quillon {

// A captured block: 8-bit samples at value × height / 255, 16-bit (signed)
// at value × height / 65535 + height / 2, stepping bytes / width bytes.
QVector<QPoint> RecordTrace(const char* data, qint64 bytes, int bits, int width, int height);

// What played since the last update: 8-bit at (value × height − 1) / 255
// stepping count / width bytes, 16-bit at (value × height − 1) / 65535 +
// height / 2 stepping count / (2 × width) samples.
QVector<QPoint> PlayTrace(const char* data, qint64 count, int bits, int width, int height);

}  // namespace quillon
