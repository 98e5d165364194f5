#include "editing/edit_files.h"

#include <unistd.h>

#include "document/take_journal.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon::edit_files {

bool AppendRange(QFile& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress, qint64& done) {
    for (qint64 at = 0; at < length;) {
        const qint64 chunk = qMin(kChunk, length - at);
        if (!CopyFileRange(from, start + at, chunk, to)) return false;
        at += chunk;
        done += chunk;
        progress.advance(done);
    }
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
