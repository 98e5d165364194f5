// qlntool record and qlntool play FILE.qln: the program's own controller and
// transport without a window, on the real devices (or the simulated ones
// that QUILLON_AUDIO chooses).

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/controller.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "audio/recording.h"
#include "audio/transcription.h"
#include "commands.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"

namespace qlntool {

using namespace quillon;

namespace {

void err(const QString& s) {
    std::fprintf(stderr, "qlntool: %s\n", qPrintable(s));
}

// Options of the form "--name value" and flags "--name".
struct Options {
    QStringList positional;
    QMap<QString, QString> values;
    QSet<QString> flags;

    bool parse(const QStringList& args, const QSet<QString>& withValue, const QSet<QString>& flagNames) {
        for (int i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (!a.startsWith(QLatin1String("--"))) {
                positional << a;
                continue;
            }
            const QString name = a.mid(2);
            if (flagNames.contains(name)) {
                flags.insert(name);
            } else if (withValue.contains(name) && i + 1 < args.size()) {
                values[name] = args[++i];
            } else {
                err(QStringLiteral("unknown option or missing value: %1").arg(a));
                return false;
            }
        }
        return true;
    }
    bool number(const QString& name, double* v) const {
        if (!values.contains(name)) return true;
        bool ok = false;
        *v = values[name].toDouble(&ok);
        if (!ok) err(QStringLiteral("--%1 needs a number").arg(name));
        return ok;
    }
};

// The program without a window: the user's settings copied into memory
// (never written back), working files in --temp or a private folder.
class HeadlessProgram {
public:
    explicit HeadlessProgram(const QString& tempFolder) {
        IniSettingsStore user(IniSettingsStore::defaultPath());
        for (const QString& name : user.valueNames(kVersionKey))
            store.WriteSetting(name, user.ReadSetting(name));
        const QString temp = tempFolder.isEmpty() ? m_private.path() : tempFolder;
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
        store.WriteSetting(QStringLiteral("TempFolderCustom"), WithSlash(QFileInfo(temp).absoluteFilePath()));
        // The desktop registrations of the program stay untouched.
        desktop = std::make_unique<DesktopIntegration>(m_private.filePath(QStringLiteral("data")),
                                                       m_private.filePath(QStringLiteral("config")));
        desktop->setRefreshCaches(false);
        ControllerOptions o;
        o.store = &store;
        o.prompts = &prompts;
        o.desktop = desktop.get();
        o.programFolder = ProgramFolder();
        o.documentsFolder = m_private.filePath(QStringLiteral("docs"));
        o.priority = &priority;
        controller = std::make_unique<Controller>(o);
    }
    ~HeadlessProgram() {
        controller->shutdown();
        controller.reset();
    }

    MemorySettingsStore store;
    HeadlessPrompts prompts;
    SystemProcessPriority priority;
    std::unique_ptr<DesktopIntegration> desktop;
    std::unique_ptr<Controller> controller;

private:
    QTemporaryDir m_private;
};

// The current section's length in seconds, as the meeting stores it.
double storedSeconds(MeetingDocument& d) {
    Cassette& c = d.cassette;
    if (!c.isVorbis())
        return c.OneSecondBytes() > 0 ? double(c.MessageEnd() - c.MessageStart()) / c.OneSecondBytes() : 0;
    const auto t = d.lengths().totals(d.files.FTmpCassetteFileName());
    return t ? t->seconds : 0.0;
}

// Runs the event loop until done() or the time is up.
void runFor(double seconds, const std::function<bool()>& done = {}) {
    QTimer end;
    end.setSingleShot(true);
    // A coarse timer may end a take of seconds 5 % early or late.
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    end.start(static_cast<int>(seconds * 1000));
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done()) QCoreApplication::exit(0);
        });
        check.start(20);
    }
    QCoreApplication::exec();
}

}  // namespace

