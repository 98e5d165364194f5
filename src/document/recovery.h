// Recovering the working files a crashed session left behind: finding them,
// telling what they hold, and packing them into a meeting file exactly as a
// save would. The working files themselves are only read (except that a
// rebuild of the sections a crash interrupted is first finished or undone,
// rebuild_journal.h); the caller decides when to delete them.
//
// What a recovered meeting holds:
// - every section of the table as it stood before the crash, byte for byte;
// - a take that was running, up to the last second the journal recorded as
//   on disk (uncompressed audio carries no check, so exactly that much; an
//   Ogg stream keeps every complete page whose CRC holds, ended on its last
//   complete packet and marked as the end of the stream), as a new last
//   section; a take with no audio on disk is dropped;
// - a take that had stopped: what the stop was writing (its final table),
//   an insert merged into its section as the stop would have done;
// - an insert whose take was still running, or whose stop could not join it
//   and was keeping it apart: the stored section unchanged and the take as a
//   new last section (see recovery.cpp for why);
// - the minutes parts as they lie.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "document/document_error.h"
#include "platform/progress.h"
#include "platform/settings_store.h"

namespace quillon {

// The working files of one crashed session, in one folder.
struct CrashedSession {
    enum class State {
        Idle,          // no take ran: the files as they are
        Taking,        // a take ran
        Stopping,      // the take was complete; its table (and an insert's merge) not yet in place
        Merged,        // an insert was merged; its table not yet in place
        TableWritten,  // the stop had written its table
    };
    // What recovery does with the take.
    enum class Take { None, NewSection, Inserted, Dropped };

    QString folder;  // ends in "/"
    bool vorbis = false;
    bool journal = false;  // a take journal lay there (used when it fits the files)
    bool insert = false;
    State state = State::Idle;
    int storedSections = 0;  // complete sections before the take
    int sections = 0;        // live sections of the recovered meeting
    Take take = Take::None;
    int takeSection = 0;     // the section that holds the take
    double takeSeconds = 0;  // seconds of the take that are kept
    QDateTime lastWritten;   // the newest change to any of the files
    QStringList minutesParts;
    QString problem;  // why it can't be recovered; empty when it can
    QString note;     // what recovery set aside, such as a journal that did not fit the files

    bool recoverable() const { return problem.isEmpty(); }
    // Whether the files hold anything of the user's: sections, a take, or
    // minutes text beyond the date a new meeting starts with.
    bool holdsWork() const;
};

QString StateText(CrashedSession::State state);

// The folders where working files may lie: the system mode's private folder,
// the custom temporary folder and the meeting folders the settings name (the
// current folder, the current and recent meeting files' folders), and in the
// system mode the system temporary folder that earlier versions used;
// existing ones only, each once. Nothing else is searched.
QStringList DefaultRecoveryFolders(const SettingsStore& settings);

// Moves the files of the user's own that look like working files ("~$ov*")
// out of a folder others can write to, into the user's private subfolder
// there (PrivateSubfolderName), mode 0600. Files of other users and links
// stay where they are. Returns the files moved.
QStringList AdoptWorkingFiles(const QString& sharedFolder);

// What a crashed session left in folder; nullopt when there is no cassette,
// footer or journal, or when the folder is not the user's own or others can
// write to it.
std::optional<CrashedSession> InspectWorkingFiles(const QString& folder);

// The sessions found in folders and their private subfolders, the most
// recently written first. Only folders of the user's own that nobody else
// can write to are inspected; a shared folder's own files are adopted first.
QList<CrashedSession> FindCrashedSessions(const QStringList& folders);

struct RecoveryResult {
    bool ok = false;
    QString error;
    // What the save reported on the way (a meeting file that could not be
    // created, a working file that did not open), in order.
    DocumentErrors errors;
    CrashedSession session;  // as recovered
};

// Packs the crashed session in folder into meetingFile: assembled in a folder
// beside it, then saved as the program saves (written beside, flushed,
// renamed into place). An existing meetingFile is replaced only on success.
RecoveryResult RecoverSession(const QString& folder, const QString& meetingFile,
                              ProgressSink* progress = nullptr);

}  // namespace quillon
