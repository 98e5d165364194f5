// Rearrange Sections: the working cassette rewritten so that its audio and
// its section table follow a new list of sections (moved, deleted, merged).
//
// Either the old or the new cassette is in place at every moment, each with a
// table that matches its audio, whatever stops the rebuild (a crash, a full
// disk): an uncompressed cassette is written beside as "~$ovmrearr.cas",
// flushed and renamed over the working cassette; a compressed one is staged
// under names of its own and committed through a journal
// (document/rebuild_journal.h).
#pragma once

#include <QString>
#include <vector>

#include "editing/section_entries.h"
#include "platform/progress.h"

namespace quillon {

class MeetingDocument;

enum class RebuildError {
    None,
    NoRoom,          // the temporary folder's volume has less room than the cassette takes
    InvalidEntries,  // an entry names a range or a section the cassette does not have
    CannotOpen,      // a working file is missing or does not open
    CannotCreate,    // a new working file cannot be created
    WriteFailed,     // writing the new cassette failed (a full disk, an I/O error)
    MergeFailed,     // joining the files of a merged entry failed
};

struct RebuildResult {
    RebuildError error = RebuildError::None;
    QString file;          // the working file concerned, when there is one
    qint64 needed = 0;     // NoRoom: the bytes the rebuild asks for
    qint64 available = 0;  // NoRoom: the bytes free in the temporary folder

    bool ok() const { return error == RebuildError::None; }
    explicit operator bool() const { return ok(); }
};

// Rewrites the working cassette of doc: section i + 1 is entries[i], its
// audio the entry's ranges (uncompressed) or section files (compressed)
// joined in order, its name text the entry's. Checks the free space first and
// returns NoRoom before touching anything. On success the cassette's table is
// reloaded (SectionCount = entries.size(), the first section current, its
// start the position) and the cassette stream is closed; on failure the old
// cassette is as it was. Progress goes to progress, or to the document's.
RebuildResult RebuildCassette(MeetingDocument& doc, const std::vector<RebuildEntry>& entries,
                              ProgressSink* progress = nullptr);

}  // namespace quillon
