// The program's own files and folders. A meeting is readable by its owner
// alone, and nothing another user puts into a shared folder can be read,
// followed or written through by the program: every file it writes is
// created with mode 0600 (O_EXCL, never through a symbolic link), an existing
// one is only opened when it is a plain file of the user's, and the working
// files live in folders only the user can write to.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace quillon {

// How a file of the user's own is opened.
enum class OwnOpen {
    Read,          // an existing file, read only
    ReadWrite,     // an existing file, read and write
    OpenOrCreate,  // an existing file kept as it is, a missing one created
    Replace,       // created afresh; an old file of the user's under the name goes first
    CreateNew,     // created; fails when the name is taken
};

// Opens path as a file of the user's own: its last component is never a
// symbolic link, an existing file must be a plain file owned by the user,
// and a created one is made with O_EXCL and mode 0600. Returns the
// descriptor (close-on-exec) or -1 with errno set.
int OpenOwnFile(const QString& path, OwnOpen how);

// The same as a QFile: read-only for Read, read-write otherwise, standing
// at the start. nullptr on failure.
std::unique_ptr<QFile> OpenOwnQFile(const QString& path, OwnOpen how);
// Opens file, named already, that way.
bool OpenOwnQFile(QFile& file, OwnOpen how);

// Writes bytes into a fresh file (Replace), flushed to the disk.
bool WriteOwnFile(const QString& path, const QByteArray& bytes);
// Copies from (any file the user can read) into a fresh file `to`, flushed.
bool CopyOwnFile(const QString& from, const QString& to);
// Moves a file of the user's: a rename, or between volumes a copy (flushed)
// and the removal of from. `to` must not exist.
bool MoveOwnFile(const QString& from, const QString& to);

// What lies at path, its last component not followed: a plain file or a
// folder owned by the user.
bool IsOwnFile(const QString& path);
bool IsOwnFolder(const QString& path);

// True when someone else can put entries into folder: it is sticky, writable
// by its group or by others, or owned by another user.
bool IsSharedFolder(const QString& folder);

// Creates folder (missing parents with mode 0700) and makes sure it is a
// real folder, not a link, owned by the user, with mode 0700.
bool MakePrivateFolder(const QString& folder);

// The user's private subfolder in a shared folder: "~$quillon-" + user id.
QString PrivateSubfolderName();

// Where the program's working files go for a chosen folder: that folder when
// only the user can write to it, otherwise its private subfolder (created);
// empty when neither can be used. Ends in "/".
QString PrivateFolderIn(const QString& chosen);

// $XDG_CACHE_HOME/Orvalen/Quillon/work/ (~/.cache/... without it), as a path.
QString CacheWorkFolder();

// The working folder of the system mode: $XDG_CACHE_HOME/Orvalen/Quillon/work/
// (a disk folder, where hours of audio fit), made private; when that cannot
// be, the private subfolder of the system temporary folder; empty when
// neither can be used. Ends in "/".
QString SystemWorkFolder();

}  // namespace quillon
