/*
 * Rewrites the working cassette to follow a list of rebuild entries, taking the uncompressed or
 * the compressed path by the cassette's format. The uncompressed path copies the entries' byte
 * ranges out of the one cassette file into a file written beside it, followed by a freshly
 * numbered trailing table. The compressed path keeps, links, copies or merges section files under
 * staged names, writes a staged footer and commits the set through a journal. Both paths check
 * free space and the entries before changing anything, close the cassette stream, and end by
 * reading the new table back through Reload.
 */
#include "editing/rebuild_cassette.h"

#include <QFileInfo>
#include <limits>

#include "codec/ogg_vorbis.h"
#include "document/meeting_document.h"
#include "document/rebuild_journal.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "editing/edit_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

using edit_files::FolderOf;
using edit_files::ProgressScope;

RebuildResult Fail(RebuildError error, const QString& file = {}) {
    RebuildResult r;
    r.error = error;
    r.file = file;
    return r;
}

// Room for a copy of the whole cassette, as the rebuild may need one.
std::optional<RebuildResult> NoRoom(const QString& folder, qint64 needed) {
    const qint64 free = volumes().freeBytes(folder);
    // A negative free count is taken as unknown and lets the rebuild go on; only a known shortfall
    // returns NoRoom, with both figures filled in.
    if (free < 0 || free >= needed) return std::nullopt;
    RebuildResult r = Fail(RebuildError::NoRoom, folder);
    r.needed = needed;
    r.available = free;
    return r;
}

QByteArray Record(int number, qint64 start, qint64 end, const QString& nameText) {
    return EncodeRecord(number, start, end, MakeNameField(EncodeNameText(nameText)));
}

// The table read back into the cassette: count, first section, position.
void Reload(Cassette& c) {
    // The rate and read window of the old layout are dropped before the table is read again, so
    // nothing cached from before the rebuild is used; the stream is left closed.
    c.VorbisRateStale = true;
    c.InvalidateReadWindow();
    c.ReadTableAfterOpen();
    c.closeStream();
}

RebuildResult RebuildPcm(MeetingDocument& doc, const std::vector<RebuildEntry>& entries,
                         ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const QString cassetteFile = doc.files.FTmpCassetteFileName();
    const QString folder = FolderOf(cassetteFile);
    if (!QFileInfo(cassetteFile).isFile()) return Fail(RebuildError::CannotOpen, cassetteFile);
    if (auto r = NoRoom(folder, FileSize(cassetteFile))) return *r;

    c.closeStream();
    // Leftovers of an earlier interrupted rebuild are settled before a new stage file is written
    // in the same folder.
    CompleteInterruptedRebuild(folder);
    QFile in(cassetteFile);
    if (!in.open(QIODevice::ReadOnly)) return Fail(RebuildError::CannotOpen, cassetteFile);
    const auto table = ReadSectionTable(in, false);
    if (!table) return Fail(RebuildError::CannotOpen, cassetteFile);
    const qint64 audioEnd = table->markerOffset;

    qint64 total = 0;
    for (const RebuildEntry& e : entries) {
        for (const auto& [start, end] : e.ranges) {
            // Each range must lie inside the audio, ending no later than the table marker; an
            // empty range (start equal to end) passes and adds nothing.
            if (start < 0 || end < start || end > audioEnd) return Fail(RebuildError::InvalidEntries);
            total += end - start;
        }
    }
    // Records hold 32-bit offsets, so the new audio, the sum of all ranges, must fit a qint32.
    if (total > std::numeric_limits<qint32>::max() || qsizetype(entries.size()) > kMaxPcmRecords)
        return Fail(RebuildError::InvalidEntries);

    const QString stage = folder + RebuildJournal::kPcmStage;
    bool ok = true;
    {
        ProgressScope scope(progress, kProgressGenerating, total);
        std::vector<edit_files::Piece> pieces;
        QByteArray newTable =
            Le32(kTableMarker) + Le32(PcmFormatWord(c.SampleRate, c.BitsPerSample, c.Channels));
        // at is the write offset in the new audio. Example: entries {[0,100)} and {[300,400),
        // [100,150)} give record 1 from 0 to 100 and record 2 from 100 to 250.
        qint64 at = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const qint64 start = at;
            for (const auto& [from, to] : entries[i].ranges) {
                pieces.push_back({&in, from, to - from});
                at += to - from;
            }
            newTable += Record(int(i + 1), start, at, entries[i].nameText);
        }
        qint64 done = 0;
        ok = edit_files::WriteFileBeside(cassetteFile, stage, pieces, newTable, progress, done);
        in.close();
    }
    if (!ok) return Fail(RebuildError::WriteFailed, stage);
    Reload(c);
    return {};
}

