// The time from Record to the first captured sample, on the sound server's
// devices (run inside scripts/with-pulse; bench/record_start.sh runs it on a
// warm server and on servers that have just started).
//
// A time code plays into the null sink whose monitor is the default input:
// 44.1 kHz 16-bit stereo frames that carry their own index (left the low 16
// bits, right the high ones). Record is pressed through the controller, as
// the window does, with the index the sink is playing at that moment noted;
// the first frame of the stored take names the index it was captured at.
// Their distance is the time from the press to the first sample kept (the
// sink's position is the monitor's capture time). Each take lasts 0.7 s and
// is checked to be the time code without a gap.
//
//   record_start_bench [--starts N] [--warm-up]
//
// Prints one line per start and the median and worst, in milliseconds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/controller.h"
#include "app/prompts.h"
#include "audio/recording.h"
#include "audio_test_support.h"
#include "bench_support.h"
#include "platform/desktop_integration.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "sound/pulse_wave_device.h"
#include "sound/wave_loops.h"

namespace quillon {
namespace {

const WaveFormat kFormat{44100, 2, 16};
// The code counts frames modulo 65,536 (1.49 s): the left channel ramps
// through the high byte every 256 frames, the right one steps once each
// time. Playback streams pass the server's resampler, which smooths the
// ramp's wrap and the step; a frame's place is therefore taken as the
// median over many frames, which those few edges do not move.
constexpr int kCodeFrames = 65536;
constexpr int kWindow = 2048;

QByteArray timeCode(int seconds) {
    const qint64 frames = qint64(seconds) * kFormat.sampleRate;
    QByteArray out(frames * kFormat.blockAlign(), Qt::Uninitialized);
    char* p = out.data();
    for (qint64 i = 0; i < frames; ++i, p += 4) {
        qToLittleEndian<quint16>(quint16(((i & 0xFF) << 8) | 0x80), p);
        qToLittleEndian<quint16>(quint16((((i >> 8) & 0xFF) << 8) | 0x80), p + 2);
    }
    return out;
}

int indexAt(const char* frame) {
    return (qFromLittleEndian<quint16>(frame) >> 8) | ((qFromLittleEndian<quint16>(frame + 2) >> 8) << 8);
}

// b - a on the code's circle, between -half and +half a turn.
int codeDistance(int a, int b) {
    int d = (b - a) % kCodeFrames;
    if (d < 0) d += kCodeFrames;
    return d >= kCodeFrames / 2 ? d - kCodeFrames : d;
}

// The code's index of frame `from` of pcm, from the kWindow frames there.
int indexOfFrame(const QByteArray& pcm, qsizetype from) {
    const int reference = codeDistance(0, indexAt(pcm.constData() + 4 * from));
    std::vector<double> offsets;
    for (qsizetype i = from; i < from + kWindow && 4 * i + 4 <= pcm.size(); ++i)
        offsets.push_back(codeDistance(reference, indexAt(pcm.constData() + 4 * i) - int(i - from)));
    return (reference + int(bench::median(offsets)) + kCodeFrames) % kCodeFrames;
}

// The program without a window, as qlntool runs it, on the real devices.
class Program {
public:
    Program() {
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
        store.WriteSetting(QStringLiteral("TempFolderCustom"),
                           WithSlash(m_folder.filePath(QStringLiteral("work"))));
        // The priority class is left alone: the bench measures the start.
        store.WriteSetting(QStringLiteral("PriorityClass"), QStringLiteral("NORMAL"));
        desktop = std::make_unique<DesktopIntegration>(m_folder.filePath(QStringLiteral("data")),
                                                       m_folder.filePath(QStringLiteral("config")));
        desktop->setRefreshCaches(false);
        ControllerOptions o;
        o.store = &store;
        o.prompts = &prompts;
        o.desktop = desktop.get();
        o.programFolder = ProgramFolder();
        o.documentsFolder = m_folder.filePath(QStringLiteral("docs"));
        controller = std::make_unique<Controller>(o);
        controller->start({});
        NewMeetingFormat f;
        f.sampleRate = kFormat.sampleRate;
        f.channels = kFormat.channels;
        f.bitsPerSample = kFormat.bitsPerSample;
        f.ogg = false;
        controller->newMeeting(f);
    }
    ~Program() {
        controller->shutdown();
        controller.reset();
    }

