// qlntool info, new, verify and recover: meeting files without the program's window.

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

#include "app/document_messages.h"
#include "commands.h"
#include "document/headless_document.h"
#include "document/meeting_document.h"
#include "document/meeting_file_reader.h"
#include "document/recovery.h"
#include "document/rtf_reader.h"
#include "output.h"
#include "platform/message_service.h"
#include "platform/message_table.h"
#include "platform/private_files.h"
#include "platform/settings_store.h"

namespace qlntool {

using namespace quillon;

// Writes the text to stdout exactly as given, with no newline added, so callers end each line with
// '\n' themselves.
void out(const QString& s) {
    std::fputs(qPrintable(s), stdout);
}
// Unlike out, this always ends the line itself and writes to stderr.
void err(const QString& s) {
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

// The message table and conversion texts are static, so they are built on the first error and
// reused for every later one. Each error is rendered as the program's message box and shown on
// stderr. runNew also hands this function to HeadlessDocument, so the document's own errors arrive
// here.
void printError(const DocumentError& error) {
    static const MessageTable messages;
    static const ConversionTexts conversion;
    StderrMessageService().show(DocumentErrorBox(error, messages, conversion));
}

namespace {

void printErrors(const DocumentErrors& errors) {
    for (const DocumentError& e : errors) printError(e);
}

// Loads a stored rich-text part into a throwaway QTextDocument and keeps only its plain text, so
// formatting is dropped.
QString plainText(const QByteArray& part) {
    QTextDocument doc;
    Minutes::LoadRichPart(part, &doc);
    return doc.toPlainText();
}

// A file without audio still records a cassette format, so the label also says whether that format
// is Ogg or PCM. Pcm and any value the switch does not list fall through to "pcm".
QString kindName(const MeetingFileContents& c) {
    switch (c.kind) {
        case MeetingKind::Ogg:
            return QStringLiteral("ogg");
        case MeetingKind::NoAudio:
            return c.vorbisCassette ? QStringLiteral("none (ogg)") : QStringLiteral("none (pcm)");
        case MeetingKind::Pcm:
            break;
    }
    return QStringLiteral("pcm");
}

}  // namespace

// --json may appear anywhere, and every copy is removed. Exactly one file argument must remain, or
// the status is 2. An unreadable file gives message 111 with the full path. A file that reads but
// has no section table gives message 41 with only the file name. Both of these give status 1.
int runInfo(const QStringList& args) {
    const bool json = args.contains(QStringLiteral("--json"));
    QStringList files = args;
    files.removeAll(QStringLiteral("--json"));
    if (files.size() != 1) {
        err(QStringLiteral("usage: qlntool info FILE.qln [--json]"));
        return 2;
    }
    const QString path = files.first();
    const MessageTable messages;
    QString error;
    const auto c = ReadMeetingFile(path, &error);
    if (!c) {
        err(messages.text(111, path));
        return 1;
    }
    if (!c->table) {
        err(messages.text(41, QFileInfo(path).fileName()));
        return 1;
    }
    // perSecond is the PCM byte rate. For example, 22050 Hz with 2 channels and 16 bits gives
    // 22050*2*16/8 = 88200 bytes per second.
    const CassetteFormat fmt = ReadFormatWord(c->table->formatWord, 3);
    const int perSecond = fmt.sampleRate * fmt.channels * fmt.bitsPerSample / 8;

    QJsonArray records;
    bool irregular = false;
    int sections = 0;
    // Records are indexed from 1. A record that is neither deleted nor live makes the file
    // irregular, which is reported as "locked". sections ends as the number of the last live
    // record, which is not the same as a count of live records.
    for (std::size_t i = 0; i < c->table->records.size(); ++i) {
        const SectionRecord& r = c->table->records[i];
        if (r.number != kDeletedSection && !r.isLive()) irregular = true;
        if (r.isLive()) sections = r.number;
        const QString name = DecodeNameText(r.nameText());
        QJsonObject o{{QStringLiteral("index"), int(i + 1)},
                      {QStringLiteral("number"), r.number},
                      {QStringLiteral("deleted"), r.number == kDeletedSection},
                      {QStringLiteral("start"), r.start},
                      {QStringLiteral("end"), r.end},
                      {QStringLiteral("nameText"), name},
                      {QStringLiteral("displayText"), DisplayTextOf(name)},
                      {QStringLiteral("userName"), UserNameOf(name)}};
        // For a non-Vorbis cassette, duration is the byte span divided by perSecond, with the
        // subtraction done in qint64. For example, start 0 and end 176400 at 88200 bytes per
        // second gives 2.0 s. For Ogg files only live records are measured, by reading the stream.
        // In every other case the value stays null, and the text output shows "?".
        std::optional<double> seconds;
        if (!c->vorbisCassette && perSecond > 0)
            seconds = double(qint64(r.end) - r.start) / perSecond;
        else if (c->kind == MeetingKind::Ogg && r.isLive())
            seconds = OggStreamSeconds(path, r.start, r.end);
        o.insert(QStringLiteral("duration"), seconds ? QJsonValue(*seconds) : QJsonValue::Null);
        records.append(o);
    }

    QString meeting, place;
    int day = 0;
    // parts[0] holds the meeting title, a day number and the place. If decoding fails, date and
    // dateIso become JSON null.
    const bool hasStrings = Minutes::DecodeStrings(c->parts[0], &meeting, &day, &place);
    QJsonObject minutes{
        {QStringLiteral("meeting"), meeting},
        {QStringLiteral("date"), hasStrings ? QJsonValue(day) : QJsonValue::Null},
        {QStringLiteral("dateIso"),
         hasStrings ? QJsonValue(Minutes::DateOfDay(day).toString(Qt::ISODate)) : QJsonValue::Null},
        {QStringLiteral("place"), place}};
    // Parts 1 to 4 are mapped by position to present, agenda, action and closure. kRich is reused
    // below as the keys for reading the text back out.
    static const char* const kRich[4] = {"present", "agenda", "action", "closure"};
    for (int i = 0; i < 4; ++i) minutes.insert(QLatin1String(kRich[i]), plainText(c->parts[i + 1]));

    QJsonArray offsets;
    for (qint64 o : c->index.offsets) offsets.append(o);
    // The report is built once as JSON, and the text output below reads its records and minutes
    // back from it, so both forms show the same values. For Vorbis, channels and bitsPerSample are
    // null; otherwise oggQuality is null. formatWord is printed as eight zero-padded hex digits.
    const QJsonObject info{
        {QStringLiteral("file"), path},
        {QStringLiteral("kind"), kindName(*c)},
        {QStringLiteral("format"),
         QJsonObject{
             {QStringLiteral("sampleRate"), fmt.sampleRate},
             {QStringLiteral("channels"), c->vorbisCassette ? QJsonValue::Null : QJsonValue(fmt.channels)},
             {QStringLiteral("bitsPerSample"),
              c->vorbisCassette ? QJsonValue::Null : QJsonValue(fmt.bitsPerSample)},
             {QStringLiteral("oggQuality"),
              c->vorbisCassette ? QJsonValue(fmt.oggQuality) : QJsonValue::Null},
             {QStringLiteral("formatWord"),
              QStringLiteral("0x%1").arg(c->table->formatWord, 8, 16, QLatin1Char('0'))}}},
        {QStringLiteral("sections"), sections},
        {QStringLiteral("records"), records},
        {QStringLiteral("locked"), irregular},
        {QStringLiteral("index"),
         QJsonObject{{QStringLiteral("marker"), c->index.marker}, {QStringLiteral("offsets"), offsets}}},
        {QStringLiteral("minutes"), minutes},
    };
    // With --json only the JSON is printed, and the text form is skipped.
    if (json) {
        out(QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Indented)));
        return 0;
    }
    out(QStringLiteral("file:     %1\nkind:     %2\n").arg(path, kindName(*c)));
    if (c->vorbisCassette)
        out(QStringLiteral("format:   %1 Hz, Ogg Vorbis quality %2\n")
                .arg(fmt.sampleRate)
                .arg(fmt.oggQuality));
    else
        out(QStringLiteral("format:   %1 Hz, %2 channel(s), %3 bits\n")
                .arg(fmt.sampleRate)
                .arg(fmt.channels)
                .arg(fmt.bitsPerSample));
    out(QStringLiteral("sections: %1%2\n")
            .arg(sections)
            .arg(irregular ? QStringLiteral(" (irregular numbers: locked for recording)") : QString()));
    // The number column is left-aligned in seven characters (field width -7). Deleted records show
    // the word "deleted" instead of their number.
    for (const auto& v : records) {
        const QJsonObject r = v.toObject();
        const QString number = r[QStringLiteral("deleted")].toBool()
                                   ? QStringLiteral("deleted")
                                   : QString::number(r[QStringLiteral("number")].toInt());
        QString duration = QStringLiteral("?");
        if (!r[QStringLiteral("duration")].isNull())
            duration = QString::number(r[QStringLiteral("duration")].toDouble(), 'f', 1) + QLatin1Char('s');
        out(QStringLiteral("  [%1] %2  %3..%4  %5  %6\n")
                .arg(r[QStringLiteral("index")].toInt())
                .arg(number, -7)
                .arg(r[QStringLiteral("start")].toInt())
                .arg(r[QStringLiteral("end")].toInt())
                .arg(duration, r[QStringLiteral("displayText")].toString()));
    }
    // An immediately invoked lambda joins the part offsets into a comma-separated list.
    out(QStringLiteral("index:    marker at %1, parts at %2\n").arg(c->index.marker).arg([&] {
        QStringList l;
        for (qint64 o : c->index.offsets) l << QString::number(o);
        return l.join(QStringLiteral(", "));
    }()));
    // The date shows the day number followed by its ISO date in parentheses, or stays blank when
    // the strings could not be decoded.
    out(QStringLiteral("Meeting:  %1\nDate:     %2\nPlace:    %3\n")
            .arg(meeting,
                 hasStrings
                     ? QStringLiteral("%1 (%2)").arg(day).arg(Minutes::DateOfDay(day).toString(Qt::ISODate))
                     : QString(),
                 place));
    static const char* const kTitles[4] = {"Present", "Agenda", "Action", "Closure"};
    for (int i = 0; i < 4; ++i)
        out(QStringLiteral("%1:\n%2\n")
                .arg(QLatin1String(kTitles[i]), minutes[QLatin1String(kRich[i])].toString()));
    return 0;
}

