/*
 * Joins an insert recording into its section by writing the merged result to a working file in the
 * target's folder, syncing it to disk and renaming it over the target. The insert or stored file
 * is deleted only after that rename. MergePcmInsert copies raw byte ranges of the cassette and the
 * insert in order. MergeOggInsert either splits and joins Ogg streams with the codec when both
 * set-ups match, or re-encodes the stretches in the meeting's format when they differ. Each
 * failure path removes the merged file and the split pieces, so the inputs stay as they were.
 */
#include "document/insert_merge.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "document/take_journal.h"
#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

// Size of each copy step; progress advances once per step.
constexpr qint64 kChunk = 1048576;

// Builds a path for name in the folder of file, so the merged file lies beside its target for the
// final rename.
QString besideName(const QString& file, const QString& name) {
    return QFileInfo(file).absolutePath() + QLatin1Char('/') + name;
}

}  // namespace

// The merged file is three ranges in order: cassette [0, insertPoint), the whole insert, then
// cassette [insertPoint, size). For example, a cassette of 1000 bytes, an insert of 200 and
// insertPoint 300 give 1200 bytes, with 200 returned.
qint64 MergePcmInsert(const QString& cassetteFile, const QString& insertFile, qint64 insertPoint,
                      ProgressSink& progress) {
    QFile cassette(cassetteFile), insert(insertFile);
    if (!cassette.open(QIODevice::ReadOnly) || !insert.open(QIODevice::ReadOnly)) return -1;
    const qint64 size = cassette.size(), length = insert.size();
    // insertPoint equal to size is allowed: the insert is appended at the end and the third copy
    // moves zero bytes.
    if (insertPoint < 0 || insertPoint > size) return -1;

    const QString merged = besideName(cassetteFile, WorkingFiles::kMerge);
    // A merge file left by an earlier attempt is removed before a new one is created.
    QFile::remove(merged);
    auto out = TryOpenWorkingFile(merged, fmCreate);
    if (!out) return -1;
    progress.begin(kProgressInserting, size + length);
    qint64 done = 0;
    // Copies count bytes from start in steps of at most kChunk. done runs on across all three
    // calls, so progress is one total against size + length. A count of zero copies nothing and
    // succeeds.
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
    // The first failing step skips the rest; SyncFile puts the bytes on disk before the rename can
    // replace the cassette.
    bool ok = copy(cassette, 0, insertPoint) && copy(insert, 0, length) &&
              copy(cassette, insertPoint, size - insertPoint) && SyncFile(*out);
    // The output is closed before it is renamed over the cassette.
    out.reset();
    if (ok) ok = ReplaceFile(merged, cassetteFile);
    progress.end();
    if (!ok) {
        QFile::remove(merged);
        return -1;
    }
    // The merged file now has the cassette's name and is marked hidden like the other working
    // files.
    SetHidden(cassetteFile);
    // The insert is deleted only after the merge has replaced the cassette, so a failure above
    // leaves it for another try.
    insert.close();
    QFile::remove(insertFile);
    return length;
}

