// Joining and cutting Ogg Vorbis files where whole pages and packets can't
// do it: stretches of files whose stream set-ups differ (other rates, channel
// counts or encoder settings), or a cut at an exact sample in the middle of a
// stream (a stream can only be trimmed at its start and its end). The
// stretches are decoded, converted to one format (libsoxr for the rate) and
// encoded anew as one stream.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/progress.h"

namespace quillon {

// Samples [from, to) of a file's stream, counted in the stream's own rate.
struct OggStretch {
    QString file;
    qint64 from = 0;
    qint64 to = -1;  // -1: to the end of the stream
};

// What the new stream is made with.
struct OggEncoding {
    int sampleRate = 44100;
    int channels = 1;
    int qualityLevel = 3;  // 0..10, as the meeting stores it
    qint32 serial = 1234567890;
    QStringList comments;

    float quality() const { return float(qualityLevel) * 0.1f; }
};

struct OggReencodeResult {
    bool ok = false;
    QString error;  // why not, for the user's message
    // Samples of the new stream up to the end of each stretch.
    std::vector<qint64> ends;
};

// Encodes the stretches one after another into destination (replaced; its
// data is on the disk when this returns true). A stretch that decodes to
// fewer samples than its stream claims fails the whole job: nothing is ever
// silently dropped. The progress window shows caption over the samples.
OggReencodeResult ReencodeOggStretches(const std::vector<OggStretch>& stretches, const QString& destination,
                                       const OggEncoding& encoding, ProgressSink& progress, int caption);

// Whether file is one whole Ogg stream: page after page with no byte
// between them, every checksum right, no page missing, the last one ending
// the stream at the file's end. Decoders skip what is damaged; anything that
// copies or joins a stored section checks this first, so that a damaged one
// is never passed on with part of its audio left out.
bool OggStreamIntact(const QString& file);

// A file's stream as the decoder sees it; nullopt when it can't be decoded.
struct OggStreamLength {
    int sampleRate = 0;
    int channels = 0;
    qint64 samples = 0;
};
std::optional<OggStreamLength> OggLengthOf(const QString& file);

// The sample a page-wise split at a raw byte offset of file cuts at (where
// the page holding the offset starts); 0 when it can't be told.
qint64 OggSampleAtRawOffset(const QString& file, qint64 raw);

// The raw byte offset in file where the sample lies (the page that holds
// it, as the decoder seeks); -1 when the file can't be read there.
qint64 OggRawOffsetOfSample(const QString& file, qint64 sample);

}  // namespace quillon
