// The section table of a cassette: marker, format word and 140-byte section
// records, with the name field and the name text of each section. The table
// trails the audio of an uncompressed cassette and is the whole footer file of
// a compressed one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quillon {

inline constexpr quint32 kTableMarker = 0xFEFEFEFEu;
inline constexpr quint32 kIndexMarker = 0xFAFAFAFAu;
inline constexpr quint32 kRecordEndMark = 0xFCFCFCFCu;
inline constexpr int kTableHeaderSize = 8;
inline constexpr int kRecordSize = 140;
inline constexpr int kNameFieldSize = 128;
// The table of an uncompressed cassette is searched in this many bytes at the
// file's end, so it can hold at most 499 records, deleted ones included.
inline constexpr qint64 kPcmTableWindow = 70000;
inline constexpr int kMaxPcmRecords = (kPcmTableWindow - kTableHeaderSize) / kRecordSize;
inline constexpr int kDeletedSection = 65535;
// A name text up to this length leaves room for the record-end mark.
inline constexpr int kMaxNameTextBytes = 123;

struct CassetteFormat {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 8;
    int oggQuality = 3;
    bool vorbis = false;  // the word is a compressed cassette's (bits 16-23 >= 240)
};

quint32 PcmFormatWord(int sampleRate, int bitsPerSample, int channels);
quint32 OggFormatWord(int quality, int sampleRate);
// Reads a format word; a quality outside the word's range gives defaultOggQuality.
CassetteFormat ReadFormatWord(quint32 word, int defaultOggQuality);
// The rates a readable table may carry.
bool IsAcceptedTableRate(int rate);

struct SectionRecord {
    qint32 number = 0;
    qint32 start = 0;
    qint32 end = 0;
    QByteArray nameField = QByteArray(kNameFieldSize, ' ');

    bool isLive() const { return number >= 1 && number <= 65534; }
    // The name field up to its carriage return (all of it when there is none).
    QByteArray nameText() const;
};

QByteArray EncodeRecord(const SectionRecord& r);
// The record of section `number` over [start, end) with the given name field.
QByteArray EncodeRecord(int number, qint64 start, qint64 end, const QByteArray& nameField);
SectionRecord DecodeRecord(const QByteArray& bytes);  // 140 bytes

// Name text, carriage return, then blanks up to position 124 and 0xFC from 125
// to 128; a text of 128 bytes fills the field alone, a longer one is cut to
// 127 bytes.
QByteArray MakeNameField(const QByteArray& nameText);

// Section names are stored in the 8-bit code page. Meeting files come from
// Western Windows systems, so Windows-1252 is used whatever the locale here;
// characters it cannot hold become "?". These are the only places that convert.
QByteArray EncodeNameText(const QString& text);
QString DecodeNameText(const QByteArray& bytes);

// C1 + "dd.mm.yyyy" + "|" + C2 + "hh:nn:ss", and "|" + C1 + the user name for a
// named section. "|" and "%" in the user name become blanks and the name is cut
// so that the stored text stays within kMaxNameTextBytes.
QString BuildNameText(const QDateTime& when, const QString& c1, const QString& c2,
                      const QString& userName = {});
// Replaces the user name of an existing name text (or adds one).
QString WithUserName(const QString& nameText, const QString& c1, const QString& userName);
// The text after the last "%" when the text holds exactly three "%".
QString UserNameOf(const QString& nameText);
// The text without its leading colour prefix, every "|" + prefix as one blank.
QString DisplayTextOf(const QString& nameText);

// A section table read whole.
struct SectionTable {
    qint64 markerOffset = -1;  // where the marker lies in the file
    quint32 formatWord = 0;
    std::vector<SectionRecord> records;
    qint64 trailingBytes = 0;  // bytes after the last whole record
};

// The highest offset in [lowest, last] where the four bytes read as marker
// and `accept` (when given) takes the offset; -1 when there is none. The
// tables and the index are found from the end of their file this way, without
// reading what lies before them. Bytes after a marker can repeat its byte, so
// a reader that knows what must follow the marker passes `accept` to skip
// such false finds.
qint64 FindMarkerBackwards(QIODevice& stream, quint32 marker, qint64 last, qint64 lowest,
                           const std::function<bool(qint64)>& accept = {});

// The marker of the table that ends at `end`, searched backwards from there
// down to lowest; -1 when there is none.
qint64 FindTableBefore(QIODevice& stream, qint64 end, qint64 lowest);

// Finds the marker of an uncompressed cassette: searched backwards from the
// last four bytes over the last `window` bytes. Returns its offset or -1; on
// success the stream stands just after the marker.
qint64 FindPcmTable(QIODevice& stream, qint64 window = kPcmTableWindow);
// The marker at the start of a footer; the stream stands after it.
bool FindFooterTable(QIODevice& stream);

// Reads the table (marker, format word, all whole records to the end); an
// uncompressed cassette's marker is searched in the last `window` bytes.
std::optional<SectionTable> ReadSectionTable(QIODevice& stream, bool footer, qint64 window = kPcmTableWindow);

// The first record numbered n and its offset, scanning from the first record.
std::optional<SectionRecord> LookUpSection(QIODevice& stream, bool footer, int n, qint64* offset = nullptr);

// Rewrites the record at offset.
bool WriteRecordAt(QIODevice& stream, qint64 offset, const SectionRecord& r);

// Writes the record-end marks a misaligned table end lacks; E is the offset of
// the table's end. The stream is left at E.
void RepairTableEnd(QIODevice& stream, qint64 tableEnd);

// Little-endian helpers.
QByteArray Le32(quint32 v);
quint32 ReadLe32(const char* p);

}  // namespace quillon
