// The open meeting as one model: its working files, cassette and minutes, and
// the document commands (new, open, save, save as, close, recent files) with
// the meeting file container behind them. Windows call it and implement
// DocumentHost to show what it reports.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "document/cassette.h"
#include "document/document_state.h"
#include "document/minutes.h"
#include "document/working_files.h"
#include "platform/messenger.h"
#include "platform/progress.h"
#include "platform/settings_store.h"

namespace quillon {

// What the document needs from the window around it. The defaults suit a
// program without a window (command-line tools, tests).
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual bool isPlaying() const { return false; }
    virtual bool isRecording() const { return false; }
    virtual void stopRecording() {}
    virtual void saveSettings() {}
    // The save dialog, starting at a name; nullopt when cancelled.
    virtual std::optional<QString> askSaveAsName(const QString&) { return std::nullopt; }
    // The save error dialog with its text; true when the user chose Export.
    virtual bool showSaveError(const QString&) { return false; }
    virtual void stopAutosave() {}
    virtual void restartAutosave() {}
    virtual void setBusy(bool) {}
    virtual void clearLevelDisplay() {}
    virtual void setAudioEditorEnabled(bool) {}

    // What the window shows of the meeting.
    virtual void showTicker(const QString&) {}
    virtual void setTickerHint(const QString&) {}
    virtual void setCounterHint(const QString&) {}
    virtual void setTransportHints(const QString& /*play*/, const QString& /*previous*/,
                                   const QString& /*next*/) {}
    virtual void showSectionCounter(const QString&) {}
    virtual void showTimeCounter(const QString&) {}
    // "Delete Section", "Go To Section", "Rearrange Sections", "Edit Section Name".
    virtual void enableSectionItems(bool /*del*/, bool /*goTo*/, bool /*rearrange*/, bool /*editName*/) {}
    virtual void enableSendItem(bool) {}
};

// A new meeting's sound quality, as the new-file dialog chooses it.
struct NewMeetingFormat {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 8;
    bool ogg = false;
    int oggQuality = 3;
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

    MeetingDocument(SettingsStore& store, const Messenger& messenger, DocumentHost& host);

    DocumentState state;
    WorkingFiles files;
    Cassette cassette;
    Minutes minutes;
    // Records, plays and edits compressed sections.
    TOvOggVorbis OvOggVorbis1;
    // Answers position and length queries of compressed sections.
    TOvOggVorbis OvOggVorbisPos;

    void setProgress(ProgressSink* p);
    void setSaveErrorTexts(const QStringList& texts);  // the seven texts, or empty for English
    static QStringList builtInSaveErrorTexts();

    // --- commands of the window
    // The save question; false when the user chose Cancel.
    bool AskToSave();
    // New: forgets the current meeting and returns its name, for CancelNew.
    QString BeginNew();
    void FinishNew(const NewMeetingFormat& format);
    void CancelNew(const QString& remembered);
    // Opens a meeting file chosen by the user (the open dialog or a recent file).
    void OpenFile(const QString& path);
    // Save: false when it failed or needed a name the user did not give.
    bool Save1Click();
    // Save As with a chosen name (asks before overwriting).
    bool SaveAs(const QString& name);
    void Close1Click();

    // --- the container
    bool OpenMeeting(const QString& path);
    bool OpenCore(const QString& path);
    int UnpackMeeting(const QString& path);
    bool ValidateCassette();
    bool SaveMeeting(const QString& path, Kind kind);
    int PackMeeting(const QString& path, Kind kind);
    // PackMeeting without writing the minutes fields first: the minutes parts
    // are packed as they lie in the working folder (recovery packs files it
    // did not load).
    int PackWorkingFiles(const QString& path, Kind kind);
    void NewEmptyMeeting(const QString& path);
    QString DefaultMeetingName() const;
    void UpdateRecentFiles(const QString& path);
    // The recent files that exist, newest first (at most five).
    QStringList RecentFiles() const;
    // Moves the working files of a compressed meeting and the minutes parts
    // out as plain files in the temporary folder; returns their paths.
    QStringList ExportWorkingFiles();
    QString lowSpaceSaveErrorText(const QString& drive) const;
    QString generalSaveErrorText() const;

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
    void showEmptyTicker();
    void showSectionState();
    void writeFormatSettings();
    QString driveText(const QString& path) const;

    SettingsStore& m_store;
    Messenger m_messenger;
    DocumentHost& m_host;
    NoProgress m_noProgress;
    ProgressSink* m_progress = &m_noProgress;
    QStringList m_saveErrorTexts;
    QString m_tickerFileName;
    qint64 m_openedCassetteSize = 0;
    CodecLengthProvider m_lengths{OvOggVorbisPos};
};

}  // namespace quillon