OggInsertResult MergeOggInsert(TOvOggVorbis& codec, const QString& sectionFile, const QString& storedFile,
                               qint64 insertPoint, const OggEncoding& meeting, ProgressSink& progress) {
    // The two pieces of the stored section before and after insertPoint, when it can be split.
    const QString first = besideName(sectionFile, QStringLiteral("~$ovqln.sp1"));
    const QString second = besideName(sectionFile, QStringLiteral("~$ovqln.sp2"));
    const QString merged = besideName(sectionFile, WorkingFiles::kMerge);
    // cleanUp removes only the split pieces; fail also removes the merged file and returns result
    // with ok false and the reason.
    auto cleanUp = [&] {
        QFile::remove(first);
        QFile::remove(second);
    };
    OggInsertResult result;
    auto fail = [&](const QString& why) {
        cleanUp();
        QFile::remove(merged);
        result.ok = false;
        result.error = why;
        return result;
    };
    // Leftovers of an earlier attempt are removed before anything is written.
    cleanUp();
    QFile::remove(merged);
    const qint64 takeSize = FileSize(sectionFile);
    const qint64 storedSize = FileSize(storedFile);
    if (!QFileInfo::exists(sectionFile) || !QFileInfo::exists(storedFile) || insertPoint < 0)
        return fail(QStringLiteral("the take or its section is missing"));
    // With nothing stored, no file is written or renamed: takeEnd is the take's whole size.
    if (storedSize == 0) {
        // Nothing stored to merge with: the take is the section.
        QFile::remove(storedFile);
        result.ok = true;
        result.takeEnd = takeSize;
        return result;
    }
    // A damaged section is never joined: decoders and joins skip what they
    // can't read, and that part of it would be lost.
    const auto stored = TOvOggVorbis::ReadStreamHeaders(storedFile);
    if (!stored || !OggStreamIntact(storedFile))
        return fail(QStringLiteral("the section's audio is damaged"));
    const auto take = TOvOggVorbis::ReadStreamHeaders(sectionFile);
    if (!take) return fail(QStringLiteral("the take's audio is damaged"));

    // The codec's own words for a failed split or join.
    QString codecError;
    // The codec's error handler is swapped for one that keeps the message text; Restore puts the
    // old handler back on every return from here on.
    const auto oldHandler = codec.OnErrorMsg;
    codec.OnErrorMsg = [&codecError](TOvOggVorbis&, const QString& text) { codecError = text; };
    struct Restore {
        TOvOggVorbis& codec;
        TOvOggVorbis::TErrorMsgEvent handler;
        ~Restore() { codec.OnErrorMsg = handler; }
    } restore{codec, oldHandler};

    // Same set-up: the stream pages can be joined as they are, without re-encoding.
    if (stored->setup == take->setup) {
        // What the join holds must be all of both: a page it has to skip (a
        // damaged section) would lose audio without a word.
        const auto storedLength = OggLengthOf(storedFile), takeLength = OggLengthOf(sectionFile);
        if (!storedLength || !takeLength) return fail(QStringLiteral("the section's audio is damaged"));
        QStringList pieces;
        qsizetype takeIndex = 0;
        bool split = false;
        // A split is tried only strictly inside the stored file; a codec exception counts as a
        // failed split.
        if (insertPoint > 0 && insertPoint < storedSize) {
            try {
                split = codec.FileSplit(storedFile, first, second, insertPoint, ctRawBytes);
            } catch (const std::exception&) {
                split = false;
            }
        }
        if (split) {
            pieces = {first, sectionFile, second};
            takeIndex = 1;
        } else if (storedSize - insertPoint > insertPoint) {
            pieces = {sectionFile, storedFile};  // the insert point is the section's start
            takeIndex = 0;
        } else {
            pieces = {storedFile, sectionFile};
            takeIndex = 1;
        }
        bool ok = false;
        try {
            ok = codec.Merge(pieces, merged);
        } catch (const std::exception&) {
            ok = false;
        }
        // The codec's own message is preferred when it gave one.
        if (!ok)
            return fail(codecError.isEmpty() ? QStringLiteral("the take could not be joined to the section")
                                             : codecError);
        const auto joined = OggLengthOf(merged);
        // The join may come up short by a hundredth of a second of samples, and at least one. At
        // 44100 Hz that is 441 samples less than the two lengths added.
        const qint64 slack = std::max(1, storedLength->sampleRate / 100);
        if (!joined || joined->samples < storedLength->samples + takeLength->samples - slack)
            return fail(QStringLiteral("the section's audio is damaged: not all of it could be joined"));
        result.takeEnd = pieces[takeIndex].toLongLong();
    } else {
        // Packets decode only with their own set-up: the section is made anew
        // in the meeting's format, the take where it was put.
        const auto length = OggLengthOf(storedFile);
        if (!length) return fail(QStringLiteral("the section's audio is damaged"));
        const qint64 total = length->samples;
        qint64 at = OggSampleAtRawOffset(storedFile, insertPoint);
        // An insert point at or past the stored file's end means after its last sample.
        if (insertPoint >= storedSize) at = total;
        // When no positive sample is found for an insertPoint in the second half, the take goes at
        // the end. For example, storedSize 1000 and insertPoint 700 give 300 ≤ 700.
        if (at <= 0 && insertPoint > 0 && storedSize - insertPoint <= insertPoint) at = total;
        std::vector<OggStretch> stretches;
        if (at > 0) stretches.push_back({storedFile, 0, at});
        // The take's stretch index is 0 when nothing of the stored section comes before it, else
        // 1.
        const std::size_t takeIndex = stretches.size();
        stretches.push_back({sectionFile, 0, -1});
        if (at < total) stretches.push_back({storedFile, at, -1});
        const OggReencodeResult r =
            ReencodeOggStretches(stretches, merged, meeting, progress, kProgressInserting);
        if (!r.ok) return fail(r.error);
        // The take's last sample in the output is turned back into a raw byte offset; a negative
        // offset means the merged file can't be read.
        result.takeEnd = OggRawOffsetOfSample(merged, r.ends[takeIndex]);
        result.reencoded = true;
        if (result.takeEnd < 0) return fail(QStringLiteral("the joined section can't be read back"));
    }
    bool ok = false;
    {
        // Both branches reopen the merged file and sync it to disk before the rename.
        QFile out(merged);
        ok = OpenOwnQFile(out, OwnOpen::ReadWrite) && SyncFile(out);
    }
    if (ok) ok = ReplaceFile(merged, sectionFile);
    if (!ok) return fail(QStringLiteral("the joined section could not be written (is the disk full?)"));
    // Only after the rename are the split pieces and the stored section removed.
    cleanUp();
    SetHidden(sectionFile);
    QFile::remove(storedFile);
    result.ok = true;
    return result;
}

}  // namespace quillon
