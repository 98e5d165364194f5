// Meeting files from outside: unpacking, checking the cassette, reading and
// verifying in place. Whatever the bytes, the file on disk stays as it was.

#include <QFile>

#include "document/meeting_document.h"
#include "document/meeting_file_reader.h"
#include "fuzz_support.h"
#include "platform/settings_store.h"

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
    static IniSettingsStore store(folder + QStringLiteral("settings.ini"));
    static ScriptedMessageService service;
    static const MessageTable messages;
    static const ConversionTexts conversion;
    static const Messenger messenger{service, messages, conversion};
    static DocumentHost host;
    static MeetingDocument* doc = [] {
        auto* d = new MeetingDocument(store, messenger, host);
        QDir().mkpath(fuzz::scratchFolder() + QStringLiteral("work"));
        d->files.setMode(TempFolderMode::Current);
        d->files.setCurrentFolder(fuzz::scratchFolder() + QStringLiteral("work/"));
        return d;
    }();
    service.clear();

    ReadMeetingFile(file);
    VerifyMeetingFile(file);
    doc->OpenMeeting(file);
    if (doc->cassette.SectionCount > 0) doc->cassette.ReadSectionName(doc->cassette.MessageNumber());

    QFile f(file);
    fuzz::require(f.open(QIODevice::ReadOnly) && f.readAll() == bytes);
    return 0;
}
