/*
 * Checks a Vorbis set-up header packet by walking its codebooks with libogg's bit reader, and
 * refuses codebooks that have zero dimension or entries, no used entry, run lengths that overshoot
 * the entry count, or a lookup table longer than the packet. The stream check reads the file from
 * an offset, passes only the pages of one serial into an ogg stream, counts packets and runs the
 * packet check on the third one.
 */
#include "codec/vorbis_setup_check.h"

#include <ogg/ogg.h>

#include <cmath>

#include "platform/byte_stream.h"

namespace quillon {
namespace {

// Counts the bits needed to hold v, for example 5 → 2 → 1 → 0 gives 3; zero or negative v gives 0.
int ilog(long v) {
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The largest r with r^dim <= entries.
long lookup1Values(long entries, long dim) {
    // The floating-point root is only an estimate and may land one off, so the two loops below
    // correct it; for 27 entries and dim 3 a result of 2.9999 floors to 2, fits(3) holds (27 ≤
    // 27), and fits(4) fails (64), giving 3.
    long r =
        static_cast<long>(std::floor(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dim))));
    auto fits = [&](long v) {
        double p = 1;
        // Multiplication stops as soon as the product passes entries, so large dims don't keep
        // growing it; the result is still "does not fit".
        for (long i = 0; i < dim && p <= entries; ++i) p *= static_cast<double>(v);
        return p <= entries;
    };
    while (r > 0 && !fits(r)) --r;
    while (fits(r + 1)) ++r;
    return r;
}

}  // namespace

bool VorbisSetupUsable(const unsigned char* packet, long bytes) {
    if (!packet || bytes < 8) return false;
    oggpack_buffer b;
    oggpack_readinit(&b, const_cast<unsigned char*>(packet), bytes);
    // oggpack_read returns -1 once the packet runs out of bits, which is why every read below is
    // checked for a negative value.
    auto read = [&](int bits) { return oggpack_read(&b, bits); };
    // Bits still unread, from the packet length and the bits consumed so far.
    auto bitsLeft = [&] { return static_cast<long long>(bytes) * 8 - oggpack_bits(&b); };
    // Packet type 5 followed by the six bytes "vorbis".
    if (read(8) != 5) return false;
    for (char c : {'v', 'o', 'r', 'b', 'i', 's'})
        if (read(8) != c) return false;
    // The count is stored minus one; a failed read gives -1 + 1 = 0, which the next line refuses.
    const long books = read(8) + 1;
    if (books < 1) return false;
    for (long i = 0; i < books; ++i) {
        // Each codebook must begin with its 24-bit sync pattern.
        if (read(24) != 0x564342) return false;
        const long dim = read(16);
        const long entries = read(24);
        if (dim < 1 || entries < 1) return false;
        const long ordered = read(1);
        if (ordered == 0) {
            const long sparse = read(1);
            if (sparse < 0) return false;
            long usedEntries = 0;
            for (long e = 0; e < entries; ++e) {
                // An unsparse book marks every entry used; a sparse one reads a flag per entry,
                // and each used entry carries a 5-bit length.
                const long used = sparse ? read(1) : 1;
                if (used < 0 || (used && read(5) < 0)) return false;
                usedEntries += used;
            }
            // libvorbis leaves such a book with dimension 0.
            if (usedEntries == 0) return false;
        } else if (ordered == 1) {
            if (read(5) < 0) return false;
            for (long e = 0; e < entries;) {
                // Each run count is as wide as ilog of the entries still left, e.g. 10 entries
                // left from e = 0 gives a 4-bit count.
                const long n = read(ilog(entries - e));
                if (n < 0) return false;
                e += n;
                if (e > entries) return false;
            }
        } else {
            return false;
        }
        // Lookup type 0 has no table; types 1 and 2 carry two 32-bit floats, a 4-bit value width
        // minus one and a sequence flag, and any other type is refused.
        const long lookup = read(4);
        if (lookup == 1 || lookup == 2) {
            if (read(32) < 0 || read(32) < 0) return false;
            const long valueBits = read(4) + 1;
            if (valueBits < 1 || read(1) < 0) return false;
            // Type 1 stores lookup1Values(entries, dim) values and type 2 stores entries × dim,
            // e.g. 27 entries of dim 3 gives 3 values under type 1 and 81 under type 2.
            const long long values =
                lookup == 1 ? lookup1Values(entries, dim) : static_cast<long long>(entries) * dim;
            // The table is measured against the bits left before skipping it, in 64-bit
            // arithmetic, so oggpack_adv is never asked to pass the end of the packet.
            if (values * valueBits > bitsLeft()) return false;
            oggpack_adv(&b, static_cast<int>(values * valueBits));
        } else if (lookup != 0) {
            return false;
        }
    }
    // Only the codebooks are examined; whatever follows them in the packet is not read.
    return true;
}

bool VorbisStreamSetupUsable(const QString& fileName, qint64 offset, long serial) {
    ByteStream in;
    if (!in.open(fileName, ByteStream::Mode::Read) || !in.seek(offset)) return false;
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    ogg_stream_init(&stream, static_cast<int>(serial));
    bool usable = false;
    int headers = 0;
    // The headers sit at the start of the stream; give up after a generous amount.
    qint64 budget = 1 << 22;
    while (headers < 3 && budget > 0) {
        ogg_packet packet;
        // Packets are drained from pages already submitted before more pages are read; a negative
        // result means a gap in the stream and ends the search.
        const int got = ogg_stream_packetout(&stream, &packet);
        if (got < 0) break;
        if (got == 1) {
            // The first two packets are only counted; the third is the set-up header and its
            // result is the answer.
            if (++headers == 3) usable = VorbisSetupUsable(packet.packet, packet.bytes);
            continue;
        }
        ogg_page page;
        const int r = ogg_sync_pageout(&sync, &page);
        if (r == 1) {
            // Pages of other logical streams are dropped, so only the requested serial reaches the
            // stream state.
            if (ogg_page_serialno(&page) == serial) ogg_stream_pagein(&stream, &page);
            continue;
        }
        // A negative result means bytes were skipped to find a page boundary; the next round tries
        // again without reading more.
        if (r < 0) continue;
        char* buf = ogg_sync_buffer(&sync, 4096);
        const qint64 n = buf ? in.read(buf, 4096) : -1;
        // End of file or a read error stops the loop with usable still false.
        if (n <= 0) break;
        ogg_sync_wrote(&sync, static_cast<long>(n));
        budget -= n;
    }
    // Both states are cleared on every path that initialised them.
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return usable;
}

}  // namespace quillon
