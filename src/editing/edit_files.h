// File steps the section editors share: copying byte ranges in bounded
// chunks under a progress window, and giving a file a second name.
#pragma once

#include <QFile>
#include <QString>

#include "platform/progress.h"

namespace quillon::edit_files {

inline constexpr qint64 kChunk = 1048576;

// Appends [start, start + length) of from to to in chunks of at most kChunk;
// done grows with every chunk and is reported to progress.
bool AppendRange(QFile& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress, qint64& done);

// Gives the file at from the second name to (a hard link); where the volume
// has none, copies it. The new name is on disk when this returns true.
bool LinkOrCopy(const QString& from, const QString& to);

// Flushes a file that is not open to the disk.
bool SyncPath(const QString& path);

// begin() on construction, end() when it goes out of scope.
class ProgressScope {
public:
    ProgressScope(ProgressSink& sink, int caption, qint64 maximum) : m_sink(sink) {
        sink.begin(caption, maximum);
    }
    ~ProgressScope() { m_sink.end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressSink& m_sink;
};

}  // namespace quillon::edit_files
