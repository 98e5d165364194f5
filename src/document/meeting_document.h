// The open meeting as one model: its working files, cassette and minutes, and
// the document commands (new, open, save, save as, close, recent files) with
// the meeting file container behind them. The commands only change the
// document and return what went wrong as typed errors; the program around it
// asks the user, chooses the words and shows the meeting.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "document/cassette.h"
#include "document/document_error.h"
#include "document/document_state.h"
#include "document/minutes.h"
#include "document/working_files.h"
#include "platform/message_table.h"
#include "platform/progress.h"
#include "platform/settings_store.h"

namespace quillon {

// What the document tells the program around it besides the results of its
// commands. The defaults suit a program without a window.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // The minutes autosave timer, stopped while the working files move.
    virtual void stopAutosave() {}
    virtual void restartAutosave() {}
    // A long operation runs: file commands wait, the pointer shows it.
    virtual void setBusy(bool) {}
    // A failure outside the commands that return theirs: the cassette's
    // working files while the transport uses them, or an empty meeting made
    // on its own.
    virtual void documentError(const DocumentError&) {}
};

// A new meeting's sound quality, as the new-file dialog chooses it.
struct NewMeetingFormat {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 8;
    bool ogg = false;
    int oggQuality = 3;
};

// Where the open meeting came from, for what the window shows of it.
enum class MeetingOrigin {
    New,              // a new empty meeting
    File,             // a meeting file, opened with its sections
    FileWithoutTable  // a meeting file whose section table was unusable (empty cassette)
};

// What an open did.
struct OpenResult {
    bool opened = false;    // the meeting file is open
    bool changed = false;   // the open meeting changed (after a failure: a new empty meeting)
    DocumentErrors errors;  // what went wrong, in order

    explicit operator bool() const { return opened; }
};

// What a save did.
struct SaveResult {
    enum Outcome {
        Saved,
        NotSaved,        // refused before writing anything; errors say why, when anything does
        SavedAndClosed,  // saved by moving the working cassette; a new empty meeting is open
        LowSpace,        // too little room on drive: nothing was written
        Failed,          // writing failed: the previous file and the working files are as they were
    };
    Outcome outcome = NotSaved;
    QString drive;  // LowSpace: the drive that is too full
    DocumentErrors errors;

    bool saved() const { return outcome == Saved; }
    explicit operator bool() const { return saved(); }
};

class MeetingDocument : public WorkingFilesClient {
public:
    // Result codes of unpacking and packing a meeting file.
    enum UnpackResult { kUnpacked = 0, kUnpackNoSpace = 1, kUnpackFailed = 2 };
    enum PackResult { kPacked = 0, kPackedByMoving = 1, kPackNoRoom = 2, kPackFailed = 3 };
    enum Kind { kComplete = 0, kAudioOnly = 1, kTextOnly = 2 };

    // The rates of the new-file dialog in the order of the setting "RecQuality";
    // only the first five can be stored in a cassette.
    static const int kRecQualityRates[8];
    static constexpr qint64 kCopyChunk = 1048576;

    // messages gives the word that starts a new meeting's name (message 117).
    MeetingDocument(SettingsStore& store, const MessageTable& messages, DocumentHost& host);

    DocumentState state;
    WorkingFiles files;
    Cassette cassette;
    Minutes minutes;
    // Records, plays and edits compressed sections.
    TOvOggVorbis OvOggVorbis1;
    // Answers position and length queries of compressed sections.
    TOvOggVorbis OvOggVorbisPos;

    void setProgress(ProgressSink* p);
    // Lengths of compressed sections, from the position codec.
    OggLengthProvider& lengths() { return m_lengths; }

    // --- commands of the window
    // New: forgets the current meeting and returns its name, for CancelNew.
    QString BeginNew();
    DocumentErrors FinishNew(const NewMeetingFormat& format);
    // Goes back to the remembered meeting (its file, or a new empty meeting
    // under its name); an empty name changes nothing.
    DocumentErrors CancelNew(const QString& remembered);
    // Opens a meeting file chosen by the user (the open dialog or a recent
    // file); a path that is no file changes nothing.
    OpenResult OpenFile(const QString& path);
    // The current meeting has no file yet: Save needs a name.
    bool needsSaveAs() const;
    // Save As under a chosen name; an existing file is replaced only when
    // the user confirmed it.
    SaveResult SaveAs(const QString& name, bool overwriteConfirmed);
    // Closes the meeting; a new empty one takes its place.
    DocumentErrors Close();

