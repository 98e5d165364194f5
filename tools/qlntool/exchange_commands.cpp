// qlntool export and import: a meeting's audio and minutes out to common
// files, and audio files in as new sections.

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

#include "commands.h"
#include "document/headless_document.h"
#include "document/meeting_document.h"
#include "exchange/export_job.h"
#include "exchange/import_job.h"
#include "exchange/minutes_report.h"
#include "platform/message_service.h"
#include "platform/message_table.h"

namespace qlntool {

using namespace quillon;

namespace {

// The export usage text spans two lines: one for audio and one for minutes.
const char* const kExportUsage =
    "usage: qlntool export FILE.qln OUT [--section N | --all | --separate] [--format wav|ogg|mp3] [--rate R] "
    "[--channels C] [--quality Q] [--bitrate K]\n"
    "       qlntool export FILE.qln OUT.rtf --minutes";
const char* const kImportUsage = "usage: qlntool import FILE.qln IN...";

// This err adds a "qlntool: " prefix, unlike the err in the document commands. It lives in an
// anonymous namespace, so the two do not clash.
void err(const QString& s) {
    std::fprintf(stderr, "qlntool: %s\n", qPrintable(s));
}

// Turns CRLF into LF and trims surrounding whitespace before a box text is printed.
QString plain(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.trimmed();
}

// A box as the program would show it: failures on stderr, the rest on stdout.
void show(const MessageBoxRequest& box) {
    // The caption and text are joined with ": ". Only boxes with the Error icon go to stderr.
    const QString line = box.caption + QStringLiteral(": ") + plain(box.text);
    if (box.icon == MsgIcon::Error)
        err(line);
    else
        std::printf("%s\n", qPrintable(line));
}

// The meeting opened into working files of its own, away from its folder.
class OpenMeeting {
public:
    // The headless document is created in the private working folder, and its temp folder is set
    // to that same path with a trailing slash. A missing file gives message 111. A failed open, or
    // a document that did not come from a file, gives message 41.
    bool open(const QString& path) {
        if (!m_work.isValid()) {
            err(QStringLiteral("cannot create a working folder"));
            return false;
        }
        m_headless = std::make_unique<HeadlessDocument>(m_work.path());
        MeetingDocument& d = doc();
        d.files.setMode(TempFolderMode::Custom);
        d.files.setCustomTempFolder(m_work.path() + QLatin1Char('/'));
        if (!QFileInfo(path).isFile()) {
            err(m_messages.text(111, path));
            return false;
        }
        const OpenResult r = d.OpenFile(QFileInfo(path).absoluteFilePath());
        if (!r.opened || d.origin() != MeetingOrigin::File) {
            err(m_messages.text(41, QFileInfo(path).fileName()));
            return false;
        }
        return true;
    }
    // Dereferences m_headless, which is null until open has created it, so call open first.
    MeetingDocument& doc() { return m_headless->doc(); }
    const MessageTable& messages() const { return m_messages; }

private:
    // Declared before m_headless, so the folder is created before the document and destroyed after
    // it, since members are destroyed in reverse order.
    QTemporaryDir m_work;
    MessageTable m_messages;
    std::unique_ptr<HeadlessDocument> m_headless;
};

// Returns nullopt when the text is not an integer.
std::optional<int> number(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The bitrate asked for, or 128 kBit/s (the highest below when the rate
// offers no such bitrate).
std::optional<Mp3Format> mp3Format(int rate, int channels, std::optional<int> bitrate) {
    // No choices at the given rate and channels gives nullopt. An explicit bitrate must match a
    // choice exactly, or the result is nullopt. Without one, the loop keeps the last choice at or
    // below 128 in list order, falling back to the first. For example, choices 32, 64 and 160 end
    // on 64.
    const std::vector<Mp3Format> choices = Mp3Format::choices(rate, channels);
    if (choices.empty()) return std::nullopt;
    if (bitrate) {
        for (const Mp3Format& f : choices)
            if (f.bitrate == *bitrate) return f;
        return std::nullopt;
    }
    Mp3Format chosen = choices.front();
    for (const Mp3Format& f : choices)
        if (f.bitrate <= 128) chosen = f;
    return chosen;
}

}  // namespace

// Options may come in any order among the two positional arguments. ranges counts --all,
// --separate and --section so that more than one of them can be rejected.
int exportCommand(const QStringList& args) {
    QStringList positional;
    ExportRequest request;
    request.audio = true;
    std::optional<AudioFileType> type;
    std::optional<int> bitrate;
    bool minutes = false;
    int ranges = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto intValue = [&](int* target) {
            const auto v = value();
            const auto n = v ? number(*v) : std::nullopt;
            if (n) *target = *n;
            return bool(n);
        };
        bool ok = true;
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
        } else if (a == QLatin1String("--minutes")) {
            minutes = true;
        } else if (a == QLatin1String("--all")) {
            request.range = ExportRange::AllInOne;
            ++ranges;
        } else if (a == QLatin1String("--separate")) {
            request.range = ExportRange::Separate;
            ++ranges;
        } else if (a == QLatin1String("--section")) {
            request.range = ExportRange::Section;
            // --section needs an integer of at least 1.
            ok = intValue(&request.section) && request.section >= 1;
            ++ranges;
        } else if (a == QLatin1String("--format")) {
            const auto v = value();
            // The format name is turned into a type by naming a dummy file with that extension, so
            // an unknown name fails.
            type = v ? TypeOfFileName(QStringLiteral("x.") + *v) : std::nullopt;
            ok = bool(type);
        } else if (a == QLatin1String("--rate")) {
            ok = intValue(&request.sampleRate);
        } else if (a == QLatin1String("--channels")) {
            ok = intValue(&request.channels);
        } else if (a == QLatin1String("--quality")) {
            const auto v = value();
            bool isNumber = false;
            if (v) request.oggQuality = v->toDouble(&isNumber);
            ok = isNumber;
        } else if (a == QLatin1String("--bitrate")) {
            int k = 0;
            ok = intValue(&k);
            bitrate = k;
        } else {
            ok = false;
        }
        if (!ok) {
            err(QStringLiteral("export: bad option or value: %1").arg(a));
            std::fprintf(stderr, "%s\n", kExportUsage);
            return 2;
        }
    }
    // Exactly two positional arguments are required: the meeting file and the target.
    if (positional.size() != 2 || ranges > 1) {
        std::fprintf(stderr, "%s\n", kExportUsage);
        return 2;
    }
    const QString meetingFile = QFileInfo(positional[0]).absoluteFilePath();
    const QString target = QFileInfo(positional[1]).absoluteFilePath();
    const MessageTable messages;

