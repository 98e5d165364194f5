// Meeting files from outside: unpacking, checking the cassette, reading and
// verifying in place. Whatever the bytes, the file on disk stays as it was.

#include <QFile>

#include "document/headless_document.h"
#include "document/meeting_file_reader.h"
#include "fuzz_support.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    const QString folder = fuzz::scratchFolder();
    const QString file = folder + QStringLiteral("input.qln");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes);
    }
    static MeetingDocument* doc = [] {
        QDir().mkpath(fuzz::scratchFolder() + QStringLiteral("work"));
        return &(new HeadlessDocument(fuzz::scratchFolder() + QStringLiteral("work")))->doc();
    }();

    ReadMeetingFile(file);
    VerifyMeetingFile(file);
    doc->OpenMeeting(file);
    if (doc->cassette.SectionCount > 0) doc->cassette.ReadSectionName(doc->cassette.MessageNumber());

    QFile f(file);
    fuzz::require(f.open(QIODevice::ReadOnly) && f.readAll() == bytes);
    return 0;
}
