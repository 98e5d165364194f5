// The volume buttons, the gauge and the desktop's volume control, on the
// simulated mixer and the manual clock.

#include <gtest/gtest.h>

#include "app/program_launcher.h"
#include "audio_test_support.h"
#include "controller_fixture.h"

namespace quillon::test {
namespace {

// Records each call and returns `works`, so a test can check the program and its arguments without
// starting anything, and can make the launch fail.
class FakeLauncher : public ProgramLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        calls.push_back({program, arguments});
        return works;
    }
    std::vector<std::pair<QString, QStringList>> calls;
    // Set to false to make startDetached report failure.
    bool works = true;
};

using VolumeTest = ControllerFixture;

TEST_F(VolumeTest, SeventeenStepsTakeTheVolumeFromSilenceToFullAndNoFurther) {
    // Set before the controller starts, so the controller reads 0 from the mixer at startup.
    volumeMixer.setOutputVolume(VolumeTarget::Wave, 0);
    startController();
    ASSERT_TRUE(controller->VolumeLibraryReady());
    ASSERT_EQ(controller->OutputLevel(), 0);
    for (int i = 1; i <= 16; ++i) controller->volumeStep(true);
    // Sixteen steps of 4000 give 64,000.
    EXPECT_EQ(controller->OutputLevel(), 64000);
    controller->volumeStep(true);
    // The seventeenth step stops at 65535 instead of 68,000, and the eighteenth leaves it there.
    controller->volumeStep(true);
    // Delivers the mixer's posted notifications, which is what moves the gauge.
    deliverPosted();
    EXPECT_EQ(controller->OutputLevel(), 65535);
    EXPECT_EQ(view().volumeGauge(), 65535);
    EXPECT_EQ(volumeMixer.outputVolume(VolumeTarget::Wave), 65535);
    // The master volume was not the target.
    EXPECT_EQ(volumeMixer.outputVolume(VolumeTarget::Master), 49151);
    // Down from 65535, sixteen steps reach 1535 and the seventeenth stops at 0.
    for (int i = 0; i < 17; ++i) controller->volumeStep(false);
    EXPECT_EQ(controller->OutputLevel(), 0);
    EXPECT_EQ(volumeMixer.outputVolume(VolumeTarget::Wave), 0);
}

TEST_F(VolumeTest, HeldButtonsStepEvery55MsUntilReleased) {
    struct Case {
        bool up;
        // Three steps of 4000 from 20,000: 32,000 up, 8000 down.
        int expectedAfterThreeTicks;
        const char* held;
        const char* released;
    };
    for (const Case& c : {Case{true, 32000, "VolPlusA.bmp", "VolPlusM.bmp"},
                          Case{false, 8000, "VolMinusA.bmp", "VolMinusM.bmp"}}) {
        SCOPED_TRACE(c.held);
        volumeMixer.setOutputVolume(VolumeTarget::Wave, 20000);
        // The controller is started once; the second case reuses it, and the posted change of the
        // mixer brings it back to 20,000.
        if (!controller) startController();
        deliverPosted();
        ASSERT_EQ(controller->OutputLevel(), 20000);
        controller->volumeButtonDown(c.up);
        EXPECT_EQ(view().volumePicture(c.up), QLatin1String(c.held));
        // Holding a button steps nothing at once; the first step comes with the 55 ms tick.
        advance(54);
        EXPECT_EQ(controller->OutputLevel(), 20000) << "the first step comes with the first tick";
        // Up to 165 ms, that is, three ticks.
        advance(3 * 55 - 54);
        EXPECT_EQ(controller->OutputLevel(), c.expectedAfterThreeTicks);
        controller->volumeButtonUp(c.up);
        EXPECT_EQ(view().volumePicture(c.up), QLatin1String(c.released));
        advance(500);
        // No step follows the release, and the mixer holds the same level as the controller.
        EXPECT_EQ(controller->OutputLevel(), c.expectedAfterThreeTicks);
        EXPECT_EQ(volumeMixer.outputVolume(VolumeTarget::Wave), c.expectedAfterThreeTicks);
    }
}

TEST_F(VolumeTest, ButtonsDoNothingWhileBusy) {
    startController();
    const int before = controller->OutputLevel();
    // While Busy is set, pressing and releasing do nothing, and the button keeps its released
    // picture.
    controller->document().state.Busy = true;
    controller->volumeButtonDown(true);
    advance(300);
    controller->volumeButtonUp(true);
    controller->document().state.Busy = false;
    EXPECT_EQ(controller->OutputLevel(), before);
    EXPECT_EQ(view().volumePicture(true), QStringLiteral("VolPlusM.bmp"));
}

