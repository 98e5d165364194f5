// qlntool devices, capture and play: the sound devices from the command line,
// through the same device layer the program uses (QUILLON_AUDIO chooses the
// real or the simulated devices).

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "commands.h"
#include "platform/message_service.h"
#include "platform/message_table.h"
#include "sound/audio_devices.h"
#include "sound/audio_mixer.h"
#include "sound/wav_file.h"
#include "sound/wave_loops.h"
#include "sound/wave_messages.h"

namespace qlntool {

using namespace quillon;

namespace {

// A star marks the default device of each list.
void printDevices(const char* title, const QList<AudioDeviceInfo>& devices) {
    std::printf("%s:\n", title);
    if (devices.isEmpty()) std::printf("  (none)\n");
    for (const AudioDeviceInfo& d : devices)
        std::printf("  %c %s  %s\n", d.isDefault ? '*' : ' ', qPrintable(d.id), qPrintable(d.description));
}

// Returns the first default in the list, or "(none)" when no device is marked.
QString defaultOf(const QList<AudioDeviceInfo>& devices) {
    for (const AudioDeviceInfo& d : devices) {
        if (d.isDefault) return d.id;
    }
    return QStringLiteral("(none)");
}

// Reads "--name value" options after the positional arguments; false with a
// message for an unknown option or a bad value.
bool parseOptions(const QStringList& args, int first, const QStringList& known,
                  QHash<QString, double>& values) {
    // Options come in pairs, so i steps by two from the first option; a name without "--" or not
    // in known is refused.
    for (int i = first; i < args.size(); i += 2) {
        const QString name = args[i];
        if (!name.startsWith(QLatin1String("--")) || !known.contains(name.mid(2))) {
            std::fprintf(stderr, "qlntool: unknown option '%s'\n", qPrintable(name));
            return false;
        }
        bool ok = false;
        const double v = args.value(i + 1).toDouble(&ok);
        // A trailing name with no value, a non-number, or a value of zero or less is refused, so
        // every stored option is positive.
        if (i + 1 >= args.size() || !ok || v <= 0) {
            std::fprintf(stderr, "qlntool: %s needs a positive number\n", qPrintable(name));
            return false;
        }
        values[name.mid(2)] = v;
    }
    return true;
}

// Prints the program's message box on stderr instead of showing a window.
void showBox(const MessageBoxRequest& box) {
    StderrMessageService service;
    service.show(box);
}

}  // namespace

int devicesCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: qlntool devices\n");
        return 2;
    }
    // The chosen implementation decides whether the lists are real or simulated devices.
    const AudioImplementation impl = ChosenAudioImplementation();
    const QList<AudioDeviceInfo> inputs = AudioInputs(impl);
    const QList<AudioDeviceInfo> outputs = AudioOutputs(impl);
    std::printf("implementation: %s\n", qPrintable(AudioImplementationName(impl)));
    printDevices("inputs", inputs);
    printDevices("outputs", outputs);
    std::printf("default input: %s\ndefault output: %s\n", qPrintable(defaultOf(inputs)),
                qPrintable(defaultOf(outputs)));
    return 0;
}

