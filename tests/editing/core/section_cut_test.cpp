// The audio editor's cut and its undo on the current section, both cassette
// kinds: where a cut falls, what it leaves, and that the undo puts back
// exactly what was there.

#include <QDir>
#include <QFile>
#include <cmath>

#include "codec/ogg_vorbis.h"

#include "edit_fixture.h"
#include "editing/section_cut.h"

using namespace quillon;
using namespace quillon::test;

namespace {

std::vector<SectionRecord> recordsOf(const QString& file, bool footer) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto t = ReadSectionTable(f, footer);
    return t ? t->records : std::vector<SectionRecord>{};
}

struct CutTest : EditFixture {
    CutUndo undo;

    void select(int n) {
        cassette().setMessageNumber(n);
        const auto r = cassette().LookUp(n);
        ASSERT_TRUE(r);
        cassette().setMessageStart(cassette().isVorbis() ? 0 : r->start);
        cassette().setMessageEnd(cassette().isVorbis() ? FileSize(section(n)) : r->end);
        cassette().closeStream();
    }
    double total() {
        Cassette& c = cassette();
        return c.isVorbis() ? double(c.MessageEnd()) / c.VorbisOneSecondRawBytes()
                            : double(c.MessageEnd() - c.MessageStart()) / c.OneSecondBytes();
    }
    CutResult cut(double begin, double end) {
        return CutSection(doc(), CutRangeFor(cassette(), begin, end, total()), undo);
    }
    QString pcmFile() const { return work + WorkingFiles::kCassette; }
    // The bytes of section n of the uncompressed cassette.
    QByteArray sectionAudioOf(int n) {
        const auto r = recordsOf(pcmFile(), false);
        for (const SectionRecord& rec : r)
            if (rec.number == n) return readFile(pcmFile()).mid(rec.start, rec.end - rec.start);
        return {};
    }
};

}  // namespace

TEST(CutRange, UncompressedFallsOnSampleFrames) {
    const struct {
        double begin, end;
        qint64 messageStart, messageEnd;
        int rate, channels, bits;
        qint64 cutBegin, cutEnd;
    } cases[] = {
        {0.30001, 0.75, 0, 88200, 11025, 2, 16, 13228, 33072},       // 13230.4 and 33075 bytes in
        {0.30001, 0.75, 44100, 132300, 11025, 2, 16, 57328, 77172},  // counted from the section start
        {0.5, 1.0, 100, 20000, 11025, 1, 8, 5612, 11125},            // one-byte frames
        {0.1, 10.0, 0, 50000, 44100, 2, 24, 26460, 50000},           // kept within the section
        {-1.0, 0.0001, 40, 1000, 11025, 2, 16, 40, 44},
    };
    for (const auto& c : cases) {
        const CutRange r =
            PcmCutRange(c.begin, c.end, c.messageStart, c.messageEnd, c.rate, c.channels, c.bits);
        EXPECT_EQ(r.begin, c.cutBegin) << c.begin;
        EXPECT_EQ(r.end, c.cutEnd) << c.end;
    }
}

TEST(CutRange, CompressedInRawBytesOfTheSectionFile) {
    const struct {
        double begin, end;
        qint64 cutBegin, cutEnd;
        bool atStart, atEnd;
    } cases[] = {
        {0.0, 1.0, 0, 1000, true, false},
        {1.0, 3.0, 1000, 3000, false, true},
        {1.0, 2.5, 1000, 2500, false, false},
        {2.0, 1.0, 2000, 3000, false, true},  // an end before the begin cuts to the end
    };
    for (const auto& c : cases) {
        const CutRange r = OggCutRange(c.begin, c.end, 3.0, 1000.0, 3000);
        EXPECT_EQ(r.begin, c.cutBegin);
        EXPECT_EQ(r.end, c.cutEnd);
        EXPECT_EQ(r.atStart, c.atStart);
        EXPECT_EQ(r.atEnd, c.atEnd);
    }
}

