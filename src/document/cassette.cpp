/*
 * Keeps a document's recorded audio as numbered sections in one of two forms: PCM audio in a
 * single working cassette file whose section table follows the audio, or compressed Vorbis
 * sections in one file each, with their table in a separate footer file. m_vorbis, set by
 * CassTypeIsVorbis or CreateEmpty, picks the form and must be set before the other methods are
 * used. The stream m_stream, the current section number and its byte range are shared by all
 * methods; table work goes through withTable, which closes or reopens the stream as the form
 * needs. Recording runs BeginOggSection, WriteAudio, EndOggEncoding; playback runs
 * BeginOggDecoding, PrepareRead, ReadAudio, EndOggDecoding.
 */
#include "document/cassette.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/private_files.h"
#include "platform/working_file.h"

namespace quillon {

namespace {

// Read-write while refusing other writers; the mode used whenever the cassette stream is held as
// the writer.
constexpr unsigned kReadWriteDenyWrite = fmOpenReadWrite | fmShareDenyWrite;

}  // namespace

Cassette::Cassette(DocumentState& state, WorkingFiles& files) : m_state(state), m_files(files) {}

// On failure the error callback, if set, is told the reason and path, and a null file is returned.
std::unique_ptr<QFile> Cassette::openWorking(const QString& path, unsigned mode) {
    WorkingFileError error = WorkingFileError::CannotOpen;
    auto file = OpenWorkingFile(path, mode, &error);
    if (!file && m_reportError) m_reportError(WorkingFileFailure(error, path));
    return file;
}

// Tells the listener whether the section range is non-empty.
void Cassette::rangeChanged() {
    if (m_rangeChanged) m_rangeChanged(m_messageStart != m_messageEnd);
}

// The checks run in order: override 2 forces compressed, override 1 forces PCM, a missing file
// takes the new-file default, and otherwise the first 8 bytes decide. An "OggS" page start means
// compressed; a table marker means the following format word decides and supplies the quality.
// Short or unrecognised files, and other override values, count as PCM. The answer is cached in
// m_vorbis.
bool Cassette::CassTypeIsVorbis() {
    const bool fileExists = QFileInfo(m_state.CurrentQLNFile).isFile();
    bool vorbis = false;
    if (m_state.CassetteKindOverride == 2) {
        vorbis = true;
    } else if (m_state.CassetteKindOverride == 1) {
        // Decompressed in this session: the file on disk (if any) is older.
        vorbis = false;
    } else if (!fileExists) {
        vorbis = m_state.NewFilesAreOgg;
    } else if (m_state.CassetteKindOverride == 0) {
        QFile f(m_state.CurrentQLNFile);
        if (f.open(QIODevice::ReadOnly) && f.size() >= 8) {
            const QByteArray head = f.read(8);
            if (head.startsWith("OggS")) {
                vorbis = true;
            } else if (head.size() == 8 && ReadLe32(head.constData()) == kTableMarker) {
                const CassetteFormat fmt =
                    ReadFormatWord(ReadLe32(head.constData() + 4), m_state.DefaultOggQuality);
                vorbis = fmt.vorbis;
                if (vorbis) OggQuality = fmt.oggQuality;
            }
        }
    }
    m_vorbis = vorbis;
    return vorbis;
}

quint32 Cassette::formatWord() const {
    return m_vorbis ? OggFormatWord(OggQuality, SampleRate)
                    : PcmFormatWord(SampleRate, BitsPerSample, Channels);
}

// The cached rate is returned unless marked stale. The stream is closed while the length provider
// reads the file and reopened only if it was open before. A length of zero seconds leaves the rate
// stale and the old value in place; 1,764,000 raw bytes over 10 s gives 176,400.
double Cassette::VorbisOneSecondRawBytes() {
    if (!VorbisRateStale) return m_vorbisRate;
    if (!m_oggLength) return m_vorbisRate;
    const bool wasOpen = !Sleep();
    closeStream();
    const QString file = m_files.FTmpCassetteFileName();
    const auto totals = m_oggLength->totals(file);
    if (wasOpen) reopenIfExists(file);
    if (totals && totals->seconds > 0) {
        m_vorbisRate = double(totals->rawBytes) / totals->seconds;
        VorbisRateStale = false;
    }
    return m_vorbisRate;
}

double Cassette::RawToSeconds(qint64 bytes) {
    const double rate = VorbisOneSecondRawBytes();
    if (bytes == 0 || rate <= 0) return 0;
    return double(bytes) / rate;
}

// Scales PCM bytes to raw-byte positions, e.g. a rate of 176,400 raw/s, 88,200 PCM bytes/s and
// 44,100 bytes gives 88,200.
qint64 Cassette::PcmToRaw(qint64 bytes) {
    const int perSecond = OneSecondBytes();
    if (perSecond <= 0) return 0;
    return std::llround(VorbisOneSecondRawBytes() * double(bytes) / perSecond);
}

// PCM truncates the range to whole seconds; a compressed section's range starts at 0, so its end
// divided by the rate is rounded instead.
int Cassette::MessageDuration() {
    if (!m_vorbis) {
        const int perSecond = OneSecondBytes();
        return perSecond > 0 ? int((m_messageEnd - m_messageStart) / perSecond) : 0;
    }
    const double rate = VorbisOneSecondRawBytes();
    if (m_messageEnd == 0 || rate <= 0) return 0;
    return int(std::lround(double(m_messageEnd) / rate));
}

int Cassette::MessagePosition() {
    if (!m_vorbis) {
        const int perSecond = OneSecondBytes();
        return perSecond > 0 ? int((CurrentPos() - m_messageStart) / perSecond) : 0;
    }
    const double rate = VorbisOneSecondRawBytes();
    if (CurrentPos() == 0 || rate <= 0) return 0;
    return int(std::lround(double(CurrentPos()) / rate));
}

// Out-of-range numbers and the current one are ignored. Minutes are written and the rate is marked
// stale before the stream closes. A missing compressed file is created empty and hidden so that
// the reopen finds one; the stream is reopened only if it was open.
void Cassette::setMessageNumber(int n) {
    if (n < 1 || n > SectionCount || n == m_messageNumber) return;
    if (m_writeMinutes) m_writeMinutes();
    VorbisRateStale = true;
    const bool wasOpen = !Sleep();
    closeStream();
    m_messageNumber = n;
    const QString file = m_files.FTmpCassetteFileName();
    if (m_vorbis && !QFileInfo::exists(file)) {
        QFile f(file);
        if (OpenOwnQFile(f, OwnOpen::CreateNew)) f.close();
        SetHidden(file);
    }
    if (wasOpen) openStream(kReadWriteDenyWrite);
}

void Cassette::setMessageStart(qint64 v) {
    m_messageStart = v;
    rangeChanged();
}

void Cassette::setMessageEnd(qint64 v) {
    m_messageEnd = v;
    rangeChanged();
}

// Snaps a PCM position down to a frame boundary counted from the section start, e.g. start 100,
// frame 4, pos 111 gives 111 − 11 % 4 = 108. Positions at or outside the range, and all compressed
// positions, pass through unchanged.
qint64 Cassette::wholeFrame(qint64 pos) const {
    const int frame = frameBytes();
    if (m_vorbis || frame <= 1 || pos <= m_messageStart || pos >= m_messageEnd) return pos;
    return pos - (pos - m_messageStart) % frame;
}

// A new position clears the played offset and sets where the next decode starts.
void Cassette::setCurrentPos(qint64 v) {
    v = wholeFrame(v);
    m_posBase = v;
    m_posOffset = 0;
    m_rawNext = v;
}

void Cassette::setPlayedOffset(qint64 bytes) {
    m_posOffset = m_vorbis ? bytes : wholeFrame(m_posBase + bytes) - m_posBase;
}

// PCM counts seconds from the section start; compressed converts the raw position through the
// current rate.
void Cassette::setOpenCassPos(qint64 v) {
    m_openCassPos = v;
    if (m_vorbis) {
        m_openCassSeconds = RawToSeconds(v);
    } else {
        const int perSecond = OneSecondBytes();
        m_openCassSeconds = perSecond > 0 ? double(v - m_messageStart) / perSecond : 0;
    }
}

bool Cassette::openStream(unsigned mode) {
    closeStream();
    m_stream = openWorking(m_files.FTmpCassetteFileName(), mode);
    return bool(m_stream);
}

// Opens without reporting errors; m_stream stays null when the file is missing.
void Cassette::reopenIfExists(const QString& file) {
    closeStream();
    if (QFileInfo::exists(file)) m_stream = TryOpenWorkingFile(file, kReadWriteDenyWrite);
}

void Cassette::resetCounters() {
    SectionCount = 0;
    m_messageNumber = 0;
    setCurrentPos(0);
    m_messageStart = 0;
    setMessageEnd(0);
    CurrentSectionName.clear();
}

// The section's name text is decoded and reduced to its user name.
void Cassette::takeSection(const SectionRecord& r) {
    m_messageNumber = r.number;
    if (m_vorbis) {
        // A compressed section's range is its own file.
        m_messageStart = 0;
        setMessageEnd(FileSize(m_files.FTmpCassetteFileName()));
    } else {
        m_messageStart = r.start;
        setMessageEnd(r.end);
    }
    setCurrentPos(m_messageStart);
    CurrentSectionName = UserNameOf(DecodeNameText(r.nameText()));
}

// PCM keeps its table in the cassette stream, which is opened first if asleep. Compressed closes
// the cassette, hands fn the footer from position 0 and reopens the cassette whatever fn returns.
// The result is fn's, or false when the file won't open.
bool Cassette::withTable(const std::function<bool(QFile& table, bool footer)>& fn) {
    if (!m_vorbis) {
        if (Sleep() && !openStream(kReadWriteDenyWrite)) return false;
        return fn(*m_stream, false);
    }
    closeStream();
    auto footer = openWorking(m_files.FTmpFooterFileName(), kReadWriteDenyWrite);
    bool ok = false;
    if (footer) {
        footer->seek(0);
        ok = fn(*footer, true);
        footer.reset();
    }
    reopenIfExists(m_files.FTmpCassetteFileName());
    return ok;
}

// An unreadable table or an unaccepted rate leaves check invalid and the sample format untouched.
// Numbers outside 1..kDeletedSection, other than the deleted mark, set irregular. SectionCount
// ends as the number of the last live record in table order.
Cassette::TableCheck Cassette::ReadTableAfterOpen() {
    TableCheck check;
    std::optional<SectionTable> table;
    withTable([&](QFile& f, bool footer) {
        table = ReadSectionTable(f, footer);
        return true;
    });
    if (!table) return check;
    const CassetteFormat fmt = ReadFormatWord(table->formatWord, m_state.DefaultOggQuality);
    if (!IsAcceptedTableRate(fmt.sampleRate)) return check;
    check.valid = true;
    SampleRate = fmt.sampleRate;
    Channels = fmt.channels;
    BitsPerSample = fmt.bitsPerSample;
    OggQuality = fmt.oggQuality;

    SectionCount = 0;
    const SectionRecord* first = nullptr;
    for (const SectionRecord& r : table->records) {
        if (r.number != kDeletedSection && (r.number < 1 || r.number > kDeletedSection))
            check.irregular = true;
        if (r.isLive()) {
            SectionCount = r.number;
            if (!first) first = &r;
        }
    }
    if (m_vorbis) {
        // The word holds no channels or width for compressed sections: their
        // streams tell the channels, and they decode to 16 bits.
        BitsPerSample = 16;
        int channels = 0;
        for (int n = 1; n <= SectionCount; ++n) {
            const auto headers =
                TOvOggVorbis::ReadStreamHeaders(m_files.TempFolder() + WorkingFiles::sectionFileName(n));
            if (headers) channels = std::max(channels, headers->channels);
        }
        // Compressed channels are the largest stream count clamped to 1 or 2, e.g. 6 gives 2; with
        // no readable headers the table's value stays.
        if (channels > 0) Channels = channels >= 2 ? 2 : 1;
    }
    // The first live record in table order becomes the current section; an empty table resets all
    // counters.
    if (SectionCount > 0 && first) {
        const SectionRecord r = *first;
        m_messageNumber = r.number;
        if (m_vorbis) reopenIfExists(m_files.FTmpCassetteFileName());
        takeSection(r);
    } else {
        resetCounters();
    }
    return check;
}

// Counters reset and the stream closes before the rate check, so an unaccepted rate still leaves
// an empty state. PCM gets a new cassette holding only the 8-byte header.
bool Cassette::CreateEmpty(bool vorbis) {
    closeStream();
    m_vorbis = vorbis;
    resetCounters();
    if (!IsAcceptedTableRate(SampleRate)) return false;
    if (!vorbis) {
        // Created read-write and held as the writer, as the cassette stream is.
        const QString file = m_files.TempFolder() + WorkingFiles::kCassette;
        m_stream = openWorking(file, fmCreate);
        if (!m_stream) return false;
        SetHidden(file);
        const QByteArray head = Le32(kTableMarker) + Le32(PcmFormatWord(SampleRate, BitsPerSample, Channels));
        return m_stream->write(head) == head.size() && m_stream->flush();
    }
    // The empty footer goes in place before the section files go, so that a
    // crash never leaves a table naming files that are gone.
    const QString footerFile = m_files.FTmpFooterFileName();
    OggQuality = m_state.DefaultOggQuality;
    const QByteArray head = Le32(kTableMarker) + Le32(OggFormatWord(OggQuality, SampleRate));
    if (!WriteFileAtomically(footerFile, head)) {
        if (m_reportError) m_reportError(WorkingFileFailure(WorkingFileError::CannotCreate, footerFile));
        return false;
    }
    SetHidden(footerFile);
    // Section files are deleted only after the footer is written.
    WorkingFiles::DeleteSectionFiles(m_files.TempFolder());
    return true;
}

std::optional<SectionRecord> Cassette::LookUp(int n) {
    std::optional<SectionRecord> found;
    withTable([&](QFile& f, bool footer) {
        found = LookUpSection(f, footer, n);
        return true;
    });
    return found;
}

QString Cassette::ReadSectionName(int n) {
    const auto r = LookUp(n);
    return r ? DecodeNameText(r->nameText()) : QString();
}

// The record is read, its name text is rebuilt with the new user name and written back at the same
// offset. The current name is refreshed only when the write succeeds and n is the current section.
bool Cassette::WriteSectionName(int n, const QString& userName) {
    QString newText;
    const bool ok = withTable([&](QFile& f, bool footer) {
        qint64 at = 0;
        auto r = LookUpSection(f, footer, n, &at);
        if (!r) return false;
        newText = WithUserName(DecodeNameText(r->nameText()), m_state.mnameTextColor1, userName);
        r->nameField = MakeNameField(EncodeNameText(newText));
        return WriteRecordAt(f, at, *r) && f.flush();
    });
    if (ok && n == m_messageNumber) CurrentSectionName = UserNameOf(newText);
    return ok;
}

// Works on the footer only. A footer with no table is truncated and given a fresh header. A
// missing record is appended at the last whole-record boundary past the header, so trailing
// partial bytes are overwritten; e.g. header H, record size R and file size H + 2R + 3 gives H +
// 2R. Start and end are narrowed to 32 bits.
bool Cassette::SetRecordRange(int n, qint64 start, qint64 end) {
    closeStream();
    auto footer = openWorking(m_files.FTmpFooterFileName(), kReadWriteDenyWrite);
    if (!footer) return false;
    if (!FindFooterTable(*footer)) {
        footer->resize(0);
        footer->seek(0);
        footer->write(Le32(kTableMarker) + Le32(OggFormatWord(OggQuality, SampleRate)));
    }
    qint64 at = 0;
    auto r = LookUpSection(*footer, true, n, &at);
    if (!r) {
        SectionRecord added;
        added.number = n;
        added.nameField = MakeNameField(EncodeNameText(
            BuildNameText(QDateTime::currentDateTime(), m_state.mnameTextColor1, m_state.mnameTextColor2)));
        const qint64 size = footer->size();
        at = kTableHeaderSize + (size - kTableHeaderSize) / kRecordSize * kRecordSize;
        r = added;
    }
    r->start = qint32(start);
    r->end = qint32(end);
    return WriteRecordAt(*footer, at, *r) && footer->flush();
}

// The current record is marked deleted and each later live record is renumbered down by one;
// failed writes of later records are ignored. Compressed section files n+1.. are then renamed down
// one step. Deleting section 3 of 3 leaves 2 as current. Compaction follows, and the current
// section is then reloaded.
bool Cassette::MarkDeleted() {
    const int n = m_messageNumber;
    if (n < 1 || n > SectionCount) return false;
    const bool ok = withTable([&](QFile& f, bool footer) {
        qint64 at = 0;
        auto r = LookUpSection(f, footer, n, &at);
        if (!r) return false;
        r->number = kDeletedSection;
        if (!WriteRecordAt(f, at, *r)) return false;
        for (qint64 off = at + kRecordSize;; off += kRecordSize) {
            if (!f.seek(off)) break;
            const QByteArray bytes = f.read(kRecordSize);
            if (bytes.size() < kRecordSize) break;
            SectionRecord later = DecodeRecord(bytes);
            if (!later.isLive()) continue;
            later.number -= 1;
            WriteRecordAt(f, off, later);
        }
        return f.flush();
    });
    if (!ok) return false;

    if (m_vorbis) {
        closeStream();
        const QString folder = m_files.TempFolder();
        QFile::remove(folder + WorkingFiles::sectionFileName(n));
        for (int i = n; i < SectionCount; ++i)
            ReplaceFile(folder + WorkingFiles::sectionFileName(i + 1),
                        folder + WorkingFiles::sectionFileName(i));
    }

    VorbisRateStale = true;
    SectionCount -= 1;
    if (SectionCount <= 0) {
        resetCounters();
    } else {
        m_messageNumber = n > SectionCount ? SectionCount : n;
    }

    if (m_vorbis)
        CompactFooter();
    else if (m_state.PackCassette)
        CompactPcm();

    if (SectionCount > 0) {
        const auto r = LookUp(m_messageNumber);
        if (r) takeSection(*r);
    }
    return true;
}

// Keeps records whose number is non-zero and below kDeletedSection. The result is written to a
// temporary file that replaces the footer, and the temporary file is removed if its write fails.
bool Cassette::CompactFooter() {
    closeStream();
    const QString footerFile = m_files.FTmpFooterFileName();
    const QString tmp = QFileInfo(footerFile).path() + QLatin1Char('/') + WorkingFiles::kFooterCompaction;
    QFile in(footerFile);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = in.readAll();
    in.close();
    QByteArray out = all.left(kTableHeaderSize);
    for (qsizetype at = kTableHeaderSize; at + kRecordSize <= all.size(); at += kRecordSize) {
        const qint32 number = qint32(ReadLe32(all.constData() + at));
        if (number != 0 && number < kDeletedSection) out += all.mid(at, kRecordSize);
    }
    {
        auto f = openWorking(tmp, fmCreate);
        if (!f) return false;
        if (f->write(out) != out.size() || !f->flush()) {
            f.reset();
            QFile::remove(tmp);
            return false;
        }
    }
    const bool ok = ReplaceFile(tmp, footerFile);
    SetHidden(footerFile);
    reopenIfExists(m_files.FTmpCassetteFileName());
    return ok;
}

// Packs the live PCM sections together at the start of the file and writes a new table after them.
bool Cassette::CompactPcm() {
    const bool wasOpen = !Sleep();
    closeStream();
    const int number = m_messageNumber;
    auto cas = openWorking(m_files.FTmpCassetteFileName(), fmOpenReadWrite | fmShareDenyNone);
    if (!cas) return false;

    const std::optional<SectionTable> table = ReadSectionTable(*cas, false, 74000);
    auto finish = [&](bool ok) {
        cas.reset();
        if (wasOpen) openStream(kReadWriteDenyWrite);
        return ok;
    };
    if (!table) return finish(false);
    const qint64 audioEnd = table->markerOffset;

    // Plan the walk first: a table that does not cover the audio leaves the
    // cassette untouched.
    struct Move {
        std::size_t record;
        qint64 from, to, length;
    };
    std::vector<Move> moves;
    std::vector<bool> used(table->records.size(), false);
    qint64 r = 0, w = 0;
    // The walk starts at offset 0 and follows each unused record to its end until the audio ends;
    // a gap, or an end that falls out of range, fails before any byte moves. For live A [0,100),
    // deleted B [100,300) and live C [300,350), the moves are A 0→0 and C 300→100 (length 50),
    // giving w = 150.
    while (r < audioEnd) {
        std::size_t found = table->records.size();
        for (std::size_t i = 0; i < table->records.size(); ++i) {
            if (!used[i] && table->records[i].start == r) {
                found = i;
                break;
            }
        }
        if (found == table->records.size()) return finish(false);
        const SectionRecord& rec = table->records[found];
        if (rec.end < rec.start || rec.end > audioEnd) return finish(false);
        used[found] = true;
        if (rec.isLive()) {
            moves.push_back({found, rec.start, w, qint64(rec.end) - rec.start});
            w += qint64(rec.end) - rec.start;
        }
        r = rec.end;
    }

    const QString tmpTable = m_files.TempFile(WorkingFiles::kPcmCompaction);
    auto tmp = openWorking(tmpTable, fmCreate);
    if (!tmp) return finish(false);
    QByteArray newTable = Le32(kTableMarker) + Le32(PcmFormatWord(SampleRate, BitsPerSample, Channels));

    m_progress->begin(kProgressPacking, audioEnd);
    qint64 done = 0;
    QByteArray buffer;
    for (const Move& m : moves) {
        SectionRecord rec = table->records[m.record];
        // Sections already in place (to == from) are skipped. Each chunk is read before its write,
        // and later reads lie above earlier writes.
        for (qint64 copied = 0; m.to < m.from && copied < m.length;) {
            const qint64 chunk = qMin(kCopyChunk, m.length - copied);
            cas->seek(m.from + copied);
            buffer = cas->read(chunk);
            cas->seek(m.to + copied);
            if (buffer.size() != chunk || cas->write(buffer) != chunk) {
                m_progress->end();
                tmp.reset();
                QFile::remove(tmpTable);
                return finish(false);
            }
            copied += chunk;
            m_progress->advance(done + copied);
        }
        rec.start = qint32(m.to);
        rec.end = qint32(m.to + m.length);
        // The current section's range follows it to its new place.
        if (rec.number == number) {
            m_messageStart = rec.start;
            m_messageEnd = rec.end;
        }
        newTable += EncodeRecord(rec);
        done += m.length;
        m_progress->advance(done);
    }
    // The new table goes to a temporary file, then is written right after the packed audio and the
    // cassette is cut to end there.
    tmp->write(newTable);
    tmp.reset();
    cas->seek(w);
    const bool ok =
        cas->write(newTable) == newTable.size() && cas->resize(w + newTable.size()) && cas->flush();
    QFile::remove(tmpTable);
    m_messageNumber = number;
    setCurrentPos(m_messageStart);
    setMessageEnd(m_messageEnd);
    m_progress->advance(audioEnd);
    m_progress->end();
    return finish(ok);
}

QString Cassette::tableFullText() {
    return QStringLiteral(
        "This Meeting file holds as many sections as it can (499, deleted sections included). "
        "Create new Meeting file to continue recording.");
}

// Compressed always has room; PCM refuses once its table holds kMaxPcmRecords records, deleted
// ones included.
bool Cassette::CanAddSection(QString* why) {
    if (m_vorbis) return true;
    int records = 0;
    withTable([&](QFile& f, bool footer) {
        if (auto t = ReadSectionTable(f, footer)) records = int(t->records.size());
        return true;
    });
    if (records < kMaxPcmRecords) return true;
    if (why) *why = tableFullText();
    return false;
}

// A codec already decoding is read as it stands; otherwise the file is prepared, measured and
// finished. An invalid file gives no totals.
std::optional<OggLengthProvider::Totals> CodecLengthProvider::totals(const QString& file) {
    const bool prepared = !m_codec.Decoding();
    try {
        if (prepared && !m_codec.PrepareDecode(file)) return std::nullopt;
    } catch (const EInvalidFile&) {
        return std::nullopt;
    }
    Totals t{m_codec.TotalInRawBytes(), m_codec.TotalInSeconds()};
    if (prepared) m_codec.FinishDecode();
    return t;
}

OggEncoding Cassette::SectionEncoding() const {
    OggEncoding e;
    e.sampleRate = SampleRate;
    e.channels = Channels;
    // A quality outside 0..10 falls back to the document default.
    e.qualityLevel = OggQuality < 0 || OggQuality > 10 ? m_state.DefaultOggQuality : OggQuality;
    e.serial = kSerial;
    e.comments = SectionComments();
    return e;
}

QStringList Cassette::SectionComments() {
    return {QStringLiteral("TITLE=QLN Audio Section"), QStringLiteral("DESCRIPTION=Quillon"),
            QStringLiteral("COMMENT=Quillon")};
}

bool Cassette::BeginOggSection(bool insert) {
    if (!m_codec) return false;
    if (OggQuality < 0 || OggQuality > 10) OggQuality = m_state.DefaultOggQuality;
    const OggEncoding e = SectionEncoding();
    m_codec->SetCompression(e.quality());
    m_codec->SetSampleRate(SampleRate);
    m_codec->SetEncodeToSampleRate(SampleRate);
    m_codec->SetChannels(Channels);
    m_codec->SetBits(BitsPerSample);
    m_codec->SetSerial(e.serial);
    m_codec->SetComments(e.comments);
    m_codec->SetConvertPCMOnEncode(false);
    m_codec->SetEncOffset(0);
    closeStream();
    const QString file = m_files.FTmpCassetteFileName();
    // Inserting moves the current section file aside to the insert name before a fresh file is
    // encoded.
    if (insert) {
        QFile::remove(m_files.FTmpInsertFileName());
        QFile::rename(file, m_files.FTmpInsertFileName());
        SetHidden(m_files.FTmpInsertFileName());
    }
    QFile::remove(file);
    if (!m_codec->PrepareEncode(file)) return false;
    SetHidden(file);
    // The new file is opened for reading only, sharing with the encoder that writes it.
    m_stream = TryOpenWorkingFile(file, fmOpenRead | fmShareDenyNone);
    return true;
}

void Cassette::EndOggEncoding() {
    if (m_codec && m_codec->Encoding()) {
        // End the Vorbis stream first: finishing alone would drop the last
        // packets of the take and leave the stream without its end.
        m_codec->Encode(nullptr, 0);
        m_codec->FinishEncode();
    }
    VorbisRateStale = true;
}

// If the position codec can't prepare, the main codec is finished so that neither is left
// decoding. The decoded block is invalidated.
bool Cassette::BeginOggDecoding() {
    if (!m_codec) return false;
    closeStream();
    const QString file = m_files.FTmpCassetteFileName();
    try {
        if (!m_codec->PrepareDecode(file)) return false;
        if (m_posCodec && !m_posCodec->PrepareDecode(file)) {
            m_codec->FinishDecode();
            return false;
        }
    } catch (const EInvalidFile&) {
        if (m_codec->Decoding()) m_codec->FinishDecode();
        return false;
    }
    m_rawNext = CurrentPos();
    m_bufferFrom = -1;
    m_bufferCount = 0;
    m_stream = TryOpenWorkingFile(file, fmOpenRead | fmShareDenyNone);
    return true;
}

void Cassette::EndOggDecoding() {
    if (m_codec && m_codec->Decoding()) m_codec->FinishDecode();
    if (m_posCodec && m_posCodec->Decoding()) m_posCodec->FinishDecode();
    m_bufferFrom = -1;
    m_bufferCount = 0;
    reopenIfExists(m_files.FTmpCassetteFileName());
}

qint64 Cassette::PrepareRead(bool restart) {
    if (!m_vorbis) {
        if (Sleep()) return m_readLimit = 0;
        // PCM limits the read to the range end or one block, whichever is smaller, and never below
        // 0.
        m_readLimit = qMax<qint64>(0, qMin(m_messageEnd - m_stream->pos(), kReadBlock));
        return m_readLimit;
    }
    if (!m_codec || !m_codec->Decoding()) return m_readLimit = 0;
    // The same start again (a restart where playback stood): the block is ready.
    if (m_bufferFrom == m_rawNext && m_bufferCount > 0) {
        m_rawNext = m_bufferAfter;
        return m_readLimit = m_bufferCount;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The decoder jumps only when its position differs from where the next block should start;
        // after a block, m_rawNext moves to the decoder's new position.
        if (m_codec->TellInRawBytes() != m_rawNext) m_codec->JumpInRawBytes(quint64(m_rawNext));
        const qint64 got = m_codec->Decode(m_decodeBuffer.data(), kReadBlock);
        if (got > 0) {
            m_bufferFrom = m_rawNext;
            m_bufferAfter = m_codec->TellInRawBytes();
            m_bufferCount = got;
            m_rawNext = m_bufferAfter;
            return m_readLimit = got;
        }
        m_bufferCount = 0;
        if (!restart || !m_codec->EndOfStream()) break;
        // At the end of the stream: start the file again and try once more.
        const QString file = m_files.FTmpCassetteFileName();
        m_codec->FinishDecode();
        try {
            if (!m_codec->PrepareDecode(file)) break;
        } catch (const EInvalidFile&) {
            break;
        }
    }
    return m_readLimit = 0;
}

qint64 Cassette::ReadAudio(char* buffer, qint64 count) {
    if (m_vorbis) {
        // Copies from the start of the decoded block, up to count bytes; repeated calls return the
        // same bytes.
        const qint64 n = qMin(count, m_bufferCount);
        if (n <= 0) return 0;
        std::memcpy(buffer, m_decodeBuffer.constData(), std::size_t(n));
        return n;
    }
    if (Sleep()) return 0;
    return m_stream->read(buffer, count);
}

qint64 Cassette::WriteAudio(const char* data, qint64 count) {
    if (m_vorbis) {
        if (!m_codec || !m_codec->Encoding()) return -1;
        // The full count is reported as written without checking the encoder's result.
        m_codec->Encode(data, count);
        return count;
    }
    if (Sleep()) return -1;
    return m_stream->write(data, count);
}

qint64 Cassette::CassetteSize() {
    if (!m_vorbis) return FileSize(m_files.TempFolder() + WorkingFiles::kCassette);
    // Compressed size is the footer plus every section file.
    qint64 total = FileSize(m_files.FTmpFooterFileName());
    for (int i = 1; i <= SectionCount; ++i)
        total += FileSize(m_files.TempFolder() + WorkingFiles::sectionFileName(i));
    return total;
}

bool Cassette::SectionFilesFit(qint64 bytes) {
    for (int i = 1; i <= SectionCount; ++i) {
        // False as soon as any section file reaches bytes.
        if (FileSize(m_files.TempFolder() + WorkingFiles::sectionFileName(i)) >= bytes) return false;
    }
    return true;
}

}  // namespace quillon
