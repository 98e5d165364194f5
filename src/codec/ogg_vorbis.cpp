/*
 * Wraps libvorbis and vorbisfile in one object that encodes 8- or 16-bit interleaved PCM into an
 * Ogg Vorbis file and decodes such a file back to PCM, with an optional PcmConverter on either
 * side for rate and channels. An encode runs PrepareEncode, then Encode calls (a zero-length call
 * ends the input), then FinishEncode; the Encoder holds the libvorbis and libogg state, and each
 * page goes to a ByteStream as soon as libogg releases it. A decode runs PrepareDecode, Decode
 * calls and FinishDecode; opens are counted, and only the last close frees the Decoder. Decoded
 * bytes pass through a queue when conversion is on or the caller's room ends in a partial frame,
 * and every jump empties that queue. Optional callbacks are invoked around each step.
 */
#include "codec/ogg_vorbis.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "codec/ogg_vorbis_p.h"
#include "codec/vorbis_setup_check.h"
#include "platform/byte_stream.h"
#include "sound/wav_file.h"

namespace quillon {

namespace {

// vorbisfile reads through these, on a ByteStream of our own.
size_t streamRead(void* ptr, size_t size, size_t nmemb, void* source) {
    // A zero size would divide by zero below; returning 0 items tells vorbisfile that the data has
    // ended.
    if (size == 0 || nmemb == 0) return 0;
    const qint64 got = static_cast<ByteStream*>(source)->read(ptr, static_cast<qint64>(size * nmemb));
    // A failed or empty read becomes 0 items, which vorbisfile takes as the end of the data. A
    // trailing partial item is not counted: 10 bytes read with size 4 report 2 items.
    return got <= 0 ? 0 : static_cast<size_t>(got) / size;
}

// Maps the stdio seek modes onto the absolute position ByteStream takes (SEEK_SET keeps offset as
// it is) and returns 0 or -1, as vorbisfile expects.
int streamSeek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<ByteStream*>(source);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += s->pos();
    else if (whence == SEEK_END)
        target += s->size();
    return s->seek(target) ? 0 : -1;
}

// vorbisfile calls this from ov_clear, so the ByteStream belongs to the OggVorbis_File once
// ov_open_callbacks has accepted it.
int streamClose(void* source) {
    delete static_cast<ByteStream*>(source);
    return 0;
}

long streamTell(void* source) {
    return static_cast<long>(static_cast<ByteStream*>(source)->pos());
}

// The field order is that of ov_callbacks: read, seek, close, tell.
const ov_callbacks kCallbacks = {streamRead, streamSeek, streamClose, streamTell};

constexpr qint64 kFileBlock = 4096;    // DecodeToFile / DecodeToWav piece
// readFrames skips up to this many holes in a row before it treats the next one as the end of the
// stream.
constexpr int kMaxHolesInARow = 4096;  // bound on damaged data skipped in one read
// Sample counts of damaged files can be absurd; byte counts made from them
// must not overflow (2^40 samples are some 290 days at 44.1 kHz).
constexpr qint64 kMaxSamples = qint64(1) << 40;

// Negative totals, which are vorbisfile's error codes, become 0, and huge ones become 2^40, so
// that multiplying by channels and bytes per sample stays well inside qint64.
qint64 saneSamples(qint64 samples) {
    return std::clamp<qint64>(samples, 0, kMaxSamples);
}

}  // namespace

// Zeroing the structures lets the destructor rely on infoReady and analysisReady alone to decide
// what gets cleared.
TOvOggVorbis::Encoder::Encoder() {
    std::memset(&vi, 0, sizeof vi);
    std::memset(&vc, 0, sizeof vc);
    std::memset(&vd, 0, sizeof vd);
    std::memset(&vb, 0, sizeof vb);
    std::memset(&os, 0, sizeof os);
}

// Clears in the reverse order of set-up. The stream, block, dsp and comment states are marked
// ready together, while vi is marked earlier, so a set-up that stops between the two steps frees
// only vi.
TOvOggVorbis::Encoder::~Encoder() {
    if (analysisReady) {
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
    }
    if (infoReady) vorbis_info_clear(&vi);
}

TOvOggVorbis::TOvOggVorbis(QObject* owner) : QObject(owner) {
    updateFrameSize();
}

// Ends a running encode, which writes its last page, and then closes the decoder once per open, so
// that ov_clear runs on the last close.
TOvOggVorbis::~TOvOggVorbis() {
    m_comments.clear();
    if (m_encoding) DoFinishEnc();
    while (m_openCount > 0) DoFinishDec();
}

void TOvOggVorbis::updateFrameSize() {
    // Bytes per input frame for the encoder; for example, 2 channels at 16 bits give 4 bytes. The
    // decoder uses the stream's own channel count instead.
    m_frameSize = m_encodeToChannels * m_bits / 8;
}

void TOvOggVorbis::SetBits(qint32 bits) {
    // The PCM on the caller's side is 8-bit unsigned or 16-bit signed.
    if (bits != 8 && bits != 16) return;
    m_bits = bits;
    updateFrameSize();
}

void TOvOggVorbis::SetEncodeToChannels(qint32 channels) {
    // No range check is made here. DoPrepareEnc recomputes the frame size and refuses to start
    // when it comes out zero or less.
    m_encodeToChannels = channels;
    updateFrameSize();
}

void TOvOggVorbis::SetEncOffset(qint64 offset) {
    // The offset is ignored while encoding, because during an encode it follows the end of the
    // pages written. Once set, DoPrepareEnc seeks the output file to it before it writes the
    // headers.
    if (m_encoding) return;
    m_encOffset = offset;
    m_encOffsetSet = true;
}

// ---- Events ----