int captureCommand(const QStringList& args) {
    // Defaults are 44100 Hz, mono and 8 bits; --seconds has no default and is required.
    QHash<QString, double> opt{
        {QStringLiteral("rate"), 44100}, {QStringLiteral("channels"), 1}, {QStringLiteral("bits"), 8}};
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")) ||
        !parseOptions(args, 1,
                      {QStringLiteral("seconds"), QStringLiteral("rate"), QStringLiteral("channels"),
                       QStringLiteral("bits")},
                      opt) ||
        !opt.contains(QStringLiteral("seconds"))) {
        std::fprintf(stderr,
                     "usage: qlntool capture OUT.wav --seconds N [--rate R] [--channels C] [--bits B]\n");
        return 2;
    }
    const WaveFormat format{static_cast<int>(opt[QStringLiteral("rate")]),
                            static_cast<int>(opt[QStringLiteral("channels")]),
                            static_cast<int>(opt[QStringLiteral("bits")])};
    const double seconds = opt[QStringLiteral("seconds")];
    // Example: 2.5 s at 44100 Hz is 110250 sample frames, times blockAlign bytes; llround keeps
    // the target a whole number of frames.
    const qint64 target = std::llround(seconds * format.sampleRate) * format.blockAlign();

    const MessageTable messages;
    std::unique_ptr<WaveIn> device = CreateWaveIn();
    WavWriter file;
    // The file is created before the device starts and is discarded if recording cannot start.
    if (!file.create(args[0], format)) {
        std::fprintf(stderr, "qlntool: cannot create %s\n", qPrintable(args[0]));
        return 1;
    }
    CaptureLoop capture(*device);
    bool done = false;
    bool writeFailed = false;
    // done stops later callbacks once an exit has been requested, because the device may still
    // deliver before the loop ends.
    capture.onData = [&](const char* data, qint64 bytes) {
        if (done) return;
        // Writes only what is left of the target: a 4096-byte buffer with 1000 bytes to go writes
        // 1000 bytes.
        const qint64 n = std::min(bytes, target - file.dataBytes());
        if (!file.write(data, n)) {
            done = writeFailed = true;
            QCoreApplication::exit(1);
        } else if (file.dataBytes() >= target) {
            done = true;
            QCoreApplication::exit(0);
        }
    };
    const MmResult r = capture.start(format);
    if (r != MmResult::NoError) {
        // The words of the program: the refused format with the list of what
        // the device takes, then the box of a recording that cannot start.
        std::fprintf(stderr, "%s\n", qPrintable(WaveErrorText(r)));
        // Only a refused format adds the list of formats the device takes, with CR LF turned into
        // plain newlines for the terminal.
        if (r == MmResult::BadFormat) {
            QString list = SupportedFormatsText(messages, device->supportedFormats());
            std::fprintf(stderr, "%s\n",
                         qPrintable(list.replace(QLatin1String("\r\n"), QLatin1String("\n"))));
        }
        showBox(RecordingStartErrorBox(messages));
        file.discard();
        return 1;
    }
    // A device that stops delivering must not hang the tool.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        std::fprintf(stderr, "qlntool: the input device stopped delivering audio\n");
        QCoreApplication::exit(3);
    });
    // Allows twice the recording time plus 10 s, capped at one day in ms; 5 s of audio gives 20000
    // ms.
    watchdog.start(static_cast<int>(std::min(seconds * 2000 + 10000, 86400000.0)));
    // The target may already have been reached during start, so the event loop is run only when
    // capture is not yet done.
    const int code = done ? (writeFailed ? 1 : 0) : QCoreApplication::exec();
    // Capture stops before finish so that no more data arrives while the WAV header is completed.
    capture.stop();
    // What was captured is kept even when the device gave up early.
    if (!file.finish() || writeFailed) {
        std::fprintf(stderr, "qlntool: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    // A watchdog exit (3) is reported after the file is kept.
    if (code != 0) return code;
    std::printf("captured %lld bytes (%.3f s, %d Hz, %d channel(s), %d bits) to %s\n",
                static_cast<long long>(file.dataBytes()), double(file.dataBytes()) / format.bytesPerSecond(),
                format.sampleRate, format.channels, format.bitsPerSample, qPrintable(args[0]));
    return 0;
}

// A ".qln" name, in any case, is handed to the meeting transport; any other file is played as WAV.
int playCommand(const QStringList& arguments) {
    // A meeting file plays through the program's transport.
    if (!arguments.isEmpty() && arguments[0].endsWith(QLatin1String(".qln"), Qt::CaseInsensitive))
        return playMeetingCommand(arguments);
    QStringList args = arguments;
    // --in-place may appear anywhere and is removed before the options are parsed.
    const bool inPlace = args.removeAll(QStringLiteral("--in-place")) > 0;
    QHash<QString, double> opt;
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")) ||
        !parseOptions(args, 1, {QStringLiteral("rate")}, opt)) {
        std::fprintf(stderr, "usage: qlntool play IN.wav [--rate R [--in-place]]\n");
        return 2;
    }
    WavReader reader;
    QString error;
    if (!reader.open(args[0], &error)) {
        std::fprintf(stderr, "qlntool: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray audio = reader.readAll();
    const WaveFormat format = reader.format();
    // 0 means no rate change; parseOptions refuses values of zero or less, so 0 cannot come from
    // the user.
    const int rate = opt.contains(QStringLiteral("rate")) ? static_cast<int>(opt[QStringLiteral("rate")]) : 0;

    const MessageTable messages;
    std::unique_ptr<WaveOut> device = CreateWaveOut();
    PlaybackLoop playback(*device);
    auto openFailed = [&](MmResult r) { showBox(WaveOutOpenErrorBox(messages, r)); };
    playback.onFinished = [] { QCoreApplication::exit(0); };
    // A failed reopen during a rate change shows the open error box and ends with code 1.
    playback.onReopenFailed = [&](MmResult r) {
        openFailed(r);
        QCoreApplication::exit(1);
    };
    const MmResult r = playback.play(format, audio);
    if (r != MmResult::NoError) {
        openFailed(r);
        return 1;
    }
    // --rate changes to the new rate once a second (or half the file) has
    // played, as a speed change during playback does: by reopening the
    // device, or with --in-place on the running device.
    const qint64 switchAt = std::min<qint64>(format.bytesPerSecond(), audio.size() / 2);
    // Checks the position every 20 ms and switches once; stopping the poll keeps the change from
    // repeating.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (rate && playback.format().sampleRate != rate && playback.position() >= switchAt) {
            playback.changeRate(rate, inPlace);
            poll.stop();
        }
    });
    if (rate) poll.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        std::fprintf(stderr, "qlntool: the output device stopped playing\n");
        QCoreApplication::exit(3);
    });
    const double expected = double(audio.size()) / format.bytesPerSecond();
    // Allows twice the file's playing time plus 10 s, capped at one day.
    watchdog.start(static_cast<int>(std::min(expected * 2000 + 10000, 86400000.0)));
    // Playback that has already ended needs no event loop and counts as success.
    const int code = playback.isPlaying() ? QCoreApplication::exec() : 0;
    playback.stop();
    if (code != 0) return code;
    std::printf("played %lld bytes of %s (%d Hz%s)\n", static_cast<long long>(audio.size()),
                qPrintable(QFileInfo(args[0]).fileName()), format.sampleRate,
                rate ? qPrintable(QStringLiteral(", then %1 Hz").arg(rate)) : "");
    return 0;
}

