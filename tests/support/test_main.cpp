// Entry point of every test executable: the test environment, then GoogleTest.
// Set here rather than as CTest properties, which cannot carry a list of
// variables through test discovery.

#include <gtest/gtest.h>

#include <QByteArray>

int main(int argc, char** argv) {
    // No display, and the simulated sound devices; tests of the real devices
    // switch back themselves.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLON_AUDIO", "simulated");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
