// The volume steps of the buttons and the simulated mixer the program uses
// without a sound server.

#include <gtest/gtest.h>

#include <vector>

#include "audio_test_support.h"
#include "sound/audio_mixer.h"

namespace quillon {
namespace {

// The trace expects steps of 4000 from silence: levels[15] is 16 × 4000 = 64000, and the
// seventeenth step, which would give 68000, is expected to stop at kMaxVolume and stay there on
// the eighteenth.
TEST(VolumeSteps, SeventeenStepsGoFromSilenceToFullAndNoFurther) {
    int level = 0;
    std::vector<int> levels;
    // The assignment inside push_back feeds each result into the next call, so the vector records
    // the whole climb from 0.
    for (int i = 0; i < 18; ++i) levels.push_back(level = VolumeStep(level, true));
    EXPECT_EQ(levels[0], 4000);
    EXPECT_EQ(levels[15], 64000);
    EXPECT_EQ(levels[16], kMaxVolume) << "the seventeenth step is clamped";
    EXPECT_EQ(levels[17], kMaxVolume);
    // A step down that would go below zero stops at 0: 3000 − 4000 gives 0, not a negative level.
    EXPECT_EQ(VolumeStep(3000, false), 0);
    // From full volume a step down subtracts exactly kVolumeStep.
    EXPECT_EQ(VolumeStep(kMaxVolume, false), kMaxVolume - kVolumeStep);
}

TEST(VolumeSteps, PercentagesRoundTrip) {
    for (int percent = 0; percent <= 100; ++percent)
        EXPECT_EQ(VolumePercent(VolumeFromPercent(percent)), percent);
    // Percents outside 0..100 are clamped to the ends of the level range instead of being refused.
    EXPECT_EQ(VolumeFromPercent(150), kMaxVolume);
    EXPECT_EQ(VolumeFromPercent(-5), 0);
    EXPECT_EQ(VolumePercent(-1), -1) << "an unreadable level stays unreadable";
}

// Each signal's values are appended in arrival order, so the tests check both how many
// notifications came and what they carried; devicesChanged has no value and is only counted.
class SimulatedMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before deliverPosted can hand over the mixer's posted
        // notifications.
        test::ensureApp();
        QObject::connect(&mixer, &AudioMixer::masterVolumeChanged, [this](int l) { master.push_back(l); });
        QObject::connect(&mixer, &AudioMixer::waveVolumeChanged, [this](int l) { wave.push_back(l); });
        QObject::connect(&mixer, &AudioMixer::inputVolumeChanged, [this](int l) { input.push_back(l); });
        QObject::connect(&mixer, &AudioMixer::devicesChanged, [this] { ++devices; });
    }
    SimulatedMixer mixer;
    std::vector<int> master, wave, input;
    int devices = 0;
};

TEST_F(SimulatedMixerTest, EachChangeIsReportedOnceFromTheEventLoop) {
    ASSERT_TRUE(mixer.setOutputVolume(VolumeTarget::Master, 1000));
    ASSERT_TRUE(mixer.setOutputVolume(VolumeTarget::Wave, 2000));
    ASSERT_TRUE(mixer.setInputVolume(3000));
    EXPECT_TRUE(master.empty()) << "reported later, as a sound server does";
    test::deliverPosted();
    EXPECT_EQ(master, std::vector<int>{1000});
    EXPECT_EQ(wave, std::vector<int>{2000});
    EXPECT_EQ(input, std::vector<int>{3000});
    EXPECT_EQ(mixer.outputVolume(VolumeTarget::Master), 1000);

    // Setting the same level again changes nothing; another program's change is reported.
    ASSERT_TRUE(mixer.setOutputVolume(VolumeTarget::Master, 1000));
    // The repeated set to 1000 above is expected to post nothing, so master ends with only this
    // external 5000 after the first 1000.
    mixer.changeExternally(VolumeTarget::Master, 5000);
    mixer.changeDevices(QStringLiteral("Headset"), QStringLiteral("Headset microphone"));
    test::deliverPosted();
    EXPECT_EQ(master, (std::vector<int>{1000, 5000}));
    // One changeDevices call naming both output and input gives a single devicesChanged.
    EXPECT_EQ(devices, 1);
    EXPECT_EQ(mixer.outputDeviceName(), QStringLiteral("Headset"));
}

TEST_F(SimulatedMixerTest, WithoutAMixerLevelsReadAsMinusOneAndWritesAreRefused) {
    mixer.setAvailable(false);
    EXPECT_EQ(mixer.outputVolume(VolumeTarget::Wave), -1);
    EXPECT_EQ(mixer.inputVolume(), -1);
    EXPECT_FALSE(mixer.setOutputVolume(VolumeTarget::Master, 100));
    mixer.setAvailable(true);
    // Once the mixer is back, a level one above kMaxVolume and a negative input level are both
    // refused, and the empty master vector shows refused writes post no notification.
    EXPECT_FALSE(mixer.setOutputVolume(VolumeTarget::Master, kMaxVolume + 1));
    EXPECT_FALSE(mixer.setInputVolume(-1));
    test::deliverPosted();
    EXPECT_TRUE(master.empty());
}

}  // namespace
}  // namespace quillon