// Expects exactly one argument. Each finding is printed on its own line to stdout, and any finding
// makes the status 1.
int runVerify(const QStringList& args) {
    if (args.size() != 1) {
        err(QStringLiteral("usage: qlntool verify FILE.qln"));
        return 2;
    }
    const QStringList findings = VerifyMeetingFile(args.first());
    for (const QString& f : findings) out(f + QLatin1Char('\n'));
    return findings.isEmpty() ? 0 : 1;
}

// The file must come first, and it must not look like an option. The remaining arguments are
// parsed in order. value() consumes the next argument by advancing i, and returns nullopt at the
// end of the list.
int runNew(const QStringList& args) {
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err(
            QStringLiteral("usage: qlntool new FILE.qln [--rate R --channels C --bits B | --ogg --quality Q] "
                           "[--meeting T] [--date YYYY-MM-DD] [--place P] [--present F.rtf] [--agenda F.rtf] "
                           "[--action F.rtf] [--closure F.rtf] [--force]"));
        return 2;
    }
    const QString target = QFileInfo(args.first()).absoluteFilePath();
    NewMeetingFormat format;
    QString meeting, place;
    QDate date = QDate::currentDate();
    QString rich[4];
    bool force = false;
    static const char* const kRichOptions[4] = {"--present", "--agenda", "--action", "--closure"};
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Fails when the value is missing or is not an integer. Either way, the command stops with
        // status 2.
        auto number = [&](int* v) {
            const auto s = value();
            bool ok = false;
            if (s) *v = s->toInt(&ok);
            return ok;
        };
        // Flag options such as --ogg and --force take no value. The final else branch matches the
        // rich-text options, and any unknown option leaves which at -1, so ok becomes false.
        bool ok = true;
        if (a == QLatin1String("--rate"))
            ok = number(&format.sampleRate);
        else if (a == QLatin1String("--channels"))
            ok = number(&format.channels);
        else if (a == QLatin1String("--bits"))
            ok = number(&format.bitsPerSample);
        else if (a == QLatin1String("--quality"))
            ok = number(&format.oggQuality);
        else if (a == QLatin1String("--ogg"))
            format.ogg = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--meeting")) {
            const auto v = value();
            ok = bool(v);
            if (v) meeting = *v;
        } else if (a == QLatin1String("--place")) {
            const auto v = value();
            ok = bool(v);
            if (v) place = *v;
        } else if (a == QLatin1String("--date")) {
            const auto v = value();
            // A missing value, or a date not in ISO form, yields an invalid QDate and fails the
            // option.
            date = v ? QDate::fromString(*v, Qt::ISODate) : QDate();
            ok = date.isValid();
        } else {
            int which = -1;
            for (int k = 0; k < 4; ++k)
                if (a == QLatin1String(kRichOptions[k])) which = k;
            const auto v = which >= 0 ? value() : std::nullopt;
            ok = bool(v);
            if (v) rich[which] = *v;
        }
        if (!ok) {
            err(QStringLiteral("qlntool new: bad or missing value for %1").arg(a));
            return 2;
        }
    }
    // Checked only after all options are read, so option order does not matter. Every field is
    // checked whether or not --ogg was given, with unset fields keeping the defaults of
    // NewMeetingFormat.
    if (!IsAcceptedTableRate(format.sampleRate) || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.oggQuality < 0 ||
        format.oggQuality > 10) {
        err(
            QStringLiteral("qlntool new: a meeting file holds 11025, 22050, 32000, 44100 or 48000 Hz, 1 or 2 "
                           "channels, 8 or 16 bits, and Ogg quality 0 to 10"));
        return 2;
    }
    // An existing target is refused with status 1 unless --force is given.
    if (QFileInfo::exists(target) && !force) {
        err(QStringLiteral("qlntool new: %1 exists (use --force to replace it)").arg(target));
        return 1;
    }

    // The document keeps its working files in a temporary folder that is removed when work goes
    // out of scope. The cassette format and Ogg defaults are set before NewEmptyMeeting, and the
    // minutes after it.
    QTemporaryDir work;
    HeadlessDocument headless(work.path(), printError);
    MeetingDocument& doc = headless.doc();
    doc.cassette.SampleRate = format.sampleRate;
    doc.cassette.Channels = format.channels;
    doc.cassette.BitsPerSample = format.bitsPerSample;
    doc.state.NewFilesAreOgg = format.ogg;
    doc.state.DefaultOggQuality = format.oggQuality;
    doc.NewEmptyMeeting(QString());
    doc.minutes.meeting = meeting;
    doc.minutes.place = place;
    doc.minutes.date = Minutes::DayNumber(date);
    // Each given RTF is read whole into the rich field with the same index as in kRichOptions. An
    // unreadable file stops the command with status 1 before anything is saved.
    for (int k = 0; k < 4; ++k) {
        if (rich[k].isEmpty()) continue;
        QFile f(rich[k]);
        if (!f.open(QIODevice::ReadOnly)) {
            err(FillPlaceholder(ConversionTexts()[ConversionTexts::kCannotOpenFile], rich[k]));
            return 1;
        }
        Minutes::LoadRichPart(f.readAll(), doc.minutes.rich(Minutes::RichField(k)));
    }
    // Save errors are printed whether or not the save succeeded. The status follows the
    // SaveResult's truth value.
    const SaveResult saved = doc.SaveMeeting(target, MeetingDocument::kComplete);
    printErrors(saved.errors);
    return saved ? 0 : 1;
}

