// Merging an insert recording into its section without ever leaving a
// half-rewritten file: the merged file is written beside its target as
// "~$ovqln.mrg", flushed to disk and put in place by one rename. Until that
// rename the old file and the take are untouched, so a crash or a full disk
// in the middle costs nothing (take_journal.h tells recovery which side of
// the rename it is on).
#pragma once

#include <QString>

#include "codec/ogg_reencode.h"
#include "codec/ogg_vorbis.h"
#include "platform/progress.h"

namespace quillon {

// Uncompressed cassette: the cassette becomes its audio before insertPoint,
// the whole insert file, its audio after insertPoint and the old table, which
// the caller then updates in place. Copies in 1 MiB chunks under the progress
// caption "Inserting...". Returns the insert length (the insert file's size)
// and deletes the insert file; on failure returns -1 and leaves the cassette
// and the insert file as they were. A handle the caller keeps on the cassette
// still sees the old file afterwards: close it before, reopen it after.
qint64 MergePcmInsert(const QString& cassetteFile, const QString& insertFile, qint64 insertPoint,
                      ProgressSink& progress);

// Compressed cassette: sectionFile holds the take, storedFile (the insert
// file) the section as it was, insertPoint is in raw bytes of storedFile.
// When the two streams have the same set-up, the stored section is split
// there and its pieces are joined around the take without re-encoding (at
// its start or end when it can't be split). When they differ (a section
// imported at another rate or quality, or recorded with other settings), the
// section is decoded and encoded anew with the meeting's settings, the take
// in between, under the progress caption "Inserting...". The result replaces
// sectionFile; then storedFile is deleted. On failure both files are as they
// were and error says why.
struct OggInsertResult {
    bool ok = false;
    qint64 takeEnd = 0;      // raw bytes of the merged file up to the end of the take
    bool reencoded = false;  // the set-ups differed
    QString error;
};
OggInsertResult MergeOggInsert(TOvOggVorbis& codec, const QString& sectionFile, const QString& storedFile,
                               qint64 insertPoint, const OggEncoding& meeting, ProgressSink& progress);

}  // namespace quillon
