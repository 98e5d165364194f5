#include "document/recovery.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <vector>

#include "document/headless_document.h"
#include "document/insert_merge.h"
#include "document/minutes.h"
#include "document/rebuild_journal.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "document/working_files.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"

// Inserts. A take that had stopped is complete and the user chose where it
// goes, so recovery finishes the stop: it merges the take into its section
// when the merge had not been put in place yet, and writes the final table the
// stop had recorded. A take that was still running is cut off by the crash;
// merged into the middle of a section it would end abruptly with nothing to
// show where, so it becomes a new last section instead, which the user can
// hear, rename or move into place (Rearrange Sections), while the stored
// section stays exactly as it was. Either way no stored audio is touched
// before a complete copy exists.

namespace quillon {

namespace {

using Take = CrashedSession::Take;
using State = CrashedSession::State;

struct Piece {
    QString file;
    qint64 start = 0;
    qint64 length = 0;
};

// One section file of a compressed result: `length` bytes of `file`, then `tail`.
struct StagedSection {
    int number = 0;
    QString file;
    qint64 length = 0;
    QByteArray tail;
};

struct Plan {
    CrashedSession session;
    CassetteFormat format;
    // Uncompressed: the cassette is the pieces followed by `table`.
    std::vector<Piece> pieces;
    // Uncompressed: written after the pieces; compressed: the footer.
    QByteArray table;
    std::vector<StagedSection> sections;
    // A compressed insert the stop had not merged: the take is staged as its
    // section, the stored section as the insert file, and merged after.
    bool mergeOgg = false;
    QString storedFile;
    qint64 insertPoint = 0;
    // The saved table and the take's record name, for a merge that fails.
    QByteArray savedTable;
    QByteArray takeName;
};

QString Slash(const QString& folder) {
    return WithSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

std::optional<SectionTable> TableOf(QByteArray bytes) {
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    return ReadSectionTable(b, true);
}

int LastLive(const SectionTable& t) {
    int last = 0;
    for (const SectionRecord& r : t.records)
        if (r.isLive()) last = r.number;
    return last;
}

// The table-end repair the stop runs before it appends a record.
QByteArray Repaired(QByteArray table) {
    QBuffer b(&table);
    b.open(QIODevice::ReadWrite);
    RepairTableEnd(b, table.size());
    b.close();
    return table;
}

// Why a table can't be packed as it stands; empty when it can. For an
// uncompressed cassette the records must cover the audio before the marker,
// as compaction and the editors rely on.
QString TableProblem(const SectionTable& t, bool vorbis) {
    const CassetteFormat f = ReadFormatWord(t.formatWord, 3);
    if (!IsAcceptedTableRate(f.sampleRate))
        return QStringLiteral("the section table is damaged (rate %1 Hz)").arg(f.sampleRate);
    if (f.vorbis != vorbis) return QStringLiteral("the section table's format does not match the audio");
    if (t.trailingBytes != 0) return QStringLiteral("the section table ends inside a record");
    if (vorbis) return {};
    if (qint64(t.records.size()) > kMaxPcmRecords)
        return QStringLiteral("the section table holds too many records");
    const qint64 audioEnd = t.markerOffset;
    std::vector<bool> used(t.records.size(), false);
    for (qint64 at = 0; at < audioEnd;) {
        std::size_t found = t.records.size();
        for (std::size_t i = 0; i < t.records.size() && found == t.records.size(); ++i)
            if (!used[i] && t.records[i].start == at && t.records[i].end >= at) found = i;
        if (found == t.records.size() || t.records[found].end > audioEnd)
            return QStringLiteral("the section table does not cover the audio (from byte %1)").arg(at);
        used[found] = true;
        at = t.records[found].end;
    }
    return {};
}

// --- Ogg pages

quint32 OggCrc(const QByteArray& page) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (const char c : page) crc = (crc << 8) ^ table[((crc >> 24) ^ quint8(c)) & 0xFF];
    return crc;
}

constexpr int kPageHeader = 27;

// What a take's Ogg file keeps: its bytes up to the last page on which an
// audio packet ends, that page rebuilt as the stream's last.
struct OggTake {
    qint64 keep = 0;      // bytes before the last page
    QByteArray lastPage;  // empty: no complete audio page
    qint64 granule = 0;   // samples up to the end of the last page
    bool hasAudio() const { return !lastPage.isEmpty(); }
    qint64 size() const { return keep + lastPage.size(); }
};

// The page as the end of the stream: the segments of a packet that continues
// on the next page are dropped, the end-of-stream flag set, the CRC renewed.
// The granule position stays: it counts the samples of the packets that end
// on the page.
QByteArray AsLastPage(QByteArray head, const QByteArray& lacing, const QByteArray& body) {
    int kept = int(lacing.size());
    while (kept > 0 && quint8(lacing[kept - 1]) == 255) --kept;
    qint64 bodyKept = 0;
    for (int i = 0; i < kept; ++i) bodyKept += quint8(lacing[i]);
    head[5] = char(quint8(head[5]) | 0x04);
    head[26] = char(kept);
    QByteArray page = head + lacing.left(kept) + body.left(bodyKept);
    page.replace(22, 4, QByteArray(4, '\0'));
    return page.replace(22, 4, Le32(OggCrc(page)));
}

OggTake ScanOggTake(const QString& file) {
    OggTake best;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return best;
    qint64 at = 0;
    quint32 serial = 0, sequence = 0;
    for (bool first = true;; first = false) {
        if (!f.seek(at)) break;
        const QByteArray head = f.read(kPageHeader);
        if (head.size() < kPageHeader || !head.startsWith("OggS") || head[4] != 0) break;
        const QByteArray lacing = f.read(quint8(head[26]));
        if (lacing.size() < quint8(head[26])) break;
        qint64 bodySize = 0;
        for (const char l : lacing) bodySize += quint8(l);
        const QByteArray body = f.read(bodySize);
        if (body.size() < bodySize) break;
        QByteArray page = head + lacing + body;
        const quint32 crc = ReadLe32(page.constData() + 22);
        page.replace(22, 4, QByteArray(4, '\0'));
        if (OggCrc(page) != crc) break;
        // Pages of this one stream only, none missing.
        const quint32 pageSerial = ReadLe32(head.constData() + 14);
        const quint32 pageSequence = ReadLe32(head.constData() + 18);
        if (!first && (pageSerial != serial || pageSequence != sequence + 1)) break;
        serial = pageSerial;
        sequence = pageSequence;
        const qint64 granule =
            qint64(quint64(ReadLe32(head.constData() + 6)) | quint64(ReadLe32(head.constData() + 10)) << 32);
        // Header pages carry position 0 and pages on which no packet ends -1.
        if (granule > 0) best = {at, AsLastPage(head, lacing, body), granule};
        at += page.size();
        if (quint8(head[5]) & 0x04) break;
    }
    return best;
}

// --- planning

QDateTime Newest(const QStringList& files) {
    QDateTime newest;
    for (const QString& f : files) {
        const QFileInfo fi(f);
        if (fi.exists() && (!newest.isValid() || fi.lastModified() > newest)) newest = fi.lastModified();
    }
    return newest;
}

bool SameBytes(const QString& file, qint64 at, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.seek(at) && f.read(bytes.size()) == bytes;
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The working files as they lie, no take involved.
QString PlanIdle(Plan& p, bool vorbis) {
    const QString folder = p.session.folder;
    p.session.vorbis = vorbis;
    p.session.state = State::Idle;
    p.session.take = Take::None;
    if (!vorbis) {
        const QString cassette = folder + WorkingFiles::kCassette;
        QFile f(cassette);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(cassette);
        const auto table = ReadSectionTable(f, false);
        if (!table) return QStringLiteral("%1 has no section table").arg(cassette);
        if (const QString why = TableProblem(*table, false); !why.isEmpty()) return why;
        p.format = ReadFormatWord(table->formatWord, 3);
        p.pieces = {{cassette, 0, f.size()}};
        p.table.clear();
        p.session.storedSections = p.session.sections = LastLive(*table);
        return {};
    }
    const QByteArray footer = ReadAll(folder + WorkingFiles::kFooter);
    const auto table = TableOf(footer);
    if (!table) return QStringLiteral("%1 has no section table").arg(folder + WorkingFiles::kFooter);
    if (const QString why = TableProblem(*table, true); !why.isEmpty()) return why;
    p.format = ReadFormatWord(table->formatWord, 3);
    p.table = footer;
    p.sections.clear();
    const int count = LastLive(*table);
    for (int n = 1; n <= count; ++n) {
        const QString file = folder + WorkingFiles::sectionFileName(n);
        if (!QFileInfo::exists(file))
            return QStringLiteral("the audio of section %1 (%2) is missing").arg(n).arg(file);
        p.sections.push_back({n, file, FileSize(file), {}});
    }
    p.session.storedSections = p.session.sections = count;
    return {};
}

// The take as a new last section after the `stored` sections of the saved table.
void AddTakeRecord(Plan& p, int stored, qint64 start, qint64 end) {
    p.table = Repaired(p.savedTable) + EncodeRecord(stored + 1, start, end, p.takeName);
    p.session.take = Take::NewSection;
    p.session.takeSection = stored + 1;
    p.session.sections = stored + 1;
}

void DropTake(Plan& p, int stored) {
    p.table = p.savedTable;
    p.session.take = Take::Dropped;
    p.session.takeSection = 0;
    p.session.sections = stored;
    p.session.takeSeconds = 0;
}

QString PlanPcmTake(Plan& p, const TakeJournal::Contents& j, int stored) {
    const TakeJournal::Take& t = j.take;
    const QString cassette = p.session.folder + WorkingFiles::kCassette;
    const qint64 size = FileSize(cassette);
    const int frame = qMax(1, p.format.channels * p.format.bitsPerSample / 8);
    const double perSecond = double(p.format.sampleRate) * frame;
    const qint64 marker = t.sizeBefore - t.savedTable.size();  // the old table's offset

    if (j.final) {
        // Where the final table goes tells the rest: the take ends there, and
        // an insert's merge makes the cassette longer by the take.
        const TakeJournal::Final& f = *j.final;
        const auto finalTable = TableOf(f.table);
        if (!finalTable) return QStringLiteral("the journal's final table is damaged");
        const qint64 length = f.tableOffset - (t.insert ? marker : t.start);
        if (length < 0 || (t.insert && (t.start < 0 || t.start > marker)))
            return QStringLiteral("the journal's final table lies before the take");
        p.session.takeSeconds = double(length) / perSecond;
        p.session.sections = LastLive(*finalTable);
        p.table = f.table;
        if (!t.insert || size == t.sizeBefore + length) {
            if (size < f.tableOffset) return QStringLiteral("the cassette is shorter than its take");
            p.pieces = {{cassette, 0, f.tableOffset}};
            const bool written =
                size == f.tableOffset + f.table.size() && SameBytes(cassette, f.tableOffset, f.table);
            p.session.state = written ? State::TableWritten : t.insert ? State::Merged : State::Stopping;
        } else {
            // The merge was not in place: do it here, from the untouched cassette.
            if (size != t.sizeBefore || !SameBytes(cassette, marker, t.savedTable))
                return QStringLiteral("the cassette does not match the journal");
            if (FileSize(t.file) < length) return QStringLiteral("the insert file does not hold the take");
            p.pieces = {{cassette, 0, t.start}, {t.file, 0, length}, {cassette, t.start, marker - t.start}};
            p.session.state = State::Stopping;
        }
        p.session.take = t.insert ? Take::Inserted : Take::NewSection;
        p.session.takeSection = t.insert ? t.section : p.session.sections;
        return {};
    }

    // Still taking: raw audio carries no check, so exactly what the last
    // advance vouched for, in whole frames.
    p.session.state = State::Taking;
    QString takeFile = cassette;
    qint64 takeAt = t.start;
    qint64 keepBefore = t.start;
    if (t.insert) {
        // The cassette is untouched while an insert runs; the take is in the insert file.
        if (size != t.sizeBefore || !SameBytes(cassette, marker, t.savedTable))
            return QStringLiteral("the cassette does not match the journal");
        takeFile = t.file;
        takeAt = 0;
        keepBefore = marker;
    } else if (size < t.start) {
        return QStringLiteral("the cassette is shorter than where the take began");
    }
    qint64 bytes = qMin(j.takeBytes, qMax<qint64>(0, FileSize(takeFile) - takeAt));
    bytes -= bytes % frame;
    p.pieces = {{cassette, 0, keepBefore}};
    if (bytes <= 0) {
        DropTake(p, stored);
        return {};
    }
    p.pieces.push_back({takeFile, takeAt, bytes});
    AddTakeRecord(p, stored, keepBefore, keepBefore + bytes);
    p.session.takeSeconds = double(bytes) / perSecond;
    return {};
}

QString PlanOggTake(Plan& p, const TakeJournal::Contents& j, int stored) {
    const TakeJournal::Take& t = j.take;
    const QString folder = p.session.folder;
    const QString insertFile = folder + WorkingFiles::kInsert;
    // An insert moves the stored section to the insert file for the take;
    // the size from begin tells it from anything else lying there.
    const bool storedMoved =
        t.insert && QFileInfo::exists(insertFile) && FileSize(insertFile) == t.sizeBefore;
    if (t.insert && (t.section < 1 || t.section > stored))
        return QStringLiteral("the journal's section %1 is not in the table").arg(t.section);

    p.sections.clear();
    for (int n = 1; n <= stored; ++n) {
        QString file = folder + WorkingFiles::sectionFileName(n);
        if (t.insert && n == t.section && storedMoved) file = insertFile;
        if (!QFileInfo::exists(file))
            return QStringLiteral("the audio of section %1 (%2) is missing").arg(n).arg(file);
        p.sections.push_back({n, file, FileSize(file), {}});
    }
    const bool hasTake = !t.insert || storedMoved;
    const OggTake take = hasTake ? ScanOggTake(t.file) : OggTake{};
    const double rate = p.format.sampleRate;
    const std::optional<SectionTable> finalTable =
        j.final ? TableOf(j.final->table) : std::optional<SectionTable>();
    // The whole take on disk, as the stop recorded it.
    const bool takeComplete = finalTable && take.hasAudio() && take.size() == j.final->takeBytes;
    const QByteArray footerOnDisk = ReadAll(folder + WorkingFiles::kFooter);

    if (takeComplete && !t.insert) {
        p.table = j.final->table;
        p.sections.push_back({stored + 1, t.file, take.keep, take.lastPage});
        p.session.sections = LastLive(*finalTable);
        p.session.take = Take::NewSection;
        p.session.takeSection = stored + 1;
        p.session.takeSeconds = double(take.granule) / rate;
        p.session.state = footerOnDisk == j.final->table ? State::TableWritten : State::Stopping;
        return {};
    }
    if (finalTable && t.insert) {
        // A stop that could not join the take keeps it apart as a new last
        // section: it moves whole to that section's name, then the section's
        // own audio goes back under its name (until then it is in the insert
        // file), then the table names both.
        const QString apart = folder + WorkingFiles::sectionFileName(stored + 1);
        const QString own = folder + WorkingFiles::sectionFileName(t.section);
        if (j.final->takeBytes > 0 && FileSize(apart) == j.final->takeBytes &&
            !(FileSize(own) == j.final->takeBytes && SameBytes(own, 0, ReadAll(apart)))) {
            const OggTake kept = ScanOggTake(apart);
            if (kept.hasAudio() && kept.size() == j.final->takeBytes) {
                p.sections.push_back({stored + 1, apart, kept.keep, kept.lastPage});
                AddTakeRecord(p, stored, 0, kept.size());
                p.session.takeSeconds = double(kept.granule) / rate;
                p.session.state = State::Stopping;
                return {};
            }
        }
        p.table = j.final->table;
        p.session.sections = LastLive(*finalTable);
        p.session.take = Take::Inserted;
        p.session.takeSection = t.section;
        if (takeComplete) {
            // Not merged yet: the take lies under the section's name, the
            // stored section in the insert file; merged once staged.
            p.sections[std::size_t(t.section - 1)] = {t.section, t.file, take.keep, take.lastPage};
            p.mergeOgg = true;
            p.storedFile = insertFile;
            p.insertPoint = t.start;
            p.session.takeSeconds = double(take.granule) / rate;
            p.session.state = State::Stopping;
            return {};
        }
        const QString section = folder + WorkingFiles::sectionFileName(t.section);
        // While the stored copy is still there, a file of the take's size
        // under the section's name is taken for the take, so that the stored
        // section can't be lost.
        const bool replaced =
            !storedMoved || (j.final->takeBytes > 0 && FileSize(section) != j.final->takeBytes);
        const OggTake merged = replaced ? ScanOggTake(section) : OggTake{};
        if (merged.hasAudio()) {
            // The merged section is in place; a stored copy still in the
            // insert file is the old section.
            p.sections[std::size_t(t.section - 1)] = {t.section, section, merged.keep, merged.lastPage};
            const OggTake old = storedMoved ? ScanOggTake(insertFile) : OggTake{};
            p.session.takeSeconds = old.hasAudio() ? double(merged.granule - old.granule) / rate : -1;
            p.session.state = footerOnDisk == j.final->table ? State::TableWritten : State::Merged;
            return {};
        }
        // Neither: recover as if the take were still running.
        p.session.take = Take::None;
    }

    p.session.state = j.final ? State::Stopping : State::Taking;
    if (!take.hasAudio()) {
        DropTake(p, stored);
        return {};
    }
    p.sections.push_back({stored + 1, t.file, take.keep, take.lastPage});
    AddTakeRecord(p, stored, 0, take.size());
    p.session.takeSeconds = double(take.granule) / rate;
    return {};
}

QString PlanTake(Plan& p, const TakeJournal::Contents& j) {
    const TakeJournal::Take& t = j.take;
    p.session.journal = true;
    p.session.vorbis = t.format.vorbis;
    p.session.insert = t.insert;
    // Parsed on its own the saved table has no audio before it, so the check
    // is of its format and records only.
    const auto saved = TableOf(t.savedTable);
    if (!saved) return QStringLiteral("the journal's saved table is damaged");
    if (const QString why = TableProblem(*saved, t.format.vorbis); !why.isEmpty())
        return QStringLiteral("the journal's saved table: %1").arg(why);
    // The table's word is the cassette's format; an Ogg stream carries its
    // own channels and resolution.
    p.format = ReadFormatWord(saved->formatWord, t.format.oggQuality);
    if (t.format.vorbis) {
        p.format.channels = t.format.channels;
        p.format.bitsPerSample = t.format.bitsPerSample;
    }
    const int stored = LastLive(*saved);
    p.session.storedSections = stored;
    p.savedTable = t.savedTable;
    p.takeName = MakeNameField(EncodeNameText(BuildNameText(t.startTime, t.c1, t.c2)));
    return t.format.vorbis ? PlanOggTake(p, j, stored) : PlanPcmTake(p, j, stored);
}

bool MinutesHoldText(const QStringList& parts) {
    for (const QString& name : parts) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (QFileInfo(name).completeBaseName().endsWith(WorkingFiles::kMinutesParts.first() +
                                                        QStringLiteral("_0"))) {
            QString meeting, place;
            int date = 0;
            if (Minutes::DecodeStrings(bytes, &meeting, &date, &place) &&
                !(meeting.trimmed().isEmpty() && place.trimmed().isEmpty()))
                return true;
            continue;
        }
        QTextDocument doc;
        Minutes::LoadRichPart(bytes, &doc);
        if (!doc.toPlainText().trimmed().isEmpty()) return true;
    }
    return false;
}

std::optional<Plan> Inspect(const QString& folderIn) {
    const QString folder = Slash(folderIn);
    // Only the user's own folders that nobody else can write to: another
    // user's session is never offered, and nothing planted is read or changed.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || !IsOwnFolder(canonical) || IsSharedFolder(canonical)) return std::nullopt;
    // A rebuild of the sections the crash interrupted is first finished or
    // undone, so that what follows sees one consistent cassette.
    CompleteInterruptedRebuild(folder);
    const QString cassette = folder + WorkingFiles::kCassette;
    const QString footer = folder + WorkingFiles::kFooter;
    const QString journal = folder + WorkingFiles::kJournal;
    const bool hasCassette = QFileInfo(cassette).isFile(), hasFooter = QFileInfo(footer).isFile(),
               hasJournal = QFileInfo(journal).isFile();
    if (!hasCassette && !hasFooter && !hasJournal) return std::nullopt;

    Plan p;
    p.session.folder = folder;
    QStringList files = {cassette, footer, journal, folder + WorkingFiles::kInsert};
    for (const QString& part : WorkingFiles::kMinutesParts) {
        const QString name = WorkingFiles::minutesPartName(folder + WorkingFiles::kRtf, part);
        if (QFileInfo::exists(name)) p.session.minutesParts << name;
    }
    files += p.session.minutesParts;
    for (int n = 1; QFileInfo::exists(folder + WorkingFiles::sectionFileName(n)); ++n)
        files << folder + WorkingFiles::sectionFileName(n);
    p.session.lastWritten = Newest(files);

    // Without a journal the kind is the file that is there (the newer one
    // when a conversion left both).
    const bool idleVorbis =
        hasFooter && (!hasCassette || QFileInfo(footer).lastModified() > QFileInfo(cassette).lastModified());
    QString why;
    if (hasJournal) {
        const auto contents = TakeJournal::read(journal, &why);
        if (contents) {
            if (contents->advancedAt > p.session.lastWritten) p.session.lastWritten = contents->advancedAt;
            why = PlanTake(p, *contents);
        }
        if (why.isEmpty()) return p;
        // A journal that does not fit the files outlived its take: the files
        // are what the program left.
        if (!hasCassette && !hasFooter) {
            p.session.problem = why;
            return p;
        }
        const QString journalProblem = why;
        const CrashedSession kept = p.session;
        p = Plan{};
        p.session.folder = folder;
        p.session.minutesParts = kept.minutesParts;
        p.session.lastWritten = kept.lastWritten;
        p.session.journal = true;
        why = PlanIdle(p, idleVorbis);
        if (!why.isEmpty())
            p.session.problem = journalProblem;
        else
            p.session.note = QStringLiteral("the journal was set aside: %1").arg(journalProblem);
        return p;
    }
    why = PlanIdle(p, idleVorbis);
    p.session.problem = why;
    return p;
}

// --- staging

bool CopyInto(const QString& from, qint64 start, qint64 length, QFile& to, ProgressSink& progress,
              qint64& done) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const qint64 before = done;
    for (qint64 at = 0; at < length;) {
        const qint64 chunk = qMin<qint64>(1048576, length - at);
        if (!CopyFileRange(in, start + at, chunk, to)) return false;
        at += chunk;
        done = before + at;
        progress.advance(done);
    }
    return true;
}

QString Stage(Plan& p, const QString& stage, ProgressSink& progress) {
    qint64 total = 0, done = 0;
    for (const Piece& piece : p.pieces) total += piece.length;
    for (const StagedSection& s : p.sections) total += s.length;
    progress.begin(kProgressCopying, total);
    auto cannot = [&](const QString& file) {
        progress.end();
        return QStringLiteral("cannot write %1").arg(file);
    };
    if (!p.session.vorbis) {
        const QString name = stage + WorkingFiles::kCassette;
        QFile out(name);
        if (!OpenOwnQFile(out, OwnOpen::Replace)) return cannot(name);
        for (const Piece& piece : p.pieces)
            if (!CopyInto(piece.file, piece.start, piece.length, out, progress, done)) return cannot(name);
        if (out.write(p.table) != p.table.size() || !out.flush()) return cannot(name);
    } else {
        for (const StagedSection& s : p.sections) {
            const QString name = stage + WorkingFiles::sectionFileName(s.number);
            QFile out(name);
            if (!OpenOwnQFile(out, OwnOpen::Replace) || !CopyInto(s.file, 0, s.length, out, progress, done) ||
                out.write(s.tail) != s.tail.size() || !out.flush())
                return cannot(name);
        }
        if (p.mergeOgg) {
            const QString stored = stage + WorkingFiles::kInsert;
            const int n = p.session.takeSection;
            const QString section = stage + WorkingFiles::sectionFileName(n);
            QFile::remove(stored);
            if (!CopyOwnFile(p.storedFile, stored)) return cannot(stored);
            TOvOggVorbis codec;
            OggEncoding meeting;
            meeting.sampleRate = p.format.sampleRate;
            meeting.channels = p.format.channels;
            meeting.qualityLevel = p.format.oggQuality;
            meeting.comments = Cassette::SectionComments();
            NoProgress quiet;  // within the copying shown already
            if (!MergeOggInsert(codec, section, stored, p.insertPoint, meeting, quiet).ok) {
                // The stop's merge can't be done here either: keep both, the
                // stored section as it was and the take as a new last section.
                const int last = p.session.storedSections + 1;
                const QString takeFile = stage + WorkingFiles::sectionFileName(last);
                if (!QFile::rename(section, takeFile) || !QFile::rename(stored, section))
                    return cannot(section);
                AddTakeRecord(p, p.session.storedSections, 0, FileSize(takeFile));
            }
        }
        const QString footer = stage + WorkingFiles::kFooter;
        QFile out(footer);
        if (!OpenOwnQFile(out, OwnOpen::Replace) || out.write(p.table) != p.table.size() || !out.flush())
            return cannot(footer);
    }
    progress.end();
    const QString rtf = stage + WorkingFiles::kRtf;
    const QString from = p.session.folder + WorkingFiles::kRtf;
    for (const QString& part : WorkingFiles::kMinutesParts) {
        const QString source = WorkingFiles::minutesPartName(from, part);
        const QString target = WorkingFiles::minutesPartName(rtf, part);
        if (QFileInfo::exists(source) && !CopyOwnFile(source, target)) return cannot(target);
    }
    return {};
}

// The staged table, read back as the program will read it.
QString CheckStaged(const Plan& p, const QString& stage) {
    if (!p.session.vorbis) {
        QFile f(stage + WorkingFiles::kCassette);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the assembled cassette");
        const auto table = ReadSectionTable(f, false);
        if (!table) return QStringLiteral("the assembled cassette has no section table");
        return TableProblem(*table, false);
    }
    const auto table = TableOf(ReadAll(stage + WorkingFiles::kFooter));
    if (!table) return QStringLiteral("the assembled footer has no section table");
    return TableProblem(*table, true);
}

}  // namespace

