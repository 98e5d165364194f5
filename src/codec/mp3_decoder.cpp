// MP3 decoding with mpg123. An import must take a whole file or nothing, so
// the decoder first walks the chain of frames itself: bytes between frames
// that belong to no frame, a format change and a last frame cut short are
// refused before any audio is handed out. mpg123 then reads exactly the
// frames (tags excluded) and gives up at the first damage instead of
// searching for the next frame.

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "codec/mp3.h"
#include "codec/mp3_p.h"
#include "platform/byte_stream.h"

namespace quillon {

namespace {

// Bytes the frame walk reads at a time; also the step of the check that trailing bytes are zeros.
constexpr qint64 kWindow = qint64(1) << 20;
// How far past the ID3v2 tag the first frame is looked for.
constexpr qint64 kFirstFrameSearch = 64 * 1024;
// An ID3v2 tag read whole for its title (pictures make tags big).
constexpr qint64 kMaxId3v2 = qint64(64) << 20;

// Before mpg123 1.27 mpg123_init had to run once before any handle.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// A moving window over a file, for walking the frame chain front to back.
class Window {
public:
    // Holds a reference to the stream, which must outlive the window.
    explicit Window(ByteStream& s) : m_s(s) {}
    // length bytes at pos, or nullptr when the file has fewer there.
    const unsigned char* at(qint64 pos, qint64 length) {
        // Refills only when the asked range is not wholly inside the bytes already held; a pointer
        // handed out earlier is no longer valid after a refill.
        if (pos < m_start || pos + length > m_start + m_bytes.size()) {
            m_start = pos;
            m_bytes.resize(qsizetype(qMax(kWindow, length)));
            // A failed seek or read leaves the window empty, so the call returns nullptr.
            const qint64 got = m_s.seek(pos) ? m_s.read(m_bytes.data(), m_bytes.size()) : -1;
            m_bytes.resize(qsizetype(qMax<qint64>(got, 0)));
            if (length > m_bytes.size()) return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(m_bytes.constData()) + (pos - m_start);
    }

private:
    ByteStream& m_s;
    qint64 m_start = 0;
    QByteArray m_bytes;
};

// What mpg123 reads: the frames of the file, nothing before or after.
struct Source {
    ByteStream file;
    qint64 begin = 0, end = 0, pos = 0;
};

// mpg123 sees offsets relative to begin and a stream ending at end; returning 0 past it tells
// mpg123 the stream is over, so tags and padding are never read.
mpg123_ssize_t sourceRead(void* handle, void* buffer, size_t count) {
    auto* s = static_cast<Source*>(handle);
    const qint64 n = qMin<qint64>(qint64(count), s->end - s->begin - s->pos);
    if (n <= 0) return 0;
    if (!s->file.seek(s->begin + s->pos)) return -1;
    const qint64 got = s->file.read(buffer, n);
    if (got < 0) return -1;
    s->pos += got;
    return mpg123_ssize_t(got);
}

// Positions are relative to begin; SEEK_END counts from the end of the frame range, and anything
// outside 0..end - begin is refused with -1.
off_t sourceSeek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<Source*>(handle);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += s->pos;
    else if (whence == SEEK_END)
        to += s->end - s->begin;
    else if (whence != SEEK_SET)
        return -1;
    if (to < 0 || to > s->end - s->begin) return -1;
    s->pos = to;
    return off_t(to);
}

}  // namespace

// failed makes read refuse; close sets it, so every failure path leaves the decoder unusable until
// the next open.
struct Mp3Decoder::Impl {
    mpg123_handle* mh = nullptr;
    Source source;
    Mp3FrameHeader first;
    std::optional<Id3v1Tag> id3v1;
    std::optional<Id3v2Info> id3v2;
    int rate = 0, channels = 0;
    qint64 total = -1;
    bool failed = false;
    QString path, error;

