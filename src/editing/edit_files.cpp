/*
 * Implements the shared file steps on Linux calls. AppendRange copies one byte range through
 * CopyFileRange, adding its bytes to a running total that several calls share, and starts
 * writeback as it goes. WriteFileBeside chains AppendRange over the pieces into a hidden stage
 * file, adds the tail, flushes, and swaps the stage in through ReplaceLargeFile. ReplaceLargeFile
 * keeps a large old target alive under a ".old" hard link so that its blocks are freed on a
 * detached thread. LinkOrCopy and SyncPath give a file a second name and flush it.
 */
#include "editing/edit_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <thread>

#include "document/take_journal.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon::edit_files {

bool AppendRange(QFile& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress, qint64& done) {
    // One call: the kernel copies without a buffer of ours, in steps it
    // reports; through memory it goes in bounded chunks.
    const qint64 before = done;
    // done runs across calls, so the callback's count for this range is added to its value on
    // entry: with done at 1000 and 500 bytes of this range copied, done becomes 1500.
    return CopyFileRange(from, start, length, to, [&](qint64 copied) {
        done = before + copied;
        progress.advance(done);
        // Writing back as the copy goes leaves less for the final flush.
        ::sync_file_range(to.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    });
}

bool ReplaceLargeFile(const QString& source, const QString& target) {
    // Smaller files are freed at once, which takes no time worth a thread.
    constexpr qint64 kLarge = qint64(64) << 20;
    if (FileSize(target) < kLarge) return ReplaceFile(source, target);
    const QString old = target + QStringLiteral(".old");
    // link() fails when the name already exists, so a leftover ".old" is removed first.
    QFile::remove(old);
    // When the link fails, the replace still goes ahead and frees the old blocks itself.
    const bool kept = ::link(QFile::encodeName(target).constData(), QFile::encodeName(old).constData()) == 0;
    if (!ReplaceFile(source, target)) {
        // The target still holds its old data, so only the extra name is dropped.
        if (kept) QFile::remove(old);
        return false;
    }
    // The thread captures its own copy of the encoded name, so it outlives this call.
    if (kept) std::thread([name = QFile::encodeName(old)] { ::unlink(name.constData()); }).detach();
    return true;
}

QString FolderOf(const QString& file) {
    return QFileInfo(file).absolutePath() + QLatin1Char('/');
}

bool WriteFileBeside(const QString& target, const QString& stage, const std::vector<Piece>& pieces,
                     const QByteArray& tail, ProgressSink& progress, qint64& done) {
    auto out = TryOpenWorkingFile(stage, fmCreate);
    if (!out) return false;
    SetHidden(stage);
    bool ok = true;
    for (const Piece& p : pieces) {
        ok = AppendRange(*p.from, p.start, p.length, *out, progress, done);
        if (!ok) break;
    }
    // The && chain skips the tail once a piece has failed.
    ok = ok && out->write(tail) == tail.size() && SyncFile(*out);
    // The stage is closed before it is renamed over the target.
    out.reset();
    ok = ok && ReplaceLargeFile(stage, target);
    if (!ok)
        QFile::remove(stage);
    else
        SetHidden(target);
    return ok;
}

bool LinkOrCopy(const QString& from, const QString& to) {
    QFile::remove(to);
    // link() fails on an existing name, hence the remove above; a link needs only its directory
    // entry flushed.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return SyncPath(to);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    auto out = TryOpenWorkingFile(to, fmCreate);
    bool ok = out && CopyFileRange(in, 0, in.size(), *out) && SyncFile(*out);
    out.reset();
    if (!ok)
        QFile::remove(to);
    else
        SetHidden(to);
    return ok;
}

bool SyncPath(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && SyncFile(f);
}

}  // namespace quillon::edit_files