bool CrashedSession::holdsWork() const {
    return sections > 0 || (take != Take::None && take != Take::Dropped) || MinutesHoldText(minutesParts);
}

QString StateText(CrashedSession::State state) {
    switch (state) {
        case State::Idle:
            return QStringLiteral("idle");
        case State::Taking:
            return QStringLiteral("taking");
        case State::Stopping:
            return QStringLiteral("stopping");
        case State::Merged:
            return QStringLiteral("merged");
        case State::TableWritten:
            return QStringLiteral("table written");
    }
    return {};
}

QStringList DefaultRecoveryFolders(const SettingsStore& settings) {
    QStringList candidates = {CacheWorkFolder(), settings.ReadSetting(QStringLiteral("TempFolderCustom")),
                              settings.ReadSetting(QStringLiteral("CurrentFolder"))};
    // Earlier versions kept the system mode's working files in the system
    // temporary folder itself: a session they left there is still found.
    const QString mode = settings.ReadSetting(QStringLiteral("TempFolderSelection"));
    if (mode != QLatin1String("CUR") && mode != QLatin1String("USR")) candidates << SystemTempPath();
    QStringList meetings = {settings.ReadSetting(QStringLiteral("CurrentQLNFile"))};
    for (int i = 1; i <= 5; ++i) meetings << settings.ReadSetting(QStringLiteral("RecentQLNFile%1").arg(i));
    for (const QString& m : std::as_const(meetings))
        if (!m.isEmpty()) candidates << QFileInfo(m).absolutePath();
    QStringList folders;
    for (const QString& c : std::as_const(candidates)) {
        if (c.isEmpty() || !FolderExists(c)) continue;
        const QString folder = Slash(c);
        if (!folders.contains(folder)) folders << folder;
    }
    return folders;
}