TEST_F(CutTest, UncompressedCutAndUndo) {
    const struct {
        const char* name;
        double begin, end;
    } cases[] = {{"start", 0, 0.5}, {"middle", 0.30001, 0.75}, {"end", 1.5, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 11,025 Hz, 16-bit stereo: frames of 4 bytes, 44,100 bytes a second.
        const PcmCassette old = openPcm({44100, 88200, 44100});
        const QByteArray before = old.bytes();
        select(2);
        const CutRange range = CutRangeFor(cassette(), c.begin, c.end, total());
        ASSERT_TRUE(CutSection(doc(), range, undo).ok());
        const qint64 n = range.end - range.begin;
        EXPECT_EQ(range.begin % 4, 0);
        EXPECT_EQ(range.end % 4, 0);
        EXPECT_GT(n, 0);

        EXPECT_EQ(readFile(pcmFile()).left(old.audioSize() - n),
                  before.left(range.begin) + before.mid(range.end, old.audioSize() - range.end));
        const auto records = recordsOf(pcmFile(), false);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].start, 0);
        EXPECT_EQ(records[0].end, 44100);
        EXPECT_EQ(records[1].start, 44100);
        EXPECT_EQ(records[1].end, 132300 - n);
        EXPECT_EQ(records[2].start, 132300 - n);
        EXPECT_EQ(records[2].end, 176400 - n);
        EXPECT_EQ(cassette().MessageEnd(), 132300 - n);
        EXPECT_EQ(cassette().CurrentPos(), range.begin);
        EXPECT_EQ(readFile(work + CutUndo::kPcmUndoFile), before.mid(range.begin, n));
        EXPECT_TRUE(undo.canUndo(work));

        ASSERT_TRUE(UndoLastCut(doc(), undo).ok());
        EXPECT_EQ(readFile(pcmFile()), before);
        EXPECT_EQ(cassette().MessageEnd(), 132300);
        EXPECT_FALSE(QFile::exists(work + CutUndo::kPcmUndoFile)) << "the undo data is used up";
        EXPECT_EQ(UndoLastCut(doc(), undo).error, CutError::NoUndo);
        EXPECT_EQ(readFile(pcmFile()), before);
    }
}

TEST_F(CutTest, UndoAfterTwoCutsRestoresOnlyTheSecond) {
    openPcm({44100, 88200, 44100});
    select(2);
    ASSERT_TRUE(cut(0.2, 0.4).ok());
    const QByteArray afterFirst = readFile(pcmFile());
    ASSERT_TRUE(cut(0.5, 0.9).ok());
    ASSERT_TRUE(UndoLastCut(doc(), undo).ok());
    EXPECT_EQ(readFile(pcmFile()), afterFirst);
}

TEST_F(CutTest, UncompressedCutOnAFullDiskChangesNothing) {
    const PcmCassette old = openPcm({44100, 88200, 44100});
    select(2);
    ASSERT_TRUE(cut(0.2, 0.4).ok());
    const QByteArray afterFirst = readFile(pcmFile());
    const auto files = FolderSnapshot(work);
    const CutUndo kept = undo;
    {
        const FileSizeLimit limit(30000);
        EXPECT_EQ(cut(0.5, 0.9).error, CutError::WriteFailed);
    }
    EXPECT_EQ(FolderSnapshot(work), files) << "cassette and the first cut's undo data as they were";
    EXPECT_EQ(undo.cutBegin(), kept.cutBegin());
    ASSERT_TRUE(UndoLastCut(doc(), undo).ok());
    EXPECT_EQ(readFile(pcmFile()), old.bytes());
}

