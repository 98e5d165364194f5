// The buffer between libpulse's thread and the main thread for captured
// audio: order kept across the ring's end, holes as silence, and the oldest
// audio dropped when the program falls too far behind.

#include <gtest/gtest.h>

#include <QByteArray>

#include "sound/pulse_wave_device.h"

namespace quillon {
namespace {

QByteArray take(CaptureBuffer& b, qint64 max) {
    QByteArray out(max, '\0');
    out.resize(b.take(out.data(), max));
    return out;
}

TEST(CaptureBuffer, KeepsTheOrderAcrossTheEndOfTheRing) {
    CaptureBuffer b;
    b.reset(8, char(0x80));
    EXPECT_EQ(b.append("abcdef", 6), 6);
    EXPECT_EQ(take(b, 4), QByteArray("abcd"));
    EXPECT_EQ(b.append("ghijk", 5), 7);  // wraps
    EXPECT_EQ(take(b, 100), QByteArray("efghijk"));
    EXPECT_EQ(take(b, 100), QByteArray());
    EXPECT_EQ(b.dropped(), 0);
}

TEST(CaptureBuffer, AHoleIsSilenceAndOverflowDropsTheOldest) {
    CaptureBuffer b;
    b.reset(6, char(0x80));
    b.append("ab", 2);
    b.append(nullptr, 2);  // a hole in the stream
    EXPECT_EQ(b.append("cdef", 4), 6);
    EXPECT_EQ(b.dropped(), 2);
    EXPECT_EQ(take(b, 100), QByteArray("\x80\x80"
                                       "cdef"));
    b.append("0123456789", 10);  // more than the whole buffer at once
    EXPECT_EQ(b.dropped(), 6);
    EXPECT_EQ(take(b, 100), QByteArray("456789"));
    b.append("xy", 2);
    b.clear();
    EXPECT_EQ(take(b, 100), QByteArray());
}

}  // namespace
}  // namespace quillon
