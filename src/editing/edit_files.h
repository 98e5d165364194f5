// File steps the section editors share: copying byte ranges in bounded
// chunks under a progress window, and giving a file a second name.
#pragma once

#include <QFile>
#include <QString>
#include <vector>

#include "platform/progress.h"

namespace quillon::edit_files {

// Appends [start, start + length) of from to to (in the kernel where it can,
// otherwise through a buffer of 1 MiB); done grows as it goes and is reported
// to progress.
bool AppendRange(QFile& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress, qint64& done);

// Gives the file at from the second name to (a hard link); where the volume
// has none, copies it. The new name is on disk when this returns true.
bool LinkOrCopy(const QString& from, const QString& to);

// The folder of file, with its final "/".
QString FolderOf(const QString& file);

// A byte range of an open file.
struct Piece {
    QFile* from;
    qint64 start, length;
};
// Writes the pieces and then tail into stage (created, hidden), flushes it and
// puts it in place of target (ReplaceLargeFile); on failure stage is deleted
// and target stays as it was. done grows with the bytes copied.
bool WriteFileBeside(const QString& target, const QString& stage, const std::vector<Piece>& pieces,
                     const QByteArray& tail, ProgressSink& progress, qint64& done);

// ReplaceFile for a working file that may be large: the old file's blocks
// (from 64 MiB on) are freed on a thread of their own, as a rename over a file
// of a GiB takes a good part of a second to free them; until then it lies
// under a name the working-file clean-up removes.
bool ReplaceLargeFile(const QString& source, const QString& target);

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
