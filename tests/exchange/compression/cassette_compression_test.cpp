/*
 * Tests compressing a meeting's uncompressed working cassette into one Ogg Vorbis file per section
 * plus a footer table, and decompressing those files back into one cassette with its table after
 * the audio. Each test builds a meeting of generated tones with the fixture's makeMeeting. It then
 * runs the job either through CassetteCompression, with its progress and finished signals, or
 * through the CompressCassette and DecompressCassette calls. Afterwards it checks the working
 * files, the document state and the progress log. The failure tests compare snapshots of the
 * working folder taken before and after, so a refused or failed run must leave every file byte for
 * byte as it was.
 */
#include <QFile>

#include "codec/ogg_vorbis.h"
#include "compression_fixture.h"

using namespace quillon;
using namespace quillon::test;

namespace {

using K = CompressionErrorKind;

// Adds views of the compressed side to the shared fixture: what each Ogg section file decodes to,
// the audio slices of an uncompressed cassette, and staging files left in the working folder.
struct Compression : CompressionFixture {
    // Decodes a working file of a compressed cassette as stored (no conversion).
    struct OggFacts {
        // These stay 0 when the codec cannot prepare the file, so the rate and channel checks fail
        // instead of passing on an unreadable stream.
        int rate = 0, channels = 0;
        QStringList comments;
        // Read from byte 14 of the first Ogg page, where the page header keeps the stream serial
        // number. It stays 0 when the file is shorter than the 18 bytes that field needs.
        quint32 serial = 0;
        // Every decoded byte in order, joined across Decode calls, so Pitch can read it as one run
        // of interleaved samples.
        QByteArray pcm;  // 16-bit
    };
    // The calls follow a fixed order: PrepareDecode, then the header queries, then Decode until it
    // yields nothing, then FinishDecode. If PrepareDecode fails, only the serial is filled in.
    OggFacts oggFacts(const QString& file) {
        OggFacts f;
        const QByteArray bytes = readFile(file);
        if (bytes.size() >= 18) f.serial = ReadLe32(bytes.constData() + 14);
        TOvOggVorbis codec;
        codec.SetConvertPCMOnDecode(false);
        // Asks for 16-bit samples, the width Pitch is later told to read.
        codec.SetBits(16);
        if (!codec.PrepareDecode(file)) return f;
        f.rate = codec.SampleRate();
        f.channels = codec.Channels();
        f.comments = codec.Comments();
        QByteArray block(65536, '\0');
        // Decode returns the count of bytes it filled, so only block.left(n) is appended. The loop
        // stops at the first count of 0 or less, whether that is the end of the stream or an
        // error.
        for (qint64 n; (n = codec.Decode(block.data(), block.size())) > 0;) f.pcm += block.left(n);
        codec.FinishDecode();
        return f;
    }

    // The audio of each record of the uncompressed working cassette.
    std::vector<QByteArray> pcmSections() {
        // The file is read whole for slicing and opened again through QFile for its table. A
        // failure to open or parse yields an empty vector, and a loop over that vector then checks
        // nothing.
        std::vector<QByteArray> out;
        const QByteArray all = readFile(working(WorkingFiles::kCassette));
        QFile f(working(WorkingFiles::kCassette));
        if (!f.open(QIODevice::ReadOnly)) return out;
        const auto table = ReadSectionTable(f, false);
        if (!table) return out;
        // A record's start and end are byte offsets into the cassette. For example, the decompress
        // test's second section (1.5 s of stereo 16-bit audio at 11025 Hz) spans 1.5 × 11025 × 4 =
        // 66150 bytes.
        for (const SectionRecord& r : table->records) out.push_back(all.mid(r.start, r.end - r.start));
        return out;
    }

