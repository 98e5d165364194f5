#include "document/working_files.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"

namespace quillon {

const QStringList WorkingFiles::kMinutesParts = {
    QStringLiteral("_Strings"), QStringLiteral("_Present"), QStringLiteral("_Agenda"),
    QStringLiteral("_Action"),  QStringLiteral("_Closure"),
};

QString WorkingFiles::sectionFileName(int n) {
    return QStringLiteral("~$ovqln_%1.cas").arg(n);
}

void WorkingFiles::DeleteSectionFiles(const QString& folder) {
    for (int i = 1; QFile::remove(folder + sectionFileName(i)); ++i) {
    }
}

QString WorkingFiles::minutesPartName(const QString& rtfFileName, const QString& part) {
    const qsizetype dot = rtfFileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return rtfFileName + part + QStringLiteral("_0");
    return rtfFileName.left(dot) + part + QStringLiteral("_0") + rtfFileName.mid(dot);
}

WorkingFiles::WorkingFiles(WorkingFilesClient& client) : m_client(client) {}

void WorkingFiles::setNames(const QString& folder) {
    m_cassette = folder + kCassette;
    m_footer = folder + kFooter;
    m_rtf = folder + kRtf;
    m_insert = folder + kInsert;
}

QStringList WorkingFiles::minutesPartFiles() const {
    QStringList files;
    if (m_rtf.isEmpty()) return files;
    for (const QString& part : kMinutesParts) files.append(minutesPartName(m_rtf, part));
    return files;
}

QString WorkingFiles::FTmpCassetteFileName() {
    const QString folder =
        m_cassette.isEmpty() ? m_tempFolder : QFileInfo(m_cassette).path() + QLatin1Char('/');
    if (!m_client.cassTypeIsVorbis()) {
        m_cassette = folder + kCassette;
        return m_cassette;
    }
    const int n = m_client.messageNumber();
    m_cassette = folder + sectionFileName(n > 0 ? n : 1);
    if (n <= 0 && !QFileInfo::exists(m_cassette)) {
        const int fd = OpenOwnFile(m_cassette, OwnOpen::CreateNew);
        if (fd >= 0) ::close(fd);
        SetHidden(m_cassette);
    }
    return m_cassette;
}

void WorkingFiles::initMyMeetingsFolder(const QString& documentsFolder) {
    const QString folder = WithSlash(documentsFolder) + QStringLiteral("My Meetings/");
    if (!FolderExists(folder)) QDir().mkpath(folder);
    if (FolderExists(folder)) {
        m_myMeetingsFolder = folder;
        return;
    }
    // Walk down from the root, creating what is missing, to find where it fails.
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix = QStringLiteral("/");
    for (const QString& part : parts) {
        prefix += part + QLatin1Char('/');
        if (!FolderExists(prefix) && !QDir().mkdir(prefix)) {
            // Before any temporary folder is chosen the system one stands in.
            m_myMeetingsFolder = m_tempFolder.isEmpty() ? SystemTempPath() : m_tempFolder;
            return;
        }
    }
    m_myMeetingsFolder = folder;
}

void WorkingFiles::setCurrentFolder(const QString& folder) {
    m_currentFolder = folder;
    setTempFolder(folder);
    m_moveWorkingFiles = false;
    if (m_writeCurrentFolder) m_writeCurrentFolder(folder);
}

void WorkingFiles::setTempFolder(const QString& meetingFolder) {
    const bool move = m_moveWorkingFiles;
    m_moveWorkingFiles = false;
    m_lastMoveFailed = false;

    QString next;
    switch (m_mode) {
        case TempFolderMode::System:
            break;
        case TempFolderMode::Current:
            if (!FolderExists(meetingFolder)) return;
            next = WithSlash(meetingFolder);
            if (IsCdRom(next)) {
                next = (FolderExists(m_customTempFolder) && !IsCdRom(m_customTempFolder))
                           ? WithSlash(m_customTempFolder)
                           : QString();
            }
            break;
        case TempFolderMode::Custom:
            if (IsCdRom(m_customTempFolder) || !FolderExists(m_customTempFolder)) {
                if (FolderExists(m_currentFolder) && !IsCdRom(m_currentFolder)) {
                    m_mode = TempFolderMode::Current;
                    next = WithSlash(m_currentFolder);
                } else {
                    m_mode = TempFolderMode::System;
                }
            } else {
                next = WithSlash(m_customTempFolder);
            }
            break;
    }
    // Others must not reach the meeting: in a folder they can write to, the
    // files go into the user's private subfolder there; where even that
    // cannot be had, into the system mode's private folder.
    if (!next.isEmpty()) next = PrivateFolderIn(next);
    if (next.isEmpty()) next = SystemWorkFolder();
    // Neither the cache nor the temporary folder can be had: rather the home
    // folder (or its private subfolder) than names relative to wherever the
    // program was started.
    if (next.isEmpty() && m_tempFolder.isEmpty()) next = PrivateFolderIn(QDir::homePath());
    if (next.isEmpty()) return;

    if (next == m_tempFolder) {
        if (!move) DeleteWorkingFiles();
        return;
    }

    const QString oldCassette = m_cassette;
    const QString oldFooter = m_footer;
    const QString oldRtf = m_rtf;
    const QString oldInsert = m_insert;
    const QString oldFolder =
        oldCassette.isEmpty() ? QString() : QFileInfo(oldCassette).path() + QLatin1Char('/');
    QStringList oldSections;
    if (!oldFolder.isEmpty()) {
        for (int i = 1; QFileInfo::exists(oldFolder + sectionFileName(i)); ++i)
            oldSections.append(oldFolder + sectionFileName(i));
    }
    const QString oldTemp = m_tempFolder;

    const bool wasOpen = m_client.cassetteOpen();
    m_tempFolder = next;
    m_client.stopAutosave();
    if (wasOpen) m_client.closeCassette();
    setNames(next);

    if (move) {
        m_client.setBusy(true);
        const bool moved = moveAll(oldCassette, oldFooter, oldRtf, oldInsert, oldFolder, oldSections, next);
        m_client.setBusy(false);
        if (!moved) {
            // Keep working where the files are rather than lose them.
            m_lastMoveFailed = true;
            m_tempFolder = oldTemp;
            m_cassette = oldCassette;
            m_footer = oldFooter;
            m_rtf = oldRtf;
            m_insert = oldInsert;
            m_client.restartAutosave();
            if (wasOpen) m_client.reopenCassette(FTmpCassetteFileName());
            return;
        }
    }
    m_client.restartAutosave();

    // After a move these find nothing; without one they drop the old meeting's files.
    QStringList stale = oldSections;
    if (!oldRtf.isEmpty()) {
        for (const QString& part : kMinutesParts) stale.append(minutesPartName(oldRtf, part));
    }
    stale << oldCassette << oldFooter << oldRtf << oldInsert;
    // A journal must never outlive the working files it describes.
    if (!oldFolder.isEmpty()) stale << oldFolder + kJournal << oldFolder + kMerge;
    for (const QString& f : std::as_const(stale)) {
        if (!f.isEmpty()) QFile::remove(f);
    }

    if (wasOpen) m_client.reopenCassette(FTmpCassetteFileName());
}

bool WorkingFiles::moveAll(const QString& oldCassette, const QString& oldFooter, const QString& oldRtf,
                           const QString& oldInsert, const QString& oldFolder, const QStringList& oldSections,
                           const QString& newFolder) {
    std::vector<std::pair<QString, QString>> plan;
    if (m_client.cassTypeIsVorbis()) {
        for (int i = 0; i < oldSections.size(); ++i)
            plan.emplace_back(oldSections[i], newFolder + sectionFileName(i + 1));
    } else if (!oldCassette.isEmpty()) {
        plan.emplace_back(oldFolder + kCassette, m_cassette);
    }
    plan.emplace_back(oldFooter, m_footer);
    if (!oldRtf.isEmpty()) {
        for (const QString& part : kMinutesParts)
            plan.emplace_back(minutesPartName(oldRtf, part), minutesPartName(m_rtf, part));
    }
    plan.emplace_back(oldRtf, m_rtf);
    plan.emplace_back(oldInsert, m_insert);

    // All or nothing: a failed move (full disk, no rights) puts back what moved.
    std::vector<std::pair<QString, QString>> done;
    for (const auto& [from, to] : plan) {
        if (from.isEmpty() || !QFileInfo::exists(from)) continue;
        QFile::remove(to);  // a stale leftover in the new folder
        // Between volumes a move is a copy, made private like every working file.
        if (!MoveOwnFile(from, to)) {
            for (auto it = done.rbegin(); it != done.rend(); ++it) MoveOwnFile(it->second, it->first);
            return false;
        }
        SetHidden(to);
        done.emplace_back(from, to);
    }
    return true;
}

void WorkingFiles::DeleteWorkingFiles() {
    if (!m_cassette.isEmpty()) {
        const QString folder = QFileInfo(m_cassette).path() + QLatin1Char('/');
        DeleteSectionFiles(folder);
        QFile::remove(folder + kJournal);
        QFile::remove(folder + kMerge);
        // A replaced cassette whose blocks were still being freed at exit.
        QFile::remove(folder + kCassette + QStringLiteral(".old"));
    }
    for (const QString& f : {m_cassette, m_rtf, m_insert, m_footer}) {
        if (!f.isEmpty()) QFile::remove(f);
    }
    for (const QString& f : minutesPartFiles()) QFile::remove(f);
}

}  // namespace quillon
