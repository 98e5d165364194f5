// Working files as a crashed session leaves them, built with the document
// code and plain file operations the way the recording code writes them.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <cmath>
#include <functional>
#include <vector>

#include "codec/ogg_vorbis.h"
#include "document/minutes.h"
#include "document/section_table.h"
#include "document/take_journal.h"
#include "document/working_files.h"
#include "test_support.h"

namespace quillon::test {

inline const QString kC1 = QStringLiteral("255%");
inline const QString kC2 = QStringLiteral("65280%");

// Audio bytes that differ from section to section and from offset to offset.
inline QByteArray pcmAudio(qint64 bytes, int seed) {
    QByteArray a(bytes, '\0');
    for (qint64 i = 0; i < bytes; ++i) a[i] = char((i * 7 + seed * 31 + (i >> 9)) & 0xFF);
    return a;
}

inline QByteArray recordBytes(int number, qint64 start, qint64 end, const QDateTime& when) {
    SectionRecord r;
    r.number = number;
    r.start = qint32(start);
    r.end = qint32(end);
    r.nameField = MakeNameField(EncodeNameText(BuildNameText(when, kC1, kC2)));
    return EncodeRecord(r);
}

inline const QDateTime kStored(QDate(2026, 3, 2), QTime(9, 0, 0));

// The minutes parts of a meeting whose title is `meeting`.
inline void writeMinutesParts(const QString& folder, const QString& meeting) {
    const QString rtf = folder + WorkingFiles::kRtf;
    writeFile(WorkingFiles::minutesPartName(rtf, WorkingFiles::kMinutesParts[0]),
              Minutes::EncodeStrings(meeting, 46000, QStringLiteral("Room 4")));
    writeFile(WorkingFiles::minutesPartName(rtf, WorkingFiles::kMinutesParts[1]),
              "{\\rtf1\\ansi " + meeting.toUtf8() + " present\\par}");
}

// An uncompressed cassette "~$ovqln.cas" with sections of the given lengths.
struct PcmCassette {
    CassetteFormat format;
    std::vector<QByteArray> sections;
    QByteArray table;  // marker to end

    qint64 audioSize() const {
        qint64 n = 0;
        for (const QByteArray& s : sections) n += s.size();
        return n;
    }
    QByteArray bytes() const {
        QByteArray out;
        for (const QByteArray& s : sections) out += s;
        return out + table;
    }
};

inline PcmCassette writePcmCassette(const QString& folder, const std::vector<qint64>& lengths,
                                    int rate = 11025, int channels = 2, int bits = 16) {
    PcmCassette c;
    c.format.sampleRate = rate;
    c.format.channels = channels;
    c.format.bitsPerSample = bits;
    c.table = Le32(kTableMarker) + Le32(PcmFormatWord(rate, bits, channels));
    qint64 at = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        c.sections.push_back(pcmAudio(lengths[i], int(i + 1)));
        c.table += recordBytes(int(i + 1), at, at + lengths[i], kStored);
        at += lengths[i];
    }
    writeFile(folder + WorkingFiles::kCassette, c.bytes());
    return c;
}

inline int bytesPerSecond(const CassetteFormat& f) {
    return f.sampleRate * f.channels * f.bitsPerSample / 8;
}

// Writes bytes at offset of an existing file.
inline void writeAt(const QString& file, qint64 offset, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(SyncFile(f));
}

inline void truncateTo(const QString& file, qint64 size) {
    QFile f(file);
    ASSERT_TRUE(f.resize(size));
}

// --- compressed cassettes

inline CassetteFormat oggFormat() {
    CassetteFormat f;
    f.sampleRate = 22050;
    f.channels = 1;
    f.bitsPerSample = 16;
    f.oggQuality = 3;
    f.vorbis = true;
    return f;
}