int volumeCommand(const QStringList& arguments) {
    QStringList args = arguments;
    VolumeTarget target = VolumeTarget::Master;
    bool input = false;
    QString label = QStringLiteral("master");
    // Only the first argument may pick the volume; --master is the default.
    if (!args.isEmpty() && args[0].startsWith(QLatin1String("--"))) {
        const QString which = args.takeFirst();
        if (which == QLatin1String("--wave")) {
            target = VolumeTarget::Wave;
            label = QStringLiteral("wave");
        } else if (which == QLatin1String("--input")) {
            input = true;
            label = QStringLiteral("input");
        } else if (which != QLatin1String("--master")) {
            // An unknown option is replaced by "?", which no action matches, so the usage message
            // follows.
            args = {QStringLiteral("?")};
        }
    }
    const QString action = args.isEmpty() ? QStringLiteral("get") : args[0];
    bool ok = true;
    // An absent or non-numeric second argument clears ok, which only matters for set.
    const int percent = args.value(1).toInt(&ok);
    // get, up and down take no number; set needs exactly one, from 0 to 100.
    const bool valid =
        (args.size() <= 1 && (action == QLatin1String("get") || action == QLatin1String("up") ||
                              action == QLatin1String("down"))) ||
        (args.size() == 2 && action == QLatin1String("set") && ok && percent >= 0 && percent <= 100);
    if (!valid) {
        std::fprintf(stderr, "usage: qlntool volume [--master|--wave|--input] [get|set N|up|down]\n");
        return 2;
    }
    std::unique_ptr<AudioMixer> mixer = CreateAudioMixer();
    auto read = [&] { return input ? mixer->inputVolume() : mixer->outputVolume(target); };
    auto write = [&](int level) {
        return input ? mixer->setInputVolume(level) : mixer->setOutputVolume(target, level);
    };
    int level = read();
    // A negative level means the mixer could not read the volume.
    if (level < 0) {
        std::fprintf(stderr, "qlntool: the %s volume cannot be read (is a sound server running?)\n",
                     qPrintable(label));
        return 1;
    }
    if (action != QLatin1String("get")) {
        // set converts the percent to a level; up and down step from the level just read.
        const int wanted = action == QLatin1String("set") ? VolumeFromPercent(percent)
                                                          : VolumeStep(level, action == QLatin1String("up"));
        if (!write(wanted)) {
            std::fprintf(stderr, "qlntool: the %s volume cannot be set\n", qPrintable(label));
            return 1;
        }
        // Read again so the printed percent is what the mixer now holds, not what was asked for.
        level = read();
    }
    std::printf("%s: %d%%\n", qPrintable(label), VolumePercent(level));
    // A failed re-read still prints, but ends with code 1.
    return level < 0 ? 1 : 0;
}

}  // namespace qlntool