    ~Impl() { close(); }
    // Returns false so that callers can return fail(...) directly.
    bool fail(const QString& text) {
        error = text;
        close();
        return false;
    }
    void close() {
        if (mh) {
            mpg123_delete(mh);
            mh = nullptr;
        }
        source.file.close();
        failed = true;
    }
    bool readTags(ByteStream& file, qint64 size, qint64* audioBegin, qint64* audioEnd);
    bool walkFrames(ByteStream& file, qint64 begin, qint64 end, qint64* firstAt, qint64* lastEnd);
    bool startDecoder(qint64 begin, qint64 end);
};

// Finds where the audio lies between tags: audioBegin just after an ID3v2 tag, audioEnd from
// mp3::AudioEndBeforeTags with the same reader.
bool Mp3Decoder::Impl::readTags(ByteStream& file, qint64 size, qint64* audioBegin, qint64* audioEnd) {
    auto readAt = [&file](qint64 pos, qint64 length) {
        QByteArray b(qsizetype(length), '\0');
        // A failed seek or a short read yields fewer bytes, possibly none, instead of an error.
        const qint64 got = pos >= 0 && file.seek(pos) ? file.read(b.data(), length) : -1;
        b.resize(qsizetype(qMax<qint64>(got, 0)));
        return b;
    };
    *audioBegin = 0;
    const QByteArray head = readAt(0, 10);
    if (const auto h = mp3::ParseId3v2Header(head.constData(), head.size())) {
        // A tag claiming more bytes than the file holds makes the whole file refused.
        if (h->totalSize > size)
            return fail(QStringLiteral("%1 is cut short inside its ID3v2 tag.").arg(path));
        *audioBegin = h->totalSize;
        // A tag larger than kMaxId3v2 gives no title, but audio still starts after it.
        if (h->totalSize <= kMaxId3v2) id3v2 = ReadId3v2(readAt(0, h->totalSize));
    }
    *audioEnd = mp3::AudioEndBeforeTags(*audioBegin, size, readAt);
    // An ID3v1 tag is looked for only when at least 128 bytes follow the ID3v2 tag; fromBytes
    // gives nullopt when they don't start "TAG".
    if (size - *audioBegin >= 128) id3v1 = Id3v1Tag::fromBytes(readAt(size - 128, 128));
    return true;
}

bool Mp3Decoder::Impl::walkFrames(ByteStream& file, qint64 begin, qint64 end, qint64* firstAt,
                                  qint64* lastEnd) {
    const QString noAudio = QStringLiteral("%1 holds no MPEG audio.").arg(path);
    Window window(file);
    // The bytes beyond kFirstFrameSearch give find room to check the frame after a header near the
    // limit; a header found beyond the limit is refused below.
    const qint64 searched = qMin(end - begin, kFirstFrameSearch + 4 * 1441);
    // Fails when the file has fewer bytes than searched after begin.
    const unsigned char* head = searched > 0 ? window.at(begin, searched) : nullptr;
    if (!head) return fail(noAudio);
    const QByteArray start(reinterpret_cast<const char*>(head), qsizetype(searched));
    const qsizetype found = Mp3FrameHeader::find(start, 0, &first);
    if (found < 0 || found > kFirstFrameSearch) return fail(noAudio);
    *firstAt = begin + found;
    qint64 pos = *firstAt;
    qint64 frames = 0;
    bool infoFirst = false;
    // Steps from header to header by each frame's length; end is the audio end from readTags.
    while (pos < end) {
        // Fewer than 4 bytes left count as no header and must be zero padding.
        const unsigned char* b = end - pos >= 4 ? window.at(pos, 4) : nullptr;
        const auto h = b ? Mp3FrameHeader::parse(b, 4) : std::nullopt;
        if (!h) {
            // Zeros after the last frame are padding; anything else is damage.
            for (qint64 at = pos; at < end; at += kWindow) {
                const qint64 n = qMin(kWindow, end - at);
                const unsigned char* z = window.at(at, n);
                if (!z || std::any_of(z, z + n, [](unsigned char c) { return c != 0; }))
                    return fail(
                        QStringLiteral("%1 is damaged: no MPEG frame at byte %2.").arg(path).arg(pos));
            }
            // The zeros are left out: lastEnd becomes the end of the last frame.
            break;
        }
        // The bitrate may differ from frame to frame; version, layer, rate and channel count may
        // not.
        if (h->version != first.version || h->layer != first.layer || h->sampleRate != first.sampleRate ||
            h->channels() != first.channels())
            return fail(
                QStringLiteral("%1 is damaged: the MPEG format changes at byte %2.").arg(path).arg(pos));
        // A frame reaching past the audio end means the file was cut.
        if (h->frameLength > end - pos)
            return fail(QStringLiteral("%1 is cut short inside its last MPEG frame.").arg(path));
        // The format is told by the first frame of audio, not by an Info
        // frame (which may have a bitrate of its own).
        if (frames == 1 && infoFirst) first = *h;
        // Only the first frame is tested; a null window result makes IsInfoFrame false because
        // parse refuses a null pointer.
        if (frames == 0) infoFirst = mp3::IsInfoFrame(window.at(pos, h->frameLength), h->frameLength);
        pos += h->frameLength;
        ++frames;
    }
    // A single frame, which may be only an Info frame, is not taken as audio.
    if (frames < 2) return fail(noAudio);
    *lastEnd = pos;
    return true;
}

bool Mp3Decoder::Impl::startDecoder(qint64 begin, qint64 end) {
    initLibrary();
    int err = MPG123_OK;
    mh = mpg123_new(nullptr, &err);
    if (!mh) return fail(QStringLiteral("The MP3 decoder cannot start: %1").arg(mpg123_plain_strerror(err)));
    auto mpgError = [&](const char* what) {
        return fail(QStringLiteral("%1: %2 (%3)")
                        .arg(path, QString::fromUtf8(mpg123_strerror(mh)), QLatin1String(what)));
    };
    // NO_RESYNC turns damage into a read error instead of a search for the next frame; GAPLESS
    // lets mpg123 drop the encoder delay and padding an Info frame states.
    const long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN;
    if (mpg123_param(mh, MPG123_FLAGS, flags, 0) != MPG123_OK) return mpgError("flags");
    // mpg123 reads through Source, so it sees only the bytes from begin to end.
    if (mpg123_replace_reader_handle(mh, sourceRead, sourceSeek, nullptr) != MPG123_OK)
        return mpgError("reader");
    rate = first.sampleRate;
    channels = first.channels();
    // format_none clears every output format, so the one allowed afterwards is the first frame's
    // rate and channels as signed 16-bit.
    if (mpg123_format_none(mh) != MPG123_OK ||
        mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK)
        return mpgError("format");
    source.begin = begin;
    source.end = end;
    // A new stream starts at offset 0 of the range.
    source.pos = 0;
    if (mpg123_open_handle(mh, &source) != MPG123_OK) return mpgError("open");
    long gotRate = 0;
    int gotChannels = 0, encoding = 0;
    if (mpg123_getformat(mh, &gotRate, &gotChannels, &encoding) != MPG123_OK) return mpgError("format");
    if (gotRate != rate || gotChannels != channels || encoding != MPG123_ENC_SIGNED_16)
        return fail(QStringLiteral("%1: unexpected decoder output format.").arg(path));
    // The scan reads the whole stream so that mpg123_length is exact; a damaged file can fail
    // here, still before any audio is handed out.
    if (mpg123_scan(mh) != MPG123_OK) return mpgError("scan");
    // The length is in sample frames; a negative value is kept as -1, unknown.
    const off_t length = mpg123_length(mh);
    total = length >= 0 ? qint64(length) : -1;
    return true;
}

Mp3Decoder::Mp3Decoder() : d(std::make_unique<Impl>()) {}

Mp3Decoder::~Mp3Decoder() = default;

bool Mp3Decoder::open(const QString& path) {
    // Each open starts from a fresh Impl; the old one's destructor closes its handle and file.
    d = std::make_unique<Impl>();
    d->path = path;
    ByteStream& file = d->source.file;
    if (!file.open(path, ByteStream::Mode::Read)) return d->fail(QStringLiteral("Cannot open %1.").arg(path));
    const qint64 size = file.size();
    if (size <= 0) return d->fail(QStringLiteral("%1 is empty.").arg(path));
    qint64 begin = 0, end = 0, firstAt = 0, lastEnd = 0;
    if (!d->readTags(file, size, &begin, &end) || !d->walkFrames(file, begin, end, &firstAt, &lastEnd))
        return false;
    // The decoder gets only firstAt..lastEnd, without tags, leading bytes or zero padding.
    if (!d->startDecoder(firstAt, lastEnd)) return false;
    d->failed = false;
    return true;
}

int Mp3Decoder::sampleRate() const {
    return d->rate;
}

int Mp3Decoder::channels() const {
    return d->channels;
}

qint64 Mp3Decoder::totalFrames() const {
    return d->total;
}

qint64 Mp3Decoder::read(qint16* frames, qint64 maxFrames) {
    if (!d->mh || d->failed) {
        if (d->error.isEmpty()) d->error = QStringLiteral("The MP3 decoder is not open.");
        return -1;
    }
    if (maxFrames <= 0) return 0;
    // One sample frame is 2 bytes per channel.
    const qint64 frameBytes = qint64(d->channels) * 2;
    auto* out = reinterpret_cast<unsigned char*>(frames);
    qint64 have = 0;
    const qint64 want = maxFrames * frameBytes;
    while (have < want) {
        size_t done = 0;
        // Each call asks for at most 16 MiB, keeping the count within size_t and the call's work
        // bounded.
        const size_t ask = size_t(qMin<qint64>(want - have, qint64(1) << 24));
        const int r = mpg123_read(d->mh, out + have, ask, &done);
        have += qint64(done);
        // The end of the stream returns what was gathered so far, so the next call returns 0.
        if (r == MPG123_DONE) break;
        // A format notice is accepted only when it repeats the format set up in startDecoder.
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(d->mh, &rate, &channels, &encoding) == MPG123_OK && rate == d->rate &&
                channels == d->channels && encoding == MPG123_ENC_SIGNED_16)
                continue;
            d->error = QStringLiteral("%1 is damaged: the audio format changes.").arg(d->path);
            d->failed = true;
            return -1;
        }
        // Any other status, damage included since resync is off, makes this and every later read
        // fail.
        if (r != MPG123_OK) {
            d->error =
                QStringLiteral("%1 is damaged: %2").arg(d->path, QString::fromUtf8(mpg123_strerror(d->mh)));
            d->failed = true;
            return -1;
        }
    }
    // mpg123 hands out whole sample frames; a stray byte would mean broken output.
    return have / frameBytes;
}

const Mp3FrameHeader& Mp3Decoder::firstHeader() const {
    return d->first;
}

std::optional<Id3v1Tag> Mp3Decoder::id3v1() const {
    return d->id3v1;
}

std::optional<Id3v2Info> Mp3Decoder::id3v2() const {
    return d->id3v2;
}

QString Mp3Decoder::title() const {
    if (d->id3v2 && !d->id3v2->title.isEmpty()) return d->id3v2->title;
    if (d->id3v1 && !d->id3v1->title.isEmpty()) return d->id3v1->title;
    return {};
}

QString Mp3Decoder::errorText() const {
    return d->error;
}

}  // namespace quillon
