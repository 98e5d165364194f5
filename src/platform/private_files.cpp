/*
 * Opens, writes, copies and moves the user's own files through POSIX calls, so that a symbolic
 * link as the last component of a name, or another user's file under it, is not opened or written
 * through. OpenOwnFile is the one gate: the QFile helpers wrap its descriptor, and the write, copy
 * and move functions build on it with Replace or CreateNew, flushing and fsyncing before they
 * report success. The folder functions check ownership and sharing, and PrivateFolderIn and
 * SystemWorkFolder choose a folder only the user can write to, creating a private subfolder when
 * needed.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace quillon {

namespace {

// Every open here carries both flags: O_NOFOLLOW makes open fail on a final symbolic link, and
// O_CLOEXEC keeps the descriptor out of started processes.
constexpr int kBase = O_CLOEXEC | O_NOFOLLOW;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;

// Retries only while a signal interrupts the call; any other failure returns -1 with the errno of
// that attempt.
int Open(const QByteArray& name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// An existing file is used only when it is a plain file of the user's.
int Checked(int fd) {
    // A failed open passes through with its own errno, so callers can still test for ENOENT or
    // EEXIST.
    if (fd < 0) return fd;
    struct stat st {};
    // fstat on the descriptor checks the file actually opened, not what the name may point at
    // afterwards; a refused file is closed and reported as EPERM.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// A file just made with O_EXCL: exactly 0600, whatever the umask.
int Created(int fd) {
    // The mode given to open is reduced by the umask; fchmod sets it exactly afterwards.
    if (fd >= 0) ::fchmod(fd, kFileMode);
    return fd;
}

int CreateExclusive(const QByteArray& name) {
    return Created(Open(name, kBase | O_RDWR | O_CREAT | O_EXCL, kFileMode));
}

// lstat does not follow a final link, so a link to one of the user's files counts as false; an
// empty encoded name is false without a system call.
bool LstatOwn(const QString& path, mode_t type) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::lstat(name.constData(), &st) == 0 && (st.st_mode & S_IFMT) == type &&
           st.st_uid == ::geteuid();
}

// cleanPath drops a trailing slash ("/tmp/x/" gives "/tmp/x"); an empty result becomes "/".
QString NoSlash(const QString& folder) {
    QString f = QDir::cleanPath(folder);
    return f.isEmpty() ? QStringLiteral("/") : f;
}

}  // namespace

int OpenOwnFile(const QString& path, OwnOpen how) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    switch (how) {
        case OwnOpen::Read:
            return Checked(Open(name, kBase | O_RDONLY));
        case OwnOpen::ReadWrite:
            return Checked(Open(name, kBase | O_RDWR));
        case OwnOpen::CreateNew:
            return CreateExclusive(name);
        // Example: the open finds nothing, another process then creates the name, and
        // CreateExclusive fails with EEXIST; the second round opens that file instead.
        case OwnOpen::OpenOrCreate:
            // Two rounds: the name may come or go between the two opens.
            for (int round = 0; round < 2; ++round) {
                const int fd = Open(name, kBase | O_RDWR);
                if (fd >= 0) return Checked(fd);
                // Errors other than a missing name, such as ELOOP for a link, end here.
                if (errno != ENOENT) return -1;
                const int created = CreateExclusive(name);
                if (created >= 0 || errno != EEXIST) return created;
            }
            errno = EEXIST;
            return -1;
        case OwnOpen::Replace:
            for (int round = 0; round < 2; ++round) {
                const int fd = CreateExclusive(name);
                if (fd >= 0 || errno != EEXIST) return fd;
                // Only an old file of the user's own makes way; a link or
                // another user's file under the name stays, and so does the failure.
                struct stat st {};
                if (::lstat(name.constData(), &st) != 0) {
                    // The name vanished between the two calls, so the next round creates it
                    // afresh.
                    if (errno == ENOENT) continue;
                    return -1;
                }
                if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
                    errno = EEXIST;
                    return -1;
                }
                // A name already removed by someone else is accepted; the next round creates the
                // file.
                if (::unlink(name.constData()) != 0 && errno != ENOENT) return -1;
            }
            errno = EEXIST;
            return -1;
    }
    errno = EINVAL;
    return -1;
}

// The QFile takes over the descriptor; when it refuses, the descriptor is closed here. Read maps
// to ReadOnly, every other mode to ReadWrite.
bool OpenOwnQFile(QFile& file, OwnOpen how) {
    const int fd = OpenOwnFile(file.fileName(), how);
    if (fd < 0) return false;
    const QIODevice::OpenMode mode = how == OwnOpen::Read ? QIODevice::ReadOnly : QIODevice::ReadWrite;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::unique_ptr<QFile> OpenOwnQFile(const QString& path, OwnOpen how) {
    auto file = std::make_unique<QFile>(path);
    if (!OpenOwnQFile(*file, how)) return nullptr;
    return file;
}

bool WriteOwnFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!OpenOwnQFile(out, OwnOpen::Replace)) return false;
    // Success needs every byte written, Qt's buffer flushed and fsync done; on failure the file is
    // removed, so no partial file stays at path.
    const bool ok = out.write(bytes) == bytes.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok) QFile::remove(path);
    return ok;
}

bool CopyOwnFile(const QString& from, const QString& to) {
    QFile in(from);
    // Only the target is guarded; the source is opened by plain QFile.
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(to);
    if (!OpenOwnQFile(out, OwnOpen::Replace)) return false;
    const bool ok = CopyFileRange(in, 0, in.size(), out) && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok) QFile::remove(to);
    return ok;
}

bool MoveOwnFile(const QString& from, const QString& to) {
    if (!IsOwnFile(from)) return false;
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    // rename(2) would silently replace `to`; a link there must stay untouched.
    struct stat st {};
    // Any entry under `to`, a dangling link included, fails with EEXIST.
    if (::lstat(b.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (::rename(a.constData(), b.constData()) == 0) return true;
    // EXDEV means the two names lie on different file systems; only then is the file copied.
    if (errno != EXDEV) return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(to);
    // CreateNew, so that a name appearing after the check above is not replaced.
    if (!OpenOwnQFile(out, OwnOpen::CreateNew)) return false;
    const bool ok = CopyFileRange(in, 0, in.size(), out) && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    // When the source cannot be removed, the copy goes again, so the file stays only under from.
    if (!ok || !QFile::remove(from)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

bool IsOwnFile(const QString& path) {
    return LstatOwn(path, S_IFREG);
}

bool IsOwnFolder(const QString& path) {
    return LstatOwn(NoSlash(path), S_IFDIR);
}

bool IsSharedFolder(const QString& folder) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(NoSlash(folder));
    // A folder that cannot be examined counts as shared. stat follows links here, unlike
    // IsOwnFolder; a sticky folder such as one with mode 1777 is shared.
    if (::stat(name.constData(), &st) != 0) return true;
    return st.st_uid != ::geteuid() || (st.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
}

bool MakePrivateFolder(const QString& folderIn) {
    const QString folder = NoSlash(folderIn);
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT) return false;
        const QString parent = QFileInfo(folder).path();
        // Recursion ends where the parent equals the folder itself, as at "/".
        if (parent != folder && !QFileInfo(parent).isDir()) {
            // Missing parents are the user's own as well.
            if (!MakePrivateFolder(parent)) return false;
        }
        // EEXIST is accepted when another process made the folder in between; the lstat after it
        // checks what is there.
        if (::mkdir(name.constData(), kFolderMode) != 0 && errno != EEXIST) return false;
        if (::lstat(name.constData(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Open it without following a link, so that the mode is set on what was checked.
    const int fd = Open(name, O_RDONLY | O_DIRECTORY | kBase);
    if (fd < 0) return false;
    struct stat opened {};
    // Matching device and inode prove the opened folder is the one lstat checked; fchmod runs only
    // when the full mode bits differ from 0700.
    bool ok = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    if (ok && (opened.st_mode & 07777) != kFolderMode) ok = ::fchmod(fd, kFolderMode) == 0;
    ::close(fd);
    return ok;
}

QString PrivateSubfolderName() {
    // The numeric effective user id, for example "~$quillon-1000" for id 1000.
    return QStringLiteral("~$quillon-%1").arg(::geteuid());
}

QString PrivateFolderIn(const QString& chosen) {
    // isDir follows links; an empty or non-folder choice yields an empty result.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return {};
    const QString folder = WithSlash(chosen);
    if (!IsSharedFolder(folder)) return folder;
    const QString sub = folder + PrivateSubfolderName() + QLatin1Char('/');
    return MakePrivateFolder(sub) ? sub : QString();
}

QString CacheWorkFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    return WithSlash(cache) + QStringLiteral("Orvalen/Quillon/work/");
}

QString SystemWorkFolder() {
    const QString folder = CacheWorkFolder();
    // The cache folder must be private and on a writable medium; otherwise the system temporary
    // folder is tried.
    if (MakePrivateFolder(folder) && !IsReadOnlyMedium(folder)) return folder;
    return PrivateFolderIn(SystemTempPath());
}

}  // namespace quillon
