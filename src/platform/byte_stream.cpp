/*
 * Wraps a POSIX file descriptor with one logical position m_pos, a buffer that gathers small
 * writes and a read-ahead buffer for small reads. Read mode opens the path directly, and the
 * writing modes go through OpenOwnFile. Every operation keeps the two buffers apart: read first
 * flushes pending writes, write moves the descriptor back to m_pos and drops the read-ahead, and
 * seek flushes writes and may move inside the read-ahead without a system call. close flushes and
 * reports any write failure seen since open.
 */
#include "platform/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/private_files.h"

namespace quillon {
namespace {

// Size of both buffers. Writes of this size or more go out at once, and reads of this size or more
// bypass the read-ahead.
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

ByteStream::~ByteStream() {
    close();
}

bool ByteStream::open(const QString& name, Mode mode) {
    close();
    const QByteArray path = QFile::encodeName(name);
    if (path.isEmpty()) return false;
    int fd = -1;
    switch (mode) {
        case Mode::Read:
            // Retried while a signal interrupts the call.
            do {
                fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            } while (fd < 0 && errno == EINTR);
            break;
        // What is written is the program's own: never through a link, never
        // into another user's file, created with mode 0600.
        case Mode::Write:
            fd = OpenOwnFile(name, OwnOpen::OpenOrCreate);
            break;
        case Mode::Create:
            fd = OpenOwnFile(name, OwnOpen::Replace);
            break;
        case Mode::CreateNew:
            fd = OpenOwnFile(name, OwnOpen::CreateNew);
            break;
    }
    if (fd < 0) return false;
    struct stat st;
    // A descriptor that refers to a directory is closed, and the open fails.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // State is reset only once the descriptor is known to be good; the close at the start has
    // already released the old one.
    m_fd = fd;
    m_name = name;
    m_pos = 0;
    m_writeFailed = false;
    m_readBuf.clear();
    m_readAt = 0;
    m_writeBuf.clear();
    return true;
}

bool ByteStream::close() {
    if (m_fd < 0) return true;
    // A write failure anywhere since open makes close fail, even when this final flush succeeds.
    bool ok = flushWrites() && !m_writeFailed;
    if (::close(m_fd) != 0) ok = false;
    m_fd = -1;
    m_readBuf.clear();
    m_readAt = 0;
    return ok;
}

void ByteStream::dropReadBuffer() {
    m_readBuf.clear();
    m_readAt = 0;
}

bool ByteStream::flushWrites() {
    size_t done = 0;
    // Loops because write may take only part of the buffer. A zero or failed write marks the
    // stream as failed and discards the pending bytes.
    while (done < m_writeBuf.size()) {
        const ssize_t n = ::write(m_fd, m_writeBuf.data() + done, m_writeBuf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_writeFailed = true;
            m_writeBuf.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_writeBuf.clear();
    return true;
}

qint64 ByteStream::read(void* buffer, qint64 n) {
    if (m_fd < 0 || n < 0) return -1;
    // Pending writes go out first so that the read sees them at the right offset.
    if (!flushWrites()) return -1;
    char* out = static_cast<char*>(buffer);
    qint64 got = 0;
    while (got < n) {
        // Buffered bytes are served first. Example: with 10 bytes left and a 100-byte request, 10
        // are copied and the remaining 90 come from the file.
        if (m_readAt < m_readBuf.size()) {
            const size_t take = std::min<size_t>(m_readBuf.size() - m_readAt, static_cast<size_t>(n - got));
            std::memcpy(out + got, m_readBuf.data() + m_readAt, take);
            m_readAt += take;
            got += static_cast<qint64>(take);
            continue;
        }
        dropReadBuffer();
        // Large requests go straight to the file; small ones read ahead.
        if (n - got >= static_cast<qint64>(kBufferSize)) {
            const ssize_t r = ::read(m_fd, out + got, static_cast<size_t>(n - got));
            if (r < 0 && errno == EINTR) continue;
            // A failure after some bytes were read returns those bytes; the error shows on the
            // next call.
            if (r < 0) return got > 0 ? got : -1;
            if (r == 0) break;
            got += r;
            continue;
        }
        m_readBuf.resize(kBufferSize);
        const ssize_t r = ::read(m_fd, m_readBuf.data(), kBufferSize);
        if (r < 0 && errno == EINTR) {
            m_readBuf.clear();
            continue;
        }
        // At end of file or on error the buffer is emptied; -1 is returned only when nothing was
        // read in this call.
        if (r <= 0) {
            m_readBuf.clear();
            m_readAt = 0;
            if (r < 0 && got == 0) return -1;
            break;
        }
        m_readBuf.resize(static_cast<size_t>(r));
        m_readAt = 0;
    }
    // m_pos advances by the bytes handed to the caller, not by what was read ahead.
    m_pos += got;
    return got;
}

bool ByteStream::write(const void* buffer, qint64 n) {
    if (m_fd < 0 || n < 0 || m_writeFailed) return false;
    if (!m_readBuf.empty()) {
        // The file offset ran ahead of the caller's position while reading.
        if (::lseek(m_fd, m_pos, SEEK_SET) < 0) return false;
        dropReadBuffer();
    }
    const char* in = static_cast<const char*>(buffer);
    // Flushes first when the new bytes would overflow the buffer, so gathered bytes keep their
    // order.
    if (m_writeBuf.size() + static_cast<size_t>(n) > kBufferSize) {
        if (!flushWrites()) return false;
    }
    // A large write passes through the emptied buffer and is flushed at once instead of being
    // gathered.
    if (static_cast<size_t>(n) >= kBufferSize) {
        m_writeBuf.assign(in, in + n);
        if (!flushWrites()) return false;
    } else {
        m_writeBuf.insert(m_writeBuf.end(), in, in + n);
    }
    m_pos += n;
    return true;
}

bool ByteStream::seek(qint64 pos) {
    if (m_fd < 0 || pos < 0) return false;
    if (!flushWrites()) return false;
    if (!m_readBuf.empty()) {
        // A seek inside what was read ahead needs no system call.
        const qint64 bufStart = m_pos - static_cast<qint64>(m_readAt);
        const qint64 bufEnd = bufStart + static_cast<qint64>(m_readBuf.size());
        if (pos >= bufStart && pos <= bufEnd) {
            m_readAt = static_cast<size_t>(pos - bufStart);
            m_pos = pos;
            return true;
        }
        dropReadBuffer();
    }
    if (::lseek(m_fd, pos, SEEK_SET) < 0) return false;
    m_pos = pos;
    return true;
}

bool ByteStream::seekToEnd() {
    // Fails when the length cannot be read, without moving the position.
    const qint64 end = size();
    return end >= 0 && seek(end);
}

qint64 ByteStream::size() const {
    if (m_fd < 0) return -1;
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return -1;
    qint64 size = st.st_size;
    // Gathered writes beyond the end on disk already count.
    if (!m_writeBuf.empty()) size = std::max(size, m_pos);
    return size;
}

bool ByteStream::flush() {
    if (m_fd < 0) return false;
    return flushWrites() && !m_writeFailed;
}

bool ByteStream::sync() {
    if (!flush()) return false;
    int rc;
    do {
        // Retried on interrupt; fdatasync writes the file's data and the metadata needed to read
        // it back.
        rc = ::fdatasync(m_fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

qint64 ByteStream::fileLength(const QString& name) {
    ByteStream s;
    // Opens a stream of its own for reading; the destructor closes it when the function returns.
    if (!s.open(name, Mode::Read)) return -1;
    return s.size();
}

bool ByteStream::exists(const QString& name) {
    struct stat st;
    const QByteArray path = QFile::encodeName(name);
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0;
}

bool ByteStream::remove(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    return !path.isEmpty() && ::unlink(path.constData()) == 0;
}

bool ByteStream::replace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // POSIX rename replaces an existing target in one step; an empty path is refused before the
    // call.
    return !a.isEmpty() && !b.isEmpty() && std::rename(a.constData(), b.constData()) == 0;
}

}  // namespace quillon
