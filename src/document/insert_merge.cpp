#include "document/insert_merge.h"

#include <QFile>
#include <QFileInfo>

#include "document/take_journal.h"
#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

constexpr qint64 kChunk = 1048576;

QString besideName(const QString& file, const QString& name) {
    return QFileInfo(file).absolutePath() + QLatin1Char('/') + name;
}

}  // namespace

qint64 MergePcmInsert(const QString& cassetteFile, const QString& insertFile, qint64 insertPoint,
                      ProgressSink& progress) {
    QFile cassette(cassetteFile), insert(insertFile);
    if (!cassette.open(QIODevice::ReadOnly) || !insert.open(QIODevice::ReadOnly)) return -1;
    const qint64 size = cassette.size(), length = insert.size();
    if (insertPoint < 0 || insertPoint > size) return -1;

    const QString merged = besideName(cassetteFile, WorkingFiles::kMerge);
    QFile::remove(merged);
    auto out = TryOpenWorkingFile(merged, fmCreate);
    if (!out) return -1;
    progress.begin(kProgressInserting, size + length);
    qint64 done = 0;
    auto copy = [&](QFile& from, qint64 start, qint64 count) {
        for (qint64 at = 0; at < count;) {
            const qint64 chunk = qMin(kChunk, count - at);
            if (!CopyFileRange(from, start + at, chunk, *out)) return false;
            at += chunk;
            done += chunk;
            progress.advance(done);
        }
        return true;
    };
    bool ok = copy(cassette, 0, insertPoint) && copy(insert, 0, length) &&
              copy(cassette, insertPoint, size - insertPoint) && SyncFile(*out);
    out.reset();
    if (ok) ok = ReplaceFile(merged, cassetteFile);
    progress.end();
    if (!ok) {
        QFile::remove(merged);
        return -1;
    }
    SetHidden(cassetteFile);
    insert.close();
    QFile::remove(insertFile);
    return length;
}

qint64 MergeOggInsert(TOvOggVorbis& codec, const QString& sectionFile, const QString& storedFile,
                      qint64 insertPoint) {
    const QString first = besideName(sectionFile, QStringLiteral("~$ovqln.sp1"));
    const QString second = besideName(sectionFile, QStringLiteral("~$ovqln.sp2"));
    const QString merged = besideName(sectionFile, WorkingFiles::kMerge);
    auto cleanUp = [&] {
        QFile::remove(first);
        QFile::remove(second);
    };
    cleanUp();
    QFile::remove(merged);
    const qint64 takeSize = FileSize(sectionFile);
    const qint64 storedSize = FileSize(storedFile);
    if (!QFileInfo::exists(sectionFile) || !QFileInfo::exists(storedFile) || insertPoint < 0) return -1;
    if (storedSize == 0) {
        // Nothing stored to merge with: the take is the section.
        QFile::remove(storedFile);
        return takeSize;
    }

    QStringList pieces;
    qsizetype take = 0;
    if (insertPoint > 0 && insertPoint < storedSize &&
        codec.FileSplit(storedFile, first, second, insertPoint, ctRawBytes)) {
        pieces = {first, sectionFile, second};
        take = 1;
    } else if (storedSize - insertPoint > insertPoint) {
        pieces = {sectionFile, storedFile};  // the insert point is the section's start
        take = 0;
    } else {
        pieces = {storedFile, sectionFile};
        take = 1;
    }
    bool ok = codec.Merge(pieces, merged);
    if (ok) {
        QFile result(merged);
        ok = OpenOwnQFile(result, OwnOpen::ReadWrite) && SyncFile(result);
    }
    if (ok) ok = ReplaceFile(merged, sectionFile);
    cleanUp();
    if (!ok) {
        QFile::remove(merged);
        return -1;
    }
    SetHidden(sectionFile);
    QFile::remove(storedFile);
    return pieces[take].toLongLong() - insertPoint;
}

}  // namespace quillon