std::optional<CrashedSession> InspectWorkingFiles(const QString& folder) {
    const auto plan = Inspect(folder);
    if (!plan) return std::nullopt;
    return plan->session;
}

QStringList AdoptWorkingFiles(const QString& sharedFolder) {
    QStringList adopted;
    const QString from = Slash(sharedFolder);
    const QString to = from + PrivateSubfolderName() + QLatin1Char('/');
    const QStringList names =
        QDir(from).entryList({QStringLiteral("~$ov*"), WorkingFiles::kPcmCompaction},
                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsOwnFile(from + name)) continue;
        if (!MakePrivateFolder(to)) break;
        if (QFileInfo::exists(to + name) || !MoveOwnFile(from + name, to + name)) continue;
        // Where others can rename entries, what arrived may not be what was checked.
        if (!IsOwnFile(to + name)) {
            QFile::remove(to + name);
            continue;
        }
        QFile::setPermissions(to + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        adopted << to + name;
    }
    return adopted;
}

QList<CrashedSession> FindCrashedSessions(const QStringList& folders) {
    QList<CrashedSession> found;
    QStringList seen;
    auto inspect = [&](const QString& folder) {
        if (seen.contains(folder)) return;
        seen << folder;
        if (auto s = InspectWorkingFiles(folder)) found << *s;
    };
    for (const QString& f : folders) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) continue;
        const QString folder = Slash(canonical);
        // A folder others can write to is not searched itself: the user's own
        // files an earlier version left there move into the user's private
        // subfolder first, which is searched like any folder of the user's.
        if (IsSharedFolder(folder))
            AdoptWorkingFiles(folder);
        else if (IsOwnFolder(folder))
            inspect(folder);
        const QString sub = folder + PrivateSubfolderName() + QLatin1Char('/');
        if (IsOwnFolder(sub) && MakePrivateFolder(sub)) inspect(sub);
    }
    std::stable_sort(found.begin(), found.end(), [](const CrashedSession& a, const CrashedSession& b) {
        return a.lastWritten > b.lastWritten;
    });
    return found;
}