namespace {

// The folders the program's settings point to. The settings file is read
// from a copy, so that a malformed one stays where it is.
QStringList defaultRecoveryFolders() {
    // If there is no settings file, or it cannot be copied, the defaults come from an empty
    // in-memory store. The copy lives in a temporary folder that is removed on return.
    const QString ini = IniSettingsStore::defaultPath();
    if (!QFileInfo::exists(ini)) return DefaultRecoveryFolders(MemorySettingsStore());
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Quillon.ini"));
    if (!CopyOwnFile(ini, copy)) return DefaultRecoveryFolders(MemorySettingsStore());
    return DefaultRecoveryFolders(IniSettingsStore(copy));
}

// A negative takeSeconds means the length is unknown. Otherwise it is shown with one decimal, so
// 12.34 becomes "12.3 s".
QString takeText(const CrashedSession& s) {
    const QString seconds = s.takeSeconds >= 0 ? QStringLiteral("%1 s").arg(s.takeSeconds, 0, 'f', 1)
                                               : QStringLiteral("length unknown");
    switch (s.take) {
        case CrashedSession::Take::NewSection:
            return QStringLiteral("%1, kept as section %2").arg(seconds).arg(s.takeSection);
        case CrashedSession::Take::Inserted:
            return QStringLiteral("%1, inserted into section %2").arg(seconds).arg(s.takeSection);
        case CrashedSession::Take::Dropped:
            return QStringLiteral("no audio on disk, dropped");
        case CrashedSession::Take::None:
            break;
    }
    return QStringLiteral("none");
}

}  // namespace

