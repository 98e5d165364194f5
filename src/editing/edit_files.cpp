#include "editing/edit_files.h"

#include <fcntl.h>
#include <unistd.h>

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
    QFile::remove(old);
    const bool kept = ::link(QFile::encodeName(target).constData(), QFile::encodeName(old).constData()) == 0;
    if (!ReplaceFile(source, target)) {
        if (kept) QFile::remove(old);
        return false;
    }
    if (kept) std::thread([name = QFile::encodeName(old)] { ::unlink(name.constData()); }).detach();
    return true;
}

bool LinkOrCopy(const QString& from, const QString& to) {
    QFile::remove(to);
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
