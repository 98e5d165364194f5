// Runs the Ogg fuzz target over inputs without libFuzzer: over the files
// named on the command line, or else over a corpus of damaged variants of a
// small valid file made here (truncations, flipped bytes with and without a
// valid page checksum, broken page fields, chains and garbage).
//
//   ogg_fuzz_replay [--write-corpus DIR] [FILE...]

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "codec/ogg_vorbis.h"

// Defined by the fuzz target this program is linked with; it is called here once per input, as
// libFuzzer would.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Page checksum lookup table; initCrc must fill it before fixCrc is called, and makeCorpus calls
// initCrc first.
std::uint32_t crcTable[256];

// Entry i is byte i shifted through eight steps of a most-significant-bit-first CRC with
// polynomial 0x04c11db7, the checksum form of Ogg pages.
void initCrc() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
        crcTable[i] = r;
    }
}

struct Page {
    qsizetype offset, length;
};

// Lists pages by their headers from offset 0. It stops when a header does not fit, lacks "OggS" or
// has a segment table running past the end. A last page whose body is cut is still listed, with
// its full declared length.
std::vector<Page> pages(const QByteArray& f) {
    std::vector<Page> out;
    qsizetype at = 0;
    while (at + 27 <= f.size() && f.mid(at, 4) == "OggS") {
        const int segs = static_cast<unsigned char>(f[at + 26]);
        if (at + 27 + segs > f.size()) break;
        qsizetype body = 0;
        for (int i = 0; i < segs; ++i) body += static_cast<unsigned char>(f[at + 27 + i]);
        out.push_back({at, 27 + segs + body});
        at += 27 + segs + body;
    }
    return out;
}

// Recomputes the checksum of the page at p so that libogg accepts it.
void fixCrc(QByteArray& f, const Page& p) {
    // A page whose declared length runs past the data is left unchanged.
    if (p.offset + p.length > f.size()) return;
    // The checksum field (bytes 22–25) must read zero while the checksum is computed over the
    // whole page.
    for (int i = 0; i < 4; ++i) f[p.offset + 22 + i] = 0;
    std::uint32_t crc = 0;
    // The CRC starts at zero and covers the header, segment table and body, with no final
    // inversion.
    for (qsizetype i = 0; i < p.length; ++i)
        crc = (crc << 8) ^ crcTable[((crc >> 24) & 0xff) ^ static_cast<unsigned char>(f[p.offset + i])];
    for (int i = 0; i < 4; ++i) f[p.offset + 22 + i] = static_cast<char>(crc >> (8 * i));
}

