// Saving and opening a large uncompressed meeting, against cp of the same
// bytes on the same disk, with the peak memory of this process.
//
//   document_bench [MiB] [folder]     (default 1024 MiB in the current folder)

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "document/headless_document.h"

using namespace quillon;
using namespace quillon::bench;

namespace {

// Saving flushes the new file to disk, opening does not: cp is timed likewise.
double cp(const QString& from, const QString& to, bool sync) {
    return seconds([&] {
        QProcess::execute(QStringLiteral("cp"), {from, to});
        if (sync) QProcess::execute(QStringLiteral("sync"), {to});
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = sizeArgumentMiB(argc, argv);
    QTemporaryDir dir(folderTemplate(argc, argv));
    const QString work = dir.path() + QStringLiteral("/work/");
    QDir().mkpath(work);

    HeadlessDocument headless(work);
    MeetingDocument& doc = headless.doc();
    doc.cassette.SampleRate = 44100;
    doc.NewEmptyMeeting(QString());
    doc.cassette.closeStream();

    // One section of mib MiB of audio, written straight into the cassette.
    {
        QFile cas(work + WorkingFiles::kCassette);
        cas.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block(1 << 20, '\x80');
        for (qint64 i = 0; i < mib; ++i) {
            block[0] = char(i);
            cas.write(block);
        }
        SectionRecord r;
        r.number = 1;
        r.end = qint32(mib << 20);
        r.nameField = MakeNameField("0%01.01.2026|0%00:00:00");
        cas.write(Le32(kTableMarker) + Le32(PcmFormatWord(44100, 8, 1)) + EncodeRecord(r));
    }
    const QString meeting = dir.filePath(QStringLiteral("bench.qln"));
    std::vector<double> save, saveCp, open, openCp;
    for (int round = 0; round < 3; ++round) {
        save.push_back(seconds([&] { doc.SaveMeeting(meeting, MeetingDocument::kComplete); }));
        saveCp.push_back(
            cp(work + WorkingFiles::kCassette, dir.filePath(QStringLiteral("cp-save.bin")), true));
        open.push_back(seconds([&] { doc.OpenCore(meeting); }));
        openCp.push_back(cp(meeting, work + QStringLiteral("cp-open.bin"), false));
        QFile::remove(work + QStringLiteral("cp-open.bin"));
    }
    const double s = median(save), sc = median(saveCp), o = median(open), oc = median(openCp);
    std::printf("meeting of %lld MiB (median of 3)\n", static_cast<long long>(mib));
    std::printf("save: %.3f s   cp + sync: %.3f s   ratio %.2f\n", s, sc, s / sc);
    std::printf("open: %.3f s   cp: %.3f s   ratio %.2f\n", o, oc, o / oc);
    std::printf("peak memory of this process: %ld MiB\n", peakRssMiB());
    return 0;
}
