// The working files of the open meeting and the temporary folder that holds
// them: names, the folder rules, moving them when the folder changes, and
// deleting them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quillon {

// Where the working files go ("TempFolderSelection").
enum class TempFolderMode { Current = 0, System = 1, Custom = 2 };

// What the folder logic needs from the cassette and the window around it.
class WorkingFilesClient {
public:
    virtual ~WorkingFilesClient() = default;
    virtual bool cassTypeIsVorbis() const = 0;
    virtual int messageNumber() const = 0;
    // True while the cassette stream is open (not asleep).
    virtual bool cassetteOpen() const = 0;
    virtual void closeCassette() = 0;
    // Opens the cassette file for read-write, deny write, when it exists;
    // otherwise leaves the cassette closed.
    virtual void reopenCassette(const QString& cassetteFile) = 0;
    // The minutes autosave timer.
    virtual void stopAutosave() = 0;
    virtual void restartAutosave() = 0;
    // A long operation runs: file commands wait, the pointer shows it.
    virtual void setBusy(bool busy) = 0;
};

class WorkingFiles {
public:
    // Fixed names inside the temporary folder.
    static inline const QString kCassette = QStringLiteral("~$ovqln.cas");
    static inline const QString kFooter = QStringLiteral("~$ovqln.xf");
    static inline const QString kRtf = QStringLiteral("~$ovqln.rtf");
    static inline const QString kInsert = QStringLiteral("~$ovqln.ins");
    static inline const QString kPcmCompaction = QStringLiteral("~$qlntmpf.tmp");
    static inline const QString kFooterCompaction = QStringLiteral("~$ovftr.xf");
    static inline const QString kSettingsTest = QStringLiteral("~$ovqln.tst");
    // The journal that keeps a running take recoverable (take_journal.h), and
    // an insert's merged audio while it is written beside its target.
    static inline const QString kJournal = QStringLiteral("~$ovqln.jnl");
    static inline const QString kMerge = QStringLiteral("~$ovqln.mrg");
    static const QStringList kMinutesParts;  // "_Strings", "_Present", ...

    // Section n's audio of a compressed cassette: "~$ovqln_" + n + ".cas".
    static QString sectionFileName(int n);
    // Deletes "~$ovqln_1.cas", "~$ovqln_2.cas", ... in folder up to the first
    // that is not there.
    static void DeleteSectionFiles(const QString& folder);
    // A minutes part built on an RTF base name: "…/~$ovqln_Present_0.rtf".
    static QString minutesPartName(const QString& rtfFileName, const QString& part);

    explicit WorkingFiles(WorkingFilesClient& client);

    // --- folder state
    QString TempFolder() const { return m_tempFolder; }
    // Chooses the real folder from the mode and moves or drops the working files.
    void setTempFolder(const QString& meetingFolder);
    QString CurrentFolder() const { return m_currentFolder; }
    // Also sets the temporary folder and stores the setting "CurrentFolder";
    // writeSetting receives that write.
    void setCurrentFolder(const QString& folder);
    // Sets the field only (settings loading decides the temporary folder later).
    void assignCurrentFolder(const QString& folder) { m_currentFolder = folder; }

    TempFolderMode mode() const { return m_mode; }
    void setMode(TempFolderMode m) { m_mode = m; }
    QString customTempFolder() const { return m_customTempFolder; }
    void setCustomTempFolder(const QString& f) { m_customTempFolder = f; }
    bool moveWorkingFiles() const { return m_moveWorkingFiles; }
    void requestMove() { m_moveWorkingFiles = true; }

    QString MyMeetingsFolder() const { return m_myMeetingsFolder; }
    // Computes and creates the default meeting folder under documentsFolder.
    void initMyMeetingsFolder(const QString& documentsFolder);

    // Hook for the setting "CurrentFolder" (the settings store, in the program).
    void setSettingWriter(std::function<void(const QString&)> write) {
        m_writeCurrentFolder = std::move(write);
    }

    // --- names
    // The cassette file: "~$ovqln.cas", or for a compressed cassette the
    // current section's file, created empty when section 1 is asked for and missing.
    QString FTmpCassetteFileName();
    QString storedCassetteFileName() const { return m_cassette; }
    QString FTmpFooterFileName() const { return m_footer; }
    QString FTmpRTFFileName() const { return m_rtf; }
    QString FTmpInsertFileName() const { return m_insert; }
    QStringList minutesPartFiles() const;
    QString TempFile(const QString& name) const { return m_tempFolder + name; }

    // Deletes every working file of the current folder.
    void DeleteWorkingFiles();

    // True when the last folder change had to keep the old folder because the
    // files could not be moved.
    bool lastMoveFailed() const { return m_lastMoveFailed; }

private:
    void setNames(const QString& folder);
    bool moveAll(const QString& oldCassette, const QString& oldFooter, const QString& oldRtf,
                 const QString& oldInsert, const QString& oldFolder, const QStringList& oldSections,
                 const QString& newFolder);

    WorkingFilesClient& m_client;
    std::function<void(const QString&)> m_writeCurrentFolder;

    QString m_tempFolder;
    QString m_currentFolder;
    QString m_customTempFolder;
    QString m_myMeetingsFolder;
    TempFolderMode m_mode = TempFolderMode::System;
    bool m_moveWorkingFiles = false;
    bool m_lastMoveFailed = false;

    QString m_cassette;
    QString m_footer;
    QString m_rtf;
    QString m_insert;
};

}  // namespace quillon