RecoveryResult RecoverSession(const QString& folder, const QString& meetingFile, ProgressSink* progress) {
    RecoveryResult result;
    auto plan = Inspect(folder);
    if (!plan) {
        result.error = QStringLiteral("no working files of a crashed session found in %1").arg(folder);
        return result;
    }
    result.session = plan->session;
    if (!plan->session.recoverable()) {
        result.error = plan->session.problem;
        return result;
    }
    NoProgress none;
    ProgressSink& sink = progress ? *progress : none;

    // Assembled beside the target, so that the save can rename its result
    // into place on the same volume.
    const QFileInfo target(meetingFile);
    QTemporaryDir stageDir(target.absolutePath() + QStringLiteral("/~$") + target.fileName() +
                           QStringLiteral(".recover-XXXXXX"));
    if (!stageDir.isValid()) {
        result.error = QStringLiteral("cannot create a folder beside %1").arg(target.absoluteFilePath());
        return result;
    }
    HeadlessDocument headless(stageDir.path(), [&](const DocumentError& e) { result.errors << e; });
    MeetingDocument& doc = headless.doc();
    const QString stage = doc.files.TempFolder();
    if (const QString why = Stage(*plan, stage, sink); !why.isEmpty()) {
        result.error = why;
        return result;
    }
    result.session = plan->session;
    if (const QString why = CheckStaged(*plan, stage); !why.isEmpty()) {
        result.error = why;
        return result;
    }

    const CassetteFormat& f = plan->format;
    const bool vorbis = plan->session.vorbis;
    doc.state.CurrentQLNFile.clear();
    doc.state.NewFilesAreOgg = vorbis;
    doc.state.CassetteKindOverride = vorbis ? 2 : 0;
    doc.state.DefaultOggQuality = f.oggQuality;
    doc.cassette.SampleRate = f.sampleRate;
    doc.cassette.Channels = f.channels;
    doc.cassette.BitsPerSample = f.bitsPerSample;
    doc.cassette.OggQuality = f.oggQuality;
    doc.cassette.setCachedKind(vorbis);
    doc.cassette.SectionCount = plan->session.sections;
    doc.setProgress(progress);
    const int packed = doc.PackWorkingFiles(target.absoluteFilePath(), MeetingDocument::kComplete);
    if (packed != MeetingDocument::kPacked && packed != MeetingDocument::kPackedByMoving) {
        result.error = QStringLiteral("cannot write %1").arg(target.absoluteFilePath());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace quillon
