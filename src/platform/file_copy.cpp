/*
 * Copies byte ranges between files and replaces files so that a crash leaves old or new content.
 * CopyFileRange moves data in steps, first with copy_file_range on the two descriptors using
 * offsets it tracks itself, and through a memory buffer with QFile reads and writes when the
 * kernel cannot copy between those files. WriteFileAtomically writes a sibling file and renames it
 * over the target through ReplaceFile. ReplaceFile then calls SyncFolder on the target's folder so
 * the rename reaches the disk.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/private_files.h"

namespace quillon {

namespace {

// Progress is reported once per 32 MiB step (33,554,432 bytes): an 80 MiB copy reports 32 MiB, 64
// MiB and then 80 MiB, each in bytes.
constexpr qint64 kStep = qint64(32) << 20;             // progress granularity
constexpr std::size_t kBuffer = std::size_t(1) << 20;  // the plain read-and-write path

}  // namespace

bool CopyFileRange(QFile& from, qint64 start, qint64 length, QFile& to,
                   const std::function<void(qint64)>& progress) {
    // Flushing first writes out the bytes Qt still buffers for `to`, so the copy lands after them
    // at to.pos().
    if (length < 0 || !to.flush()) return false;
    const int in = from.handle(), out = to.handle();
    // copy_file_range with offset pointers advances inOff and outOff, not the descriptors' own
    // offsets, which is why the final seek is what leaves `to` after the copied bytes.
    loff_t inOff = start, outOff = to.pos();
    qint64 done = 0;
    bool kernel = in >= 0 && out >= 0;
    std::vector<char> buffer;
    while (done < length) {
        const qint64 want = qMin(kStep, length - done);
        qint64 got = 0;
        if (kernel) {
            while (got < want) {
                const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, std::size_t(want - got), 0);
                if (n > 0) {
                    got += n;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // The memory path is chosen only when the very first call fails, so no byte has
                // been written and both offsets still stand at their start.
                if (n < 0 && got == 0 && done == 0 &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    kernel = false;  // not between these files: copy through memory
                    break;
                }
                return false;  // a read error, a short source, or a full disk
            }
            // Repeats this step on the memory path without counting anything.
            if (!kernel) continue;
        } else {
            if (buffer.empty()) buffer.resize(kBuffer);
            // Places both files at the tracked offsets, since after a fallback their QFile
            // positions have not moved.
            if (!from.seek(inOff) || !to.seek(outOff)) return false;
            while (got < want) {
                const qint64 chunk = qMin<qint64>(qint64(kBuffer), want - got);
                if (from.read(buffer.data(), chunk) != chunk || to.write(buffer.data(), chunk) != chunk)
                    return false;
                got += chunk;
            }
            inOff += got;
            outOff += got;
            // Flushing each step means the progress figure counts bytes handed to the system, not
            // bytes held in Qt's buffer.
            if (!to.flush()) return false;
        }
        done += got;
        if (progress) progress(done);
    }
    return to.seek(outOff);
}

bool ReplaceFile(const QString& source, const QString& target) {
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                            ec);
    if (ec) return false;
    SyncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(QFileInfo(folder).absoluteFilePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const QString& file, const QByteArray& bytes) {
    // For notes.qln the bytes go to notes.qln.new first; a failed write or rename removes that
    // leftover.
    const QString next = file + QStringLiteral(".new");
    if (!WriteOwnFile(next, bytes) || !ReplaceFile(next, file)) {
        QFile::remove(next);
        return false;
    }
    return true;
}

}  // namespace quillon