    // Lists files in the working folder that match ~$ovcnv*, including hidden and system ones. The
    // tests expect none after a finished conversion.
    QStringList stagedLeftovers() const {
        return QDir(work).entryList({QStringLiteral("~$ovcnv*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
};

// Three sections of 1.0, 1.5 and 0.5 s, 3 s in all, with distinct pitches so each Ogg file can be
// matched to its section. The middle one has no user name, so an empty name field must survive
// too.
const std::vector<ToneSection> kThreeTones = {
    {1.0, 440, QStringLiteral("Opening")}, {1.5, 660, {}}, {0.5, 990, QStringLiteral("Close")}};

}  // namespace

// OfferedRates lists the fixed rows from 11025 Hz up to and including the cassette's own rate.
// IsOfferedRate refuses anything above that rate, tested here with the rate plus one.
TEST(RateRows, RunUpToTheCassettesOwnRate) {
    const struct {
        int cassetteRate;
        std::vector<int> rates;
    } cases[] = {
        {11025, {11025}},
        {22050, {11025, 22050}},
        {32000, {11025, 22050, 32000}},
        {44100, {11025, 22050, 32000, 44100}},
        {48000, {11025, 22050, 32000, 44100, 48000}},
    };
    for (const auto& c : cases) {
        std::vector<int> rates;
        for (const OfferedRate& r : OfferedRates(c.cassetteRate)) rates.push_back(r.rate);
        EXPECT_EQ(rates, c.rates) << c.cassetteRate;
        EXPECT_FALSE(IsOfferedRate(c.cassetteRate + 1, c.cassetteRate));
    }
    // At 44100 Hz there are four rows, whose display text uses a thousands separator. 48000 Hz
    // lies above the cassette's rate and is refused.
    const QList<OfferedRate> rows = OfferedRates(44100);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first().text, QStringLiteral("11,025 Hz"));
    EXPECT_EQ(rows.last().text, QStringLiteral("44,100 Hz"));
    EXPECT_FALSE(IsOfferedRate(48000, 44100));
}

TEST_F(Compression, ThreeSectionsBecomeOneOggFilePerSectionAndAFooter) {
    makeMeeting(44100, 1, 16, kThreeTones);
    // 3 s of mono 16-bit audio at 44100 Hz is 3 × 44100 × 2 = 264600 bytes, the maximum the
    // progress window must run over.
    const qint64 audioBytes = 3 * 44100 * 2;
    ProgressLog log;
    CassetteCompression job(doc);
    job.setProgress(&log);
    std::vector<std::pair<qint64, qint64>> progress;
    int finished = 0;
    // Every progress signal is recorded so the test can check that the last one reports done equal
    // to total and that the pairs never go back.
    QObject::connect(&job, &CassetteCompression::progress,
                     [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
    QObject::connect(&job, &CassetteCompression::finished, [&] { ++finished; });

    // Quality 4 at 22050 Hz, an offered row below the cassette's 44100 Hz. Busy must read true
    // while the job runs and false once it has reported.
    ASSERT_TRUE(job.startCompress(22050, 4));
    EXPECT_TRUE(doc.state.Busy);
    // waitForFinished blocks until the job reports, so by the next line the finished signal is
    // expected to have fired once.
    const CompressionResult r = job.waitForFinished();
    ASSERT_TRUE(r) << qPrintable(CompressionErrorText(r.error));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(doc.state.Busy);

    // The files: one complete Ogg Vorbis stream per section with the settings
    // of a compressed cassette, and nothing of the uncompressed one.
    EXPECT_FALSE(QFileInfo::exists(working(WorkingFiles::kCassette)));
    EXPECT_TRUE(stagedLeftovers().isEmpty()) << stagedLeftovers().join(QLatin1Char(' ')).toStdString();
    for (int n = 1; n <= 3; ++n) {
        const OggFacts f = oggFacts(working(WorkingFiles::sectionFileName(n)));
        // Every section file must carry the same fixed serial in its first page.
        EXPECT_EQ(f.serial, 1234567890u);
        EXPECT_EQ(f.rate, 22050);
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.comments,
                  (QStringList{QStringLiteral("TITLE=QLN Audio Section"),
                               QStringLiteral("DESCRIPTION=Quillon"), QStringLiteral("COMMENT=Quillon")}));
        // Each file holds its own section's tone.
        EXPECT_NEAR(Pitch(f.pcm, 22050, 1, 16), kThreeTones[n - 1].hertz, kThreeTones[n - 1].hertz * 0.03);
    }
    // With only three sections, no fourth file may appear.
    EXPECT_FALSE(QFileInfo::exists(working(WorkingFiles::sectionFileName(4))));

    // The footer: the Ogg format word and each file's whole length.
    const QByteArray footer = readFile(doc.files.FTmpFooterFileName());
    // One header plus one fixed-size record per section.
    ASSERT_EQ(footer.size(), kTableHeaderSize + 3 * kRecordSize);
    EXPECT_EQ(ReadLe32(footer.constData()), kTableMarker);
    // Unlike the uncompressed word, which holds rate, bits and channels, this word holds the rate
    // plus 65536 times the Ogg quality plus 0xF00000. It carries no channel count.
    EXPECT_EQ(ReadLe32(footer.constData() + 4), 22050u + 4 * 65536u + 0xF00000u);
    for (int n = 1; n <= 3; ++n) {
        const SectionRecord rec =
            DecodeRecord(footer.mid(kTableHeaderSize + (n - 1) * kRecordSize, kRecordSize));
        EXPECT_EQ(rec.number, n);
        // Each record spans its own whole file, from 0 to the file's size, instead of an offset
        // into one shared cassette.
        EXPECT_EQ(rec.start, 0);
        EXPECT_EQ(rec.end, FileSize(working(WorkingFiles::sectionFileName(n))));
    }
    expectOriginalSections();

    // The document: compressed, at the new rate and quality, section 1 current.
    Cassette& c = doc.cassette;
    EXPECT_TRUE(c.isVorbis());
    // The override reads 2 after a compress. The decompress test expects 1, and a failed compress
    // of a fresh meeting leaves 0.
    EXPECT_EQ(doc.state.CassetteKindOverride, 2);
    EXPECT_EQ(c.SampleRate, 22050);
    EXPECT_EQ(c.OggQuality, 4);
    EXPECT_TRUE(doc.state.Modified);
    // After the switch, section 1 is current again and bounded by its own file.
    EXPECT_EQ(c.MessageNumber(), 1);
    EXPECT_EQ(c.MessageStart(), 0);
    EXPECT_EQ(c.MessageEnd(), FileSize(working(WorkingFiles::sectionFileName(1))));
    EXPECT_EQ(c.CurrentSectionName, QStringLiteral("Opening"));
    EXPECT_FALSE(c.Sleep());
    EXPECT_EQ(r.sections, 3);
    EXPECT_EQ(r.bytesAfter, c.CassetteSize());

    // The progress window: "Compressing file..." over the audio, filled, closed,
    // and only ever told on the main thread.
    EXPECT_FALSE(log.offMainThread);
    // At least a begin, one advance and an end are expected. The first call begins the Compressing
    // caption over the full audio byte count.
    ASSERT_GE(log.calls.size(), 3u);
    EXPECT_EQ(log.calls.front().what, 'b');
    EXPECT_EQ(log.calls.front().caption, int(kProgressCompressing));
    EXPECT_EQ(log.calls.front().value, audioBytes);
    EXPECT_EQ(log.calls.back().what, 'e');
    // The call just before the end advances to the full count, so the window is seen full before
    // it closes.
    EXPECT_EQ(log.calls[log.calls.size() - 2].value, audioBytes);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(audioBytes, audioBytes));
    // Pairs sort by done first, so sorted pairs mean the reported amount never fell back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(Compression, DecompressingJoinsTheSectionsInOrderWithTheTableAfterThem) {
    makeMeeting(22050, 2, 16, kThreeTones);
    // The meeting is 22050 Hz stereo. It is compressed at quality 3 and then decompressed to 11025
    // Hz, and the rebuilt cassette's own table is read.
    ASSERT_TRUE(CompressCassette(doc, 22050, 3));
    ProgressLog log;
    const CompressionResult r = DecompressCassette(doc, 11025, &log);
    ASSERT_TRUE(r) << qPrintable(CompressionErrorText(r.error));

    // Decompressing removes the footer, the section files and any staging file of the compressed
    // form.
    EXPECT_FALSE(QFileInfo::exists(doc.files.FTmpFooterFileName()));
    EXPECT_FALSE(QFileInfo::exists(working(WorkingFiles::sectionFileName(1))));
    EXPECT_TRUE(stagedLeftovers().isEmpty());
    const QByteArray cassette = readFile(working(WorkingFiles::kCassette));
    QFile f(working(WorkingFiles::kCassette));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto table = ReadSectionTable(f, false);
    ASSERT_TRUE(table);
    // The uncompressed word holds rate + 65536 × bits + 16777216 × channels, here 11025 + 16 ×
    // 65536 + 2 × 16777216. So both channels come back, even though the compressed table does not
    // record them.
    EXPECT_EQ(table->formatWord, 11025u + 16u * 65536u + 2u * 16777216u);
    ASSERT_EQ(table->records.size(), 3u);
    qint64 at = 0;
    // Sections lie back to back in number order: the first starts at 0 and each later one where
    // the previous one ended.
    for (const SectionRecord& rec : table->records) {
        EXPECT_EQ(rec.start, at) << "section " << rec.number;
        at = rec.end;
    }
    // The table marker follows the last section's audio directly, and the file ends right after
    // the header and three records.
    EXPECT_EQ(table->markerOffset, at);
    EXPECT_EQ(cassette.size(), at + kTableHeaderSize + 3 * kRecordSize);
    expectOriginalSections();
    const std::vector<QByteArray> audio = pcmSections();
    // Pitch reads only the first channel, which carries each section's base tone.
    for (std::size_t i = 0; i < audio.size(); ++i)
        EXPECT_NEAR(Pitch(audio[i], 11025, 2, 16), kThreeTones[i].hertz, kThreeTones[i].hertz * 0.03) << i;

    Cassette& c = doc.cassette;
    EXPECT_FALSE(c.isVorbis());
    EXPECT_EQ(doc.state.CassetteKindOverride, 1);
    EXPECT_EQ(c.SampleRate, 11025);
    EXPECT_EQ(c.Channels, 2);
    EXPECT_EQ(c.BitsPerSample, 16);
    EXPECT_EQ(c.MessageNumber(), 1);
    EXPECT_EQ(c.MessageStart(), 0);
    EXPECT_EQ(c.MessageEnd(), table->records[0].end);
    EXPECT_FALSE(c.Sleep());

    // "Decompressing Section #%1" names the sections in order.
    EXPECT_FALSE(log.offMainThread);
    QStringList named;
    // Only begin calls name a section. Each must use the per-section caption, and their arguments,
    // compared as strings, run upward from "1".
    for (const auto& call : log.calls) {
        if (call.what != 'b') continue;
        EXPECT_EQ(call.caption, int(kProgressDecompressingSection));
        named << call.arg;
    }
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(named.first(), QStringLiteral("1"));
    EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
    EXPECT_EQ(log.calls.back().what, 'e');
}

TEST_F(Compression, RoundTripsKeepNumbersNamesAndLengths) {
    const struct {
        int rate, channels, bits, compressTo, decompressTo;
        bool saveBetween;  // through a meeting file between the two
    } cases[] = {
        {44100, 1, 16, 44100, 44100, false},
        {44100, 2, 16, 22050, 11025, false},
        {22050, 1, 8, 11025, 11025, false},
        {32000, 1, 16, 32000, 22050, true},
    };
    // Each case builds a fresh four-section meeting and compresses it. It optionally saves and
    // reopens the meeting, then decompresses it, checking numbers, names and lengths after each
    // conversion.
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rate << " Hz, " << k.channels << " ch, " << k.bits << " bits");
        // The third section lasts only 0.01 s: 441 frames at 44100 Hz, or 221 at 22050 Hz after
        // llround. It must still come back within 10 ms.
        makeMeeting(k.rate, k.channels, k.bits,
                    {{0.7, 300, QStringLiteral("A")},
                     {1.3, 500, {}},
                     {0.01, 700, {}},
                     {2.1, 900, QStringLiteral("D")}});
        ASSERT_TRUE(CompressCassette(doc, k.compressTo, 2));
        expectOriginalSections();
        if (k.saveBetween) {
            const QString file = root.filePath(QStringLiteral("round.qln"));
            // Saving the complete meeting and opening it again must keep the cassette compressed
            // before decompression runs.
            ASSERT_TRUE(doc.SaveMeeting(file, MeetingDocument::kComplete));
            ASSERT_TRUE(doc.OpenCore(file));
            ASSERT_TRUE(doc.cassette.isVorbis());
        }
        const CompressionResult back = DecompressCassette(doc, k.decompressTo);
        ASSERT_TRUE(back) << qPrintable(CompressionErrorText(back.error));
        expectOriginalSections();
    }
}

TEST_F(Compression, NothingToConvertOrAnUnfitRequestChangesNothing) {
    const struct {
        const char* what;
        std::function<void(Compression&)> arrange;
        bool compress;
        int rate, level;
        K kind;
    } cases[] = {
        {"no sections", [](Compression& t) { t.makeMeeting(44100, 1, 8, {}); }, true, 44100, 3,
         K::NoSections},
        {"no cassette file",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
             // The stream opened by makeMeeting is closed before its file is removed or rewritten.
             t.doc.cassette.closeStream();
             QFile::remove(t.working(WorkingFiles::kCassette));
         },
         true, 44100, 3, K::NoCassette},
        {"no marker",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
             t.doc.cassette.closeStream();
             // 90000 bytes of 0x80, the midpoint of unsigned 8-bit samples, look like audio but
             // hold no table marker.
             writeFile(t.working(WorkingFiles::kCassette), QByteArray(90000, '\x80'));
             t.doc.cassette.openStream(fmOpenReadWrite | fmShareDenyWrite);
         },
         true, 44100, 3, K::NoTable},
        {"a record missing",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}, {0.2, 550, {}}});
             // Claims three sections while the table holds records for only two.
             t.doc.cassette.SectionCount = 3;
         },
         true, 44100, 3, K::MissingSectionRecord},
        {"a rate above the cassette's",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
         },
         true, 48000, 3, K::RateNotOffered},
        {"a rate that is no row",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
         },
         true, 16000, 3, K::RateNotOffered},
        {"quality 11",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
         },
         true, 44100, 11, K::QualityOutOfRange},
        {"decompress of an uncompressed cassette",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
         },
         false, 44100, 0, K::NotCompressed},
        {"compress of a compressed cassette",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}});
             ASSERT_TRUE(CompressCassette(t.doc, 44100, 3));
             // A successful compress sets Modified, so it is cleared here; otherwise the shared
             // check that a refusal leaves Modified false could not apply.
             t.doc.state.Modified = false;
         },
         true, 44100, 3, K::AlreadyCompressed},
        {"decompress with a section file missing",
         [](Compression& t) {
             t.makeMeeting(44100, 1, 8, {{0.2, 440, {}}, {0.2, 550, {}}});
             ASSERT_TRUE(CompressCassette(t.doc, 44100, 3));
             t.doc.state.Modified = false;
             QFile::remove(t.working(WorkingFiles::sectionFileName(2)));
         },
         false, 44100, 0, K::MissingSectionFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        // The open state and kind are taken after arranging, because some cases close the stream
        // or compress first.
        const bool wasOpen = !doc.cassette.Sleep();
        const bool vorbis = doc.cassette.isVorbis();
        const auto before = snapshot();
        CassetteCompression job(doc);
        int finished = 0;
        QObject::connect(&job, &CassetteCompression::finished, [&] { ++finished; });
        // A refusal must come from the start call itself: it returns false with the error set and
        // no worker running. Even after pending events are processed, no finished signal may
        // arrive.
        const bool started = c.compress ? job.startCompress(c.rate, c.level) : job.startDecompress(c.rate);
        EXPECT_FALSE(started);
        EXPECT_EQ(job.error().kind, c.kind);
        EXPECT_FALSE(job.isRunning());
        QCoreApplication::processEvents();
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(doc.state.Modified);
        EXPECT_FALSE(doc.state.Busy);
        EXPECT_EQ(doc.cassette.isVorbis(), vorbis);
        EXPECT_EQ(!doc.cassette.Sleep(), wasOpen);
    }
}

