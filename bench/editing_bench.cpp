// Rearranging a large uncompressed meeting (the order of its sections
// reversed) against cp + sync of the same bytes on the same disk, and a cut
// near the start of it, with the peak memory of this process.
//
//   editing_bench [MiB] [folder]     (default 1024 MiB in 20 sections, in the current folder)

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "document/headless_document.h"
#include "editing/rebuild_cassette.h"
#include "editing/section_cut.h"
#include "editing/section_entries.h"

using namespace quillon;
using namespace quillon::bench;

namespace {

// The cassette is split evenly into this many sections.
constexpr int kSections = 20;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = sizeArgumentMiB(argc, argv);
    // Everything, the working files included, lives in a temporary folder that is removed on exit.
    QTemporaryDir dir(folderTemplate(argc, argv));
    const QString work = dir.path() + QStringLiteral("/work/");
    QDir().mkpath(work);

    HeadlessDocument headless(work);
    MeetingDocument& doc = headless.doc();
    doc.cassette.SampleRate = 44100;
    // Stereo 16-bit, matching the format word written to the table below.
    doc.cassette.Channels = 2;
    doc.cassette.BitsPerSample = 16;
    doc.NewEmptyMeeting(QString());
    // Closed so that QFile can write the cassette directly.
    doc.cassette.closeStream();

    // kSections sections of mib / kSections MiB, written straight into the cassette.
    {
        QFile cas(work + WorkingFiles::kCassette);
        cas.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block(1 << 20, '\x11');
        QByteArray table = Le32(kTableMarker) + Le32(PcmFormatWord(44100, 16, 2));
        // With 1024 MiB, per is 1,073,741,824 / 20 = 53,687,091 bytes; the 4 bytes left over by
        // the division are never written.
        const qint64 per = (mib << 20) / kSections;
        for (int s = 0; s < kSections; ++s) {
            for (qint64 done = 0; done < per; done += block.size()) {
                block[0] = char(s);
                // The last write of each section is cut short to per - done, so each section is
                // exactly per bytes long.
                cas.write(block.constData(), std::min<qint64>(block.size(), per - done));
            }
            SectionRecord r;
            r.number = s + 1;
            r.start = qint32(s * per);
            r.end = qint32((s + 1) * per);
            r.nameField = MakeNameField("0%01.01.2026|0%00:00:00");
            table += EncodeRecord(r);
        }
        cas.write(table);
    }
    // The cassette is reopened and its table read so that the document knows the sections, then
    // closed again before timing.
    doc.cassette.reopenIfExists(work + WorkingFiles::kCassette);
    doc.cassette.ReadTableAfterOpen();
    doc.cassette.closeStream();

    std::vector<double> rebuild, copy;
    for (int round = 0; round < 3; ++round) {
        // The sections are read again every round, so each round reverses the order that the
        // previous round left.
        std::vector<SectionInfo> sections = ReadSections(doc.cassette, &doc.lengths());
        std::reverse(sections.begin(), sections.end());
        std::vector<RebuildEntry> plan;
        // Each plan entry keeps the section's name and its single byte range from start to end.
        for (const SectionInfo& s : sections) plan.push_back({s.nameText, {{s.start, s.end}}, {}});
        rebuild.push_back(seconds([&] {
            if (!RebuildCassette(doc, plan)) std::fprintf(stderr, "rebuild failed\n");
        }));
        const QString target = dir.filePath(QStringLiteral("cp.bin"));
        copy.push_back(seconds([&] {
            QProcess::execute(QStringLiteral("cp"), {work + WorkingFiles::kCassette, target});
            QProcess::execute(QStringLiteral("sync"), {target});
        }));
        QFile::remove(target);
    }
    const double r = median(rebuild), c = median(copy);
    std::printf("rearrange of %lld MiB in %d sections, reversed (median of 3)\n", static_cast<long long>(mib),
                kSections);
    std::printf("rearrange: %.3f s   cp + sync: %.3f s   ratio %.2f\n", r, c, r / c);
    std::printf("peak memory after the rearranges: %ld MiB\n", peakRssMiB());

    // One second cut from the first section, one second in; then undone.
    Cassette& cas = doc.cassette;
    // Section 1 is selected; if the lookup finds nothing, the message bounds stay as they were.
    cas.setRawMessageNumber(1);
    if (const auto first = cas.LookUp(1)) {
        cas.setMessageStart(first->start);
        cas.setMessageEnd(first->end);
    }
    // The selected section's length in seconds, passed to CutRangeFor with the range from 1.0 s to
    // 2.0 s.
    const double total = double(cas.MessageEnd() - cas.MessageStart()) / cas.OneSecondBytes();
    CutUndo undo;
    const double cut = seconds([&] {
        if (!CutSection(doc, CutRangeFor(cas, 1.0, 2.0, total), undo)) std::fprintf(stderr, "cut failed\n");
    });
    // The undo uses what CutSection stored in undo, so it has to come after the cut.
    const double back = seconds([&] {
        if (!UndoLastCut(doc, undo)) std::fprintf(stderr, "undo failed\n");
    });
    std::printf("cut of 1 s near the start: %.3f s   undo: %.3f s\n", cut, back);
    std::printf("peak memory of this process: %ld MiB\n", peakRssMiB());
    return 0;
}
