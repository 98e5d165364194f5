// The transport measured through the main controller, as the program runs
// it: the CPU time a take costs per second of audio (44.1 kHz mono 16-bit,
// uncompressed and Ogg Vorbis quality 3) beside the capture device alone; the
// time from a jump during playback to the first sample the sink plays at the
// new position; and the time and peak memory of an insert into the middle of
// a 60-minute section, run by qlntool record in a process of its own.
//
// Run inside the test sound server:  scripts/with-pulse build/release/bin/transport_bench

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "app/controller.h"
#include "app/prompts.h"
#include "audio/navigation.h"
#include "audio/recording.h"
#include "audio_test_support.h"
#include "codec/ogg_vorbis.h"
#include "document/headless_document.h"
#include "document/meeting_file_reader.h"
#include "platform/desktop_integration.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "pulse_bench_support.h"
#include "sound/pulse_wave_device.h"
#include "sound/wave_loops.h"

namespace quillon {
namespace {

using namespace bench;

const WaveFormat kTakeFormat{44100, 1, 16};

// A 1 kHz sine from the sound server itself plays into the null sink while
// this lives, so that a take records a signal and not silence, at no cost to
// this process.
class SineIntoSink {
public:
    SineIntoSink()
        : m_module(pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                          QStringLiteral("sink=quillon_out"), QStringLiteral("frequency=1000")})
                       .trimmed()) {}
    ~SineIntoSink() {
        if (!m_module.isEmpty()) pactl({QStringLiteral("unload-module"), m_module});
    }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

// The program without a window, as qlntool runs it: settings in memory,
// working files in a private folder, real timers, and the devices the
// environment chooses (the output through createOut when given).
class Program {
public:
    explicit Program(std::function<std::unique_ptr<WaveOut>()> createOut = {}) {
        store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
        store.WriteSetting(QStringLiteral("TempFolderCustom"),
                           WithSlash(m_folder.filePath(QStringLiteral("work"))));
        desktop = std::make_unique<DesktopIntegration>(m_folder.filePath(QStringLiteral("data")),
                                                       m_folder.filePath(QStringLiteral("config")));
        desktop->setRefreshCaches(false);
        ControllerOptions o;
        o.store = &store;
        o.prompts = &prompts;
        o.desktop = desktop.get();
        o.programFolder = ProgramFolder();
        o.documentsFolder = m_folder.filePath(QStringLiteral("docs"));
        o.createWaveOut = std::move(createOut);
        controller = std::make_unique<Controller>(o);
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

// A saved meeting of one section: seconds of a 1 kHz tone at 44.1 kHz mono,
// written through the document layer. Uncompressed in bits; or Ogg Vorbis at
// quality 3, encoded by the cassette's own encoder a minute at most and then
// joined to itself without re-encoding. False when it could not be made.
bool writeToneMeeting(const QString& path, bool ogg, int bits, int seconds) {
    QTemporaryDir work;
    HeadlessDocument headless(work.path());
    MeetingDocument& doc = headless.doc();
    NewMeetingFormat f;
    f.sampleRate = 44100;
    f.channels = 1;
    f.bitsPerSample = bits;
    f.ogg = ogg;
    f.oggQuality = 3;
    doc.FinishNew(f);
    Cassette& c = doc.cassette;
    c.closeStream();
    // A whole number of periods: the second repeats without a seam.
    const QByteArray second = test::makeTone(WaveFormat{44100, 1, bits}, 1000, 1.0);
    const QString folder = doc.files.TempFolder();
    SectionRecord r;
    r.number = 1;
    r.nameField = MakeNameField("0%01.01.2026|0%00:00:00");
    if (!ogg) {
        QFile cas(folder + WorkingFiles::kCassette);
        if (!cas.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        for (int i = 0; i < seconds; ++i) cas.write(second);
        r.end = static_cast<qint32>(cas.size());
        cas.write(Le32(kTableMarker) + Le32(PcmFormatWord(44100, bits, 1)) + EncodeRecord(r));
    } else {
        c.setRawMessageNumber(1);
        if (!c.BeginOggSection()) return false;
        const int piece = std::min(seconds, 60);
        for (int i = 0; i < piece; ++i) c.WriteAudio(second.constData(), second.size());
        c.EndOggEncoding();
        c.closeStream();
        const QString section = folder + WorkingFiles::sectionFileName(1);
        if (seconds > piece) {
            const QString once = work.filePath(QStringLiteral("piece.ogg"));
            if (!QFile::rename(section, once)) return false;
            QStringList pieces;
            for (int i = 0; i < seconds / piece; ++i) pieces << once;
            TOvOggVorbis joiner;
            if (!joiner.Merge(pieces, section)) return false;
        }
        r.end = static_cast<qint32>(QFileInfo(section).size());
        QFile footer(doc.files.FTmpFooterFileName());
        if (!footer.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        footer.write(Le32(kTableMarker) + Le32(OggFormatWord(3, 44100)) + EncodeRecord(r));
        c.SectionCount = 1;
    }
    doc.SaveMeeting(path, MeetingDocument::kComplete);
    const std::optional<MeetingFileContents> saved = ReadMeetingFile(path);
    return saved && saved->table && saved->table->records.size() == 1;
}

// The length in seconds of the first section of a saved meeting.
double firstSectionSeconds(const QString& path, int bits) {
    const std::optional<MeetingFileContents> m = ReadMeetingFile(path);
    if (!m || !m->table || m->table->records.empty()) return -1;
    const SectionRecord& r = m->table->records.front();
    if (m->kind == MeetingKind::Ogg) return OggStreamSeconds(path, r.start, r.end).value_or(-1);
    return double(r.end - r.start) / (44100.0 * bits / 8);
}

// ---------------------------------------------------------------------------
// CPU per second of a take

// A take through the controller, arg 0 uncompressed, 1 Ogg Vorbis: the CPU
// time of the whole process (libpulse's thread included) over the take's
// wall time, past its start.
void BM_TakeCpu(benchmark::State& state) {
    if (!haveServer(state)) return;
    SineIntoSink sine;
    const bool ogg = state.range(0) != 0;
    const double seconds = 10;
    for (auto _ : state) {
        Program program;
        Controller& c = *program.controller;
        c.start({});
        NewMeetingFormat f;
        f.sampleRate = kTakeFormat.sampleRate;
        f.channels = kTakeFormat.channels;
        f.bitsPerSample = kTakeFormat.bitsPerSample;
        f.ogg = ogg;
        f.oggQuality = 3;
        c.newMeeting(f);
        Transport& t = c.transport();
        t.recButtonClick();
        if (!t.Recording) {
            state.SkipWithError("the take did not start");
            return;
        }
        test::runFor(500);  // past the stream's start-up
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        const qint64 bytes0 = t.recorder().takeBytes();
        test::runFor(static_cast<int>(seconds * 1000));
        const double cpu = processCpuSeconds() - cpu0;
        const double audio = wall.nsecsElapsed() / 1e9;
        const qint64 bytes = t.recorder().takeBytes() - bytes0;
        QElapsedTimer stop;
        stop.start();
        t.StopTransport();
        const double stopMs = stop.nsecsElapsed() / 1e6;
        state.SetIterationTime(audio);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / audio;
        state.counters["stop_ms"] = stopMs;
        // Audio taken over the measured wall time: 1 when nothing was lost.
        state.counters["taken_per_wall_s"] = double(bytes) / kTakeFormat.bytesPerSecond() / audio;
        state.counters["sine"] = sine.loaded() ? 1 : 0;
    }
}
BENCHMARK(BM_TakeCpu)
    ->ArgName("ogg")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The capture device alone in the take's format and blocks, the bytes
// handed to nobody.
void BM_DeviceCaptureCpu(benchmark::State& state) {
    if (!haveServer(state)) return;
    SineIntoSink sine;
    const double seconds = 10;
    for (auto _ : state) {
        PulseWaveIn in;
        CaptureLoop capture(in);
        capture.onData = [](const char*, qint64) {};
        capture.start(kTakeFormat);
        test::runFor(500);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuSeconds();
        test::runFor(static_cast<int>(seconds * 1000));
        const double cpu = processCpuSeconds() - cpu0;
        const double audio = wall.nsecsElapsed() / 1e9;
        capture.stop();
        state.SetIterationTime(audio);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / audio;
    }
}
BENCHMARK(BM_DeviceCaptureCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// A jump during playback

// Playback of a 30-second section (arg 0 uncompressed 16-bit, 1 Ogg Vorbis)
// jumps with the exact time positioner between a quarter and 60 percent of
// it, every 0.7 s. A jump resets the output device (its position drops to
// 0) and the returned blocks reopen it at the new position: measured, as for
// a rate change by reopening, until the sink has taken the reopened stream's
// first sample (the position leaves 0, polled every millisecond), plus the
// sink's latency then.
void BM_JumpToFirstSample(benchmark::State& state) {
    if (!haveServer(state)) return;
    const bool ogg = state.range(0) != 0;
    QTemporaryDir dir;
    const QString meeting = dir.filePath(QStringLiteral("jump.qln"));
    if (!writeToneMeeting(meeting, ogg, 16, 30)) {
        state.SkipWithError("cannot write the meeting");
        return;
    }
    std::vector<double> latencies, sinkLatencies;
    int missed = 0;
    for (auto _ : state) {
        PulseWaveOut* out = nullptr;
        Program program([&out]() -> std::unique_ptr<WaveOut> {
            auto device = std::make_unique<PulseWaveOut>();
            out = device.get();
            return device;
        });
        Controller& c = *program.controller;
        c.start({meeting});
        Transport& t = c.transport();
        Navigator& nav = t.navigator();
        t.playButtonClick();
        if (!t.Playing || !out) {
            state.SkipWithError("playback did not start");
            return;
        }
        test::runFor(1000);
        for (int run = 0; run < 20 && t.Playing; ++run) {
            const qint64 target = nav.positionerMaximum() * (run % 2 ? 60 : 25) / 100;
            const double sinkMs = out->sinkLatencyUs() / 1000.0;
            QElapsedTimer clock;
            clock.start();
            nav.setPositionerProgress(target);
            if (out->position() != 0) {
                ++missed;  // not reset: nothing to measure
                test::runFor(700);
                continue;
            }
            double first = -1;
            QTimer poll;
            poll.setTimerType(Qt::PreciseTimer);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (first < 0 && out->isOpen() && out->position() > 0) first = clock.nsecsElapsed() / 1e6;
            });
            poll.start(1);
            test::runUntil([&] { return first >= 0; }, 2000);
            poll.stop();
            if (first < 0) {
                ++missed;
            } else {
                latencies.push_back(first + sinkMs);
                sinkLatencies.push_back(sinkMs);
            }
            test::runFor(700);
        }
        t.StopTransport();
        test::runUntil([&] { return !t.Playing; }, 2000);
        state.SetIterationTime(1);
    }
    if (latencies.empty()) {
        state.SkipWithError("no jump reopened the device");
        return;
    }
    state.counters["median_ms"] = medianOf(latencies);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["sink_latency_ms"] = medianOf(sinkLatencies);
    state.counters["jumps"] = static_cast<double>(latencies.size());
    state.counters["missed"] = missed;
}
BENCHMARK(BM_JumpToFirstSample)
    ->ArgName("ogg")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// An insert into a 60-minute section

struct ChildRun {
    int exitCode = -1;
    double wallSeconds = 0;
    double takeStartedSeconds = -1;  // when "take started" came, from the start
    long peakRssKiB = 0;
    QByteArray output;
};

// Runs program with extra environment, its standard output through a pipe
// (each line's arrival timed), and its resource use from wait4.
ChildRun runChild(const QString& program, const QStringList& args, const QStringList& env) {
    ChildRun run;
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString& a : args) argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    std::vector<QByteArray> envStore;
    for (const QString& kv : e.toStringList()) envStore.push_back(kv.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& kv : envStore) envp.push_back(kv.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, n);
        if (run.takeStartedSeconds < 0 && run.output.contains("take started\n"))
            run.takeStartedSeconds = clock.nsecsElapsed() / 1e9;
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = clock.nsecsElapsed() / 1e9;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakRssKiB = usage.ru_maxrss;
    return run;
}

// qlntool record inserts 5 s into the middle of a 60-minute section (arg 0
// uncompressed 44.1 kHz 8-bit mono, 159 MB; 1 Ogg Vorbis quality 3) on the
// simulated devices at 20 times real time: 0.25 s of wall time hold 5 s of
// audio. Reported: the whole run; the opening (start to "take started"),
// the stop to the saved file and the end of the process; its peak resident
// memory; and cp with sync of the meeting file on the same disk, which is
// the least a save of it costs.
void BM_InsertIntoHourSection(benchmark::State& state) {
    const bool ogg = state.range(0) != 0;
    const int bits = ogg ? 16 : 8;
    const double takeWall = 0.25, speed = 20;
    QTemporaryDir dir(QFileInfo(QStringLiteral("qlnbench-XXXXXX")).absoluteFilePath());
    const QString meeting = dir.filePath(QStringLiteral("hour.qln"));
    QElapsedTimer build;
    build.start();
    if (!writeToneMeeting(meeting, ogg, bits, 3600)) {
        state.SkipWithError("cannot write the meeting");
        return;
    }
    const double buildSeconds = build.nsecsElapsed() / 1e9;
    const double before = firstSectionSeconds(meeting, bits);
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    for (auto _ : state) {
        const ChildRun run = runChild(
            QCoreApplication::applicationDirPath() + QStringLiteral("/qlntool"),
            {QStringLiteral("record"), meeting, QStringLiteral("--section"), QStringLiteral("1"),
             QStringLiteral("--at"), QStringLiteral("1800"), QStringLiteral("--seconds"),
             QString::number(takeWall), QStringLiteral("--temp"), work},
            {QStringLiteral("QUILLON_AUDIO=simulated"), QStringLiteral("QUILLON_AUDIO_INPUT=tone:440"),
             QStringLiteral("QUILLON_AUDIO_SPEED=%1").arg(speed),
             QStringLiteral("XDG_CONFIG_HOME=") + config});
        if (run.exitCode != 0) {
            state.SkipWithError(("qlntool record failed: " + run.output.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        state.counters["run_s"] = run.wallSeconds;
        state.counters["run_minus_take_s"] = run.wallSeconds - takeWall;
        if (run.takeStartedSeconds >= 0) {
            state.counters["open_s"] = run.takeStartedSeconds;
            state.counters["stop_to_saved_s"] = run.wallSeconds - run.takeStartedSeconds - takeWall;
        }
        state.counters["peak_rss_MiB"] = run.peakRssKiB / 1024.0;
    }
    const QString copy = dir.filePath(QStringLiteral("copy.qln"));
    QElapsedTimer cp;
    cp.start();
    QProcess::execute(QStringLiteral("cp"), {meeting, copy});
    QProcess::execute(QStringLiteral("sync"), {copy});
    state.counters["cp_sync_s"] = cp.nsecsElapsed() / 1e9;
    state.counters["meeting_MiB"] = QFileInfo(meeting).size() / 1048576.0;
    state.counters["section_before_s"] = before;
    state.counters["inserted_s"] = firstSectionSeconds(meeting, bits) - before;
    state.counters["build_s"] = buildSeconds;
}
BENCHMARK(BM_InsertIntoHourSection)
    ->ArgName("ogg")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
    qputenv("QUILLON_AUDIO", "real");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