int recordCommand(const QStringList& args) {
    Options o;
    if (!o.parse(args,
                 {QStringLiteral("seconds"), QStringLiteral("section"), QStringLiteral("at"),
                  QStringLiteral("rate"), QStringLiteral("channels"), QStringLiteral("bits"),
                  QStringLiteral("quality"), QStringLiteral("temp")},
                 {QStringLiteral("vor"), QStringLiteral("ogg")}) ||
        o.positional.size() != 1 || !o.values.contains(QStringLiteral("seconds"))) {
        err(
            QStringLiteral("usage: qlntool record FILE.qln --seconds N [--section K --at S] [--vor] "
                           "[--rate R --channels C --bits B | --ogg [--quality Q]] [--temp DIR]"));
        return 2;
    }
    double seconds = 0, section = 0, at = 0, rate = 0, channels = 0, bits = 0, quality = -1;
    if (!o.number(QStringLiteral("seconds"), &seconds) || !o.number(QStringLiteral("section"), &section) ||
        !o.number(QStringLiteral("at"), &at) || !o.number(QStringLiteral("rate"), &rate) ||
        !o.number(QStringLiteral("channels"), &channels) || !o.number(QStringLiteral("bits"), &bits) ||
        !o.number(QStringLiteral("quality"), &quality))
        return 2;
    if (seconds <= 0 || at < 0) {
        err(QStringLiteral("--seconds must be positive and --at not negative"));
        return 2;
    }
    const QString file = QFileInfo(o.positional[0]).absoluteFilePath();
    const bool exists = QFileInfo(file).isFile();

    HeadlessProgram program(o.values.value(QStringLiteral("temp")));
    Controller& c = *program.controller;
    c.start(exists ? QStringList{file} : QStringList{});
    MeetingDocument& doc = c.document();
    Transport& t = c.transport();
    if (exists && doc.state.CurrentQLNFile != file) {
        err(QStringLiteral("cannot open %1").arg(file));
        return 1;
    }
    if (!exists) {
        NewMeetingFormat f;
        f.sampleRate = rate > 0 ? static_cast<int>(rate) : doc.cassette.SampleRate;
        f.channels = channels > 0 ? static_cast<int>(channels) : doc.cassette.Channels;
        f.bitsPerSample = bits > 0 ? static_cast<int>(bits) : doc.cassette.BitsPerSample;
        // --ogg or a quality ask for a compressed meeting, a PCM format for an
        // uncompressed one; otherwise the settings decide.
        const bool pcmAsked = rate > 0 || channels > 0 || bits > 0;
        f.ogg = o.flags.contains(QStringLiteral("ogg")) || quality >= 0 ||
                (!pcmAsked && doc.state.NewFilesAreOgg);
        f.oggQuality = quality >= 0 ? static_cast<int>(quality) : doc.state.DefaultOggQuality;
        c.newMeeting(f);
    }
    if (o.flags.contains(QStringLiteral("vor"))) t.setVoiceOperated(true);
    double before = 0;  // what the section held before an insert
    if (section > 0) {
        const int k = static_cast<int>(section);
        if (k > doc.cassette.SectionCount) {
            err(QStringLiteral("%1 has no section %2").arg(file).arg(k));
            return 1;
        }
        t.navigator().SelectSection(k);
        Cassette& cas = doc.cassette;
        const double perSecond = cas.isVorbis() ? cas.VorbisOneSecondRawBytes() : cas.OneSecondBytes();
        cas.setCurrentPos(std::min(cas.MessageStart() + std::llround(at * perSecond), cas.MessageEnd()));
        cas.closeStream();
        before = storedSeconds(doc);
        t.recButtonMouseDown(true);
    }
    t.recButtonClick();
    if (!t.Recording) return 1;  // the program's message said why
    // Whoever times the take (a script, the crash tests) counts from here.
    std::printf("take started\n");
    std::fflush(stdout);
    runFor(seconds, [&] { return !t.Recording; });
    if (t.Recording) t.StopTransport();
    QCoreApplication::processEvents();
    const int sections = doc.cassette.SectionCount;
    // What the take added to the meeting, not what was asked: the device
    // may give less (a late start, a server that went away).
    const bool inserted = section > 0 && doc.cassette.MessageNumber() == static_cast<int>(section);
    const double stored = storedSeconds(doc) - (inserted ? before : 0.0);
    const bool saved = exists ? c.save() : c.saveAs(file);
    if (!saved) {
        err(QStringLiteral("the meeting could not be saved to %1").arg(file));
        return 1;
    }
    std::printf("recorded %.2f s into %s (section %d of %d)\n", stored, qPrintable(file),
                doc.cassette.MessageNumber(), sections);
    // A take kept somewhere else than asked (or not at all) is a failure,
    // whatever was saved.
    if (t.recorder().lastTake() != Recorder::TakeOutcome::Stored) {
        err(section > 0 ? QStringLiteral("the take was not inserted into section %1 as asked")
                              .arg(static_cast<int>(section))
                        : QStringLiteral("the take was not stored as asked"));
        return 1;
    }
    return 0;
}

