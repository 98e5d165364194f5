// Rebuilding a compressed cassette (Rearrange Sections) without ever leaving
// a mix of old and new files. The new section files and footer are first
// staged under names of their own beside the working files, with the old set
// untouched; once all of them are on disk a small journal says so, and only
// then are the staged files renamed into place. After a crash:
//
//   journal there    the staged set was complete: the commit is finished
//                    (roll forward); every step of it can run twice;
//   no journal       staging files are left-overs of a rebuild that never
//                    committed: they are deleted (roll back), the old set
//                    is the cassette.
//
// An uncompressed rebuild is one file written beside and renamed over the
// cassette; its left-over is deleted the same way.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "platform/file_copy.h"

namespace quillon {

struct RebuildJournal {
    int sections = 0;     // live sections of the new cassette
    int oldSections = 0;  // of the old one
    QList<int> staged;    // the section numbers that have a staged file

    // File names inside the temporary folder.
    static inline const QString kJournal = QStringLiteral("~$ovrearr.jnl");
    // A journal that was being written (see WriteFileAtomically).
    static inline const QString kJournalNew = QStringLiteral("~$ovrearr.jnl.new");
    static inline const QString kStagedFooter = QStringLiteral("~$ovrearr.xf");
    // The new uncompressed cassette while it is written.
    static inline const QString kPcmStage = QStringLiteral("~$ovmrearr.cas");
    // The staged file of new section n: "~$ovrearr_" + n + ".cas".
    static QString stagedSectionName(int n);

    // Writes the journal beside, flushes it and renames it into place; the
    // folder is flushed too. folder ends in "/".
    bool write(const QString& folder) const;
    // The journal of folder; nullopt when there is none or it does not read.
    static std::optional<RebuildJournal> read(const QString& folder);
};

// Renames the staged files into place, deletes the old section files beyond
// the new count and the journal. Idempotent: what was done already is skipped.
bool CommitRebuild(const QString& folder, const RebuildJournal& journal);

// Finishes or undoes a compressed rebuild a crash interrupted (see above) and
// deletes an uncompressed rebuild's left-over. True when the folder holds one
// consistent cassette afterwards (also when there was nothing to do).
bool CompleteInterruptedRebuild(const QString& tempFolder);

}  // namespace quillon
