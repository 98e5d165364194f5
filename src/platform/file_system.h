// Files, folders and volumes: the stand-ins for the special folders, free
// space and drive-type queries of the system.
#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <map>

namespace quillon {

// Queries about the volume that holds a path.
class Volumes {
public:
    virtual ~Volumes() = default;
    // Free bytes available to the user on the volume holding path; -1 when unknown.
    virtual qint64 freeBytes(const QString& path) const = 0;
    // True when the folder lies on a read-only or removable medium, where
    // working files must never go (the counterpart of a CD-ROM drive).
    virtual bool isReadOnlyOrRemovable(const QString& folder) const = 0;
    // True when nothing can be written to the medium holding path.
    virtual bool isReadOnly(const QString& path) const = 0;
    // The mount point holding path, used where a message names the drive.
    virtual QString mountPoint(const QString& path) const = 0;
};

// statvfs, /proc/self/mountinfo and /sys/dev/block.
class SystemVolumes : public Volumes {
public:
    qint64 freeBytes(const QString& path) const override;
    bool isReadOnlyOrRemovable(const QString& folder) const override;
    bool isReadOnly(const QString& path) const override;
    QString mountPoint(const QString& path) const override;
};

// For tests: folders marked read-only or given a free-space figure by prefix.
class FakeVolumes : public Volumes {
public:
    void markReadOnly(const QString& folder) { m_readOnly.insert(folder); }
    void markRemovable(const QString& folder) { m_removable.insert(folder); }
    void setFreeBytes(const QString& folderPrefix, qint64 bytes) { m_free[folderPrefix] = bytes; }

    qint64 freeBytes(const QString& path) const override;
    bool isReadOnlyOrRemovable(const QString& folder) const override;
    bool isReadOnly(const QString& path) const override;
    QString mountPoint(const QString& path) const override;

private:
    QSet<QString> m_readOnly;
    QSet<QString> m_removable;
    std::map<QString, qint64> m_free;
};

// The volume stand-in used by the program (SystemVolumes unless replaced by a test).
Volumes& volumes();
void setVolumes(Volumes* v);  // nullptr restores the system one

// Free space of the volume holding path in MiB (1,048,576 bytes); 0 when unknown.
double FreeMiB(const QString& path);

// True when the folder exists and lies on a read-only or removable medium.
bool IsCdRom(const QString& folder);

// True when the medium holding path (or its nearest existing folder) is read-only.
bool IsReadOnlyMedium(const QString& path);

// Size of a file in bytes; 0 when it does not exist.
qint64 FileSize(const QString& path);

// Working files are hidden on systems with a hidden attribute. Linux has none
// (only a leading dot, which would change the names); the "~$" prefix keeps
// them apart from the user's files, so these do nothing and report success.
bool SetHidden(const QString& path);
bool ClearAttributes(const QString& path);

// Ensures a folder path ends in "/".
QString WithSlash(const QString& folder);

// The user's documents folder (XDG documents directory), ending in "/".
QString DocumentsFolder();

// The system temporary folder, ending in "/".
QString SystemTempPath();

// True when path names an existing folder.
bool FolderExists(const QString& path);

}  // namespace quillon