// Writes v little-endian, the byte order of Ogg granule positions.
void put64(QByteArray& f, qsizetype at, std::int64_t v) {
    for (int i = 0; i < 8; ++i) f[at + i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
}

// Encodes 13230 frames (22050 × 3 / 5, 0.6 s) of a 16-bit sine plus (i × 7919 % 2001) − 1000, a
// term between −1000 and 1000. Fixed input and serial make the seed bytes the same on each run,
// and the result is empty when the encoder cannot start.
QByteArray validFile(const QString& dir, int channels, float quality) {
    QByteArray pcm;
    for (int i = 0; i < 22050 * 3 / 5; ++i)
        for (int c = 0; c < channels; ++c) {
            const auto s =
                static_cast<std::int16_t>(12000 * std::sin(i * (0.05 + 0.02 * c)) + (i * 7919 % 2001) - 1000);
            pcm.append(static_cast<char>(s & 0xff));
            pcm.append(static_cast<char>(s >> 8));
        }
    quillon::TOvOggVorbis ogg;
    ogg.SetChannels(channels);
    ogg.SetSampleRate(22050);
    ogg.SetCompression(quality);
    ogg.SetSerial(4242);
    const QString name = dir + QStringLiteral("/seed.ogg");
    QFile::remove(name);
    if (!ogg.PrepareEncode(name)) return {};
    ogg.Encode(pcm.constData(), pcm.size());
    // An empty write marks the end of the input before FinishEncode.
    ogg.Encode(nullptr, 0);
    ogg.FinishEncode();
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<QByteArray> makeCorpus(const QString& dir) {
    initCrc();
    std::vector<QByteArray> corpus;
    // A xorshift generator with a fixed start makes the corpus the same on every run.
    std::uint32_t rng = 12345;
    auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    // A mono seed at low quality and a stereo one at higher quality give different page layouts; a
    // seed that failed to encode is skipped.
    for (const QByteArray& seed : {validFile(dir, 1, 0.2f), validFile(dir, 2, 0.6f)}) {
        if (seed.isEmpty()) continue;
        const std::vector<Page> ps = pages(seed);
        corpus.push_back(seed);
        // Truncations: inside the headers, at and inside pages, near the end.
        for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(27), qsizetype(58), seed.size() / 3,
                              seed.size() / 2, seed.size() - 1})
            corpus.push_back(seed.left(cut));
        // For each page, one cut falls halfway through its length and one exactly at its end.
        for (const Page& p : ps) {
            corpus.push_back(seed.left(p.offset + p.length / 2));
            corpus.push_back(seed.left(p.offset + p.length));
        }
        // Flipped bytes, with the page checksum left wrong or made right.
        for (int i = 0; i < 40; ++i) {
            QByteArray f = seed;
            // Picks a page and a byte after its 27-byte header, in the segment table or the body.
            // XOR with a value from 1 to 255 always changes that byte.
            const size_t pi = next() % ps.size();
            const qsizetype at = ps[pi].offset + 27 + next() % (ps[pi].length - 27);
            f[at] = static_cast<char>(f[at] ^ (1 + next() % 255));
            // This copy keeps the stale checksum, which libogg rejects; after fixCrc the same
            // change reaches the decoder. QByteArray detaches on write, so changing f later leaves
            // the stored entry as it is.
            corpus.push_back(f);
            fixCrc(f, ps[pi]);
            corpus.push_back(f);
        }
        // Page fields: granules, flags, serials, lacing.
        const std::int64_t granules[] = {-1, 0, 1, INT64_MAX, INT64_MIN, 1ll << 40};
        for (size_t pi = 0; pi < ps.size(); ++pi) {
            for (std::int64_t g : granules) {
                QByteArray f = seed;
                put64(f, ps[pi].offset + 6, g);
                fixCrc(f, ps[pi]);
                corpus.push_back(f);
            }
            // Each page gets, in turn, no flags, only beginning-of-stream, only end-of-stream, and
            // all three bits.
            for (char flags : {'\0', '\x02', '\x04', '\x07'}) {
                QByteArray f = seed;
                f[ps[pi].offset + 5] = flags;
                fixCrc(f, ps[pi]);
                corpus.push_back(f);
            }
            QByteArray f = seed;
            f[ps[pi].offset + 14] = static_cast<char>(f[ps[pi].offset + 14] ^ 0x5a);  // another serial
            fixCrc(f, ps[pi]);
            corpus.push_back(f);
            QByteArray g = seed;
            const int segs = static_cast<unsigned char>(g[ps[pi].offset + 26]);
            // A page without segments has no lacing value to replace.
            if (segs > 0) {
                g[ps[pi].offset + 27] = static_cast<char>(255);  // a packet that never ends
                fixCrc(g, ps[pi]);
                corpus.push_back(g);
            }
        }
        // Chains, garbage around the stream, and pages in the wrong order.
        corpus.push_back(seed + seed);
        corpus.push_back(QByteArray(5000, '\x55') + seed);
        corpus.push_back(seed + QByteArray(3000, 'O'));
        if (ps.size() > 4) {
            // Pages 3 and 4 are swapped and everything else stays in place. The next entry drops
            // page 2. Only seeds with more than four pages get these two.
            QByteArray f = seed.left(ps[3].offset) + seed.mid(ps[4].offset, ps[4].length) +
                           seed.mid(ps[3].offset, ps[3].length) + seed.mid(ps[4].offset + ps[4].length);
            corpus.push_back(f);
            corpus.push_back(seed.left(ps[2].offset) + seed.mid(ps[3].offset));  // a page missing
        }
    }
    QByteArray random;
    // 9000 bytes from the same generator, then 300 of them behind a capture pattern so that one
    // header parse meets garbage fields.
    for (int i = 0; i < 9000; ++i) random.append(static_cast<char>(next()));
    corpus.push_back(random);
    corpus.push_back(QByteArray("OggS") + random.left(300));
    return corpus;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList files;
    QString writeTo;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Without a following argument, --write-corpus is taken as an input file name.
        if (a == QLatin1String("--write-corpus") && i + 1 < argc)
            writeTo = QString::fromLocal8Bit(argv[++i]);
        else
            files << a;
    }
    std::vector<QByteArray> inputs;
    // With no files named, the corpus is built in a per-process temporary folder that is deleted
    // once the bytes are in memory.
    if (files.isEmpty()) {
        const QString dir =
            QDir::tempPath() + QStringLiteral("/quillon-ogg-corpus-") + QString::number(::getpid());
        QDir().mkpath(dir);
        inputs = makeCorpus(dir);
        QDir(dir).removeRecursively();
        // One seed alone adds far more than ten entries, so fewer means that neither seed encoded
        // and only the two random inputs remain.
        if (inputs.size() < 10) {
            std::fprintf(stderr, "ogg_fuzz_replay: could not make the corpus\n");
            return 1;
        }
    }
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ogg_fuzz_replay: cannot read %s\n", qPrintable(name));
            return 1;
        }
        inputs.push_back(f.readAll());
    }
    if (!writeTo.isEmpty()) {
        QDir().mkpath(writeTo);
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Names are seed-0000, seed-0001 and so on, in input order.
            QFile f(writeTo + QStringLiteral("/seed-%1.ogg").arg(i, 4, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly)) f.write(inputs[i]);
        }
    }
    // Every input also runs when it was written out; the target's return value is not used.
    for (const QByteArray& in : inputs)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(in.constData()),
                               static_cast<size_t>(in.size()));
    std::printf("ogg_fuzz_replay: %zu inputs ran\n", inputs.size());
    return 0;
}
