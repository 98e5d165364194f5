// MP3 encoding with LAME: constant bitrate, no tags of LAME's own, and an
// Info frame first so that decoders know the exact length: LAME's, or where
// that does not fit a frame of a low bitrate, one laid out like it.

#include <lame/lame.h>

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "codec/mp3.h"
#include "codec/mp3_p.h"
#include "platform/byte_stream.h"
#include "platform/file_copy.h"

namespace quillon {

namespace {

// Sample frames handed to LAME per call; kOutputBytes is sized for one such call: 8192 * 5 / 4 +
// 7200 = 17,440 bytes.
constexpr qint64 kChunkFrames = 8192;
// LAME's documented worst case for n samples: 1.25 n + 7200 bytes.
constexpr int kOutputBytes = int(kChunkFrames * 5 / 4) + 7200;

// LAME keeps some tables in globals that every lame_init_params fills again
// (quantize_pvt.c, util.c). Encoding only reads them, so encoders on several
// threads share this lock and an encoder being set up holds it alone.
std::shared_mutex& lameTables() {
    // Shared by every encoder in the process.
    static std::shared_mutex m;
    return m;
}

// Swallows LAME's error, debug and message output.
void quiet(const char*, va_list) {}

}  // namespace

namespace mp3 {

namespace {

// "Info", flags, frame and byte counts, table of contents, quality, then
// LAME's extension of 36 bytes.
constexpr int kInfoBytes = 156;
// Frames longer than this are left to this encoder's own Info frame instead of LAME's.
constexpr int kMaxFrameBytes = 2880;

// A layer 3 header at the format's rate and channels, no CRC, no padding.
std::optional<std::array<unsigned char, 4>> headerBytes(const Mp3Format& f, int bitrateIndex) {
    // Tries MPEG-1, MPEG-2 and MPEG-2.5 with each rate index until parse yields the format's
    // sample rate; the second byte sets layer 3 with the protection bit set (no CRC), the fourth
    // sets mono (3) or joint stereo (1).
    for (int versionBits : {3, 2, 0}) {
        for (int rateIndex = 0; rateIndex < 3; ++rateIndex) {
            const std::array<unsigned char, 4> b = {
                0xFF, static_cast<unsigned char>(0xE0 | (versionBits << 3) | (1 << 1) | 1),
                static_cast<unsigned char>((bitrateIndex << 4) | (rateIndex << 2)),
                static_cast<unsigned char>(((f.channels == 1 ? 3 : 1) << 6) | 0x04)};  // original
            const auto h = Mp3FrameHeader::parse(b.data(), 4);
            if (h && h->sampleRate == f.sampleRate) return b;
        }
    }
    // No version offers the rate, or bitrateIndex is 0 or 15, which parse refuses.
    return std::nullopt;
}

std::optional<Mp3FrameHeader> frameAt(const Mp3Format& f, int bitrateIndex) {
    const auto b = headerBytes(f, bitrateIndex);
    return b ? Mp3FrameHeader::parse(b->data(), 4) : std::nullopt;
}

// Writes the low bytes of v, most significant first: 0x0F with 4 bytes gives 00 00 00 0F.
void putBigEndian(QByteArray& b, int at, quint32 v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) b[at + i] = char((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

}  // namespace

// The tag follows the 4-byte header and the side information: MPEG-1 stereo without CRC gives 4 +
// 32 = 36.
int InfoOffset(const Mp3FrameHeader& h) {
    const bool mono = h.channels() == 1;
    return 4 + (h.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + (h.protection ? 2 : 0);
}

// Only layer 3 frames qualify, and the 4-byte tag must lie within both the given bytes and the
// frame.
bool IsInfoFrame(const unsigned char* frame, qsizetype length) {
    const auto h = Mp3FrameHeader::parse(frame, length);
    if (!h || h->layer != 3) return false;
    const int at = InfoOffset(*h);
    return at + 4 <= qMin<qsizetype>(length, h->frameLength) &&
           (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
}

// CRC-16 in the reflected form of polynomial 0x8005; passing the previous result as crc continues
// it across chunks.
quint16 LameTagCrc(const char* data, qsizetype size, quint16 crc) {
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Looks up the frame of the format's own bitrate: MPEG-2.5 mono at 8,000 Hz and 8 kbit/s gives a
// 72-byte frame, too small for 13 + 156 bytes, so false.
bool LameWritesInfoFrame(const Mp3Format& format) {
    for (int index = 1; index < 15; ++index) {
        const auto h = frameAt(format, index);
        if (h && h->bitrate == format.bitrate)
            return h->frameLength >= InfoOffset(*h) + kInfoBytes && h->frameLength <= kMaxFrameBytes;
    }
    return false;
}

// The lowest bitrate whose frame holds the Info data; 0 when none does: for 8,000 Hz mono 16
// kbit/s gives 144 bytes, 24 kbit/s gives 216, so 24.
int InfoFrameBitrate(const Mp3Format& format) {
    for (int index = 1; index < 15; ++index) {
        const auto h = frameAt(format, index);
        if (h && h->frameLength >= InfoOffset(*h) + kInfoBytes) return h->bitrate;
    }
    return 0;
}

// The frame length depends only on format and bitrate, so the empty frame written at open and the
// finished one built in finish have the same size; empty when no header fits.
QByteArray BuildInfoFrame(const InfoFrame& info, int headerBitrate) {
    for (int index = 1; index < 15; ++index) {
        const auto b = headerBytes(info.format, index);
        const auto h = b ? Mp3FrameHeader::parse(b->data(), 4) : std::nullopt;
        if (!h || h->bitrate != headerBitrate) continue;
        const int x = InfoOffset(*h);
        if (h->frameLength < x + kInfoBytes) return {};
        QByteArray f(h->frameLength, '\0');
        std::memcpy(f.data(), b->data(), 4);
        std::memcpy(f.data() + x, "Info", 4);
        putBigEndian(f, x + 4, 0x0F);  // frames, bytes, table of contents, quality
        putBigEndian(f, x + 8, quint32(info.audioFrames));
        putBigEndian(f, x + 12, quint32(info.streamBytes));
        // Constant bitrate makes the table linear: entry 50 is 50 * 256 / 100 = 128.
        for (int i = 0; i < 100; ++i) f[x + 16 + i] = char(i * 256 / 100);  // constant bitrate: linear
        putBigEndian(f, x + 116, quint32(info.quality));
        const int l = x + 120;
        // The encoder name is cut or padded with spaces to exactly 9 bytes.
        const QByteArray encoder =
            (QByteArray("LAME") + get_lame_short_version()).leftJustified(9, ' ', true);
        std::memcpy(f.data() + l, encoder.constData(), 9);
        f[l + 9] = 0x01;  // tag revision 0, constant bitrate
        // The lowpass is stored in 100 Hz units, capped at 255.
        f[l + 10] = char(qMin(info.lowpassHz / 100, 255));
        f[l + 20] = char(qMin(info.format.bitrate, 255));
        const int delay = qBound(0, info.encoderDelay, 4095), padding = qBound(0, info.encoderPadding, 4095);
        // Delay and padding take 12 bits each in 3 bytes: delay 576 and padding 1000 give (576 <<
        // 12) | 1000.
        putBigEndian(f, l + 21, quint32((delay << 12) | padding), 3);
        const int source = info.format.sampleRate <= 32000 ? 0 : info.format.sampleRate <= 44100 ? 1 : 2;
        f[l + 24] = char((source << 6) | ((info.format.channels == 1 ? 0 : 3) << 2));
        putBigEndian(f, l + 26, quint32(qMin(info.format.bitrate, 0x7FF)), 2);
        putBigEndian(f, l + 28, quint32(info.streamBytes));
        putBigEndian(f, l + 32, info.musicCrc, 2);
        // The tag's own CRC covers every byte of the frame before it, header included.
        putBigEndian(f, l + 34, LameTagCrc(f.constData(), l + 34), 2);
        return f;
    }
    return {};
}

}  // namespace mp3

// The encoded stream goes to temp; target is touched only by the rename in finish.
struct Mp3Encoder::Impl {
    lame_global_flags* gf = nullptr;
    ByteStream out;
    QString target, temp;
    Mp3Format format;
    QString error;
    std::vector<short> left, right;
    std::vector<unsigned char> buffer;
    // Where LAME leaves the Info frame out, this encoder writes one itself.
    int ownInfoBitrate = 0;
    qint64 infoBytes = 0, audioBytes = 0;
    quint16 musicCrc = 0;

    // Keeps the first error only, and drops the partial file.
    bool fail(const QString& text) {
        if (error.isEmpty()) error = text;
        discard();
        return false;
    }
    // A negative count is a LAME error; each written chunk also extends the music CRC and the
    // audio byte count the Info frame records.
    bool writeOutput(int bytes) {
        if (bytes < 0) return fail(QStringLiteral("The MP3 encoder failed (LAME error %1).").arg(bytes));
        if (bytes > 0 && !out.write(buffer.data(), bytes))
            return fail(QStringLiteral("Cannot write to %1.").arg(target));
        musicCrc = mp3::LameTagCrc(reinterpret_cast<const char*>(buffer.data()), bytes, musicCrc);
        audioBytes += bytes;
        return true;
    }
    // Removing temp leaves the target as it was before open.
    void discard() {
        if (gf) {
            lame_close(gf);
            gf = nullptr;
        }
        out.close();
        if (!temp.isEmpty()) ByteStream::remove(temp);
        temp.clear();
    }
};

Mp3Encoder::Mp3Encoder() : d(std::make_unique<Impl>()) {}

// An encoder never finished leaves no file behind.
Mp3Encoder::~Mp3Encoder() {
    d->discard();
}

bool Mp3Encoder::open(const QString& path, const Mp3Format& format) {
    d->discard();
    d->error.clear();
    const auto offered = Mp3Format::choices(format.sampleRate, format.channels);
    // Only the bitrates Mp3Format::choices offers for the rate and channel count are accepted.
    if (std::none_of(offered.begin(), offered.end(),
                     [&](const Mp3Format& f) { return f.bitrate == format.bitrate; }))
        return d->fail(QStringLiteral("MP3 cannot be encoded as %1.").arg(format.text()));
    d->format = format;
    d->target = path;
    d->ownInfoBitrate = 0;
    d->infoBytes = d->audioBytes = 0;
    d->musicCrc = 0;
    // CreateNew refuses an existing name, so a random suffix is tried up to 8 times.
    for (int attempt = 0; attempt < 8 && d->temp.isEmpty(); ++attempt) {
        const QString name =
            path + QStringLiteral(".part") + QString::number(QRandomGenerator::global()->generate(), 16);
        if (d->out.open(name, ByteStream::Mode::CreateNew)) d->temp = name;
    }
    if (d->temp.isEmpty()) return d->fail(QStringLiteral("Cannot create %1.").arg(path));

    {
        // lame_init_params rewrites LAME's shared tables, so setup holds the lock alone.
        std::unique_lock lock(lameTables());
        d->gf = lame_init();
        if (!d->gf) return d->fail(QStringLiteral("The MP3 encoder cannot start."));
        lame_set_errorf(d->gf, quiet);
        lame_set_debugf(d->gf, quiet);
        lame_set_msgf(d->gf, quiet);
        lame_set_in_samplerate(d->gf, format.sampleRate);
        lame_set_out_samplerate(d->gf, format.sampleRate);  // never resample on the way
        lame_set_num_channels(d->gf, format.channels);
        lame_set_mode(d->gf, format.channels == 1 ? MONO : JOINT_STEREO);
        lame_set_VBR(d->gf, vbr_off);
        lame_set_brate(d->gf, format.bitrate);
        // The lame command line's own default: good quality at its speed.
        lame_set_quality(d->gf, 3);
        // 0 means LAME writes its own Info frame; otherwise this encoder writes one at the
        // returned bitrate and LAME's is turned off.
        d->ownInfoBitrate = mp3::LameWritesInfoFrame(format) ? 0 : mp3::InfoFrameBitrate(format);
        lame_set_bWriteVbrTag(d->gf, d->ownInfoBitrate ? 0 : 1);
        lame_set_write_id3tag_automatic(d->gf, 0);
        // LAME must keep the bitrate and rate exactly as asked, or the file would not match the
        // chosen format.
        if (lame_init_params(d->gf) < 0 || lame_get_brate(d->gf) != format.bitrate ||
            lame_get_out_samplerate(d->gf) != format.sampleRate)
            return d->fail(QStringLiteral("MP3 cannot be encoded as %1.").arg(format.text()));
    }
    d->buffer.resize(kOutputBytes);
    if (d->ownInfoBitrate) {
        // Room for the Info frame, filled in when the counts are known.
        const QByteArray room = mp3::BuildInfoFrame({format}, d->ownInfoBitrate);
        d->infoBytes = room.size();
        if (room.isEmpty() || !d->out.write(room.constData(), room.size()))
            return d->fail(QStringLiteral("Cannot write to %1.").arg(d->target));
    }
    return true;
}

bool Mp3Encoder::write(const qint16* frames, qint64 frameCount) {
    if (!d->gf) {
        if (d->error.isEmpty()) d->error = QStringLiteral("The MP3 encoder is not open.");
        return false;
    }
    if (frameCount < 0 || (frameCount > 0 && !frames)) return d->fail(QStringLiteral("Bad PCM block."));
    const int channels = d->format.channels;
    for (qint64 done = 0; done < frameCount;) {
        const int n = int(qMin(kChunkFrames, frameCount - done));
        const qint16* in = frames + done * channels;
        d->left.resize(size_t(n));
        d->right.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            d->left[size_t(i)] = in[i * channels];
            // The last channel goes to the right buffer; in mono that is the same sample as the
            // left.
            d->right[size_t(i)] = in[i * channels + channels - 1];
        }
        int bytes;
        {
            // Encoding only reads the tables, so encoders on several threads may run at once.
            std::shared_lock lock(lameTables());
            bytes = lame_encode_buffer(d->gf, d->left.data(), d->right.data(), n, d->buffer.data(),
                                       int(d->buffer.size()));
        }
        if (!d->writeOutput(bytes)) return false;
        done += n;
    }
    return true;
}

bool Mp3Encoder::finish(const std::optional<Id3v1Tag>& tag) {
    // finish without a successful open discards and fails.
    if (!d->gf) {
        if (d->error.isEmpty()) d->error = QStringLiteral("The MP3 encoder is not open.");
        d->discard();
        return false;
    }
    int bytes;
    {
        std::shared_lock lock(lameTables());
        // The flush emits the audio LAME still holds; it must precede the Info frame's counts.
        bytes = lame_encode_flush(d->gf, d->buffer.data(), int(d->buffer.size()));
    }
    if (!d->writeOutput(bytes)) return false;
    // The stream began with an empty frame of the Info frame's size; the
    // finished Info frame (length, encoder delay and padding) replaces it.
    QByteArray info;
    if (d->ownInfoBitrate) {
        mp3::InfoFrame i;
        i.format = d->format;
        i.audioFrames = lame_get_frameNum(d->gf);
        // The stream's bytes include the Info frame itself.
        i.streamBytes = d->infoBytes + d->audioBytes;
        i.encoderDelay = lame_get_encoder_delay(d->gf);
        i.encoderPadding = lame_get_encoder_padding(d->gf);
        i.musicCrc = d->musicCrc;
        i.lowpassHz = lame_get_lowpassfreq(d->gf);
        // The quality value is clamped to 0..100.
        i.quality = qBound(0, 100 - 10 * lame_get_VBR_q(d->gf) - lame_get_quality(d->gf), 100);
        info = mp3::BuildInfoFrame(i, d->ownInfoBitrate);
    } else {
        std::shared_lock lock(lameTables());
        // LAME returns the needed size when the buffer is too small, hence the check; 0 yields an
        // empty frame and nothing is overwritten.
        const size_t n = lame_get_lametag_frame(d->gf, d->buffer.data(), d->buffer.size());
        if (n > d->buffer.size()) return d->fail(QStringLiteral("The MP3 encoder failed (Info frame)."));
        info = QByteArray(reinterpret_cast<const char*>(d->buffer.data()), qsizetype(n));
    }
    // The Info frame overwrites the first frame, then the position returns to the end so the tag
    // is appended after the audio.
    const qint64 end = d->out.pos();
    if (!info.isEmpty() &&
        (!d->out.seek(0) || !d->out.write(info.constData(), info.size()) || !d->out.seek(end)))
        return d->fail(QStringLiteral("Cannot write to %1.").arg(d->target));
    if (tag) {
        const QByteArray t = tag->toBytes();
        if (!d->out.write(t.constData(), t.size()))
            return d->fail(QStringLiteral("Cannot write to %1.").arg(d->target));
    }
    // LAME is closed before the file, so a failure after this point only has the file to discard.
    lame_close(d->gf);
    d->gf = nullptr;
    // The data is synced and the file closed before the rename puts it in place.
    if (!d->out.sync() || !d->out.close())
        return d->fail(QStringLiteral("Cannot write to %1.").arg(d->target));
    if (!ReplaceFile(d->temp, d->target)) return d->fail(QStringLiteral("Cannot create %1.").arg(d->target));
    // Cleared so that discard, also run by the destructor, has no file to remove.
    d->temp.clear();
    return true;
}

void Mp3Encoder::discard() {
    d->discard();
}

QString Mp3Encoder::errorText() const {
    return d->error;
}

}  // namespace quillon