    // --minutes writes the RTF straight from the file, without opening the document, and ignores
    // the audio options. A minutes directory with fewer than 6 entries is refused with message 41.
    if (minutes) {
        if (!QFileInfo(meetingFile).isFile()) {
            err(messages.text(111, meetingFile));
            return 1;
        }
        if (ReadMinutesDirectory(meetingFile).size() < 6) {
            err(messages.text(41, QFileInfo(meetingFile).fileName()));
            return 1;
        }
        if (!ExportMinutesRtf(meetingFile, target, messages)) {
            err(FillPlaceholder(ConversionTexts()[ConversionTexts::kCannotCreateFile], target));
            return 1;
        }
        std::printf("%s\n", qPrintable(messages[108] + QStringLiteral(": ") + messages.text(106, target)));
        return 0;
    }

    // Without --format, the type comes from the target's extension.
    if (!type) type = TypeOfFileName(target);
    if (!type) {
        err(QStringLiteral(
            "export: give --format wav, ogg or mp3, or a target ending in .wav, .ogg or .mp3"));
        return 2;
    }
    request.type = *type;
    request.audioFile = target;

    OpenMeeting meeting;
    if (!meeting.open(meetingFile)) return 1;
    MeetingDocument& doc = meeting.doc();
    // An MP3 format is chosen only for a non-Vorbis cassette. A rate or channel count of 0 (not
    // given) falls back to the cassette's own value.
    if (request.type == AudioFileType::Mp3 && !doc.cassette.isVorbis()) {
        const int rate = request.sampleRate ? request.sampleRate : doc.cassette.SampleRate;
        const int channels = request.channels ? request.channels : doc.cassette.Channels;
        request.mp3Format = mp3Format(rate, channels, bitrate);
        if (!request.mp3Format) {
            err(QStringLiteral("export: the MP3 encoder offers no %1 kBit/s at %2 Hz")
                    .arg(*bitrate)
                    .arg(rate));
            return 2;
        }
    }

    ExportJob job(doc, messages);
    // Existing target files are checked before the job runs. A refusal is shown as a box, and the
    // command ends with status 1.
    const QStringList existing = ExportJob::ExistingFiles(job.audioTargets(request));
    if (const auto refused = ExportJob::CheckWritable(existing, messages)) {
        show(*refused);
        return 1;
    }
    const ExportOutcome outcome = job.run(request);
    for (const MessageBoxRequest& box : outcome.messages) show(box);
    return outcome.ok ? 0 : 1;
}

// Inputs are imported in order into the working copy. The first failure prints its messages,
// returns 1 and saves nothing. Messages from successful imports are held back until the save
// succeeds.
int importCommand(const QStringList& args) {
    if (args.size() < 2 || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "%s\n", kImportUsage);
        return 2;
    }
    const QString meetingFile = QFileInfo(args.first()).absoluteFilePath();
    OpenMeeting meeting;
    if (!meeting.open(meetingFile)) return 1;
    MeetingDocument& doc = meeting.doc();
    ImportJob job(doc, meeting.messages());
    QList<MessageBoxRequest> done;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const ImportOutcome outcome = job.run(QFileInfo(args[i]).absoluteFilePath());
        if (!outcome.imported) {
            for (const MessageBoxRequest& box : outcome.messages)
                err(box.caption + QStringLiteral(": ") + plain(box.text));
            err(QStringLiteral("import: nothing imported, %1 is unchanged").arg(meetingFile));
            return 1;
        }
        done << outcome.messages;
    }
    // The result is saved back over the original path. A failed save reports message 78 followed
    // by the path.
    const SaveResult saved = doc.SaveMeeting(meetingFile, MeetingDocument::kComplete);
    if (!saved) {
        err(meeting.messages()[78] + QStringLiteral(" ") + meetingFile);
        return 1;
    }
    for (const MessageBoxRequest& box : done) show(box);
    return 0;
}

}  // namespace qlntool
