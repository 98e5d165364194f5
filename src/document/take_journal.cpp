/*
 * Keeps a crash journal for one recording take in the working folder. begin writes a CRC-checked
 * take record describing the take plus two progress slots, advance records the growing byte count,
 * stopping appends the final figures, and finish deletes the file. Each write goes through pwrite
 * at a fixed offset followed by fdatasync, so a call's bytes are on disk when it succeeds. read
 * parses the same layout back: a damaged take record fails it, the valid slot with the highest
 * sequence wins, and the stop record is used only if its CRC and fields hold. advance and stopping
 * return false while no journal is open, that is after close, finish or a failed begin.
 */
#include "document/take_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <array>
#include <cerrno>

#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/private_files.h"

// Layout, little-endian:
//
//   take record   "QLNJ", version, its length, the Take fields, CRC-32
//   (zeros up to a multiple of 64)
//   slot 0, slot 1  64 bytes each: "QJSL", 0, sequence (64 bits), take bytes,
//                   time written (ms since the epoch), zeros, CRC-32 of the
//                   first 60 bytes. advance() writes sequence s into slot
//                   s % 2, so the newest write never touches the slot that
//                   holds the one before it.
//   stopping      "QJST", its length, the Final fields, CRC-32; written
//                 after the slots by stopping().

