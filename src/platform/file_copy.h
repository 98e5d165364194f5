// Copying byte ranges between files, in the kernel where it can.
#pragma once

#include <QFile>
#include <functional>

namespace quillon {

// Copies length bytes of `from`, starting at start, to `to` at its current
// position, which then stands after them. progress (when given) receives the
// bytes copied so far after each step. False when a read or write failed.
bool CopyFileRange(QFile& from, qint64 start, qint64 length, QFile& to,
                   const std::function<void(qint64)>& progress = {});

// Puts source in the place of target in one step (same volume), so that one of
// them always exists, and makes the rename itself durable.
bool ReplaceFile(const QString& source, const QString& target);

// Flushes a folder's entries (renames, links, deletions) to the disk.
bool SyncFolder(const QString& folder);

// Replaces file whole with bytes: written beside it, flushed to disk and
// renamed over it, so that a crash leaves the old content or the new.
bool WriteFileAtomically(const QString& file, const QByteArray& bytes);

}  // namespace quillon
