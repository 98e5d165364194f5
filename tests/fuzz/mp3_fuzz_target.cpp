// MP3 files from outside: frame headers at every offset, the search for a
// frame, ID3v2 and ID3v1 tags, the tags that trail the audio, and the
// decoder's walk over the frames of a file made of the bytes.

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "codec/mp3.h"
#include "codec/mp3_p.h"

using namespace quillon;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

const QString& scratchFile() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.mp3"));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    for (qsizetype at = 0; at + 4 <= bytes.size(); ++at) {
        const auto h = Mp3FrameHeader::parse(data + at, bytes.size() - at);
        if (!h) continue;
        // The shortest frame (MPEG-2 layer 3, 8 kbit/s, 24 kHz) to the longest
        // (MPEG-2.5 layer 2, 160 kbit/s, 8 kHz, padded).
        require(h->frameLength >= 24 && h->frameLength <= 2881);
        require(h->channels() == 1 || h->channels() == 2);
    }
    Mp3FrameHeader header;
    for (qsizetype from = 0, found; (found = Mp3FrameHeader::find(bytes, from, &header)) >= 0;
         from = found + 1)
        require(found >= from && found + 4 <= bytes.size());

    if (const auto info = ReadId3v2(bytes)) require(info->size >= 10 && info->size <= bytes.size());

    if (const auto tag = Id3v1Tag::fromBytes(bytes)) {
        // What was read writes back to the same tag.
        const QByteArray written = tag->toBytes();
        const auto again = Id3v1Tag::fromBytes(written);
        require(again && again->toBytes() == written);
    }

    const qint64 end = mp3::AudioEndBeforeTags(0, bytes.size(), [&](qint64 pos, qint64 length) {
        require(pos >= 0 && length >= 0 && pos + length <= bytes.size());
        return bytes.mid(qsizetype(pos), qsizetype(length));
    });
    require(end >= 0 && end <= bytes.size());

    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return 0;
    }
    Mp3Decoder dec;
    if (dec.open(scratchFile())) {
        require(dec.sampleRate() > 0 && (dec.channels() == 1 || dec.channels() == 2));
        std::vector<qint16> block(size_t(1152 * dec.channels()));
        qint64 n;
        while ((n = dec.read(block.data(), 1152)) > 0) require(n <= 1152);
        dec.title();
    } else {
        require(!dec.errorText().isEmpty());
    }
    return 0;
}
