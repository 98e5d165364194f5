/*
 * Sets up and drives the controller fixture. SetUp creates the folder tree inside the temporary
 * root and a desktop integration rooted there, and writes settings that put the temp folder at
 * root/temp and keep start-up quiet. startController wires every fake into ControllerOptions. It
 * then creates the controller, starts the core and opens the start-up meeting in that order,
 * running the two hooks in between. Time moves only through advance, which steps the shared manual
 * clock and delivers posted events after each step. The device factories keep a list of every
 * device they make so that played() can join what the outputs received.
 */
#include "controller_fixture.h"

#include <QCoreApplication>
#include <QFile>

#include "audio_test_support.h"
#include "sound/wav_file.h"

namespace quillon::test {

// Each step of writing is checked with EXPECT, so a failure is reported but the path is still
// returned.
QString WriteToneWav(const QString& path, const WaveFormat& format, double hz, double seconds,
                     double amplitude) {
    const QByteArray tone = makeTone(format, hz, seconds, amplitude);
    WavWriter w;
    EXPECT_TRUE(w.create(path, format));
    EXPECT_TRUE(w.write(tone.constData(), tone.size()));
    EXPECT_TRUE(w.finish());
    return path;
}

void ControllerFixture::SetUp() {
    ensureApp();
    // Events left posted by an earlier test are delivered before this one builds anything.
    deliverPosted();
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("temp"));
    QDir(root.path()).mkpath(QStringLiteral("docs"));
    QDir(root.path()).mkpath(QStringLiteral("xdg/data"));
    QDir(root.path()).mkpath(QStringLiteral("xdg/config"));
    desktop = std::make_unique<DesktopIntegration>(root.filePath(QStringLiteral("xdg/data")),
                                                   root.filePath(QStringLiteral("xdg/config")));
    desktop->setRefreshCaches(false);
    store.WriteSetting(QStringLiteral("TempFolderSelection"), QStringLiteral("USR"));
    store.WriteSetting(QStringLiteral("TempFolderCustom"), tempFolder());
    // Start-up shows nothing unless a test asks for it.
    store.WriteSetting(QStringLiteral("AutoRun"), QStringLiteral("NO"));
    // The simulated devices run on the fixture's clock, and keepPlayed keeps the output bytes for
    // played() to read back.
    audio.clock = clock;
    audio.keepPlayed = true;
    setVolumes(&fakeVolumes);
}

void ControllerFixture::TearDown() {
    // shutdown runs before the controller is destroyed. Posted events are delivered after that and
    // before the volume hook is removed.
    if (controller) controller->shutdown();
    controller.reset();
    deliverPosted();
    setVolumes(nullptr);
}

void ControllerFixture::startController(const QStringList& arguments) {
    ControllerOptions o;
    o.store = &store;
    o.prompts = &prompts;
    o.desktop = desktop.get();
    o.programFolder = programFolder;
    o.programFile = QStringLiteral("/usr/bin/quillon");
    o.documentsFolder = root.filePath(QStringLiteral("docs"));
    o.timers = &timers;
    // The unique_ptr goes to the controller. The fixture keeps only an unowned pointer, newest
    // last.
    o.createWaveIn = [this] {
        auto in = std::make_unique<SimulatedWaveIn>(audio);
        inputs.push_back(in.get());
        return std::unique_ptr<WaveIn>(std::move(in));
    };
    o.createWaveOut = [this] {
        auto out = std::make_unique<SimulatedWaveOut>(audio);
        outputs.push_back(out.get());
        return std::unique_ptr<WaveOut>(std::move(out));
    };
    o.priority = &priority;
    o.now = [this] { return now; };
    o.playSound = [this](const QString& file) { soundsPlayed << file; };
    o.cassetteLimitBytes = cassetteLimit;
    o.mixer = mixer;
    o.mail = mail;
    o.hotKeys = hotKeys;
    controller = std::make_unique<Controller>(o);
    // The first hook sees the controller before its core starts. The second runs before the
    // start-up meeting opens.
    if (controllerCreated) controllerCreated();
    controller->startCore();
    if (coreStarted) coreStarted();
    controller->openStartMeeting(arguments);
    deliverPosted();
}

void ControllerFixture::newMeeting(int rate, int channels, int bits, bool ogg, int quality) {
    // Starts the controller with no arguments if the test did not. The queued format is what the
    // controller's new-meeting prompt gets as its answer.
    if (!controller) startController();
    NewMeetingFormat f;
    f.sampleRate = rate;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.ogg = ogg;
    f.oggQuality = quality;
    prompts.formats.push_back(f);
    controller->newMeeting();
    deliverPosted();
}

void ControllerFixture::advance(int ms, int stepMs) {
    // Moves in steps of stepMs and shortens the last one: advance(12, 5) moves 5, 5, then 2. With
    // ms at 0 or less, the clock does not move.
    for (int done = 0; done < ms; done += stepMs) {
        clock->advanceMs(std::min(stepMs, ms - done));
        deliverPosted();
    }
}

void ControllerFixture::record(int ms, bool insert) {
    // With insert, the record button's mouse-down comes before its click.
    if (insert) transport().recButtonMouseDown(true);
    transport().recButtonClick();
    // On failure, the texts of the boxes shown so far are printed, joined by " | ".
    ASSERT_TRUE(transport().Recording) << qPrintable(prompts.texts().join(QStringLiteral(" | ")));
    advance(ms);
    transport().stopButtonClick();
    deliverPosted();
    ASSERT_FALSE(transport().Recording);
}

QByteArray ControllerFixture::sectionAudio(int n) {
    const std::optional<SectionRecord> r = cassette().LookUp(n);
    // The stream is closed before the working cassette is opened again by its path.
    cassette().closeStream();
    if (!r) return {};
    QFile f(tempFolder() + WorkingFiles::kCassette);
    // An unknown section, a file that will not open or a failed seek each give an empty array.
    // Otherwise this reads end minus start bytes from start.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(r->start)) return {};
    return f.read(r->end - r->start);
}

QByteArray ControllerFixture::played() const {
    QByteArray all;
    // Sessions are joined in the order the outputs were made, and within each output in its own
    // order.
    for (const SimulatedWaveOut* out : outputs)
        for (const auto& session : out->played()) all += session.bytes;
    return all;
}

}  // namespace quillon::test