// The encoder set up as the cassette sets it up for a take.
inline void setUpEncoder(TOvOggVorbis& codec, const CassetteFormat& f) {
    codec.SetCompression(float(f.oggQuality) * 0.1f);
    codec.SetSampleRate(f.sampleRate);
    codec.SetEncodeToSampleRate(f.sampleRate);
    codec.SetChannels(f.channels);
    codec.SetBits(f.bitsPerSample);
    codec.SetSerial(1234567890);
    codec.SetComments({QStringLiteral("TITLE=QLN Audio Section"), QStringLiteral("DESCRIPTION=Quillon"),
                       QStringLiteral("COMMENT=Quillon")});
    codec.SetConvertPCMOnEncode(false);
    codec.SetEncOffset(0);
}

// Encodes `seconds` of a tone into file in blocks as a take does; after every
// whole second the file is synced and `second` gets its length on disk.
// Returns the length of the finished file.
inline qint64 encodeTake(const QString& file, double seconds, double hz,
                         const std::function<void(qint64)>& second = {}) {
    const CassetteFormat f = oggFormat();
    TOvOggVorbis codec;
    setUpEncoder(codec, f);
    EXPECT_TRUE(codec.PrepareEncode(file));
    const qint64 frames = qint64(seconds * f.sampleRate);
    std::vector<qint16> block(512);
    qint64 done = 0;
    while (done < frames) {
        const qint64 n = qMin<qint64>(512, frames - done);
        for (qint64 i = 0; i < n; ++i)
            block[std::size_t(i)] = qint16(8000 * std::sin(2 * M_PI * hz * double(done + i) / f.sampleRate));
        codec.Encode(block.data(), n * 2);
        const qint64 before = done / f.sampleRate;
        done += n;
        if (done / f.sampleRate != before) {
            const qint64 synced = codec.syncEncodeFile();
            EXPECT_GT(synced, 0);
            if (second) second(synced);
        }
    }
    codec.Encode(nullptr, 0);
    codec.FinishEncode();
    return QFile(file).size();
}

// Where the pages of an Ogg file start, and the granule position of each.
struct OggPage {
    qint64 start;
    qint64 size;
    qint64 granule;
    bool packetContinues;  // its last packet goes on on the next page
};
inline std::vector<OggPage> oggPages(const QByteArray& file) {
    std::vector<OggPage> pages;
    for (qint64 at = 0; at + 27 <= file.size();) {
        const int segments = quint8(file[at + 26]);
        qint64 size = 27 + segments;
        for (int i = 0; i < segments; ++i) size += quint8(file[at + 27 + i]);
        const qint64 granule = qint64(quint64(ReadLe32(file.constData() + at + 6)) |
                                      quint64(ReadLe32(file.constData() + at + 10)) << 32);
        const bool continues = segments > 0 && quint8(file[at + 27 + segments - 1]) == 255;
        pages.push_back({at, size, granule, continues});
        at += size;
    }
    return pages;
}

// A compressed cassette: section files of the given seconds and the footer.
struct OggCassette {
    std::vector<QByteArray> sections;
    QByteArray footer;
};

inline OggCassette writeOggCassette(const QString& folder, const std::vector<double>& seconds) {
    OggCassette c;
    const CassetteFormat f = oggFormat();
    c.footer = Le32(kTableMarker) + Le32(OggFormatWord(f.oggQuality, f.sampleRate));
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const QString file = folder + WorkingFiles::sectionFileName(int(i + 1));
        encodeTake(file, seconds[i], 300.0 + 200.0 * double(i));
        c.sections.push_back(readFile(file));
        c.footer += recordBytes(int(i + 1), 0, c.sections.back().size(), kStored);
    }
    writeFile(folder + WorkingFiles::kFooter, c.footer);
    return c;
}

inline TakeJournal::Take takeOf(const CassetteFormat& f, bool insert, qint64 start, qint64 sizeBefore,
                                int section, const QString& file, const QByteArray& savedTable) {
    TakeJournal::Take t;
    t.format = f;
    t.insert = insert;
    t.start = start;
    t.sizeBefore = sizeBefore;
    t.section = section;
    t.file = file;
    t.savedTable = savedTable;
    t.c1 = kC1;
    t.c2 = kC2;
    t.startTime = QDateTime(QDate(2026, 3, 2), QTime(10, 30, 15));
    return t;
}

}  // namespace quillon::test