void TOvOggVorbis::DoEncodeBegin(qint64 size) {
    if (OnEncodeBegin) OnEncodeBegin(*this, size);
}
void TOvOggVorbis::DoDecodeBegin(qint64 size) {
    if (OnDecodeBegin) OnDecodeBegin(*this, size);
}
void TOvOggVorbis::DoProgress(qint64 size) {
    if (OnProgress) OnProgress(*this, size);
}
void TOvOggVorbis::DoEncodeEnd() {
    if (OnEncodeEnd) OnEncodeEnd(*this);
}
void TOvOggVorbis::DoDecodeEnd() {
    if (OnDecodeEnd) OnDecodeEnd(*this);
}
void TOvOggVorbis::DoErrorMsg(const QString& message) {
    if (OnErrorMsg) OnErrorMsg(*this, message);
}
void TOvOggVorbis::DoSplitBegin(qint64 size) {
    // The flag is set before the callback runs, so the callback already sees a split in progress;
    // DoSplitEnd clears it the same way.
    m_splitting = true;
    if (OnSplitBegin) OnSplitBegin(*this, size);
}
void TOvOggVorbis::DoSplitEnd() {
    m_splitting = false;
    if (OnSplitEnd) OnSplitEnd(*this);
}
void TOvOggVorbis::DoMergeBegin(qint64 size) {
    m_merging = true;
    // Each merge counts its bytes from zero.
    m_mergeBytes = 0;
    if (OnMergeBegin) OnMergeBegin(*this, size);
}
void TOvOggVorbis::DoMergeEnd() {
    m_merging = false;
    if (OnMergeEnd) OnMergeEnd(*this);
}

// ---- Conversion steps ----

bool TOvOggVorbis::ACMPrepareForConversion(PcmConverter& conv, int srcRate, int srcChannels, bool& flag,
                                           qint32& dstChannels, qint32& dstRate) {
    // Opens conv from the source format to the wanted one at the current bit depth. If it can't be
    // opened, flag turns conversion off and the destination rate and channels fall back to the
    // source's, so later steps carry the PCM through unchanged.
    if (conv.open({srcRate, srcChannels, m_bits}, {dstRate, dstChannels, m_bits})) return true;
    flag = false;
    dstChannels = srcChannels;
    dstRate = srcRate;
    return false;
}

qint64 TOvOggVorbis::ACMCalculateDstBufSize(PcmConverter& conv, bool& flag, qint64 length) {
    // This gives the byte count that length source bytes become after conversion, or length itself
    // when conversion is off. A negative answer from the converter turns conversion off for good
    // and closes the converter, and the caller then works with unconverted sizes.
    if (!flag) return length;
    const qint64 size = conv.dstSizeFor(length);
    if (size < 0) {
        flag = false;
        conv.close();
        return length;
    }
    return size;
}

qint64 TOvOggVorbis::ACMCalculateSrcBufSize(PcmConverter& conv, bool& flag, qint64 length) {
    // This is the reverse of ACMCalculateDstBufSize: it gives the source bytes needed for length
    // output bytes, with the same fallback on a negative answer.
    if (!flag) return length;
    const qint64 size = conv.srcSizeFor(length);
    if (size < 0) {
        flag = false;
        conv.close();
        return length;
    }
    return size;
}

bool TOvOggVorbis::ACMDoConvert(PcmConverter& conv, bool& flag, const void* src, qint64 length, bool last,
                                std::vector<char>& out) {
    // Appends the converted bytes to out, and when last is set also drains what the converter
    // still holds. On failure out is cut back to its size before the call, conversion is turned
    // off and the converter closed. False then tells the caller to use the source bytes as they
    // are.
    if (!flag) return false;
    const size_t before = out.size();
    if (conv.convert(src, length, out) && (!last || conv.finish(out))) return true;
    out.resize(before);
    flag = false;
    conv.close();
    return false;
}

void TOvOggVorbis::ACMDoClose(PcmConverter& conv) {
    conv.close();
}

// ---- PCM converter ----

bool TOvOggVorbis::PCMPrepare(int srcRate, int srcChannels, int srcBits, int dstRate, int dstChannels,
                              int dstBits) {
    // This is a stand-alone converter, separate from the encode and decode ones. Its output waits
    // in m_pcmPending until PCMConvert hands it out.
    m_pcmPending.clear();
    return m_pcmConv.open({srcRate, srcChannels, srcBits}, {dstRate, dstChannels, dstBits});
}

qint64 TOvOggVorbis::PCMSrcBufSize(qint64 length) {
    // The local flag only feeds the query, but a failed query still closes m_pcmConv inside
    // ACMCalculateSrcBufSize.
    bool flag = true;
    return ACMCalculateSrcBufSize(m_pcmConv, flag, length);
}

qint64 TOvOggVorbis::PCMDstBufSize(qint64 length) {
    bool flag = true;
    return ACMCalculateDstBufSize(m_pcmConv, flag, length);
}

bool TOvOggVorbis::PCMConvert(const void* src, qint64 srcLength, qint64 dstLength, void* dst,
                              qint64* produced) {
    if (produced) *produced = 0;
    // Starting the flag from isOpen makes ACMDoConvert return false at once when the converter is
    // closed.
    bool flag = m_pcmConv.isOpen();
    // A zero srcLength marks the end of the input and drains the converter.
    if (!ACMDoConvert(m_pcmConv, flag, src, srcLength, srcLength == 0, m_pcmPending)) return false;
    // Output beyond dstLength stays pending for the next call. For example, 5000 converted bytes
    // with dstLength 4096 hand out 4096 and keep 904.
    const qint64 n =
        std::min<qint64>(std::max<qint64>(dstLength, 0), static_cast<qint64>(m_pcmPending.size()));
    if (n > 0) {
        std::memcpy(dst, m_pcmPending.data(), static_cast<size_t>(n));
        m_pcmPending.erase(m_pcmPending.begin(), m_pcmPending.begin() + n);
    }
    if (produced) *produced = n;
    return true;
}