TEST_F(CutTest, CompressedCutAndUndo) {
    const struct {
        const char* name;
        double begin, end;  // end < 0: to the section's end
    } cases[] = {{"start", 0, 4.0}, {"middle", 4.0, 6.0}, {"end", 6.0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Long enough that the times fall behind the stream's header pages.
        const OggCassette old = openOgg({1.0, 10.0});
        select(2);
        const double length = seconds(section(2));
        const CutResult r = cut(c.begin, c.end < 0 ? total() : c.end);
        ASSERT_TRUE(r.ok()) << int(r.error);
        const qint64 size = FileSize(section(2));
        EXPECT_LT(size, old.sections[1].size());
        EXPECT_GT(seconds(section(2)), 1.0);
        EXPECT_LT(seconds(section(2)), length - 1.0);
        EXPECT_EQ(recordsOf(work + WorkingFiles::kFooter, true)[1].end, size);
        EXPECT_EQ(cassette().MessageEnd(), size);
        EXPECT_EQ(readFile(section(1)), old.sections[0]);
        EXPECT_EQ(readFile(work + CutUndo::kOggUndoFile), old.sections[1]);

        ASSERT_TRUE(UndoLastCut(doc(), undo).ok());
        EXPECT_EQ(readFile(section(2)), old.sections[1]);
        EXPECT_EQ(recordsOf(work + WorkingFiles::kFooter, true)[1].end, old.sections[1].size());
        EXPECT_EQ(cassette().MessageEnd(), old.sections[1].size());
        EXPECT_FALSE(QFile::exists(work + CutUndo::kOggUndoFile));
        EXPECT_EQ(UndoLastCut(doc(), undo).error, CutError::NoUndo);
    }
}

namespace {

// A whole decode, 16-bit in the stream's own channels.
QByteArray decoded(const QString& file) {
    TOvOggVorbis codec;
    codec.SetConvertPCMOnDecode(false);
    codec.SetBits(16);
    try {
        if (!codec.PrepareDecode(file)) return {};
    } catch (const EInvalidFile&) {
        return {};
    }
    QByteArray all;
    std::vector<char> block(65536);
    for (qint64 n; (n = codec.Decode(block.data(), qint64(block.size()))) > 0;) all.append(block.data(), n);
    codec.FinishDecode();
    return all;
}

// The error of a against the reference b (16-bit samples), relative to b's
// level: 0 is the same sound.
double relativeError(const QByteArray& a, const QByteArray& b) {
    double diff = 0, level = 0;
    for (qsizetype i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
        const double x = qint16(quint8(a[i]) | quint8(a[i + 1]) << 8);
        const double y = qint16(quint8(b[i]) | quint8(b[i + 1]) << 8);
        diff += (x - y) * (x - y);
        level += y * y;
    }
    return level > 0 ? std::sqrt(diff / level) : 1.0;
}

}  // namespace

// A cut removes what was asked (within 10 ms) whatever the page layout, a
// short selection included; checked by decoding. At a compressed section's
// start or end the stream is trimmed and what is kept decodes sample for
// sample as before; in the middle (and within the stream's last packet,
// where a split can't be made) what is kept is encoded anew and sounds as
// before on both sides of the cut.
TEST_F(CutTest, CutsRemoveWhatWasAskedInBothKinds) {
    constexpr double kEnd = -1;  // to the section's end
    const struct {
        const char* name;
        double begin, end;
        bool trimmed;  // compressed: split, not encoded anew
    } cases[] = {
        {"the first second", 0, 1.0, true},
        {"10 ms at the start", 0, 0.01, true},
        {"a second in the middle", 1.0, 2.0, false},
        {"10 ms in the middle", 2.0, 2.01, false},
        {"most of it", 0.5, 4.0, false},
        {"the last second", 4.0, kEnd, true},
        {"10 ms at the end", 4.99, kEnd, false},
    };
    for (const bool vorbis : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(vorbis ? "compressed, " : "uncompressed, ") + c.name);
            QDir(work).removeRecursively();
            QDir().mkpath(work);
            undo.clear();
            // 5 s at 22,050 Hz mono (compressed) or 11,025 Hz 16-bit stereo.
            int rate = 11025, frame = 4;
            if (vorbis) {
                openOgg({1.0, 5.0});
                rate = 22050;
                frame = 2;
            } else {
                openPcm({44100, 5 * 44100});
            }
            select(2);
            const QByteArray before = vorbis ? decoded(section(2)) : sectionAudioOf(2);
            const double length = double(before.size() / frame) / rate;
            const double end = c.end == kEnd ? length : c.end;
            const CutResult r = cut(c.begin, c.end == kEnd ? total() : c.end);
            ASSERT_TRUE(r.ok()) << int(r.error);
            const QByteArray after = vorbis ? decoded(section(2)) : sectionAudioOf(2);
            EXPECT_NEAR(double((before.size() - after.size()) / frame) / rate, end - c.begin, 0.010);
            // Compressed cuts fall on the nearest sample, uncompressed ones on
            // the frame the time lies in.
            auto at = [&](double t) { return (vorbis ? std::llround(t * rate) : qint64(t * rate)) * frame; };
            const qint64 b = at(c.begin), e = c.end == kEnd ? before.size() : at(end);
            if (!vorbis || c.trimmed) {
                EXPECT_EQ(after, before.left(b) + before.mid(e));
            } else {
                const qint64 margin = 4096;
                if (b > margin) {
                    EXPECT_LT(relativeError(after.left(b - margin), before.left(b - margin)), 0.35);
                }
                if (e + margin < before.size()) {
                    EXPECT_LT(relativeError(after.mid(b + margin), before.mid(e + margin)), 0.35);
                }
            }
            ASSERT_TRUE(UndoLastCut(doc(), undo).ok());
            EXPECT_EQ(vorbis ? decoded(section(2)) : sectionAudioOf(2), before);
        }
    }
}