    MemorySettingsStore store;
    HeadlessPrompts prompts;
    std::unique_ptr<DesktopIntegration> desktop;
    std::unique_ptr<Controller> controller;

private:
    QTemporaryDir m_folder;
};

struct Start {
    double latencyMs = 0;  // press to the first frame kept
    double stopMs = 0;     // the last frame kept to the Stop press (what Stop lost)
    double setupMs = 0;    // how long the press itself took
    bool whole = false;    // the take is the time code without a gap
};

// One take through the controller; false when it did not start.
bool measure(Program& program, PlaybackLoop& code, Start* out) {
    Transport& t = program.controller->transport();
    Cassette& c = program.controller->document().cassette;
    const int pressed = int((code.position() / kFormat.blockAlign()) % kCodeFrames);
    QElapsedTimer press;
    press.start();
    t.recButtonClick();
    out->setupMs = press.nsecsElapsed() / 1e6;
    if (!t.Recording) return false;
    test::runFor(700);
    const int stopped = int((code.position() / kFormat.blockAlign()) % kCodeFrames);
    t.StopTransport();
    QFile cassette(program.controller->document().files.FTmpCassetteFileName());
    if (!cassette.open(QIODevice::ReadOnly) || !cassette.seek(c.MessageStart())) return false;
    const QByteArray take = cassette.read(c.MessageEnd() - c.MessageStart());
    if (take.size() < 4 * kFormat.blockAlign()) return false;
    const int first = indexOfFrame(take, 0);
    out->latencyMs = codeDistance(pressed, first) * 1000.0 / kFormat.sampleRate;
    const int frames = int(take.size() / kFormat.blockAlign());
    out->stopMs = codeDistance((first + frames) % kCodeFrames, stopped) * 1000.0 / kFormat.sampleRate;
    // Every stretch of the take lies where the first one says.
    out->whole = true;
    for (qsizetype at = kWindow; at + kWindow <= take.size() / 4; at += kWindow)
        if (std::abs(codeDistance(first, indexOfFrame(take, at)) - int(at % kCodeFrames)) > 1)
            out->whole = false;
    return true;
}

int run(int starts, bool warmUp) {
    QList<AudioDeviceInfo> inputs, outputs;
    if (!PulseDeviceLists(&inputs, &outputs) || inputs.isEmpty() || outputs.isEmpty()) {
        std::fprintf(stderr, "no sound server: run through scripts/with-pulse\n");
        return 1;
    }
    PulseWaveOut out;
    PlaybackLoop code(out);
    if (code.play(kFormat, timeCode(30 + starts)) != MmResult::NoError) {
        std::fprintf(stderr, "the time code does not play\n");
        return 1;
    }
    test::runUntil([&] { return code.position() > 0; }, 5000);
    test::runFor(300);
    Program program;
    if (warmUp) {
        Start ignored;
        measure(program, code, &ignored);
    }
    std::vector<double> latencies;
    int broken = 0;
    for (int i = 0; i < starts; ++i) {
        Start s;
        if (!measure(program, code, &s)) {
            std::fprintf(stderr, "start %d: no take\n", i + 1);
            return 1;
        }
        if (!s.whole) ++broken;
        latencies.push_back(s.latencyMs);
        std::printf(
            "start %2d: %7.1f ms to the first sample (the press took %.1f ms), the take ends %.1f ms "
            "before Stop%s\n",
            i + 1, s.latencyMs, s.setupMs, s.stopMs, s.whole ? "" : ", take not the time code whole");
        test::runFor(200);
    }
    code.stop();
    std::printf("median %.1f ms, worst %.1f ms over %d starts%s\n", bench::median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), starts,
                broken ? qPrintable(QStringLiteral(", %1 takes with a gap").arg(broken)) : "");
    return 0;
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
    qputenv("QUILLON_AUDIO", "real");
    QCoreApplication app(argc, argv);
    int starts = 20;
    bool warmUp = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--starts") && i + 1 < args.size()) starts = args[++i].toInt();
        if (args[i] == QLatin1String("--warm-up")) warmUp = true;
    }
    return quillon::run(std::max(starts, 1), warmUp);
}