    // --- the container
    // OpenCore, or after a failure a new empty meeting in its place.
    OpenResult OpenMeeting(const QString& path);
    OpenResult OpenCore(const QString& path);
    int UnpackMeeting(const QString& path);
    // Checks the opened cassette's table; false when it was unusable and an
    // empty cassette took its place.
    bool ValidateCassette();
    SaveResult SaveMeeting(const QString& path, Kind kind);
    int PackMeeting(const QString& path, Kind kind);
    // PackMeeting without writing the minutes fields first: the minutes parts
    // are packed as they lie in the working folder (recovery packs files it
    // did not load).
    int PackWorkingFiles(const QString& path, Kind kind);
    // Its failures go to the command that runs it, or else to the host.
    void NewEmptyMeeting(const QString& path);
    QString DefaultMeetingName() const;
    void UpdateRecentFiles(const QString& path);
    // The recent files that exist, newest first (at most five).
    QStringList RecentFiles() const;
    // Moves the working files of a compressed meeting and the minutes parts
    // out as plain files in the temporary folder; returns their paths.
    QStringList ExportWorkingFiles();

    MeetingOrigin origin() const { return m_origin; }
    // Counts the meetings that took the open one's place, so that what shows
    // the meeting can tell when one did without a command of its own (a take
    // that found the section table unusable).
    int meetingSerial() const { return m_meetingSerial; }
    // The meeting's name as the ticker starts it: a colour prefix, the file
    // name without extension and "|".
    QString TickerFileName() const { return m_tickerFileName; }
    void setTickerFileName(const QString& path);
    // The size of the working cassette when the meeting was opened, or after
    // the last take.
    qint64 openedCassetteSize() const { return m_openedCassetteSize; }
    void rememberCassetteSize() { m_openedCassetteSize = cassette.CassetteSize(); }
    ProgressSink* progress() const { return m_progress; }

    // WorkingFilesClient
    bool cassTypeIsVorbis() const override { return cassette.isVorbis(); }
    int messageNumber() const override { return cassette.MessageNumber(); }
    bool cassetteOpen() const override { return !cassette.Sleep(); }
    void closeCassette() override { cassette.closeStream(); }
    void reopenCassette(const QString& file) override { cassette.reopenIfExists(file); }
    void stopAutosave() override { m_host.stopAutosave(); }
    void restartAutosave() override { m_host.restartAutosave(); }
    void setBusy(bool busy) override;

private:
    // Keeps what goes wrong while one command runs, for its result; outside
    // the commands failures go to the host as they happen. A command run by
    // another hands its errors on with report().
    class Collecting {
    public:
        explicit Collecting(MeetingDocument& d) : m_document(d) { d.m_collecting.push_back(&m_errors); }
        ~Collecting() { m_document.m_collecting.pop_back(); }
        Collecting(const Collecting&) = delete;
        Collecting& operator=(const Collecting&) = delete;
        DocumentErrors take() { return std::exchange(m_errors, {}); }

    private:
        MeetingDocument& m_document;
        DocumentErrors m_errors;
    };

    void report(const DocumentError& error);
    void report(const DocumentErrors& errors);
    // The meeting is gone (closed, or saved by moving its cassette): a new
    // empty one under a default name.
    void replaceByNewMeeting();
    void setOrigin(MeetingOrigin origin);
    void writeFormatSettings();
    QString driveText(const QString& path) const;

    SettingsStore& m_store;
    const MessageTable& m_messages;
    DocumentHost& m_host;
    // The errors of the commands running, innermost last.
    std::vector<DocumentErrors*> m_collecting;
    NoProgress m_noProgress;
    ProgressSink* m_progress = &m_noProgress;
    MeetingOrigin m_origin = MeetingOrigin::New;
    int m_meetingSerial = 0;
    QString m_tickerFileName;
    qint64 m_openedCassetteSize = 0;
    CodecLengthProvider m_lengths{OvOggVorbisPos};
};

}  // namespace quillon
