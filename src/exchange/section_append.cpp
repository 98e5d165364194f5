/*
 * Implements both ways of adding a section. PcmSectionAppender copies the working cassette's audio
 * into a hidden file beside it, accepts the new audio through write, and in commit appends the old
 * records and one new record, then renames the result over the cassette. Calls go begin, then any
 * number of writes, then commit. Every failure passes through fail, which stores the error and
 * deletes the beside file, and the destructor does the same for an uncommitted append.
 * AddOggSection rebuilds the footer with one extra record, then renames the section file and after
 * it the footer.
 */
#include "exchange/section_append.h"

#include <QDir>
#include <QFileInfo>

#include "document/take_journal.h"
#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace quillon {

// A fixed name in the cassette's folder, so begin can delete a file left behind by a crashed
// import.
QString PcmSectionAppender::besideName(const QString& cassette) {
    return QFileInfo(cassette).absolutePath() + QStringLiteral("/~$ovqln.imp");
}

PcmSectionAppender::~PcmSectionAppender() {
    abandon();
}

bool PcmSectionAppender::fail(Error e) {
    m_error = e;
    abandon();
    return false;
}

bool PcmSectionAppender::begin(const QString& cassette,
                               const std::function<void(qint64 done, qint64 total)>& copied) {
    // Reusing the object drops the previous, uncommitted beside file first.
    abandon();
    m_cassette = cassette;
    m_beside = besideName(cassette);
    m_committed = false;
    m_written = 0;
    m_error = Error::None;

    // A shared lock: the program's own writer (the cassette stream) must be closed.
    auto in = TryOpenWorkingFile(cassette, fmOpenRead | fmShareDenyWrite);
    if (!in) return fail(Error::CannotOpenCassette);
    const auto table = ReadSectionTable(*in, false, kTableWindow);
    if (!table) return fail(Error::NoTable);
    if (table->records.size() >= std::size_t(kMaxPcmRecords)) return fail(Error::TableFull);
    m_format = ReadFormatWord(table->formatWord, 3);
    // The audio ends where the table marker starts, and everything before that point is copied.
    m_audioEnd = table->markerOffset;
    m_sections = 0;
    m_table = Le32(kTableMarker) + Le32(table->formatWord);
    // Bytes of a half record after the last whole one are dropped: the new
    // record must start on a record boundary.
    for (const SectionRecord& r : table->records) {
        m_table += EncodeRecord(r);
        // Only live records are counted, so with three records of which one is not live, the new
        // record gets number 3.
        if (r.isLive()) ++m_sections;
    }

    QFile::remove(m_beside);
    m_out = TryOpenWorkingFile(m_beside, fmCreate);
    if (!m_out) return fail(Error::CannotCreate);
    SetHidden(m_beside);
    const qint64 total = m_audioEnd;
    const bool ok = CopyFileRange(*in, 0, total, *m_out, [&](qint64 n) {
        if (copied) copied(n, total);
    });
    // The source's error state decides whether the copy failed on reading or on writing.
    if (!ok) return fail(in->error() != QFileDevice::NoError ? Error::ReadFailed : Error::WriteFailed);
    // New audio must follow the copied audio directly, because the new record's start is
    // m_audioEnd.
    if (!m_out->seek(total)) return fail(Error::WriteFailed);
    return true;
}

bool PcmSectionAppender::write(const char* data, qint64 bytes) {
    if (!m_out) return false;
    // The limit also counts the table and the one record that commit will add, so the committed
    // file stays within kCassetteLimit and its offsets within 31 bits.
    if (m_audioEnd + m_written + bytes + m_table.size() + kRecordSize > kCassetteLimit)
        return fail(Error::TooLarge);
    if (bytes > 0 && m_out->write(data, bytes) != bytes) return fail(Error::WriteFailed);
    m_written += bytes;
    return true;
}

bool PcmSectionAppender::commit(const QString& nameText) {
    if (!m_out) return false;
    SectionRecord r;
    r.number = m_sections + 1;
    r.start = qint32(m_audioEnd);
    r.end = qint32(m_audioEnd + m_written);
    r.nameField = MakeNameField(EncodeNameText(nameText));
    const QByteArray tail = m_table + EncodeRecord(r);
    // The file is flushed to disk before the rename, so the replaced cassette already holds every
    // byte.
    if (m_out->write(tail) != tail.size() || !SyncFile(*m_out)) return fail(Error::WriteFailed);
    // The file is closed before it is replaced.
    m_out.reset();
    if (!ReplaceFile(m_beside, m_cassette)) return fail(Error::ReplaceFailed);
    SetHidden(m_cassette);
    // Marks the append as committed, so abandon and the destructor no longer delete the beside
    // path.
    m_committed = true;
    return true;
}

void PcmSectionAppender::abandon() {
    if (m_committed) return;
    m_out.reset();
    if (!m_beside.isEmpty()) QFile::remove(m_beside);
}

bool AddOggSection(const QString& folder, int number, const QString& sectionFile, const QString& nameText) {
    const QString dir = WithSlash(folder);
    const QString target = dir + WorkingFiles::sectionFileName(number);
    const QString footer = dir + WorkingFiles::kFooter;
    const QString newFooter = dir + WorkingFiles::kFooterCompaction;

    // On failure, deletes the partly written footer and the staged section file, and the old
    // footer is left untouched.
    auto failed = [&] {
        QFile::remove(newFooter);
        QFile::remove(sectionFile);
        return false;
    };
    QByteArray table;
    {
        QFile f(footer);
        if (!f.open(QIODevice::ReadOnly)) return failed();
        table = f.readAll();
    }
    if (table.size() < kTableHeaderSize || ReadLe32(table.constData()) != kTableMarker) return failed();
    // Drops the bytes of a partial record after the last whole one, so the new record starts on a
    // record boundary.
    table.truncate(kTableHeaderSize + (table.size() - kTableHeaderSize) / kRecordSize * kRecordSize);

    SectionRecord r;
    r.number = number;
    r.start = 0;
    // The size is capped to fit the record's 31-bit end.
    r.end = qint32(qMin<qint64>(FileSize(sectionFile), 0x7FFFFFFF));
    r.nameField = MakeNameField(EncodeNameText(nameText));
    table += EncodeRecord(r);

    QFile::remove(newFooter);
    {
        auto out = TryOpenWorkingFile(newFooter, fmCreate);
        if (!out || out->write(table) != table.size() || !SyncFile(*out)) {
            out.reset();
            return failed();
        }
    }
    // The section file first: until the footer names it, it is only a stray
    // working file that the next recording of that number replaces.
    if (!ReplaceFile(sectionFile, target)) return failed();
    SetHidden(target);
    // If the footer cannot be replaced, the renamed section file is deleted again, so the old
    // footer names no new file.
    if (!ReplaceFile(newFooter, footer)) {
        QFile::remove(newFooter);
        QFile::remove(target);
        return false;
    }
    SetHidden(footer);
    return true;
}

}  // namespace quillon
