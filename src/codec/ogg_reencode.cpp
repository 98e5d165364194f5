/*
 * Re-encodes a list of Ogg Vorbis stretches into one new Vorbis file, and answers questions about
 * existing Ogg files. ReencodeOggStretches opens every stretch twice: a first pass checks that
 * each opens and totals its samples for the progress sink, a second decodes it in blocks, converts
 * to the target rate and channels with PcmConverter when they differ, and feeds one shared
 * encoder. Every failure after the encoder starts goes through one path that finishes it, deletes
 * the destination and ends the progress. OggStreamIntact reads the pages itself, while the last
 * three functions each hold a decoder open just long enough for one answer.
 */
#include "codec/ogg_reencode.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/ogg_vorbis.h"
#include "platform/byte_stream.h"
#include "sound/pcm_converter.h"

namespace quillon {

namespace {

// Frames per decode block; at 2 channels of 16-bit samples that is 16384 * 4 = 65536 bytes.
constexpr qint64 kBlockFrames = 16384;

OggReencodeResult failed(const QString& why) {
    OggReencodeResult r;
    r.error = why;
    return r;
}

// A stretch opened for decoding: its stream's format and its bounds.
struct OpenStretch {
    TOvOggVorbis decoder;
    int rate = 0;
    int channels = 0;
    // Sample bounds within the stream, with 0 <= from <= to once open succeeds past its format
    // check.
    qint64 from = 0, to = 0;
};

// Opens the stretch's file (16-bit, the stream's own rate and channels) and
// puts the decoder at its first sample.
QString open(const OggStretch& s, OpenStretch& o) {
    o.decoder.SetConvertPCMOnDecode(false);
    o.decoder.SetBits(16);
    try {
        if (!o.decoder.PrepareDecode(s.file)) return QStringLiteral("%1 can't be decoded").arg(s.file);
    } catch (const EInvalidFile& e) {
        return e.Message();
    }
    o.rate = o.decoder.SampleRate();
    o.channels = o.decoder.Channels();
    const qint64 total = o.decoder.TotalInPCMSamples();
    // A negative s.to means up to the stream's end; otherwise the bounds are clamped, e.g. total
    // 1000, s.to 1500, s.from -5 gives from 0, to 1000, and s.from 1200 gives from 1000, an empty
    // stretch.
    o.to = s.to < 0 ? total : std::min(s.to, total);
    o.from = std::clamp<qint64>(s.from, 0, o.to);
    if (o.rate < 1 || o.channels < 1 || total < 0)
        return QStringLiteral("%1 is not a stream that can be decoded").arg(s.file);
    // The decoder already stands at sample 0, so only a later start needs a jump.
    if (o.from > 0 && !o.decoder.JumpInPCMSamples(quint64(o.from)))
        return QStringLiteral("%1 can't be read at sample %2").arg(s.file).arg(o.from);
    return {};
}

}  // namespace

OggReencodeResult ReencodeOggStretches(const std::vector<OggStretch>& stretches, const QString& destination,
                                       const OggEncoding& encoding, ProgressSink& progress, int caption) {
    // The samples of every stretch first, for the progress window, and a
    // check that each one can be decoded before anything is written.
    qint64 total = 0;
    // Each decoder is finished here and reopened in the second pass, so no file stays open while
    // nothing has been written yet.
    for (const OggStretch& s : stretches) {
        OpenStretch o;
        if (const QString why = open(s, o); !why.isEmpty()) return failed(why);
        total += o.to - o.from;
        o.decoder.FinishDecode();
    }

    TOvOggVorbis encoder;
    encoder.SetSampleRate(encoding.sampleRate);
    encoder.SetChannels(encoding.channels);
    encoder.SetBits(16);
    encoder.SetConvertPCMOnEncode(false);
    encoder.SetUseBitrate(false);
    encoder.SetCompression(encoding.quality());
    encoder.SetSerial(encoding.serial);
    encoder.SetComments(encoding.comments);
    encoder.SetEncOffset(0);
    // The encoder keeps what a file held beyond its output: start empty.
    ByteStream::remove(destination);
    // The encoder may have created the file before failing, so it is removed again.
    if (!encoder.PrepareEncode(destination)) {
        ByteStream::remove(destination);
        return failed(QStringLiteral("%1 can't be written").arg(destination));
    }

    OggReencodeResult result;
    // Used by every failure from here on, so a half-written destination never survives and the
    // progress window always closes.
    auto stop = [&](const QString& why) {
        if (encoder.Encoding()) encoder.FinishEncode();
        ByteStream::remove(destination);
        progress.end();
        return failed(why);
    };
    // At least 1, so the progress range stays non-zero when every stretch is empty.
    progress.begin(caption, std::max<qint64>(total, 1));
    const WaveFormat target{encoding.sampleRate, encoding.channels, 16};
    // Bytes per output frame at 16 bits: two per channel, so 4 for stereo.
    const qint64 targetFrame = qint64(encoding.channels) * 2;
    qint64 done = 0, written = 0;
    std::vector<char> block, converted;
    for (const OggStretch& s : stretches) {
        OpenStretch o;
        if (const QString why = open(s, o); !why.isEmpty()) return stop(why);
        const WaveFormat source{o.rate, o.channels, 16};
        PcmConverter converter;
        // Streams already at the target rate and channels skip conversion and go to the encoder as
        // decoded.
        const bool convert = !(source == target);
        if (convert && !converter.open(source, target))
            return stop(QStringLiteral("%1 can't be converted to %2 Hz, %3 channels")
                            .arg(s.file)
                            .arg(target.sampleRate)
                            .arg(target.channels));
        const qint64 frame = qint64(o.channels) * 2;
        block.resize(std::size_t(kBlockFrames * frame));
        // Counts output in target frames, e.g. 8192 bytes of stereo add 2048 to written; an
        // encoder that has stopped encoding turns into a write failure.
        auto feed = [&](const char* data, qint64 bytes) {
            if (bytes <= 0) return true;
            encoder.Encode(data, bytes);
            written += bytes / targetFrame;
            return encoder.Encoding();
        };
        for (qint64 left = o.to - o.from; left > 0;) {
            const qint64 want = std::min(left, kBlockFrames) * frame;
            const qint64 got = o.decoder.Decode(block.data(), want);
            // A decoder that returns nothing before the stretch is done leaves done short of
            // total, which the check after the loop reports.
            if (got <= 0) break;
            const qint64 frames = got / frame;
            left -= frames;
            done += frames;
            bool ok;
            if (convert) {
                converted.clear();
                ok = converter.convert(block.data(), frames * frame, converted) &&
                     feed(converted.data(), qint64(converted.size()));
            } else {
                ok = feed(block.data(), frames * frame);
            }
            if (!ok) return stop(QStringLiteral("%1 can't be written").arg(destination));
            progress.advance(done);
            if (left > 0 && o.decoder.EndOfStream()) break;
        }
        o.decoder.FinishDecode();
        // The converter may hold samples back until finish, which flushes them into the output.
        if (convert) {
            converted.clear();
            if (!converter.finish(converted) || !feed(converted.data(), qint64(converted.size())))
                return stop(QStringLiteral("%1 can't be written").arg(destination));
        }
        // Output frames written so far, so ends holds where each stretch ends in the new file,
        // e.g. stretches of 1000 and 500 frames at the target format give {1000, 1500}.
        result.ends.push_back(written);
    }
    if (done != total) return stop(QStringLiteral("the audio ends early: it can't be decoded whole"));
    encoder.Encode(nullptr, 0);  // ends the stream
    if (!encoder.Encoding()) return stop(QStringLiteral("%1 can't be written").arg(destination));
    // Every page on the disk before the file may take another's place.
    const qint64 length = encoder.syncEncodeFile();
    encoder.FinishEncode();
    progress.end();
    // The synced length must match what is on disk, otherwise the file is treated as not written.
    if (length < 0 || ByteStream::fileLength(destination) != length) {
        ByteStream::remove(destination);
        return failed(QStringLiteral("%1 can't be written").arg(destination));
    }
    result.ok = true;
    return result;
}

// True only for one logical stream whose pages lie back to back from offset 0: the first page
// carries the begin flag, every later page the same serial and the next sequence number, every
// page a matching CRC, and the last page the end flag with no byte after it.
bool OggStreamIntact(const QString& file) {
    ByteStream in;
    if (!in.open(file, ByteStream::Mode::Read)) return false;
    const qint64 size = in.size();
    std::vector<unsigned char> page;
    unsigned char head[27];
    quint32 serial = 0, sequence = 0;
    bool ended = false;
    for (qint64 at = 0; at < size;) {
        // A page after the end-of-stream page fails through ended.
        if (ended || !in.seek(at) || in.read(head, 27) != 27 || std::memcmp(head, "OggS", 4) != 0 ||
            head[4] != 0)
            return false;
        const int segments = head[26];
        page.assign(head, head + 27);
        page.resize(std::size_t(27 + segments));
        if (in.read(page.data() + 27, segments) != segments) return false;
        qint64 body = 0;
        // The body length is the sum of the lacing values.
        for (int i = 0; i < segments; ++i) body += page[std::size_t(27 + i)];
        page.resize(std::size_t(27 + segments + body));
        if (in.read(page.data() + 27 + segments, body) != body) return false;
        const quint32 pageSerial =
            quint32(head[14]) | quint32(head[15]) << 8 | quint32(head[16]) << 16 | quint32(head[17]) << 24;
        const quint32 pageSequence =
            quint32(head[18]) | quint32(head[19]) << 8 | quint32(head[20]) << 16 | quint32(head[21]) << 24;
        if (at == 0) {
            if (!(head[5] & 0x02)) return false;  // the stream's first page
        } else if (pageSerial != serial || pageSequence != sequence + 1) {
            return false;
        }
        serial = pageSerial;
        sequence = pageSequence;
        const quint32 crc =
            quint32(head[22]) | quint32(head[23]) << 8 | quint32(head[24]) << 16 | quint32(head[25]) << 24;
        // libogg writes the checksum it computes into bytes 22 to 25 of page, a copy, so head
        // still holds the stored CRC for the comparison.
        ogg_page check{page.data(), long(27 + segments), page.data() + 27 + segments, long(body)};
        ogg_page_checksum_set(&check);
        const quint32 computed =
            quint32(page[22]) | quint32(page[23]) << 8 | quint32(page[24]) << 16 | quint32(page[25]) << 24;
        if (computed != crc) return false;
        // Only the final page's flag decides the result once the loop reaches the file's end.
        ended = (head[5] & 0x04) != 0;
        at += qint64(page.size());
    }
    return ended;
}

// Rate, channels and sample count of a file, or nullopt when it cannot be opened or reports a
// negative length.
std::optional<OggStreamLength> OggLengthOf(const QString& file) {
    TOvOggVorbis decoder;
    decoder.SetConvertPCMOnDecode(false);
    try {
        if (!decoder.PrepareDecode(file)) return std::nullopt;
    } catch (const EInvalidFile&) {
        return std::nullopt;
    }
    OggStreamLength l{decoder.SampleRate(), decoder.Channels(), decoder.TotalInPCMSamples()};
    decoder.FinishDecode();
    if (l.samples < 0) return std::nullopt;
    return l;
}

// Maps a byte offset to the sample the decoder lands on there; 0 when the file cannot be opened,
// raw is not positive or the jump fails, and never above the stream's length.
qint64 OggSampleAtRawOffset(const QString& file, qint64 raw) {
    TOvOggVorbis decoder;
    decoder.SetConvertPCMOnDecode(false);
    try {
        if (!decoder.PrepareDecode(file)) return 0;
    } catch (const EInvalidFile&) {
        return 0;
    }
    const qint64 total = std::max<qint64>(0, decoder.TotalInPCMSamples());
    qint64 sample = 0;
    if (raw > 0 && decoder.JumpInRawBytes(quint64(raw))) sample = decoder.TellInPCMSamples();
    decoder.FinishDecode();
    return std::clamp<qint64>(sample, 0, total);
}

// The inverse of OggSampleAtRawOffset: -1 on failure, the file's length for a sample at or past
// the end, and a negative sample treated as 0.
qint64 OggRawOffsetOfSample(const QString& file, qint64 sample) {
    TOvOggVorbis decoder;
    decoder.SetConvertPCMOnDecode(false);
    try {
        if (!decoder.PrepareDecode(file)) return -1;
    } catch (const EInvalidFile&) {
        return -1;
    }
    qint64 raw = -1;
    const qint64 total = decoder.TotalInPCMSamples();
    if (sample >= total)
        raw = ByteStream::fileLength(file);
    else if (decoder.JumpInPCMSamples(quint64(std::max<qint64>(0, sample))))
        raw = decoder.TellInRawBytes();
    decoder.FinishDecode();
    return raw;
}

}  // namespace quillon