namespace quillon {

namespace {

constexpr quint32 kTakeMagic = 0x4A4E4C51;  // "QLNJ"
constexpr quint32 kSlotMagic = 0x4C534A51;  // "QJSL"
constexpr quint32 kStopMagic = 0x54534A51;  // "QJST"
constexpr quint32 kVersion = 1;
constexpr qint64 kSlotSize = 64;
constexpr qint64 kSlotCrcAt = kSlotSize - 4;
// A table is at most the 70,000-byte window; anything much larger is damage.
constexpr quint32 kMaxField = 1u << 20;

// Reflected CRC-32 with polynomial 0xEDB88320, starting value and final XOR 0xFFFFFFFF. The table
// is built once, on first use.
quint32 Crc32(const char* data, qsizetype size) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The low word is written first, keeping all 64 bits little-endian: 0x100000002 gives 02 00 00 00
// 01 00 00 00.
QByteArray Le64(qint64 v) {
    return Le32(quint32(quint64(v) & 0xFFFFFFFFu)) + Le32(quint32(quint64(v) >> 32));
}

// A field is its 32-bit length followed by its bytes; Reader::field reads it back and refuses any
// length above kMaxField.
QByteArray Field(const QByteArray& bytes) {
    return Le32(quint32(bytes.size())) + bytes;
}

QByteArray WithCrc(QByteArray bytes) {
    return bytes + Le32(Crc32(bytes.constData(), bytes.size()));
}

// Reads the fields of a record in order; any read past the end fails them all.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    quint32 u32() {
        if (!need(4)) return 0;
        const quint32 v = ReadLe32(m_bytes.constData() + m_at);
        m_at += 4;
        return v;
    }
    qint64 i64() {
        const quint64 low = u32();
        const quint64 high = u32();
        return qint64(low | high << 32);
    }
    QByteArray field() {
        const quint32 size = u32();
        if (size > kMaxField || !need(size)) {
            m_ok = false;
            return {};
        }
        const QByteArray v = m_bytes.mid(m_at, size);
        m_at += size;
        return v;
    }
    bool ok() const { return m_ok; }
    qsizetype at() const { return m_at; }

private:
    // Failure is sticky: after one short read, every later read returns 0 or empty, so callers
    // read all fields and check ok() once.
    bool need(qsizetype n) {
        if (m_ok && m_at + n <= m_bytes.size()) return true;
        m_ok = false;
        return false;
    }
    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A record whose length field and trailing CRC hold; returns its body (after
// magic and length, before the CRC) or nullopt.
std::optional<QByteArray> CheckedRecord(const QByteArray& file, qint64 at, quint32 magic,
                                        qsizetype headerWords) {
    // headerWords counts the words before the body, the last of them being the length, which
    // covers the whole record including its CRC. A take record with a 100-byte body has length 12
    // + 100 + 4 = 116, a CRC over bytes 0-111 stored at 112, and yields the 100 bytes from offset
    // 12.
    const qsizetype head = 4 * headerWords;
    if (at < 0 || at + head + 4 > file.size()) return std::nullopt;
    if (ReadLe32(file.constData() + at) != magic) return std::nullopt;
    const quint32 length = ReadLe32(file.constData() + at + 4 * (headerWords - 1));
    // Rejects a length too small to hold the header and CRC, or one that reaches past the bytes
    // read.
    if (length < quint32(head + 4) || at + qint64(length) > file.size()) return std::nullopt;
    const qsizetype body = qsizetype(length) - 4;
    if (Crc32(file.constData() + at, body) != ReadLe32(file.constData() + at + body)) return std::nullopt;
    return file.mid(at + head, body - head);
}

// With step 64, 116 rounds up to 128; a value that is already a multiple stays as it is.
qint64 RoundUp(qint64 v, qint64 step) {
    return (v + step - 1) / step * step;
}

bool WriteAllAt(int fd, const QByteArray& bytes, qint64 at) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // pwrite may write less than asked, so the loop continues from where it stopped and
        // retries on EINTR; an error or a zero-byte write gives false.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool DataSync(int fd) {
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

QByteArray Slot(quint64 sequence, qint64 takeBytes) {
    // Magic, a zero word, sequence, take bytes and time fill 32 bytes; zeros reach 60 and the CRC
    // makes 64, the layout read() checks.
    QByteArray s = Le32(kSlotMagic) + Le32(0) + Le64(qint64(sequence)) + Le64(takeBytes) +
                   Le64(QDateTime::currentMSecsSinceEpoch());
    s += QByteArray(kSlotCrcAt - s.size(), '\0');
    return WithCrc(s);
}

}  // namespace

bool SyncFile(QFile& file) {
    return file.flush() && file.handle() >= 0 && DataSync(file.handle());
}

TakeJournal::TakeJournal(const QString& folder)
    : m_file(QFileInfo(folder).absoluteFilePath() + QLatin1Char('/') + WorkingFiles::kJournal) {}

TakeJournal::~TakeJournal() {
    close();
}

void TakeJournal::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool TakeJournal::begin(const Take& take) {
    close();
    const CassetteFormat& f = take.format;
    // Bit 0 marks a compressed format and bit 1 an insert; read() tests the same bits.
    const quint32 flags = (f.vorbis ? 1u : 0u) | (take.insert ? 2u : 0u);
    const QDateTime when = take.startTime.isValid() ? take.startTime : QDateTime::currentDateTime();
    // The field order here must match the order in which read() consumes the fields. Only the file
    // name of take.file is stored, and read() joins it to the journal's own folder.
    QByteArray body = Le32(flags) + Le64(take.start) + Le64(take.sizeBefore) + Le32(quint32(take.section)) +
                      Le32(quint32(f.sampleRate)) + Le32(quint32(f.channels)) +
                      Le32(quint32(f.bitsPerSample)) + Le32(quint32(f.oggQuality)) +
                      Le64(when.toMSecsSinceEpoch()) + Le32(quint32(when.offsetFromUtc())) +
                      Field(QFileInfo(take.file).fileName().toUtf8()) + Field(take.c1.toUtf8()) +
                      Field(take.c2.toUtf8()) + Field(take.savedTable);
    // The length word counts magic, version and length (12 bytes), the body, and the CRC (4
    // bytes).
    const QByteArray record =
        WithCrc(Le32(kTakeMagic) + Le32(kVersion) + Le32(quint32(12 + body.size() + 4)) + body);
    m_slotsAt = RoundUp(record.size(), kSlotSize);
    m_sequence = 0;
    // Slot 0 starts at sequence 0, while slot 1 is all zeros and fails the magic check in read().
    const QByteArray all =
        record + QByteArray(m_slotsAt - record.size(), '\0') + Slot(0, 0) + QByteArray(kSlotSize, '\0');

    const QString beside = m_file + QStringLiteral(".new");
    const int fd = OpenOwnFile(beside, OwnOpen::Replace);
    if (fd < 0) return false;
    // The whole journal is written to the ".new" file and synced before ReplaceFile is called. On
    // any failure that file is removed and begin returns false with no journal open.
    const bool written = WriteAllAt(fd, all, 0) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !ReplaceFile(beside, m_file)) {
        QFile::remove(beside);
        return false;
    }
    m_fd = OpenOwnFile(m_file, OwnOpen::ReadWrite);
    return m_fd >= 0;
}

bool TakeJournal::advance(qint64 takeBytes) {
    if (m_fd < 0) return false;
    ++m_sequence;
    // Sequence 1 goes to slot 1, sequence 2 to slot 0 over the initial slot, and so on. A torn
    // write can damage only the slot being written, and read() then falls back to the other slot
    // through its CRC.
    return WriteAllAt(m_fd, Slot(m_sequence, takeBytes), m_slotsAt + qint64(m_sequence % 2) * kSlotSize) &&
           DataSync(m_fd);
}