int playMeetingCommand(const QStringList& args) {
    Options o;
    if (!o.parse(args,
                 {QStringLiteral("section"), QStringLiteral("from"), QStringLiteral("seconds"),
                  QStringLiteral("speed"), QStringLiteral("temp")},
                 {QStringLiteral("loop"), QStringLiteral("transcription"), QStringLiteral("keep-pitch")}) ||
        o.positional.size() != 1) {
        err(QStringLiteral(
            "usage: qlntool play FILE.qln [--section K] [--from S] [--seconds N] [--speed ±STEPS] "
            "[--loop] [--transcription] [--keep-pitch] [--temp DIR]"));
        return 2;
    }
    double section = 1, from = 0, seconds = 0, speed = 0;
    if (!o.number(QStringLiteral("section"), &section) || !o.number(QStringLiteral("from"), &from) ||
        !o.number(QStringLiteral("seconds"), &seconds) || !o.number(QStringLiteral("speed"), &speed))
        return 2;
    const QString file = QFileInfo(o.positional[0]).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        err(QStringLiteral("%1 does not exist").arg(file));
        return 1;
    }
    HeadlessProgram program(o.values.value(QStringLiteral("temp")));
    if (o.flags.contains(QStringLiteral("keep-pitch")))
        program.store.WriteSetting(QStringLiteral("KeepPitch"), QStringLiteral("YES"));
    Controller& c = *program.controller;
    c.start({file});
    MeetingDocument& doc = c.document();
    Transport& t = c.transport();
    if (doc.state.CurrentQLNFile != file) {
        err(QStringLiteral("cannot open %1").arg(file));
        return 1;
    }
    const int k = static_cast<int>(section);
    if (k < 1 || k > doc.cassette.SectionCount) {
        err(QStringLiteral("%1 has no section %2").arg(file).arg(k));
        return 1;
    }
    if (k != doc.cassette.MessageNumber()) t.navigator().SelectSection(k);
    Cassette& cas = doc.cassette;
    if (from > 0) {
        const double perSecond = cas.isVorbis() ? cas.VorbisOneSecondRawBytes() : cas.OneSecondBytes();
        cas.setCurrentPos(std::min(cas.MessageStart() + std::llround(from * perSecond), cas.MessageEnd()));
    }
    cas.closeStream();
    t.LoopMessage = o.flags.contains(QStringLiteral("loop"));
    if (o.flags.contains(QStringLiteral("transcription"))) c.setTranscription(true);
    // The device opens at the speed asked for. Changed once playback runs, a
    // moment would play at normal speed first, and with the pitch kept the
    // device would be reopened just after it started: a gap.
    const int step = Player::speedStep(cas.SampleRate);
    t.PlaybackRate = cas.SampleRate + std::clamp(static_cast<int>(speed), -4, 4) * step;
    t.playButtonClick();
    if (!t.Playing) return 1;
    const double limit = seconds > 0 ? seconds : 86400;
    runFor(limit, [&] { return !t.Playing; });
    const bool naturalEnd = !t.Playing;
    if (t.Playing) {
        t.StopTransport();
        runFor(2, [&] { return !t.Playing; });
    }
    std::printf("played section %d of %s from %.1f s%s\n", k, qPrintable(QFileInfo(file).fileName()), from,
                naturalEnd ? " to its end" : "");
    return 0;
}

}  // namespace qlntool