TEST_F(Compression, AFailedEncodeLeavesTheOldCassetteWholeAndUsable) {
    // Noise compresses badly: every section's Ogg file outgrows the limit.
    makeMeeting(44100, 1, 16, {{2.0, 0, QStringLiteral("one")}, {2.0, 0, {}}, {2.0, 0, {}}});
    const auto before = snapshot();
    CompressionResult r;
    {
        // FileSizeLimit lives only for this block, so the second compress further down runs
        // without it.
        FileSizeLimit limit(24 * 1024);
        r = CompressCassette(doc, 44100, 10);
    }
    ASSERT_FALSE(r);
    // Either error kind is accepted, but the error must name a section numbered from 1.
    EXPECT_TRUE(r.error.kind == K::EncodeFailed || r.error.kind == K::WriteFailed)
        << qPrintable(CompressionErrorText(r.error));
    EXPECT_GE(r.error.section, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(doc.cassette.isVorbis());
    EXPECT_EQ(doc.state.CassetteKindOverride, 0);
    EXPECT_FALSE(doc.state.Modified);
    EXPECT_FALSE(doc.state.Busy);
    EXPECT_FALSE(doc.cassette.Sleep());

    // The meeting is as usable as before: it compresses once the disk lets it.
    const CompressionResult again = CompressCassette(doc, 44100, 10);
    ASSERT_TRUE(again) << qPrintable(CompressionErrorText(again.error));
    expectOriginalSections();
}

TEST_F(Compression, AFailedDecodeLeavesTheCompressedCassetteWhole) {
    // 6 s of mono 16-bit audio at 44100 Hz decompresses to 6 × 44100 × 2 = 529200 bytes, far above
    // the 64 KiB limit of the full-disk case.
    makeMeeting(44100, 1, 16, {{2.0, 440, {}}, {2.0, 550, {}}, {2.0, 660, {}}});
    ASSERT_TRUE(CompressCassette(doc, 44100, 3));
    doc.state.Modified = false;
    const struct {
        const char* what;
        std::function<void()> spoil;
        K kind;
        int section;
    } cases[] = {
        // The disk refuses the decoded samples.
        {"full disk", [] {}, K::WriteFailed, -1},
        // A section file that is no Ogg Vorbis stream.
        {"damaged section",
         [&] { writeFile(working(WorkingFiles::sectionFileName(2)), QByteArray(5000, 'x')); },
         K::DecodeFailed, 2},
    };
    // Both cases run in turn on the same compressed meeting, so the second starts from whatever
    // state the first failure left, which must be whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        const auto before = snapshot();
        CompressionResult r;
        // A negative section marks the case that runs under the file size limit and skips the
        // section-number check.
        if (c.section < 0) {
            FileSizeLimit limit(64 * 1024);
            r = DecompressCassette(doc, 44100);
        } else {
            r = DecompressCassette(doc, 44100);
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.kind, c.kind) << qPrintable(CompressionErrorText(r.error));
        if (c.section > 0) {
            EXPECT_EQ(r.error.section, c.section);
        }
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(doc.cassette.isVorbis());
        EXPECT_FALSE(doc.state.Modified);
        EXPECT_FALSE(doc.state.Busy);
    }
}

TEST_F(Compression, ACancelOrAnEndedJobLeavesTheOldCassette) {
    makeMeeting(44100, 1, 16, {{3.0, 440, {}}, {3.0, 550, {}}});
    const auto before = snapshot();
    {
        CassetteCompression job(doc);
        ASSERT_TRUE(job.startCompress(44100, 5));
        // Cancelling right after the start must end the job as Cancelled, and the folder must
        // match the earlier snapshot.
        job.cancel();
        const CompressionResult r = job.waitForFinished();
        EXPECT_EQ(r.error.kind, K::Cancelled);
    }
    EXPECT_EQ(snapshot(), before);
    {
        // Gone before its workers reported: nothing was switched.
        CassetteCompression job(doc);
        // The job goes out of scope while its workers may still be running. Destroying it must not
        // switch the document or change any working file.
        ASSERT_TRUE(job.startCompress(44100, 5));
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(doc.cassette.isVorbis());
    EXPECT_FALSE(doc.state.Busy);
    EXPECT_FALSE(doc.cassette.Sleep());
    // After both interrupted runs, a plain compress still succeeds and keeps the sections.
    ASSERT_TRUE(CompressCassette(doc, 44100, 5));
    expectOriginalSections();
}
