#include "platform/working_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon {

std::unique_ptr<QFile> TryOpenWorkingFile(const QString& path, unsigned mode) {
    int flags = O_CLOEXEC;
    QIODevice::OpenMode qmode;
    bool writer = true;
    if (mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        qmode = QIODevice::ReadWrite;
    } else {
        switch (mode & 0x3) {
            case fmOpenWrite:
                flags |= O_WRONLY;
                qmode = QIODevice::WriteOnly | QIODevice::Append;
                break;
            case fmOpenReadWrite:
                flags |= O_RDWR;
                qmode = QIODevice::ReadWrite;
                break;
            default:
                flags |= O_RDONLY;
                qmode = QIODevice::ReadOnly;
                writer = false;
                break;
        }
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags, 0644);
    if (fd < 0) return nullptr;
    const bool denyWrite = mode == fmCreate || (mode & fmShareDenyWrite);
    if (denyWrite && ::flock(fd, (writer ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, qmode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    // Append was only there to stop Qt from truncating a write-only open.
    if (qmode & QIODevice::Append) file->seek(0);
    return file;
}

std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, WorkingFileError* error) {
    auto file = TryOpenWorkingFile(path, mode);
    if (!file && error) {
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
