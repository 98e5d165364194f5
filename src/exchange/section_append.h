// Adding an imported section to a cassette without ever leaving the cassette
// with a section table that does not describe its audio.
//
// Uncompressed cassette: the new cassette is built beside the working one
// ("~$ovqln.imp" in the same folder): the old audio (copied in the kernel
// where the file system can), the new audio, the old table and the new
// record, flushed to disk and renamed over the working cassette in one step.
// Until that rename the working cassette is not written at all, so a failed
// or crashed import leaves it byte for byte as it was; after it the new
// cassette is complete. Writing in place behind the old table could not give
// that: while the new audio is being written the table is either gone or no
// longer at the file's end, and a crash there would lose the whole meeting's
// section list. The price is a copy of the cassette's audio and room for it.
//
// Compressed cassette: the section's Ogg Vorbis file is written under a
// temporary name and renamed into place, then the footer is rebuilt beside
// itself with the new record and renamed over the old one. A failure before
// the footer's rename removes the new section file again.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>

#include "document/section_table.h"

namespace quillon {

class PcmSectionAppender {
public:
    enum class Error {
        None,
        CannotOpenCassette,  // the working cassette did not open for reading
        NoTable,             // no marker in the cassette's last 74,000 bytes
        TableFull,           // the table holds kMaxPcmRecords records already
        CannotCreate,        // the new cassette could not be created beside it
        ReadFailed,          // the old audio could not be copied
        WriteFailed,         // the disk refused the new cassette's bytes
        TooLarge,            // the cassette would pass the 2000 MiB recording limit
        ReplaceFailed,       // the new cassette could not be put in place
    };

    // The converter's marker search reaches this far back from the end.
    static constexpr qint64 kTableWindow = 74000;
    // What recording allows a cassette to grow to; record ranges are 31-bit.
    static constexpr qint64 kCassetteLimit = qint64(2000) * 1048576;
    static QString besideName(const QString& cassette);

    PcmSectionAppender() = default;
    // Removes the new cassette unless it was committed.
    ~PcmSectionAppender();
    PcmSectionAppender(const PcmSectionAppender&) = delete;
    PcmSectionAppender& operator=(const PcmSectionAppender&) = delete;

    // Reads the table, creates the new cassette and copies the old audio into
    // it; copied receives the bytes copied so far.
    bool begin(const QString& cassette, const std::function<void(qint64 done, qint64 total)>& copied = {});
    // The old table's format and live sections, and where the new audio starts.
    CassetteFormat format() const { return m_format; }
    int sectionCount() const { return m_sections; }
    qint64 audioStart() const { return m_audioEnd; }
    qint64 written() const { return m_written; }

    bool write(const char* data, qint64 bytes);
    // Appends the old table and a record numbered sectionCount() + 1 for the
    // new audio named nameText, then puts the new cassette in place.
    bool commit(const QString& nameText);
    // Removes the new cassette; the working cassette stays as it was.
    void abandon();

    Error error() const { return m_error; }
    const QString& cassette() const { return m_cassette; }

private:
    bool fail(Error e);

    QString m_cassette;
    QString m_beside;
    std::unique_ptr<QFile> m_out;
    QByteArray m_table;  // marker, format word and the whole old records
    CassetteFormat m_format;
    int m_sections = 0;
    qint64 m_audioEnd = 0;
    qint64 m_written = 0;
    bool m_committed = false;
    Error m_error = Error::None;
};

// Puts sectionFile (complete, written under a temporary name) in place as
// compressed section `number` of the cassette in folder and appends its
// record (start 0, end the file's size, name nameText) to the footer. False
// leaves the footer as it was and removes the section file.
bool AddOggSection(const QString& folder, int number, const QString& sectionFile, const QString& nameText);

}  // namespace quillon
