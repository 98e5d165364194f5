// Private parts of TOvOggVorbis shared by its source files.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <vector>

#include "codec/ogg_vorbis.h"

namespace quillon {

struct TOvOggVorbis::Encoder {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    bool infoReady = false;
    bool analysisReady = false;
    bool inputEnded = false;  // the zero-length block was given
    std::vector<char> converted;

    Encoder();
    ~Encoder();
};

struct TOvOggVorbis::Decoder {
    OggVorbis_File vf;
    int link = -1;
    int streamChannels = 0;
    int streamRate = 0;
    // Decoded bytes not handed out yet: a partial frame, or converter output
    // beyond what the caller asked for.
    std::vector<char> queue;
    size_t head = 0;
    std::vector<char> raw;
    bool drained = false;  // the end was reached and everything converted
    bool broken = false;   // libvorbis failed to set up: no further calls

    qint64 queued() const { return static_cast<qint64>(queue.size() - head); }
};

}  // namespace quillon
