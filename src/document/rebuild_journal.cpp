/*
 * Writes, reads and applies the journal of a compressed section rebuild, and cleans up after a
 * rebuild that never reached it. The journal is five text lines: a header, the new section count,
 * the old count, the staged section numbers, then "end". CommitRebuild renames each staged section
 * and the staged footer into place, then deletes old section files past the new count. It flushes
 * the folder before and after deleting the journal. CompleteInterruptedRebuild commits when a
 * journal exists and otherwise deletes every staging name.
 */
#include "document/rebuild_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "document/take_journal.h"
#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace quillon {

namespace {

// The first journal line; read rejects a file whose first line differs.
const QByteArray kHeader = "QLNREARRANGE 1";

bool Exists(const QString& path) {
    return QFileInfo(path).isFile();
}

// rename(2): the one step that puts a staged file in place.
bool Rename(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

// For n = 3 this gives "~$ovrearr_3.cas"; the left-over pattern in CompleteInterruptedRebuild
// matches these names.
QString RebuildJournal::stagedSectionName(int n) {
    return QStringLiteral("~$ovrearr_%1.cas").arg(n);
}

bool RebuildJournal::write(const QString& folder) const {
    QByteArray text = kHeader + "\nsections " + QByteArray::number(sections) + "\nold " +
                      QByteArray::number(oldSections) + "\nstaged";
    // staged {1, 3} gives the line "staged 1 3"; an empty list leaves just "staged".
    for (int n : staged) text += ' ' + QByteArray::number(n);
    text += "\nend\n";
    // Written beside, flushed and renamed into place, the folder flushed.
    return WriteFileAtomically(folder + kJournal, text) && SetHidden(folder + kJournal);
}

std::optional<RebuildJournal> RebuildJournal::read(const QString& folder) {
    QFile f(folder + kJournal);
    // The size cap bounds what a damaged or foreign file can make this read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 65536) return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The trailing newline yields a sixth, empty element; lines past "end" are not checked.
    if (lines.size() < 5 || lines[0] != kHeader || lines[4] != "end") return std::nullopt;
    RebuildJournal j;
    bool ok1 = false, ok2 = false;
    if (!lines[1].startsWith("sections ") || !lines[2].startsWith("old ") || !lines[3].startsWith("staged"))
        return std::nullopt;
    // mid(9) skips "sections " and mid(4) below skips "old ".
    j.sections = lines[1].mid(9).toInt(&ok1);
    j.oldSections = lines[2].mid(4).toInt(&ok2);
    if (!ok1 || !ok2 || j.sections < 0 || j.oldSections < 0) return std::nullopt;
    // mid(6) leaves a leading space, so the first word is empty and skipped.
    for (const QByteArray& word : lines[3].mid(6).split(' ')) {
        if (word.isEmpty()) continue;
        bool ok = false;
        const int n = word.toInt(&ok);
        // Any number outside 1..sections rejects the whole journal rather than just that entry.
        if (!ok || n < 1 || n > j.sections) return std::nullopt;
        j.staged << n;
    }
    return j;
}

bool CommitRebuild(const QString& folder, const RebuildJournal& journal) {
    for (int n : journal.staged) {
        const QString staged = folder + RebuildJournal::stagedSectionName(n);
        const QString target = folder + WorkingFiles::sectionFileName(n);
        // A missing staged file means an earlier run already renamed it, which is what makes a
        // second run harmless.
        if (!Exists(staged)) continue;  // renamed before
        if (!Rename(staged, target)) return false;
        // A staged link of the file already under that name: rename leaves both.
        if (Exists(staged) && !QFile::remove(staged)) return false;
        SetHidden(target);
    }
    // Also runs past oldSections while files exist: sections=2, oldSections=4 removes 3 and 4, and
    // 5 if present.
    for (int n = journal.sections + 1;
         n <= journal.oldSections || Exists(folder + WorkingFiles::sectionFileName(n)); ++n) {
        const QString old = folder + WorkingFiles::sectionFileName(n);
        if (Exists(old) && !QFile::remove(old)) return false;
    }
    const QString footer = folder + RebuildJournal::kStagedFooter;
    if (Exists(footer)) {
        if (!Rename(footer, folder + WorkingFiles::kFooter)) return false;
        SetHidden(folder + WorkingFiles::kFooter);
    }
    // Everything above must be on disk before the journal goes.
    if (!SyncFolder(folder)) return false;
    // A failed remove only counts when the journal is still there.
    if (!QFile::remove(folder + RebuildJournal::kJournal) && Exists(folder + RebuildJournal::kJournal))
        return false;
    return SyncFolder(folder);
}

bool CompleteInterruptedRebuild(const QString& tempFolder) {
    const QString folder = WithSlash(tempFolder);
    if (Exists(folder + RebuildJournal::kJournal)) {
        const auto journal = RebuildJournal::read(folder);
        // A journal that does not read was never put in place whole: the
        // files are left for someone to look at rather than guessed at.
        return journal && CommitRebuild(folder, *journal);
    }
    bool ok = true;
    QStringList leftOvers = QDir(folder).entryList({QStringLiteral("~$ovrearr_*.cas")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    leftOvers << RebuildJournal::kStagedFooter << RebuildJournal::kJournalNew << RebuildJournal::kPcmStage;
    bool removed = false;
    for (const QString& name : leftOvers) {
        if (!Exists(folder + name)) continue;
        removed = true;
        if (!QFile::remove(folder + name)) ok = false;
    }
    // Only flushes when something was deleted, and its result does not change the return value.
    if (removed) SyncFolder(folder);
    return ok;
}

}  // namespace quillon