bool TakeJournal::stopping(const Final& final) {
    if (m_fd < 0) return false;
    const QByteArray body = Le64(final.tableOffset) + Le64(final.takeBytes) + Le64(final.finalSize) +
                            Le64(final.mergedSize) + Field(final.table);
    const QByteArray record = WithCrc(Le32(kStopMagic) + Le32(quint32(8 + body.size() + 4)) + body);
    // The stop record sits right after the two slots, at m_slotsAt + 128; calling stopping again
    // overwrites it in place.
    return WriteAllAt(m_fd, record, m_slotsAt + 2 * kSlotSize) && DataSync(m_fd);
}

bool TakeJournal::finish() {
    close();
    // A failed remove counts as failure only if the file is still there.
    if (!QFile::remove(m_file) && QFileInfo::exists(m_file)) return false;
    // The deletion must last: a journal that outlived its take would describe
    // working files that have changed since.
    return SyncFolder(QFileInfo(m_file).absolutePath());
}

std::optional<TakeJournal::Contents> TakeJournal::read(const QString& file, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<Contents> {
        if (why) *why = reason;
        return std::nullopt;
    };
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(file));
    // Small: one table of at most 70,000 bytes, twice, and a few numbers.
    const QByteArray all = f.read(4 * qint64(kMaxField));

    const auto takeBody = CheckedRecord(all, 0, kTakeMagic, 3);
    if (!takeBody || ReadLe32(all.constData() + 4) != kVersion)
        return fail(QStringLiteral("the journal %1 is damaged").arg(file));
    // This equals the length word, so slotsAt below lands where begin placed m_slotsAt.
    const qint64 recordSize = 12 + takeBody->size() + 4;
    Reader r(*takeBody);
    Contents c;
    Take& t = c.take;
    const quint32 flags = r.u32();
    t.format.vorbis = flags & 1;
    t.insert = flags & 2;
    t.start = r.i64();
    t.sizeBefore = r.i64();
    t.section = qint32(r.u32());
    t.format.sampleRate = qint32(r.u32());
    t.format.channels = qint32(r.u32());
    t.format.bitsPerSample = qint32(r.u32());
    t.format.oggQuality = qint32(r.u32());
    const qint64 ms = r.i64();
    const int offset = qint32(r.u32());
    t.startTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
    t.file = QFileInfo(file).absolutePath() + QLatin1Char('/') + QString::fromUtf8(r.field());
    t.c1 = QString::fromUtf8(r.field());
    t.c2 = QString::fromUtf8(r.field());
    t.savedTable = r.field();
    // Because Reader failure is sticky, this one check covers every field above.
    if (!r.ok()) return fail(QStringLiteral("the journal %1 is damaged").arg(file));

    const qint64 slotsAt = RoundUp(recordSize, kSlotSize);
    quint64 newest = 0;
    bool found = false;
    for (int i = 0; i < 2; ++i) {
        const qint64 at = slotsAt + i * kSlotSize;
        if (at + kSlotSize > all.size()) continue;
        const char* s = all.constData() + at;
        // A slot that lies outside the bytes read, has the wrong magic or fails its CRC is
        // skipped; the zeroed slot 1 from begin ends up here.
        if (ReadLe32(s) != kSlotMagic || Crc32(s, kSlotCrcAt) != ReadLe32(s + kSlotCrcAt)) continue;
        Reader slot(all.mid(at + 8, 24));
        const quint64 sequence = quint64(slot.i64());
        const qint64 bytes = slot.i64();
        const qint64 when = slot.i64();
        // The highest sequence wins, and on equal sequences the first slot read is kept; a
        // negative byte count reads as 0.
        if (found && sequence <= newest) continue;
        found = true;
        newest = sequence;
        c.takeBytes = qMax<qint64>(0, bytes);
        c.advancedAt = QDateTime::fromMSecsSinceEpoch(when);
    }
    // Without a valid slot, the take counts as advanced at its start time.
    if (!found) c.advancedAt = t.startTime;

    // The stop record is optional: a missing or damaged one leaves c.final unset rather than
    // failing the read.
    if (const auto stop = CheckedRecord(all, slotsAt + 2 * kSlotSize, kStopMagic, 2)) {
        Reader s(*stop);
        Final fin;
        fin.tableOffset = s.i64();
        fin.takeBytes = s.i64();
        fin.finalSize = s.i64();
        fin.mergedSize = s.i64();
        fin.table = s.field();
        if (s.ok()) c.final = fin;
    }
    return c;
}

}  // namespace quillon
