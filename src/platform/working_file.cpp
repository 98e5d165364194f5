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

std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, const Messenger& messenger) {
    auto file = TryOpenWorkingFile(path, mode);
    if (!file) {
        const bool readMode = mode != fmCreate && (mode & 0x3) == fmOpenRead;
        const int text = readMode ? ConversionTexts::kCannotOpenFile : ConversionTexts::kCannotCreateFile;
        messenger.error(FillPlaceholder(messenger.conversion[text], path));
    }
    return file;
}

}  // namespace quillon
