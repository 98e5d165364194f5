/*
 * Maps the access and sharing mode values onto POSIX opens plus flock advisory locks and returns
 * the descriptor wrapped in a QFile. Reading opens the path as named. Create first checks whether
 * another handle holds a lock on the old file and gives up if so, then replaces the file through
 * OpenOwnFile, as an opened write does. The overloads add an error kind, its text, or a message
 * box shown through the Messenger.
 */
#include "platform/working_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_files.h"

namespace quillon {

std::unique_ptr<QFile> TryOpenWorkingFile(const QString& path, unsigned mode) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) return nullptr;
    const bool create = mode == fmCreate;
    // The low two bits hold the access mode. fmOpenReadWrite | fmShareDenyWrite (0x22) gives
    // access 2, so the handle is a writer with deny-write and takes an exclusive lock. fmCreate is
    // tested on its own, because its low bits would read as 3.
    const unsigned access = create ? unsigned(fmOpenReadWrite) : (mode & 0x3);
    const bool writer = access != fmOpenRead;
    const bool denyWrite = create || (mode & fmShareDenyWrite);
    int fd = -1;
    if (!writer) {
        // Reading follows the user's choice (the meeting file being opened
        // may be a link, or another user's); nothing can be written through it.
        do {
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    } else if (create) {
        // A file held by another handle of this program is not replaced under it.
        const int old = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (old >= 0) {
            // flock locks on separate opens conflict even within one process, so a failure here
            // means another handle has the old file locked.
            const bool held = ::flock(old, LOCK_EX | LOCK_NB) != 0;
            ::close(old);
            if (held) return nullptr;
        }
        fd = OpenOwnFile(path, OwnOpen::Replace);
    } else {
        fd = OpenOwnFile(path, OwnOpen::ReadWrite);
    }
    if (fd < 0) return nullptr;
    // A writer's exclusive lock also excludes every other handle that asks for a lock, and a
    // reader's shared lock excludes only writers.
    if (denyWrite && ::flock(fd, (writer ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    // Read-write for writers: a write-only QFile would be truncated by Qt.
    if (!file->open(fd, writer ? QIODevice::ReadWrite : QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, WorkingFileError* error) {
    auto file = TryOpenWorkingFile(path, mode);
    if (!file && error) {
        // The error kind is worked out from the mode alone, not from why the open failed.
        const bool readMode = mode != fmCreate && (mode & 0x3) == fmOpenRead;
        *error = readMode ? WorkingFileError::CannotOpen : WorkingFileError::CannotCreate;
    }
    return file;
}

QString WorkingFileErrorText(WorkingFileError error, const QString& path, const ConversionTexts& texts) {
    const int text = error == WorkingFileError::CannotOpen ? ConversionTexts::kCannotOpenFile
                                                           : ConversionTexts::kCannotCreateFile;
    return FillPlaceholder(texts[text], path);
}

std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, const Messenger& messenger) {
    WorkingFileError error = WorkingFileError::CannotOpen;
    auto file = OpenWorkingFile(path, mode, &error);
    if (!file) messenger.error(WorkingFileErrorText(error, path, messenger.conversion));
    return file;
}

}  // namespace quillon