void TOvOggVorbis::PCMClose() {
    ACMDoClose(m_pcmConv);
    m_pcmPending.clear();
}

// ---- Encoding ----

qint64 TOvOggVorbis::GetFileLength(const QString& fileName) {
    return ByteStream::fileLength(fileName);
}

bool TOvOggVorbis::RePrepareACMForEncode() {
    // Conversion is reopened from the current source format. When it is off, nothing is opened and
    // false is returned; ACMPrepareForConversion may also turn it off.
    if (m_convertOnEncode) ACMDoClose(m_encConv);
    if (!m_convertOnEncode) return false;
    ACMPrepareForConversion(m_encConv, m_sampleRate, m_channels, m_convertOnEncode, m_encodeToChannels,
                            m_encodeToSampleRate);
    updateFrameSize();
    return true;
}

bool TOvOggVorbis::PrepareEncode(const QString& outputFile) {
    if (!DoPrepareEnc(outputFile)) return false;
    // The begin callback receives m_size, the source byte count worked out by the set-up.
    DoEncodeBegin(m_size);
    return true;
}

// The set-up runs in this order: converter, libvorbis info (managed bitrate or VBR quality),
// comments, analysis and the three header packets, then the output file. Every failure returns
// false before m_enc and m_encFile take the state over, so the unique_ptrs free what was half
// built, and the converter is closed.
bool TOvOggVorbis::DoPrepareEnc(const QString& outputFile) {
    // A second set-up would lose the running one's state and file.
    if (m_encoding) return false;

    if (m_convertOnEncode) {
        ACMPrepareForConversion(m_encConv, m_sampleRate, m_channels, m_convertOnEncode, m_encodeToChannels,
                                m_encodeToSampleRate);
    } else {
        m_encodeToChannels = m_channels;
        m_encodeToSampleRate = m_sampleRate;
    }
    updateFrameSize();

    auto enc = std::make_unique<Encoder>();
    vorbis_info_init(&enc->vi);
    enc->infoReady = true;
    int rc;
    if (m_useBitrate) {
        // In managed mode the set-up call takes the maximum, nominal and minimum bitrates, and
        // vorbis_encode_setup_init completes it after the ctl call. VBR mode takes m_compression
        // as its quality.
        rc = vorbis_encode_setup_managed(&enc->vi, m_encodeToChannels, m_encodeToSampleRate, m_maxBitrate,
                                         m_nominalBitrate, m_minBitrate);
        if (rc == 0) rc = vorbis_encode_ctl(&enc->vi, OV_ECTL_RATEMANAGE_AVG, nullptr);
        if (rc == 0) rc = vorbis_encode_setup_init(&enc->vi);
    } else {
        rc = vorbis_encode_init_vbr(&enc->vi, m_encodeToChannels, m_encodeToSampleRate, m_compression);
    }
    // A frame size of zero or less would divide by zero in TryEncode.
    if (rc != 0 || m_frameSize <= 0) {
        ACMDoClose(m_encConv);
        return false;
    }

    vorbis_comment_init(&enc->vc);
    // Each line is split at its first '=' into tag and value; a line without '=' becomes a tag
    // with an empty value.
    for (const QString& line : m_comments) {
        const QByteArray bytes = line.toUtf8();
        const qsizetype eq = bytes.indexOf('=');
        const QByteArray name = eq < 0 ? bytes : bytes.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : bytes.mid(eq + 1);
        vorbis_comment_add_tag(&enc->vc, name.constData(), value.constData());
    }

    vorbis_analysis_init(&enc->vd, &enc->vi);
    vorbis_block_init(&enc->vd, &enc->vb);
    ogg_stream_init(&enc->os, m_serial);
    enc->analysisReady = true;
    ogg_packet header, comment, codebooks;
    // libvorbis returns the identification, comment and codebook headers, which must enter the
    // stream as its first three packets and in this order.
    vorbis_analysis_headerout(&enc->vd, &enc->vc, &header, &comment, &codebooks);
    ogg_stream_packetin(&enc->os, &header);
    ogg_stream_packetin(&enc->os, &comment);
    ogg_stream_packetin(&enc->os, &codebooks);

    auto file = std::make_unique<ByteStream>();
    if (!file->open(outputFile, ByteStream::Mode::Write) || !file->seek(m_encOffset)) {
        ACMDoClose(m_encConv);
        return false;
    }
    // The headers go onto pages of their own before any audio.
    ogg_page page;
    // Each flush returns one page until nothing is left, so even a short comment header is closed
    // off before audio follows.
    while (ogg_stream_flush(&enc->os, &page) != 0) {
        if (!file->write(page.header, page.header_len) || !file->write(page.body, page.body_len)) {
            ACMDoClose(m_encConv);
            return false;
        }
    }
    if (!file->flush()) {
        ACMDoClose(m_encConv);
        return false;
    }
    m_encOffset = file->pos();
    if (!m_encOffsetSet) m_encOffset = 0;

    m_enc = std::move(enc);
    m_encFile = std::move(file);
    // Progress is counted in source bytes, from m_sourceStart up to m_sourceEnd.
    m_size = m_sourceEnd - m_sourceStart;
    m_currentPos = m_sourceStart;
    m_progress = 0;
    m_endOfStream = false;
    m_encodeFailed = false;
    m_encoding = true;
    return true;
}

void TOvOggVorbis::Encode(const void* buffer, qint64 length) {
    // Progress is reported even when the block was refused or ended the encode.
    DoEncode(buffer, length);
    DoProgress(m_progress);
}

