// The take journal: a small working file, "~$ovqln.jnl", that keeps a running
// take recoverable. While a take runs the section table of the cassette is
// not on disk in a usable form (an uncompressed take writes over the old
// table, a compressed cassette's footer is rewritten at the stop), so the
// journal holds the saved table, how far the take's audio is safely on disk,
// and at the stop the table that is about to be written. After a crash,
// recovery.h reads it together with the working files.
//
// Contract with the recording code (every call returns false when the
// journal could not be written; the take should then stop, as on a full disk):
//
//   begin(take)      before anything of the take is written or moved: before
//                    the first captured block, before an insert's stored Ogg
//                    section is moved to the insert file. Written beside,
//                    flushed, renamed into place, the folder flushed.
//   advance(bytes)   at least once a second while the take runs (also while
//                    paused), and only AFTER the take's file is on disk up to
//                    `bytes`: PCM, SyncFile() on the cassette or insert file,
//                    bytes = the take's audio bytes in that file; Ogg, bytes =
//                    TOvOggVorbis::syncEncodeFile(), the length of the take's
//                    Ogg file. Rewrites one 64-byte slot in place.
//   stopping(final)  at the stop, once the take's audio is complete and on
//                    disk (PCM: SyncFile; Ogg: after FinishEncode, SyncFile
//                    on the section file) and before the table or the
//                    cassette is touched: before an insert's merge and before
//                    the table is written back.
//   finish()         once the table is back in place and flushed (SyncFile),
//                    or when a take that began did not start after all:
//                    deletes the journal and flushes the folder.
//
// Inserts: an uncompressed insert is merged with MergePcmInsert, a compressed
// one with MergeOggInsert (insert_merge.h; the Ogg take stays under the
// section's name and the stored section in the insert file until then, with
// no swapping of the two); both put the merged file in place by one rename,
// which is what lets recovery tell the phases apart:
//
//   taking        no stopping record: the take is kept up to the last advance.
//   stopping      stopping record, the merge not done (PCM: the cassette still
//                 has its size from begin; Ogg: the take still lies under the
//                 section's name with takeBytes, the stored section in the
//                 insert file), or a new section's table not yet complete.
//   merged        stopping record, the merged file in place, table not yet.
//   table written stopping record, the final table in place.
//   kept apart    (Ogg) stopping record, the take could not be joined: it
//                 lies whole under the name of a new last section, and the
//                 stored section goes back under its own name.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <optional>

#include "document/section_table.h"

namespace quillon {

// Writes what the file buffers and waits until its data is on the disk.
bool SyncFile(QFile& file);

class TakeJournal {
public:
    // What begin() records.
    struct Take {
        // The cassette's format; `vorbis` tells the kind (Ogg Vorbis or PCM).
        CassetteFormat format;
        bool insert = false;  // an insert into section `section`, else a new section
        // PCM new section: where the old table began (the take overwrites it);
        // PCM insert: the insert point in the cassette; Ogg new section: 0;
        // Ogg insert: the insert point in raw bytes of the stored section file.
        qint64 start = 0;
        // The size of what the take changes when it began: PCM, the cassette;
        // Ogg insert, the stored section file; Ogg new section, 0.
        qint64 sizeBefore = 0;
        // The number the take becomes (new section) or goes into (insert).
        int section = 0;
        // The working file the audio goes to: "~$ovqln.cas" (PCM new section),
        // "~$ovqln.ins" (PCM insert), "~$ovqln_<section>.cas" (Ogg). Only its
        // name is kept: it lies beside the journal.
        QString file;
        // The table as it was, byte for byte: PCM, from the marker to the end
        // of the cassette; Ogg, the whole footer.
        QByteArray savedTable;
        // Colour prefixes of a record name (mnameTextColor1 and 2).
        QString c1, c2;
        QDateTime startTime;
    };

    // What stopping() records.
    struct Final {
        // Where the final table goes (PCM: its offset in the cassette, right
        // behind the take after an insert's merge; Ogg: 0) and the table as
        // it will stand after the stop (PCM: from the marker to the end of
        // the cassette; Ogg: the whole footer).
        qint64 tableOffset = 0;
        QByteArray table;
        // PCM: the cassette's size after the stop; Ogg: the section file's
        // size after the stop (-1 for an insert: known only once merged).
        qint64 finalSize = -1;
        // Inserts into a PCM cassette: the cassette's size after the merge;
        // otherwise -1.
        qint64 mergedSize = -1;
        // Ogg: the length of the take's file, complete and on disk (an Ogg
        // insert's merge is told from it). PCM: the take's audio bytes; for
        // PCM, recovery takes the take's length and the sizes above from
        // tableOffset and these are kept as a record.
        qint64 takeBytes = 0;
    };

    // A journal as recovery reads it.
    struct Contents {
        Take take;
        qint64 takeBytes = 0;  // the last advance (0 before the first)
        QDateTime advancedAt;  // when it was written
        std::optional<Final> final;
    };

    // The journal of the working files in folder.
    explicit TakeJournal(const QString& folder);
    // Closes the journal without deleting it: a journal left behind means the
    // take did not finish.
    ~TakeJournal();
    TakeJournal(const TakeJournal&) = delete;
    TakeJournal& operator=(const TakeJournal&) = delete;

    bool begin(const Take& take);
    bool advance(qint64 takeBytes);
    bool stopping(const Final& final);
    bool finish();

    bool isOpen() const { return m_fd >= 0; }
    QString fileName() const { return m_file; }

    // Reads a journal; nullopt (with the reason) when it is missing or its
    // take record is damaged. A damaged progress slot falls back to the other
    // one; a damaged stopping record counts as not written.
    static std::optional<Contents> read(const QString& file, QString* why = nullptr);

private:
    void close();

    QString m_file;
    int m_fd = -1;
    qint64 m_slotsAt = 0;
    quint64 m_sequence = 0;
};

}  // namespace quillon