// Takes one output file. --temp needs a following value; given as the last argument it falls into
// the option branch and prints the usage. A second file argument also prints the usage.
int runRecover(const QStringList& args) {
    const QString usage = QStringLiteral("usage: qlntool recover OUT.qln [--temp DIR] [--force]");
    QString meetingFile, temp;
    bool force = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--force")) {
            force = true;
        } else if (a == QLatin1String("--temp") && i + 1 < args.size()) {
            temp = args[++i];
        } else if (a.startsWith(QLatin1String("--")) || !meetingFile.isEmpty()) {
            err(usage);
            return 2;
        } else {
            meetingFile = a;
        }
    }
    if (meetingFile.isEmpty()) {
        err(usage);
        return 2;
    }
    const QString target = QFileInfo(meetingFile).absoluteFilePath();
    if (QFileInfo::exists(target) && !force) {
        err(QStringLiteral("qlntool recover: %1 exists (use --force to replace it)").arg(target));
        return 1;
    }
    // --temp replaces the default folders entirely rather than adding to them.
    const QStringList folders = temp.isEmpty() ? defaultRecoveryFolders() : QStringList{temp};
    const QList<CrashedSession> sessions = FindCrashedSessions(folders);
    if (sessions.isEmpty()) {
        err(QStringLiteral("qlntool recover: no working files of a crashed session found in %1")
                .arg(folders.join(QStringLiteral(", "))));
        return 1;
    }
    // The most recent session that can be recovered.
    qsizetype chosen = -1;
    // The loop stops at the first recoverable session in the order FindCrashedSessions returned
    // them.
    for (qsizetype i = 0; i < sessions.size() && chosen < 0; ++i)
        if (sessions[i].recoverable()) chosen = i;
    // When no session can be recovered, each session's folder and problem are listed, and the
    // status is 1.
    if (chosen < 0) {
        for (const CrashedSession& s : sessions)
            err(QStringLiteral("qlntool recover: %1: %2").arg(s.folder, s.problem));
        return 1;
    }
    // Every session not chosen, recoverable or not, is only reported, together with the --temp
    // hint to reach it.
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (i != chosen)
            err(QStringLiteral("qlntool recover: working files also lie in %1 (recover them with --temp %1)")
                    .arg(sessions[i].folder));
    }
    // Errors are printed before r.ok is checked, so the document's messages appear alongside the
    // final failure line.
    const RecoveryResult r = RecoverSession(sessions[chosen].folder, target);
    printErrors(r.errors);
    if (!r.ok) {
        err(QStringLiteral("qlntool recover: %1").arg(r.error));
        return 1;
    }
    // The summary describes the session as RecoverSession reports it, not as it was first found.
    const CrashedSession& s = r.session;
    out(QStringLiteral("recovered: %1 (%2, %3%4)\n")
            .arg(s.folder, StateText(s.state),
                 s.vorbis ? QStringLiteral("Ogg Vorbis") : QStringLiteral("uncompressed"),
                 s.insert ? QStringLiteral(", insert") : QString()));
    out(QStringLiteral("written:   %1\n").arg(target));
    out(QStringLiteral("sections:  %1\n").arg(s.sections));
    out(QStringLiteral("take:      %1\n").arg(takeText(s)));
    if (!s.note.isEmpty()) out(QStringLiteral("note:      %1\n").arg(s.note));
    return 0;
}

}  // namespace qlntool