void TOvOggVorbis::DoEncode(const void* buffer, qint64 length) {
    // After a failed block the encode is over: nothing more is written.
    if (!m_encoding || !m_encFile || length < 0) return;
    if (m_enc->inputEnded) return;
    if (!TryEncode(buffer, length)) {
        abandonEncode();
        return;
    }
    // Position and progress count the caller's bytes, before any conversion.
    m_currentPos += length;
    m_progress += length;
}

// Turns one block of interleaved little-endian PCM into float planes for libvorbis, analyses every
// block libvorbis can release and writes each finished page. A zero length ends the input: what
// the converter still holds is analysed, then vorbis_analysis_wrote(0) marks the end so that the
// last packets carry the end-of-stream flag. It returns false on any libvorbis or write failure.
bool TOvOggVorbis::TryEncode(const void* buffer, qint64 length) {
    Encoder& e = *m_enc;
    auto analyse = [&](const char* data, qint64 bytes) {
        const int fs = m_frameSize;
        // For example, with 4-byte frames, 1026 bytes give 256 frames and the last 2 bytes are
        // lost.
        const qint64 frames = bytes / fs;  // a trailing partial frame is dropped
        // Zero frames would tell libvorbis that the input ended.
        if (frames <= 0) return;
        const int channels = m_encodeToChannels;
        float** buf = vorbis_analysis_buffer(&e.vd, static_cast<int>(frames));
        if (m_bits == 16) {
            for (qint64 f = 0; f < frames; ++f) {
                // 16-bit samples are signed little-endian byte pairs scaled by 32768 into [-1, 1):
                // bytes 00 80 give -1.0.
                const auto* p = reinterpret_cast<const unsigned char*>(data + f * fs);
                for (int c = 0; c < channels; ++c, p += 2)
                    buf[c][f] =
                        static_cast<float>(static_cast<qint16>(static_cast<quint16>(p[0] | (p[1] << 8)))) /
                        32768.0f;
            }
        } else {
            for (qint64 f = 0; f < frames; ++f) {
                const auto* p = reinterpret_cast<const unsigned char*>(data + f * fs);
                // 8-bit samples are unsigned, with 128 as silence: 0 gives -1.0 and 255 gives
                // 0.9921875.
                for (int c = 0; c < channels; ++c) buf[c][f] = (static_cast<float>(p[c]) - 128.0f) / 128.0f;
            }
        }
        vorbis_analysis_wrote(&e.vd, static_cast<int>(frames));
    };

    if (length > 0) {
        const char* data = static_cast<const char*>(buffer);
        // One block at most INT_MAX frames for libvorbis; blocks are small in practice.
        if (length / std::max(1, m_frameSize) > INT_MAX / 2) return false;
        e.converted.clear();
        // If conversion fails, the block is analysed as it came, and later blocks are no longer
        // converted.
        if (m_convertOnEncode &&
            ACMDoConvert(m_encConv, m_convertOnEncode, data, length, false, e.converted)) {
            analyse(e.converted.data(), static_cast<qint64>(e.converted.size()));
        } else {
            analyse(data, length);
        }
    } else {
        // What the resampler still holds belongs before the end.
        e.converted.clear();
        if (m_convertOnEncode && ACMDoConvert(m_encConv, m_convertOnEncode, nullptr, 0, true, e.converted))
            analyse(e.converted.data(), static_cast<qint64>(e.converted.size()));
        vorbis_analysis_wrote(&e.vd, 0);
        e.inputEnded = true;
    }

    // Each released block is analysed and passed through bitrate management, which may hold
    // packets back. Pages are written as soon as ogg_stream_pageout has a full one, and none after
    // the end-of-stream page.
    while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
        if (vorbis_analysis(&e.vb, nullptr) < 0) return false;
        if (vorbis_bitrate_addblock(&e.vb) < 0) return false;
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.vd, &packet) == 1) {
            ogg_stream_packetin(&e.os, &packet);
            while (!m_endOfStream) {
                ogg_page page;
                if (ogg_stream_pageout(&e.os, &page) == 0) break;
                if (!m_encFile->write(page.header, page.header_len) ||
                    !m_encFile->write(page.body, page.body_len))
                    return false;
                // m_encOffset follows the end of the last page written.
                m_encOffset = m_encFile->pos();
                if (ogg_page_eos(&page)) m_endOfStream = true;
            }
        }
    }
    return true;
}

// The encode can't go on: drop the output and the encoder and go idle. The
// caller learns it from Encoding turning false (and FileEncode/WavEncode's
// result); the partial file stays for the caller to remove.
void TOvOggVorbis::abandonEncode() {
    if (m_encFile) m_encFile->close();
    m_encFile.reset();
    m_enc.reset();
    ACMDoClose(m_encConv);
    m_comments.clear();
    m_encoding = false;
    m_encOffsetSet = false;
    // FileEncode and WavEncode report this flag as their result.
    m_encodeFailed = true;
}

void TOvOggVorbis::FinishEncode() {
    DoFinishEnc();
    DoEncodeEnd();
}

// Flushes the last partial page and closes the file; a failed write or close marks the encode as
// failed. The flags are reset whether or not an encode was running, so a second call only resets
// them again.
void TOvOggVorbis::DoFinishEnc() {
    if (m_encoding && m_enc && m_encFile) {
        ogg_page page;
        if (ogg_stream_flush(&m_enc->os, &page) != 0) {
            if (m_encFile->write(page.header, page.header_len) && m_encFile->write(page.body, page.body_len))
                m_encOffset = m_encFile->pos();
            else
                m_encodeFailed = true;
        }
        if (!m_encFile->close()) m_encodeFailed = true;
    }
    m_encOffsetSet = false;
    m_encoding = false;
    ACMDoClose(m_encConv);
    m_encFile.reset();
    // The comments are cleared only when an encoder existed, which means after a set-up that
    // succeeded.
    if (m_enc) m_comments.clear();
    m_enc.reset();
}