// Nothing that would remove nothing is ever written.
TEST_F(CutTest, ACompressedCutThatRemovesNothingIsRefused) {
    const OggCassette old = openOgg({1.0, 5.0});
    select(2);
    const auto files = FolderSnapshot(work);
    CutRange range = CutRangeFor(cassette(), 2.0, 2.5, total());
    range.endSample = range.beginSample;
    EXPECT_EQ(CutSection(doc(), range, undo).error, CutError::InvalidRange);
    range = CutRangeFor(cassette(), 2.0, 2.5, total());
    range.beginSample = range.endSample + 100;
    EXPECT_EQ(CutSection(doc(), range, undo).error, CutError::InvalidRange);
    EXPECT_EQ(FolderSnapshot(work), files);
    EXPECT_FALSE(undo.isSet());
}

// A section the codec can't read, or can read only in part, is left as it
// is, and no exception leaves the cut.
TEST_F(CutTest, ACompressedSectionThatCantBeReadWholeIsLeftAsItIs) {
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "pages damaged in the middle" : "not Ogg Vorbis");
        const OggCassette old = openOgg({1.0, 5.0});
        QByteArray bytes = QByteArray("OggS") + QByteArray(20000, 'q');
        if (readable) {
            bytes = old.sections[1];
            bytes.replace(bytes.size() * 6 / 10, 500, QByteArray(500, '\0'));
        }
        writeFile(section(2), bytes);
        cassette().SetRecordRange(2, 0, bytes.size());
        select(2);
        const auto files = FolderSnapshot(work);
        for (const auto& [begin, end] : {std::pair{0.0, 0.2}, std::pair{0.2, 0.4}, std::pair{0.4, 5.0}}) {
            CutResult r;
            EXPECT_NO_THROW(r = cut(begin, end));
            EXPECT_FALSE(r.ok());
        }
        EXPECT_EQ(FolderSnapshot(work), files);
        EXPECT_FALSE(undo.isSet());
    }
}

TEST_F(CutTest, CompressedCutThatCannotBeWrittenLeavesTheSection) {
    const OggCassette old = openOgg({10.0});
    select(1);
    const auto files = FolderSnapshot(work);
    {
        const FileSizeLimit limit(2000);
        EXPECT_FALSE(cut(4.0, 6.0).ok());
    }
    EXPECT_EQ(FolderSnapshot(work), files);
    EXPECT_FALSE(undo.isSet());
    EXPECT_EQ(cassette().MessageEnd(), old.sections[0].size());
}
