// The PCM converter: exact sizes over a stream however it is cut, exact
// sample values where no resampling happens, and a resampled tone that keeps
// its pitch and level.

#include <gtest/gtest.h>

#include <QtGlobal>
#include <cmath>
#include <string>
#include <vector>

#include "sound/pcm_converter.h"

namespace quillon {
namespace {

// Writes a half-amplitude sine with each channel shifted by c radians, so channels differ and a
// swap or wrong mix would show; 16-bit samples are pushed low byte first. 0.37 s at 44100 Hz
// truncates to 16317 frames.
std::vector<char> tone(const WaveFormat& f, double hz, double seconds) {
    std::vector<char> out;
    const int frames = static_cast<int>(f.sampleRate * seconds);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < f.channels; ++c) {
            const double v = 0.5 * std::sin(2 * M_PI * hz * i / f.sampleRate + c);
            if (f.bitsPerSample == 16) {
                const auto s = static_cast<qint16>(std::lrint(v * 32767));
                out.push_back(static_cast<char>(s & 0xff));
                out.push_back(static_cast<char>(s >> 8));
            } else {
                out.push_back(static_cast<char>(std::lrint(v * 127) + 128));
            }
        }
    }
    return out;
}

// Feeds the input in the given cut lengths, each clamped to what is left, then the remainder and
// finish; with no cuts the whole input goes in one call. Every call must succeed.
std::vector<char> convertInPieces(PcmConverter& conv, const std::vector<char>& in,
                                  const std::vector<size_t>& cuts) {
    std::vector<char> out;
    size_t at = 0;
    for (size_t cut : cuts) {
        const size_t n = std::min(cut, in.size() - at);
        EXPECT_TRUE(conv.convert(in.data() + at, static_cast<qint64>(n), out));
        at += n;
    }
    EXPECT_TRUE(conv.convert(in.data() + at, static_cast<qint64>(in.size() - at), out));
    EXPECT_TRUE(conv.finish(out));
    return out;
}

struct Case {
    WaveFormat from, to;
};

class PcmConverterSizes : public ::testing::TestWithParam<Case> {};

TEST_P(PcmConverterSizes, AStreamGivesTheSameBytesHoweverItIsCut) {
    const Case c = GetParam();
    const std::vector<char> in = tone(c.from, 440, 0.37);
    PcmConverter conv;
    ASSERT_TRUE(conv.open(c.from, c.to));
    const std::vector<char> whole = convertInPieces(conv, in, {});
    // The finished stream must be exactly the size dstSizeFor predicts for the whole input.
    EXPECT_EQ(static_cast<qint64>(whole.size()), conv.dstSizeFor(static_cast<qint64>(in.size())));
    // The converter starts a new stream after finish().
    const std::vector<char> pieces = convertInPieces(conv, in, {1, 777, 3, 4096, 5, 10000});
    EXPECT_EQ(pieces, whole);
    // srcSizeFor asks for enough source to make the target size.
    EXPECT_GE(conv.dstSizeFor(conv.srcSizeFor(4096)), 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PcmConverterSizes,
    ::testing::Values(Case{{44100, 2, 16}, {44100, 2, 16}}, Case{{44100, 1, 8}, {44100, 1, 16}},
                      Case{{44100, 2, 16}, {44100, 1, 8}}, Case{{44100, 2, 16}, {22050, 1, 16}},
                      Case{{8000, 1, 16}, {44100, 2, 16}}, Case{{22050, 1, 8}, {48000, 1, 8}},
                      Case{{44100, 6, 16}, {11025, 2, 16}}),
    [](const ::testing::TestParamInfo<Case>& p) {
        // Names each case like 44100Hz2ch16bit_to_22050Hz1ch16bit.
        auto name = [](const WaveFormat& f) {
            return std::to_string(f.sampleRate) + "Hz" + std::to_string(f.channels) + "ch" +
                   std::to_string(f.bitsPerSample) + "bit";
        };
        return name(p.param.from) + "_to_" + name(p.param.to);
    });

TEST(PcmConverter, SampleValuesWithoutResampling) {
    PcmConverter conv;
    std::vector<char> out;
    // 8-bit to 16-bit and back; mono spread to stereo; stereo mixed to mono.
    const unsigned char u8[] = {0, 128, 255, 64};
    ASSERT_TRUE(conv.open({8000, 1, 8}, {8000, 2, 16}));
    ASSERT_TRUE(conv.convert(u8, sizeof u8, out));
    const auto* s16 = reinterpret_cast<const qint16*>(out.data());
    // Each 8-bit value becomes (v − 128) × 256 on both channels: 0 gives −32768, 128 gives 0, 255
    // gives 32512, 64 gives −16384.
    const qint16 want[] = {-32768, -32768, 0, 0, 32512, 32512, -16384, -16384};
    ASSERT_EQ(out.size(), sizeof want);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s16[i], want[i]) << i;

    out.clear();
    const qint16 stereo[] = {1000, 3000, -32768, 32767, 257, 255};
    ASSERT_TRUE(conv.open({8000, 2, 16}, {8000, 1, 8}));
    ASSERT_TRUE(conv.convert(stereo, sizeof stereo, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 128 + 8);  // mean 2000 of 32768 * 128
    // −32768 and 32767 average to −0.5, which rounds to the centre value 128.
    EXPECT_EQ(static_cast<unsigned char>(out[1]), 128);
    // 257 and 255 average to 256, which is 1 in 8-bit steps of 256, giving 129.
    EXPECT_EQ(static_cast<unsigned char>(out[2]), 129);
}

// One second of a 1000 Hz tone resampled from 44100 to 16000 Hz must give exactly 16000 samples,
// about 2000 sign changes (two per period), and the RMS of a 0.5 sine, 0.5/√2 ≈ 0.354.
TEST(PcmConverter, ResamplingKeepsPitchAndLevel) {
    const WaveFormat from{44100, 1, 16}, to{16000, 1, 16};
    const std::vector<char> in = tone(from, 1000, 1.0);
    PcmConverter conv;
    ASSERT_TRUE(conv.open(from, to));
    const std::vector<char> out = convertInPieces(conv, in, {4096, 4096, 4096});
    const auto* s = reinterpret_cast<const qint16*>(out.data());
    const size_t n = out.size() / 2;
    ASSERT_EQ(n, 16000u);
    int crossings = 0;
    double energy = 0;
    for (size_t i = 1; i < n; ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
        energy += double(s[i]) * s[i];
    }
    EXPECT_NEAR(crossings, 2000, 4);
    EXPECT_NEAR(std::sqrt(energy / n) / 32767, 0.5 / std::sqrt(2.0), 0.01);
}

TEST(PcmConverter, RefusesFormatsItCannotHandle) {
    PcmConverter conv;
    // Rejected here are 24-bit samples, a zero rate and zero channels.
    EXPECT_FALSE(conv.open({44100, 2, 24}, {44100, 2, 16}));
    EXPECT_FALSE(conv.open({0, 2, 16}, {44100, 2, 16}));
    EXPECT_FALSE(conv.open({44100, 0, 16}, {44100, 1, 16}));
    // After failed opens the converter is closed: convert fails and dstSizeFor gives −1.
    EXPECT_FALSE(conv.isOpen());
    std::vector<char> out;
    EXPECT_FALSE(conv.convert("ab", 2, out));
    EXPECT_EQ(conv.dstSizeFor(100), -1);
}

}  // namespace
}  // namespace quillon