// Forces out every page libogg still holds, a partial one too, then syncs the file and returns its
// position, which is the byte length written so far. A failed write abandons the encode. It
// returns -1 when nothing is being encoded or the sync fails.
qint64 TOvOggVorbis::syncEncodeFile() {
    if (!m_encoding || !m_enc || !m_encFile) return -1;
    ogg_page page;
    while (!m_endOfStream && ogg_stream_flush(&m_enc->os, &page) != 0) {
        if (!m_encFile->write(page.header, page.header_len) || !m_encFile->write(page.body, page.body_len)) {
            abandonEncode();
            return -1;
        }
        m_encOffset = m_encFile->pos();
        if (ogg_page_eos(&page)) m_endOfStream = true;
    }
    if (!m_encFile->sync()) return -1;
    return m_encFile->pos();
}

bool TOvOggVorbis::encodeFromStream(ByteStream& source, qint64 endPos, bool modifyHook) {
    // A block holds 1024 frames; with 4-byte frames it is 4096 bytes.
    const qint64 blockSize = static_cast<qint64>(m_frameSize) * 1024;
    std::vector<char> block(static_cast<size_t>(std::max<qint64>(blockSize, 1)));
    bool readOk = true;
    qint64 got;
    // The loop ends after a zero-byte read, which passes Encode a zero length and so ends the
    // stream as well. A read error becomes such a zero-length call and is reported through the
    // false result. An abandoned encode also stops the loop.
    do {
        const qint64 want = std::clamp<qint64>(endPos - source.pos(), 0, blockSize);
        got = want > 0 ? source.read(block.data(), want) : 0;
        if (got < 0) {
            readOk = false;
            got = 0;
        }
        // The hook may change the block before it is encoded, and it is called even for the final
        // empty read.
        if (modifyHook && OnModifyReadBuffer) OnModifyReadBuffer(*this, block.data(), static_cast<int>(got));
        Encode(block.data(), got);
    } while (got > 0 && m_encoding);
    return readOk;
}

// Encodes raw PCM bytes m_sourceStart..m_sourceEnd of sourceFile, in the current format, into
// m_fileName.
bool TOvOggVorbis::FileEncode(const QString& sourceFile) {
    if (!PrepareEncode(m_fileName)) return false;
    ByteStream source;
    bool ok = source.open(sourceFile, ByteStream::Mode::Read) && source.seek(m_sourceStart);
    if (ok) {
        ok = encodeFromStream(source, m_sourceEnd, true);
    } else {
        Encode(nullptr, 0);  // an empty but complete stream
    }
    source.close();
    FinishEncode();
    return ok && !m_encodeFailed;
}

