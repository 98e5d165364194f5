// MPEG audio frame headers and the formats the MP3 encoder offers.

#include "codec/mp3.h"

#include <cstring>

namespace quillon {

namespace {

// kbit/s by bitrate index 1..14; index 0 (free format) and 15 are refused.
constexpr int kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer 1
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer 2
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer 3
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer 1
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers 2, 3
};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; columns are the header's rate index 0..2.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Returns the row of kRates that holds the rate (0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5), or -1 for a rate
// no MPEG version offers.
int versionOfRate(int rate) {
    for (int v = 0; v < 3; ++v)
        for (int r : kRates[v])
            if (r == rate) return v;
    return -1;
}

QString thousands(int n) {
    QString digits = QString::number(n);
    // Inserts from the right every three digits: 44100 has 5 digits, so a comma goes in at 2,
    // giving "44,100"; the next position, -1, ends the loop.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

}  // namespace

QString Mp3FrameHeader::channelModeText() const {
    switch (channelMode) {
        case 0:
            return QStringLiteral("STEREO");
        case 1:
            return QStringLiteral("JOINT STEREO");
        case 2:
            return QStringLiteral("DUAL CHANNEL");
        default:
            // Mode 3 and any other value read as mono.
            return QStringLiteral("MONO");
    }
}

std::optional<Mp3FrameHeader> Mp3FrameHeader::parse(const unsigned char* b, qsizetype size) {
    // The 11 sync bits must all be set: the whole first byte and the top three bits of the second.
    if (!b || size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (b[1] >> 1) & 3;    // 0 reserved, 1 layer 3, 2 layer 2, 3 layer 1
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    const int emphasis = b[3] & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        emphasis == 2)
        return std::nullopt;
    Mp3FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.protection = (b[1] & 1) == 0;  // the bit is clear when a CRC follows
    // Rows 0..2 of kBitrates serve MPEG-1 layers 1..3; MPEG-2 and 2.5 share row 3 for layer 1 and
    // row 4 for layers 2 and 3.
    const int table = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kBitrates[table][bitrateIndex - 1];
    h.sampleRate = kRates[h.version == 1 ? 0 : h.version == 2 ? 1 : 2][rateIndex];
    h.padding = (b[2] >> 1) & 1;
    h.privateBit = b[2] & 1;
    h.channelMode = b[3] >> 6;
    h.modeExtension = (b[3] >> 4) & 3;
    h.copyright = (b[3] >> 3) & 1;
    h.original = (b[3] >> 2) & 1;
    h.emphasis = emphasis;
    const int bps = h.bitrate * 1000;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        // Layer 1 counts in 4-byte slots: 384 kbit/s at 48,000 Hz gives 12 * 384000 / 48000 = 96
        // slots, 384 bytes.
        h.frameLength = (12 * bps / h.sampleRate + (h.padding ? 1 : 0)) * 4;
    } else {
        // Layer 3 of MPEG-2 and 2.5 carries half the samples per frame.
        const bool half = h.layer == 3 && h.version != 1;
        h.samplesPerFrame = half ? 576 : 1152;
        // For example MPEG-1 layer 3 at 128 kbit/s and 44,100 Hz: 144 * 128000 / 44100 = 417
        // bytes, 418 with padding.
        h.frameLength = (half ? 72 : 144) * bps / h.sampleRate + (h.padding ? 1 : 0);
    }
    return h;
}

qsizetype Mp3FrameHeader::find(const QByteArray& data, qsizetype from, Mp3FrameHeader* header) {
    const auto* u = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    // The loop stops while fewer than 4 bytes remain from pos, so parse always sees a whole
    // header.
    for (qsizetype pos = qMax<qsizetype>(from, 0); pos + 4 <= size; ++pos) {
        // Jumps straight to the next 0xFF; when it is no header, continue and the loop's ++pos
        // move past it.
        const void* sync = std::memchr(u + pos, 0xFF, size_t(size - pos));
        if (!sync) break;
        pos = static_cast<const unsigned char*>(sync) - u;
        const auto h = parse(u + pos, size - pos);
        if (!h) continue;
        const qsizetype next = pos + h->frameLength;
        // A header whose next frame would lie beyond the data is accepted on its own.
        if (next + 4 <= size) {
            const auto n = parse(u + next, size - next);
            if (!n || n->version != h->version || n->layer != h->layer || n->sampleRate != h->sampleRate)
                continue;
        }
        if (header) *header = *h;
        return pos;
    }
    return -1;
}

QString Mp3Format::text() const {
    return QStringLiteral("%1 kBit/s, %2 Hz, %3")
        .arg(bitrate)
        .arg(thousands(sampleRate), channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
}

std::vector<Mp3Format> Mp3Format::choices(int sampleRate, int channels) {
    std::vector<Mp3Format> out;
    const int version = versionOfRate(sampleRate);
    if (version < 0 || (channels != 1 && channels != 2)) return out;
    // LAME's tables: layer 3 of MPEG-1, of MPEG-2, and MPEG-2.5 up to 64 kbit/s.
    for (int bitrate : kBitrates[version == 0 ? 2 : 4]) {
        // The row is ascending, so stopping at the first bitrate above 64 keeps 8..64 for
        // MPEG-2.5.
        if (version == 2 && bitrate > 64) break;
        out.push_back({sampleRate, channels, bitrate});
    }
    return out;
}

}  // namespace quillon