TEST_F(VolumeTest, NotificationsOfTheMixerAreShownAndUnreadableLevelsKeepTheGauge) {
    startController();
    // The mixer's notifications are posted and only take effect in deliverPosted.
    volumeMixer.changeExternally(VolumeTarget::Wave, 30000);
    volumeMixer.changeInputExternally(1234);
    deliverPosted();
    EXPECT_EQ(controller->OutputLevel(), 30000);
    EXPECT_EQ(view().volumeGauge(), 30000);
    EXPECT_EQ(controller->InputLevel(), 1234);
    // The other target's change leaves the wave level as it is.
    volumeMixer.changeExternally(VolumeTarget::Master, 100);
    deliverPosted();
    EXPECT_EQ(controller->OutputLevel(), 30000);
    // Without a wave line the level reads -1: the gauge keeps its value.
    volumeMixer.setAvailable(false);
    volumeMixer.changeExternally(VolumeTarget::Wave, 5);
    deliverPosted();
    EXPECT_EQ(controller->OutputLevel(), 30000);
    EXPECT_EQ(view().volumeGauge(), 30000);
    // The unreadable wave line leaves the input level as it was too.
    EXPECT_EQ(controller->InputLevel(), 1234);
}

TEST_F(VolumeTest, SwitchingToATargetThatCannotBeReadKeepsTheGauge) {
    store.WriteSetting(QStringLiteral("VolumeType"), QStringLiteral("Master"));
    startController();
    ASSERT_TRUE(controller->MasterTarget());
    // With VolumeType Master the controller reads the master volume, 49151 in the mixer here.
    ASSERT_EQ(controller->OutputLevel(), 49151);
    volumeMixer.setAvailable(false);
    // The dialog only switches the target to wave with its hints and returns no choice.
    prompts.settingsDialog = [](const Prompts::SettingsChoice&, Prompts::SettingsSession& session) {
        session.setMasterTarget(false, QStringLiteral("Increase WaveOut Volume"),
                                QStringLiteral("Decrease WaveOut Volume"));
        return std::optional<Prompts::SettingsChoice>();
    };
    controller->openSettings();
    EXPECT_FALSE(controller->MasterTarget());
    // The wave line cannot be read, so the level and the gauge keep the master's value.
    EXPECT_EQ(controller->OutputLevel(), 49151);
    EXPECT_EQ(view().volumeGauge(), 49151);
    EXPECT_EQ(controller->windowSettings().increaseVolumeHint, QStringLiteral("Increase WaveOut Volume"));
}

TEST_F(VolumeTest, TheMixerDecidesTheHintsAndTheStoredTarget) {
    struct Case {
        bool withMixer;
        const char* hint;
        const char* stored;
    };
    for (const Case& c :
         {Case{true, "Increase WaveOut Volume", "QLN"}, Case{false, "Increase QLN Volume", "WaveOut"}}) {
        SCOPED_TRACE(c.stored);
        // The previous case's controller is shut down before it is destroyed.
        if (controller) controller->shutdown();
        controller.reset();
        // A null mixer leaves the controller without its volume library.
        mixer = c.withMixer ? &volumeMixer : nullptr;
        startController();
        EXPECT_EQ(controller->VolumeLibraryReady(), c.withMixer);
        EXPECT_EQ(controller->windowSettings().increaseVolumeHint, QLatin1String(c.hint));
        // VolumeType is written only when the settings are saved.
        controller->core().settings().SaveSettings();
        EXPECT_EQ(store.ReadSetting(QStringLiteral("VolumeType")), QLatin1String(c.stored));
    }
    // Without a mixer a step moves the gauge alone.
    const int before = controller->OutputLevel();
    controller->volumeStep(true);
    // After the loop the controller is the one without a mixer: a step moves the gauge by 4000 and
    // the input level stays -1.
    EXPECT_EQ(view().volumeGauge(), before + 4000);
    EXPECT_EQ(controller->InputLevel(), -1);
}

TEST_F(VolumeTest, TheVolumeControlOpensOnThePageAskedFor) {
    startController();
    FakeLauncher launcher;
    controller->setVolumeControlLauncher(&launcher);
    controller->openVolumeControl(false);
    // false opens the page with --tab=3, true the page with --tab=4.
    controller->openVolumeControl(true);
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[0].first, QStringLiteral("pavucontrol"));
    EXPECT_EQ(launcher.calls[0].second, QStringList{QStringLiteral("--tab=3")});
    EXPECT_EQ(launcher.calls[1].second, QStringList{QStringLiteral("--tab=4")});
    // A successful launch shows no message.
    EXPECT_TRUE(prompts.shown.empty());

    launcher.works = false;
    controller->openVolumeControl(false);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Error);
    // A failed launch shows one error message that names the program.
    EXPECT_TRUE(prompts.shown[0].text.contains(QStringLiteral("pavucontrol")));
}

}  // namespace
}  // namespace quillon::test