// Encodes the data chunk of a PCM WAV file in VBR mode. Only format tag 1 at 8 or 16 bits is
// taken. For the job the encoder's format settings are replaced by the file's, and once the set-up
// has been tried they are put back, whatever the outcome.
bool TOvOggVorbis::WavEncode(const QString& wavFile, float quality) {
    const qint64 length = GetFileLength(wavFile);
    // The negated comparison turns NaN into 0 as well as negative values.
    if (!(quality >= 0.0f)) quality = 0.0f;
    if (quality > 1.0f) quality = 1.0f;

    ByteStream wav;
    WaveChunks chunks;
    if (!wav.open(wavFile, ByteStream::Mode::Read) || !ReadWaveChunks(wav, &chunks)) return false;
    const RiffFormat& f = chunks.format;
    if (f.formatTag != 1 || f.channels < 1 || f.samplesPerSec < 1 ||
        (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return false;

    const float savedCompression = m_compression;
    const bool savedUseBitrate = m_useBitrate;
    const qint32 savedRate = m_sampleRate, savedChannels = m_channels, savedBits = m_bits;
    const qint64 savedStart = m_sourceStart, savedEnd = m_sourceEnd;
    m_compression = quality;
    m_useBitrate = false;
    m_sampleRate = static_cast<qint32>(std::min<quint32>(f.samplesPerSec, INT_MAX));
    m_channels = f.channels;
    SetBits(f.bitsPerSample);
    m_sourceStart = 44;
    m_sourceEnd = length;

    bool ok = PrepareEncode(m_fileName);
    if (ok) {
        // Only the data chunk is audio; chunks after it (LIST, id3) are not.
        ok = wav.seek(chunks.dataOffset) && encodeFromStream(wav, chunks.dataOffset + chunks.dataSize, false);
        wav.close();
        FinishEncode();
        ok = ok && !m_encodeFailed;
    }
    wav.close();

    m_compression = savedCompression;
    m_useBitrate = savedUseBitrate;
    m_sampleRate = savedRate;
    m_channels = savedChannels;
    SetBits(savedBits);
    m_sourceStart = savedStart;
    m_sourceEnd = savedEnd;
    return ok;
}

// ---- Decoding ----

bool TOvOggVorbis::PrepareDecode(const QString& inputFile) {
    if (!DoPrepareDec(inputFile)) return false;
    DoDecodeBegin(m_size);
    return true;
}

// A second open while one is active only counts up and keeps the current decoder, whatever
// inputFile names. Otherwise the file is opened through vorbisfile, every link's set-up is
// checked, the comments and format are taken and the sizes are worked out. Failures throw
// EInvalidFile instead of returning false.
bool TOvOggVorbis::DoPrepareDec(const QString& inputFile) {
    if (m_openCount > 0) {
        ++m_openCount;
        return true;
    }
    m_valid = true;
    m_endOfStream = false;
    const QString invalid =
        QStringLiteral("File ") + inputFile + QStringLiteral(" is not valid Ogg Vorbis file");
    // The stream is allocated with a plain new, because streamClose deletes it once vorbisfile has
    // accepted it.
    auto* stream = new ByteStream;
    if (!stream->open(inputFile, ByteStream::Mode::Read)) {
        delete stream;
        m_valid = false;
        throw EInvalidFile(invalid);
    }
    m_fileName = inputFile;
    auto dec = std::make_unique<Decoder>();
    if (ov_open_callbacks(stream, &dec->vf, nullptr, 0, kCallbacks) != 0) {
        delete stream;  // vorbisfile leaves the source open when it refuses it
        m_valid = false;
        throw EInvalidFile(invalid);
    }
    // vorbisfile has read every stream's headers; refuse set-ups that would
    // crash the decoder later.
    for (int i = 0; i < dec->vf.links; ++i) {
        // When vorbisfile keeps no offset or serial tables, the start falls back to 0 and the
        // serial is asked for one link at a time.
        const qint64 start = dec->vf.offsets ? dec->vf.offsets[i] : 0;
        const long serial = dec->vf.serialnos ? dec->vf.serialnos[i] : ov_serialnumber(&dec->vf, i);
        // A decoder set-up that fails leaves libvorbis's codebooks half made,
        // and vorbisfile would try again with them; so try it here first.
        bool initialises = false;
        if (vorbis_info* vi = ov_info(&dec->vf, i)) {
            vorbis_dsp_state vd;
            initialises = vorbis_synthesis_init(&vd, vi) == 0;
            if (initialises) vorbis_dsp_clear(&vd);
        }
        if (!initialises || !VorbisStreamSetupUsable(inputFile, start, serial)) {
            ov_clear(&dec->vf);
            m_valid = false;
            throw EInvalidFile(invalid);
        }
    }

    m_comments.clear();
    if (const vorbis_comment* vc = ov_comment(&dec->vf, -1)) {
        for (int i = 0; i < vc->comments; ++i)
            m_comments << QString::fromUtf8(vc->user_comments[i], vc->comment_lengths[i]);
    }
    const vorbis_info* vi = ov_info(&dec->vf, -1);
    dec->streamChannels = vi->channels;
    dec->streamRate = static_cast<int>(vi->rate);
    if (m_convertOnDecode) {
        ACMPrepareForConversion(m_decConv, dec->streamRate, dec->streamChannels, m_convertOnDecode,
                                m_channels, m_sampleRate);
    } else {
        m_channels = dec->streamChannels;
        m_sampleRate = dec->streamRate;
    }
    // The stream's own bytes first, then what conversion makes of them.
    const qint64 samples = saneSamples(ov_pcm_total(&dec->vf, -1));
    // For example, 441000 samples in 2 channels at 16 bits give 1,764,000 bytes before conversion.
    m_size = ACMCalculateDstBufSize(m_decConv, m_convertOnDecode,
                                    static_cast<qint64>(samples) * dec->streamChannels * (m_bits / 8));
    m_maxBitrate = static_cast<qint32>(vi->bitrate_upper);
    m_nominalBitrate = static_cast<qint32>(vi->bitrate_nominal);
    m_minBitrate = static_cast<qint32>(vi->bitrate_lower);
    dec->link = -1;
    const double firstLink = ov_time_total(&dec->vf, 0);
    // m_time holds the whole seconds of the first link, floored and capped at INT_MAX: 12.9 s
    // gives 12. A negative error code from vorbisfile gives 0.
    m_time = firstLink > 0 ? static_cast<qint32>(std::min<double>(std::floor(firstLink), INT_MAX)) : 0;

    m_progress = 0;
    // DecodeToFile writes at m_destinationPos, so the position starts there; a negative value
    // means none has been chosen yet.
    m_currentPos = m_destinationPos < 0 ? 0 : m_destinationPos;
    m_dec = std::move(dec);
    ++m_openCount;
    return true;
}

qint32 TOvOggVorbis::Time() {
    // With nothing open, the file is opened and closed again just to read its length.
    if (m_openCount == 0) {
        DoPrepareDec(m_fileName);
        DoFinishDec();
    }
    return m_time;
}

qint64 TOvOggVorbis::Decode(void* buffer, qint64 length) {
    const qint64 n = DoDecode(buffer, length);
    DoProgress(m_progress);
    return n;
}

// Reads whole frames of the stream's own PCM; sets EndOfStream at the end.
static qint64 readFrames(OggVorbis_File& vf, int& link, char* dst, qint64 n, int word, bool& endOfStream,
                         bool& broken) {
    qint64 got = 0;
    int holes = 0;
    while (got < n) {
        const int ask = static_cast<int>(std::min<qint64>(n - got, 1 << 20));
        const long r = ov_read(&vf, dst + got, ask, 0, word, word == 2 ? 1 : 0, &link);
        // A hole is damaged or missing data in the middle; decoding goes on
        // after it, as the standard tools do.
        if (r == OV_HOLE && ++holes < kMaxHolesInARow) continue;
        if (r == OV_EBADLINK || r == OV_EFAULT) broken = true;
        if (r <= 0) {
            endOfStream = true;
            break;
        }
        holes = 0;
        got += r;
    }
    return got;
}

// Reads and converts until at least wanted bytes wait in the queue or the stream is drained, and
// always returns true. Consumed bytes before head are dropped once they make up half the queue or
// more. Each read is sized by the source bytes the converter needs, rounded up to whole frames and
// at least one frame: with 4-byte frames, a need of 10 bytes reads 12.
bool TOvOggVorbis::fillDecodeQueue(qint64 wanted) {
    Decoder& d = *m_dec;
    const int word = m_bits / 8;
    const qint64 frame = static_cast<qint64>(d.streamChannels) * word;
    if (d.head > 0 && d.head * 2 >= d.queue.size()) {
        d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(d.head));
        d.head = 0;
    }
    while (d.queued() < wanted && !d.drained) {
        qint64 src = ACMCalculateSrcBufSize(m_decConv, m_convertOnDecode, wanted - d.queued());
        src = std::max<qint64>(frame, (src + frame - 1) / frame * frame);
        d.raw.resize(static_cast<size_t>(src));
        const qint64 got =
            m_endOfStream ? 0 : readFrames(d.vf, d.link, d.raw.data(), src, word, m_endOfStream, d.broken);
        // With conversion off or failed, the raw bytes are queued as they are. The call made at
        // the end also drains the converter.
        if (!m_convertOnDecode ||
            !ACMDoConvert(m_decConv, m_convertOnDecode, d.raw.data(), got, m_endOfStream, d.queue)) {
            d.queue.insert(d.queue.end(), d.raw.data(), d.raw.data() + got);
        }
        if (m_endOfStream) d.drained = true;
    }
    return true;
}

// Returns -1 when nothing is open and 0 for an empty request. The buffer is filled first from
// queued bytes, then from whole frames read straight into it when conversion is off, then from the
// queue refilled for the rest. For example, with 4-byte frames, an empty queue and a length of
// 4098, 4096 bytes come directly and 2 through the queue, which keeps 2.
qint64 TOvOggVorbis::DoDecode(void* buffer, qint64 length) {
    if (m_openCount == 0 || !m_dec) return -1;
    if (length <= 0 || !buffer) return 0;
    Decoder& d = *m_dec;
    char* out = static_cast<char*>(buffer);
    auto takeQueued = [&](qint64 room) {
        const qint64 n = std::min(room, d.queued());
        if (n > 0) {
            std::memcpy(out, d.queue.data() + d.head, static_cast<size_t>(n));
            d.head += static_cast<size_t>(n);
            out += n;
        }
        return n;
    };
    // After a broken read nothing more is asked of vorbisfile, but what the queue and the
    // converter hold is still handed out.
    if (d.broken) m_endOfStream = true;
    qint64 done = takeQueued(length);
    if (done < length && !m_convertOnDecode && !m_endOfStream) {
        // Whole frames go straight into the caller's buffer.
        const int word = m_bits / 8;
        const qint64 frame = static_cast<qint64>(d.streamChannels) * word;
        const qint64 direct = (length - done) / frame * frame;
        if (direct > 0) {
            const qint64 got = readFrames(d.vf, d.link, out, direct, word, m_endOfStream, d.broken);
            out += got;
            done += got;
            if (m_endOfStream) d.drained = true;
        }
    }
    if (done < length) {
        fillDecodeQueue(length - done);
        done += takeQueued(length - done);
    }
    m_progress += done;
    m_currentPos += done;
    return done;
}

void TOvOggVorbis::FinishDecode() {
    DoFinishDec();
    DoDecodeEnd();
}

// Only the outermost close frees the vorbisfile state, and ov_clear also deletes the ByteStream
// through streamClose. Inner closes only count down, and a call with nothing open does nothing.
void TOvOggVorbis::DoFinishDec() {
    if (m_openCount == 1 && m_dec) {
        // The conversion belongs to the open file; an inner close keeps it.
        ACMDoClose(m_decConv);
        ov_clear(&m_dec->vf);
        m_dec.reset();
    }
    if (m_openCount > 0) --m_openCount;
}

// Decodes m_fileName into a file that must already exist, at m_destinationPos or, when that is
// negative, at its end, which then becomes m_destinationPos. The loop stops at the first short
// block.
bool TOvOggVorbis::DecodeToFile(const QString& destinationFile) {
    if (!PrepareDecode(m_fileName)) return false;
    ByteStream out;
    if (!ByteStream::exists(destinationFile) || !out.open(destinationFile, ByteStream::Mode::Write)) {
        DoFinishDec();
        return false;
    }
    bool ok;
    if (m_destinationPos < 0) {
        ok = out.seekToEnd();
        m_destinationPos = m_currentPos = out.pos();
    } else {
        ok = out.seek(m_destinationPos);
    }
    std::vector<char> block(kFileBlock);
    qint64 n = kFileBlock;
    while (ok && n == kFileBlock) {
        n = Decode(block.data(), kFileBlock);
        if (n > 0) ok = out.write(block.data(), n);
    }
    ok = out.close() && ok;
    FinishDecode();
    return ok;
}

bool TOvOggVorbis::DecodeToWav(const QString& wavFile) {
    // The WAV gets the decoder's output format, which is the converted one when conversion opened
    // and the stream's own otherwise.
    if (!PrepareDecode(m_fileName)) return false;
    WavWriter wav;
    if (!wav.create(wavFile, RiffFormat::pcm(m_sampleRate, m_channels, m_bits))) {
        DoFinishDec();
        return false;
    }
    std::vector<char> block(kFileBlock);
    bool ok = true;
    qint64 n = kFileBlock;
    while (ok && n == kFileBlock) {
        n = Decode(block.data(), kFileBlock);
        if (n > 0) ok = wav.write(block.data(), n);
    }
    ok = ok ? wav.finish() : (wav.discard(), false);
    FinishDecode();
    return ok;
}

// Reads the format of a PCM WAV file without opening it for encoding. The rate is capped at
// INT_MAX, and the outputs are left untouched on failure.
bool TOvOggVorbis::WavInfo(const QString& wavFile, qint32& sampleRate, qint32& bits, qint32& channels) {
    WaveChunks chunks;
    if (!ReadWaveChunks(wavFile, &chunks) || chunks.format.formatTag != 1) return false;
    sampleRate = static_cast<qint32>(std::min<quint32>(chunks.format.samplesPerSec, INT_MAX));
    bits = chunks.format.bitsPerSample;
    channels = chunks.format.channels;
    return true;
}

// Builds the identification and codebook header packets that a VBR encoder with these settings
// emits, joined in that order. The comment header is left out, so tags don't change the bytes. The
// result is empty when the settings are refused or a step fails.
QByteArray TOvOggVorbis::EncoderSetup(int sampleRate, int channels, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    QByteArray setup;
    if (channels >= 1 && sampleRate >= 1 && vorbis_encode_init_vbr(&vi, channels, sampleRate, quality) == 0) {
        vorbis_dsp_state vd;
        vorbis_comment vc;
        vorbis_comment_init(&vc);
        if (vorbis_analysis_init(&vd, &vi) == 0) {
            ogg_packet id, comment, books;
            if (vorbis_analysis_headerout(&vd, &vc, &id, &comment, &books) == 0)
                setup = QByteArray(reinterpret_cast<const char*>(id.packet), id.bytes) +
                        QByteArray(reinterpret_cast<const char*>(books.packet), books.bytes);
            vorbis_dsp_clear(&vd);
        }
        vorbis_comment_clear(&vc);
    }
    vorbis_info_clear(&vi);
    return setup;
}

// ---- Positions ----

void TOvOggVorbis::afterJump(bool ok) {
    if (!ok) return;
    // The queue and the resampler's history belong to the old position, and
    // decoding goes on from the new one even after the end was reached.
    m_dec->queue.clear();
    m_dec->head = 0;
    m_dec->drained = false;
    m_endOfStream = false;
    m_decConv.reset();
}

// A vorbisfile call that could not set up the decoder leaves it unusable.
static bool seekResult(int rc, bool& broken) {
    if (rc == OV_EBADLINK || rc == OV_EFAULT) broken = true;
    return rc == 0;
}

bool TOvOggVorbis::JumpInPCMSamples(quint64 pos) {
    if (!m_dec || m_dec->broken) return false;
    // The position is capped at LLONG_MAX, so a huge unsigned value can't turn negative in the
    // cast. A broken decoder refuses every jump.
    const bool ok = seekResult(
        ov_pcm_seek(&m_dec->vf, static_cast<ogg_int64_t>(std::min<quint64>(pos, LLONG_MAX))), m_dec->broken);
    afterJump(ok);
    return ok;
}

bool TOvOggVorbis::JumpInPCMBytes(quint64 pos) {
    if (!m_dec) return false;
    // Byte positions use the output frame, m_channels at m_bits, and round down: byte 4410 of
    // 16-bit stereo is sample 1102.
    const qint64 frame = std::max(1, m_channels * m_bits / 8);
    return JumpInPCMSamples(pos / static_cast<quint64>(frame));
}

bool TOvOggVorbis::JumpInRawBytes(quint64 pos) {
    if (!m_dec || m_dec->broken) return false;
    const bool ok = seekResult(
        ov_raw_seek(&m_dec->vf, static_cast<ogg_int64_t>(std::min<quint64>(pos, LLONG_MAX))), m_dec->broken);
    afterJump(ok);
    return ok;
}

bool TOvOggVorbis::JumpInSeconds(double pos) {
    // NaN and infinities are refused before vorbisfile sees them.
    if (!m_dec || m_dec->broken || !std::isfinite(pos)) return false;
    const bool ok = seekResult(ov_time_seek(&m_dec->vf, pos), m_dec->broken);
    afterJump(ok);
    return ok;
}

qint64 TOvOggVorbis::TellInPCMSamples() {
    if (!m_dec) return 0;
    // vorbisfile's position is past everything already queued. Without conversion, the queued
    // bytes are turned back into samples, with a partial frame rounded up: 6 queued bytes with
    // 4-byte frames move the position back by 2 samples. With conversion on, the position is not
    // corrected.
    qint64 pos = ov_pcm_tell(&m_dec->vf);
    if (!m_convertOnDecode && m_dec->queued() > 0) {
        // Bytes decoded but not handed out yet don't count as read.
        const qint64 frame = static_cast<qint64>(m_dec->streamChannels) * (m_bits / 8);
        pos -= (m_dec->queued() + frame - 1) / frame;
    }
    return pos;
}

qint64 TOvOggVorbis::TellInPCMBytes() {
    // A negative position clamps to 0 before it is multiplied by the output frame size.
    return saneSamples(TellInPCMSamples()) * m_channels * (m_bits / 8);
}

qint64 TOvOggVorbis::TellInRawBytes() {
    return m_dec ? ov_raw_tell(&m_dec->vf) : 0;
}

double TOvOggVorbis::TellInSeconds() {
    // Damaged granule positions can leave vorbisfile's position below zero,
    // where ov_time_tell reads outside its stream table.
    if (!m_dec || m_dec->vf.pcm_offset < 0) return 0.0;
    return ov_time_tell(&m_dec->vf);
}

qint64 TOvOggVorbis::TotalInPCMSamples() {
    // Link -1 asks for the total over all links. TotalInPCMBytes clamps a negative error result to
    // 0 through saneSamples.
    return m_dec ? ov_pcm_total(&m_dec->vf, -1) : 0;
}

qint64 TOvOggVorbis::TotalInPCMBytes() {
    return saneSamples(TotalInPCMSamples()) * m_channels * (m_bits / 8);
}

qint64 TOvOggVorbis::TotalInRawBytes() {
    return m_dec ? ov_raw_total(&m_dec->vf, -1) : 0;
}

double TOvOggVorbis::TotalInSeconds() {
    return m_dec ? ov_time_total(&m_dec->vf, -1) : 0.0;
}

}  // namespace quillon