RebuildResult RebuildOgg(MeetingDocument& doc, const std::vector<RebuildEntry>& entries,
                         ProgressSink& progress) {
    Cassette& c = doc.cassette;
    const QString footerFile = doc.files.FTmpFooterFileName();
    const QString folder = FolderOf(footerFile);
    const int oldCount = c.SectionCount;
    auto sectionFile = [&](int n) { return folder + WorkingFiles::sectionFileName(n); };

    if (!QFileInfo(footerFile).isFile()) return Fail(RebuildError::CannotOpen, footerFile);
    qint64 needed = FileSize(footerFile);
    // The room asked for is the footer plus every old section file, since any of them may be
    // copied or merged.
    for (int n = 1; n <= oldCount; ++n) needed += FileSize(sectionFile(n));
    if (auto r = NoRoom(folder, needed)) return *r;

    qint64 total = 0;
    // New section numbers run from 1 to entries.size(), which must stay below kDeletedSection.
    if (qsizetype(entries.size()) >= kDeletedSection) return Fail(RebuildError::InvalidEntries);
    for (const RebuildEntry& e : entries) {
        for (int n : e.numbers) {
            if (n < 1 || n > oldCount) return Fail(RebuildError::InvalidEntries);
            if (!QFileInfo(sectionFile(n)).isFile()) return Fail(RebuildError::CannotOpen, sectionFile(n));
            total += FileSize(sectionFile(n));
        }
    }

    c.closeStream();
    CompleteInterruptedRebuild(folder);
    // Whatever fails below leaves only staging files, which this removes.
    auto rollBack = [&](RebuildError error, const QString& file) {
        CompleteInterruptedRebuild(folder);
        return Fail(error, file);
    };

    RebuildJournal journal;
    journal.sections = int(entries.size());
    journal.oldSections = oldCount;
    QByteArray footer = Le32(kTableMarker) + Le32(OggFormatWord(c.OggQuality, c.SampleRate));
    {
        ProgressScope scope(progress, kProgressMerging, total);
        qint64 done = 0;
        TOvOggVorbis codec;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const RebuildEntry& e = entries[i];
            const int number = int(i + 1);
            const QString staged = folder + RebuildJournal::stagedSectionName(number);
            QString result = staged;
            // An entry whose only part already has the entry's new number stays in place unstaged.
            // A single part with another number is linked or copied under the staged name, and two
            // or more parts are joined by the codec.
            if (e.numbers.size() == 1 && e.numbers[0] == number) {
                result = sectionFile(number);  // stays where it is
            } else if (e.numbers.size() == 1) {
                if (!edit_files::LinkOrCopy(sectionFile(e.numbers[0]), staged))
                    return rollBack(RebuildError::CannotCreate, staged);
            } else {
                QStringList sources;
                for (int n : e.numbers) sources << sectionFile(n);
                QFile::remove(staged);
                bool merged = false;
                try {
                    merged = !sources.isEmpty() && codec.Merge(sources, staged);
                } catch (const std::exception&) {
                    merged = false;  // a section file the codec cannot read
                }
                if (!merged) return rollBack(RebuildError::MergeFailed, staged);
                if (!edit_files::SyncPath(staged)) return rollBack(RebuildError::WriteFailed, staged);
                SetHidden(staged);
            }
            // Only staged files are listed in the journal, so the commit moves just those over
            // their section names.
            if (result == staged) journal.staged << number;
            // Compressed records start at 0 and end at the section file's size.
            footer += Record(number, 0, FileSize(result), e.nameText);
            // Progress counts source bytes, matching the total summed above, so a merged entry
            // advances by the sizes of all its parts.
            for (int n : e.numbers) done += FileSize(sectionFile(n));
            progress.advance(done);
        }
    }

    const QString stagedFooter = folder + RebuildJournal::kStagedFooter;
    {
        auto out = TryOpenWorkingFile(stagedFooter, fmCreate);
        if (!out) return rollBack(RebuildError::CannotCreate, stagedFooter);
        if (out->write(footer) != footer.size() || !SyncFile(*out))
            return rollBack(RebuildError::WriteFailed, stagedFooter);
    }
    SetHidden(stagedFooter);
    if (!SyncFolder(folder)) return rollBack(RebuildError::WriteFailed, folder);

    // From here on the new set is the cassette: once the journal is in place a
    // crash finishes the commit at the next start.
    if (!journal.write(folder) && !QFileInfo(folder + RebuildJournal::kJournal).isFile())
        return rollBack(RebuildError::WriteFailed, folder + RebuildJournal::kJournal);
    // The journal write may report a failure and still leave the journal file; the rebuild goes on
    // in that case, because a journal in place is what lets the commit be finished. A failed
    // commit is retried through CompleteInterruptedRebuild. The table is reloaded either way,
    // since the files may already have changed.
    const bool committed = CommitRebuild(folder, journal) || CompleteInterruptedRebuild(folder);
    Reload(c);
    if (!committed) return Fail(RebuildError::WriteFailed, folder + RebuildJournal::kJournal);
    return {};
}

}  // namespace

RebuildResult RebuildCassette(MeetingDocument& doc, const std::vector<RebuildEntry>& entries,
                              ProgressSink* progress) {
    // Without a sink given, progress goes to the document's own sink.
    ProgressSink& sink = progress ? *progress : *doc.progress();
    return doc.cassette.isVorbis() ? RebuildOgg(doc, entries, sink) : RebuildPcm(doc, entries, sink);
}

}  // namespace quillon
