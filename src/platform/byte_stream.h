// A plain file opened by name and moved through as bytes: read, write, seek,
// tell, length. Used where file formats are handled at the byte level (Ogg
// pages, RIFF chunks) so that no code deals with FILE* or descriptors itself.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace quillon {

class ByteStream {
public:
    // The writing modes only open a plain file of the user's own, never
    // through a link; what they create has mode 0600 (private_files.h).
    enum class Mode {
        Read,       // existing file, read only
        Write,      // created when missing, existing content kept, read and write
        Create,     // created afresh (an old file of the user's is replaced), read and write
        CreateNew,  // must not exist yet (for temporary files), read and write
    };

    ByteStream() = default;
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    bool open(const QString& name, Mode mode);
    // Writes what is buffered and closes; false when that last write failed.
    bool close();
    bool isOpen() const { return m_fd >= 0; }
    const QString& name() const { return m_name; }

    // Reads up to n bytes; returns the count read (0 at the end) or -1 on error.
    qint64 read(void* buffer, qint64 n);
    // Writes all n bytes or fails.
    bool write(const void* buffer, qint64 n);
    bool seek(qint64 pos);
    bool seekToEnd();
    qint64 pos() const { return m_pos; }
    qint64 size() const;
    bool flush();
    // Writes what is buffered and waits until the file's data is on the disk.
    bool sync();

    // Length of a file, -1 when it can't be opened.
    static qint64 fileLength(const QString& name);
    static bool exists(const QString& name);
    static bool remove(const QString& name);
    // Replaces to by from in one step (the old to is kept when it fails).
    static bool replace(const QString& from, const QString& to);

private:
    bool flushWrites();
    void dropReadBuffer();

    int m_fd = -1;
    QString m_name;
    qint64 m_pos = 0;  // logical position seen by the caller
    // Writes are gathered, reads are read ahead; only one of them is in use at a time.
    std::vector<char> m_writeBuf;
    std::vector<char> m_readBuf;
    size_t m_readAt = 0;  // next unread byte of m_readBuf
    bool m_writeFailed = false;
};

}  // namespace quillon
