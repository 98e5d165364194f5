// Split and merge of Ogg Vorbis files at the page and packet level.
//
// Granule positions count decoded samples. A packet decodes to
// (its block size + the previous packet's block size) / 4 samples, the first
// packet of a stream to none. Inside a page, packet positions are counted back
// from the page's granule (a stream's first page may start late, which trims
// its beginning); on the last page they are counted forward from the page
// before and capped at the page's granule (which trims the end).

#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "codec/ogg_vorbis.h"
#include "codec/ogg_vorbis_p.h"
#include "platform/byte_stream.h"

namespace quillon {

namespace {

constexpr qint64 kReadSize = 4096;
constexpr int kMaxErrorText = 511;
constexpr ogg_int64_t kMaxGranule = ogg_int64_t(1) << 53;  // some 6,000 years at 48 kHz

// An ogg_packet that owns its bytes (libogg's point into the stream's buffer).
struct Packet {
    std::vector<unsigned char> data;
    ogg_int64_t granulepos = -1;
    ogg_int64_t packetno = 0;
    bool bos = false;
    bool eos = false;
    long blocksize = 0;
    ogg_int64_t end = 0;  // decoded samples up to the end of this packet

    static Packet copy(const ogg_packet& p) {
        Packet c;
        c.data.assign(p.packet, p.packet + p.bytes);
        c.granulepos = p.granulepos;
        c.packetno = p.packetno;
        c.bos = p.b_o_s != 0;
        c.eos = p.e_o_s != 0;
        return c;
    }
    ogg_packet view() {
        ogg_packet p;
        p.packet = data.data();
        p.bytes = static_cast<long>(data.size());
        p.b_o_s = bos ? 1 : 0;
        p.e_o_s = eos ? 1 : 0;
        p.granulepos = granulepos;
        p.packetno = packetno;
        return p;
    }
};

class ErrorText {
public:
    void clear() { m_text.clear(); }
    void add(const char* line) { add(QString::fromLatin1(line)); }
    void add(const QString& line) {
        if (m_text.size() + line.size() <= kMaxErrorText) m_text += line;
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Pages of one input file, read in 4096-byte pieces.
class PageReader {
public:
    PageReader() { ogg_sync_init(&m_sync); }
    ~PageReader() { ogg_sync_clear(&m_sync); }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    void reset(ByteStream* in) {
        m_in = in;
        ogg_sync_reset(&m_sync);
        m_damaged = false;
    }
    // 1: a page; 0: end of the file; -1: damaged bytes were skipped.
    int next(ogg_page* page) {
        for (;;) {
            const int r = ogg_sync_pageout(&m_sync, page);
            if (r > 0) return 1;
            if (r < 0) {
                m_damaged = true;
                return -1;
            }
            char* buf = ogg_sync_buffer(&m_sync, kReadSize);
            if (!buf || !m_in) return 0;
            const qint64 got = m_in->read(buf, kReadSize);
            if (got <= 0) return 0;
            ogg_sync_wrote(&m_sync, static_cast<long>(got));
            if (onRead) onRead(got);
        }
    }
    std::function<void(qint64)> onRead;
    bool m_damaged = false;

private:
    ogg_sync_state m_sync;
    ByteStream* m_in = nullptr;
};

// Input side of a split or merge: the stream state and the Vorbis headers.
// A page's granule position; -1 (none) also for values no real stream
// reaches, so that arithmetic on positions can't overflow.
ogg_int64_t granuleOf(const ogg_page& page) {
    const ogg_int64_t g = ogg_page_granulepos(&page);
    return g < 0 || g > kMaxGranule ? -1 : g;
}

struct Input {
    ogg_stream_state os;
    bool osReady = false;
    vorbis_info vi;
    vorbis_comment vc;
    Packet headers[3];
    int serial = 0;
    long prevW = 0;

    Input() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~Input() {
        if (osReady) ogg_stream_clear(&os);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void startStream(int s) {
        if (osReady) ogg_stream_clear(&os);
        ogg_stream_init(&os, s);
        osReady = true;
        serial = s;
    }

    // Samples the packet adds; 0 for the first packet of a stream.
    long duration(long blocksize) {
        const long d = prevW ? (prevW + blocksize) / 4 : 0;
        prevW = blocksize;
        return d;
    }

    bool readHeaders(PageReader& reader, ErrorText& err) {
        ogg_page page;
        if (reader.next(&page) != 1) {
            err.add("Input not ogg.\n");
            return false;
        }
        startStream(ogg_page_serialno(&page));
        if (ogg_stream_pagein(&os, &page) < 0) {
            err.add("Error in first page\n");
            return false;
        }
        ogg_packet p;
        if (ogg_stream_packetout(&os, &p) != 1) {
            err.add("Error in first packet\n");
            return false;
        }
        if (vorbis_synthesis_headerin(&vi, &vc, &p) < 0) {
            err.add("Error in primary header: not vorbis?\n");
            return false;
        }
        headers[0] = Packet::copy(p);
        int have = 1;
        while (have < 3) {
            const int r = ogg_stream_packetout(&os, &p);
            if (r == 1) {
                if (vorbis_synthesis_headerin(&vi, &vc, &p) < 0) {
                    err.add("Secondary header corrupt\n");
                    return false;
                }
                headers[have++] = Packet::copy(p);
                continue;
            }
            if (r < 0) {
                err.add("Secondary header corrupt\n");
                return false;
            }
            const int pr = reader.next(&page);
            if (pr == 0) {
                err.add("EOF in headers\n");
                return false;
            }
            if (pr < 0 || ogg_page_serialno(&page) != serial) continue;
            if (ogg_stream_pagein(&os, &page) < 0) {
                err.add("Secondary header corrupt\n");
                return false;
            }
        }
        return true;
    }

    // The audio packets of this stream's next page, with the page's granule
    // position and end-of-stream flag; false at the end of the input.
    bool nextPage(PageReader& reader, std::vector<Packet>& out, ErrorText& err, ogg_int64_t* granule,
                  bool* eos) {
        for (;;) {
            ogg_page page;
            const int r = reader.next(&page);
            if (r == 0) return false;
            if (r < 0 || ogg_page_serialno(&page) != serial) continue;
            if (!takePage(page, out, err, "Bitstream error\n")) continue;
            *granule = granuleOf(page);
            *eos = ogg_page_eos(&page) != 0;
            return true;
        }
    }

    // Puts a page in and takes out its audio packets with their block sizes.
    // False when the page is not of this stream.
    bool takePage(ogg_page& page, std::vector<Packet>& out, ErrorText& err, const char* bitstreamError) {
        out.clear();
        if (ogg_stream_pagein(&os, &page) < 0) return false;
        ogg_packet p;
        int r;
        while ((r = ogg_stream_packetout(&os, &p)) != 0) {
            if (r < 0) {
                err.add(bitstreamError);
                continue;
            }
            const int bs = vorbis_packet_blocksize(&vi, &p);
            if (bs <= 0) {
                // Not an audio packet: decoders skip it, so it adds nothing.
                err.add(bitstreamError);
                continue;
            }
            Packet c = Packet::copy(p);
            c.blocksize = bs;
            out.push_back(std::move(c));
        }
        return true;
    }
};

// Decoded-sample positions of the packets of one page (see the top).
void placePackets(std::vector<Packet>& packets, const std::vector<long>& durations, ogg_int64_t before,
                  ogg_int64_t pageGranule, bool forward, bool cap) {
    if (packets.empty()) return;
    if (forward || pageGranule < 0) {
        ogg_int64_t g = before;
        for (size_t i = 0; i < packets.size(); ++i) {
            g += durations[i];
            packets[i].end = (cap && pageGranule >= 0) ? std::min(g, pageGranule) : g;
        }
    } else {
        ogg_int64_t g = pageGranule;
        for (size_t i = packets.size(); i-- > 0;) {
            packets[i].end = g;
            g -= durations[i];
        }
    }
}

bool writePage(ByteStream& out, const ogg_page& page) {
    return out.write(page.header, page.header_len) && out.write(page.body, page.body_len);
}

// An output file written under a temporary name and put in place only when
// the whole job succeeded, so that a failure leaves no partial file and an
// existing file of that name untouched.
struct Output {
    ByteStream file;
    QString target;
    QString temp;

    bool open(const QString& name) {
        target = name;
        for (int attempt = 0; attempt < 8; ++attempt) {
            temp =
                name + QStringLiteral(".part") + QString::number(QRandomGenerator::global()->generate(), 16);
            if (file.open(temp, ByteStream::Mode::CreateNew)) return true;
            if (!ByteStream::exists(temp)) break;
        }
        temp.clear();
        return false;
    }
    bool commit() {
        const bool ok = file.close() && ByteStream::replace(temp, target);
        if (!ok) discard();
        temp.clear();
        return ok;
    }
    void discard() {
        file.close();
        if (!temp.isEmpty()) ByteStream::remove(temp);
        temp.clear();
    }
    ~Output() { discard(); }
};

struct OutStream {
    ogg_stream_state os;
    bool ready = false;
    void start(int serial) {
        ogg_stream_init(&os, serial);
        ready = true;
    }
    ~OutStream() {
        if (ready) ogg_stream_clear(&os);
    }
    // Writes full pages (or, with flush, everything pending); counts pages.
    bool write(ByteStream& out, bool flush, const std::function<void()>& afterPage, int* pages = nullptr) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
            if (!writePage(out, page)) return false;
            if (pages) ++*pages;
            if (afterPage) afterPage();
        }
        return true;
    }
};

}  // namespace

// ---- Split ----

bool TOvOggVorbis::FileSplit(const QString& sourceFile, const QString& firstFile, const QString& secondFile,
                             qint64 position, TCutType cutType) {
    m_fileName = sourceFile;
    return Split(firstFile, secondFile, position, cutType);
}

bool TOvOggVorbis::Split(const QString& firstFile, const QString& secondFile, qint64 position,
                         TCutType cutType) {
    if (m_encoding || m_openCount > 0) return false;
    // A source the decoder refuses is a failed split like any other, never
    // an exception that ends the program.
    auto open = [this] {
        try {
            return DoPrepareDec(m_fileName);
        } catch (const EInvalidFile& e) {
            DoErrorMsg(e.Message());
            return false;
        }
    };
    switch (cutType) {
        case ctRawBytes: {
            qint64 sample = 0;
            if (!open()) return false;
            if (position >= 0 && ov_raw_seek(&m_dec->vf, position) == 0) sample = ov_pcm_tell(&m_dec->vf);
            DoFinishDec();
            if (sample <= 0) return false;
            return Split_vcut(firstFile, secondFile, sample);
        }
        case ctPCMSamples:
            return Split_vcut(firstFile, secondFile, position);
        case ctPCMBytes: {
            if (!open()) return false;
            // Bytes of 16-bit PCM in the stream's own channel count.
            const qint64 frame = 2 * static_cast<qint64>(m_dec->streamChannels);
            DoFinishDec();
            return Split_vcut(firstFile, secondFile, position / frame);
        }
    }
    return false;
}

std::optional<OggStreamHeaders> TOvOggVorbis::ReadStreamHeaders(const QString& file) {
    ByteStream in;
    if (!in.open(file, ByteStream::Mode::Read)) return std::nullopt;
    PageReader reader;
    reader.reset(&in);
    Input input;
    ErrorText err;
    if (!input.readHeaders(reader, err) || input.vi.channels < 1 || input.vi.rate < 1) return std::nullopt;
    OggStreamHeaders h;
    h.sampleRate = static_cast<int>(std::min<long>(input.vi.rate, INT_MAX));
    h.channels = input.vi.channels;
    const Packet& id = input.headers[0];
    const Packet& books = input.headers[2];
    h.setup = QByteArray(reinterpret_cast<const char*>(id.data.data()), qsizetype(id.data.size())) +
              QByteArray(reinterpret_cast<const char*>(books.data.data()), qsizetype(books.data.size()));
    return h;
}

struct TOvOggVorbis::SplitJob {
    TOvOggVorbis& owner;
    ByteStream& in;
    ByteStream& out1;
    ByteStream& out2;
    qint64 cut;
    ErrorText err;
    PageReader reader;
    Input input;
    OutStream first;
    OutStream second;

    SplitJob(TOvOggVorbis& o, ByteStream& i, ByteStream& a, ByteStream& b, qint64 c)
        : owner(o), in(i), out1(a), out2(b), cut(c) {
        reader.reset(&in);
    }

    void progress() { owner.SplitProgress(in.pos()); }

    bool run() {
        if (!input.readHeaders(reader, err)) {
            err.add("Error reading headers\n");
            return false;
        }
        first.start(input.serial);
        quint32 serial2;
        do {
            serial2 = QRandomGenerator::global()->generate();
        } while (static_cast<int>(serial2) == input.serial);
        second.start(static_cast<int>(serial2));
        for (int i = 0; i < 3; ++i) {
            Packet h = input.headers[i];
            h.bos = i == 0;
            h.eos = false;
            h.granulepos = 0;
            h.packetno = i;
            ogg_packet a = h.view();
            ogg_stream_packetin(&first.os, &a);
            ogg_packet b = h.view();
            ogg_stream_packetin(&second.os, &b);
        }
        auto afterPage = [this] { progress(); };
        if (!first.write(out1, true, afterPage)) {
            err.add("Error writing first output file\n");
            return false;
        }
        if (!second.write(out2, true, afterPage)) {
            err.add("Error writing second output file\n");
            return false;
        }

        // First part: pages that end before the cut are copied whole.
        std::vector<Packet> packets;
        std::vector<long> durations;
        std::vector<Packet> recent;  // the last two packets written to the first file
        ogg_int64_t granule = 0;     // decoded samples after the last page taken
        ogg_int64_t pageGranule = -1;
        bool eos = false;
        bool crossed = false;
        Packet crossing;
        std::vector<Packet> rest;  // packets of the crossing page after the crossing packet
        ogg_int64_t crossingPageGranule = -1;
        bool crossingPageEos = false;
        bool firstAudioPage = true;
        for (;;) {
            ogg_page page;
            const int r = reader.next(&page);
            if (r == 0) {
                err.add("Setting eos: update sync returned 0\n");
                break;
            }
            if (r < 0) {
                err.add("Page error. Corrupt input.\n");
                continue;
            }
            if (ogg_page_serialno(&page) != input.serial) continue;
            if (!input.takePage(page, packets, err, "Bitstream error, continuing\n")) continue;
            pageGranule = granuleOf(page);
            eos = ogg_page_eos(&page) != 0;
            durations.clear();
            for (const Packet& p : packets) durations.push_back(input.duration(p.blocksize));
            placePackets(packets, durations, granule, pageGranule, eos, eos);

            const bool onFirstAudioPage = firstAudioPage && !packets.empty();
            const bool reachesCut = pageGranule >= cut || eos;
            size_t i = 0;
            for (; i < packets.size(); ++i) {
                Packet& p = packets[i];
                if (reachesCut && p.end >= cut) break;
                p.granulepos = std::max<ogg_int64_t>(0, p.end);
                p.eos = false;
                ogg_packet op = p.view();
                ogg_stream_packetin(&first.os, &op);
                recent.push_back(p);
                if (recent.size() > 2) recent.erase(recent.begin());
                if (!first.write(out1, false, afterPage)) {
                    err.add("Error writing first output file\n");
                    return false;
                }
            }
            if (!packets.empty()) granule = packets.back().end;
            if (pageGranule >= 0 && !eos) granule = pageGranule;
            if (firstAudioPage && i > 0) {
                // A late start is only honoured on a page of its own.
                firstAudioPage = false;
                if (!first.write(out1, true, afterPage)) {
                    err.add("Error writing first output file\n");
                    return false;
                }
            }
            if (i < packets.size()) {
                // A stream that starts late has its start trimmed on its first
                // page; a first file ending there would need its end trimmed on
                // the same page, which Vorbis can't express.
                if (onFirstAudioPage && packets.front().end < 0) {
                    err.add(QStringLiteral("Cutpoint too close to the start: the first file can't end "
                                           "between samples 0 and %1\n")
                                .arg(packets[i].end));
                    return false;
                }
                crossed = true;
                crossing = packets[i];
                rest.assign(packets.begin() + static_cast<std::ptrdiff_t>(i) + 1, packets.end());
                crossingPageGranule = pageGranule;
                crossingPageEos = eos;
                break;
            }
            if (eos) {
                err.add("Found EOS before cut point.\n");
                break;
            }
        }

        if (!crossed) {
            err.add("Cutpoint not within stream. Second file will be empty\n");
            first.write(out1, true, afterPage);
            return false;
        }
        if (recent.empty()) {
            err.add("Unhandled special case: first file too short?\n");
            return false;
        }
        // Likewise a second file made of the stream's last packet alone would
        // need its start trimmed on its last page, where Vorbis trims the end.
        if (crossingPageEos && rest.empty() && cut < crossing.end) {
            err.add(QStringLiteral("Cutpoint too close to the end: the second file can't start "
                                   "between samples %1 and %2\n")
                        .arg(recent.back().end)
                        .arg(crossing.end));
            return false;
        }

        // The crossing packet ends the first file exactly at the cut.
        {
            Packet p = crossing;
            p.granulepos = cut;
            p.eos = true;
            ogg_packet op = p.view();
            ogg_stream_packetin(&first.os, &op);
        }
        if (!first.write(out1, true, afterPage)) {
            err.add("Error writing first output file\n");
            return false;
        }

        // Second part: it starts with the packet before the cut and the
        // crossing packet on one page whose granule trims what lies before.
        ogg_int64_t running = crossing.end - cut;
        ogg_int64_t packetno = 3;
        {
            Packet before = recent.back();
            before.granulepos = 0;
            before.bos = before.eos = false;
            before.packetno = packetno++;
            ogg_packet a = before.view();
            ogg_stream_packetin(&second.os, &a);
            Packet c = crossing;
            c.granulepos = running;
            c.bos = false;
            c.packetno = packetno++;
            ogg_packet b = c.view();
            ogg_stream_packetin(&second.os, &b);
            int pages = 0;
            if (!second.write(out2, true, afterPage, &pages)) {
                err.add("Error writing second output file\n");
                return false;
            }
            for (int extra = 1; extra < pages; ++extra)
                err.add(
                    "ERROR: First two audio packets did not fit into one\n"
                    "       ogg page. File may not decode correctly.\n");
        }

        // Packets after the cut keep their positions, moved back by the cut.
        auto append = [&](std::vector<Packet>& list, const std::vector<long>& durs, ogg_int64_t limit) {
            for (size_t k = 0; k < list.size(); ++k) {
                Packet& p = list[k];
                running += durs[k];
                if (limit >= 0) running = std::min(running, limit);
                p.granulepos = running;
                p.bos = false;
                p.packetno = packetno++;
                ogg_packet op = p.view();
                ogg_stream_packetin(&second.os, &op);
                if (!second.write(out2, false, afterPage)) return false;
            }
            return true;
        };
        {
            std::vector<long> durs;
            ogg_int64_t prevEnd = crossing.end;
            for (const Packet& p : rest) {
                durs.push_back(static_cast<long>(p.end - prevEnd));
                prevEnd = p.end;
            }
            const ogg_int64_t limit = crossingPageGranule >= 0 ? crossingPageGranule - cut : -1;
            if (!append(rest, durs, crossingPageEos ? limit : -1)) {
                err.add("Error writing second output file\n");
                return false;
            }
        }
        eos = crossingPageEos;
        while (!eos) {
            ogg_int64_t g = 0;
            if (!input.nextPage(reader, packets, err, &g, &eos)) break;
            durations.clear();
            for (const Packet& p : packets) durations.push_back(input.duration(p.blocksize));
            if (!append(packets, durations, g >= 0 ? g - cut : -1)) {
                err.add("Error writing second output file\n");
                return false;
            }
        }
        if (!second.write(out2, true, afterPage)) {
            err.add("Error writing second output file\n");
            return false;
        }
        return true;
    }
};

void TOvOggVorbis::SplitProgress(qint64 inputPos) {
    m_progress = inputPos;
    DoProgress(m_progress);
}

bool TOvOggVorbis::Split_vcut(const QString& firstFile, const QString& secondFile, qint64 cutSample) {
    if (m_encoding || m_openCount > 0) return false;
    const qint64 length = GetFileLength(m_fileName);
    ByteStream in;
    if (!in.open(m_fileName, ByteStream::Mode::Read)) {
        DoErrorMsg(QStringLiteral("Couldn't open ") + m_fileName + QStringLiteral(" for reading"));
        return false;
    }
    Output out1, out2;
    if (!out1.open(firstFile)) {
        DoErrorMsg(QStringLiteral("Couldn't open ") + firstFile + QStringLiteral(" for writing"));
        return false;
    }
    if (!out2.open(secondFile)) {
        DoErrorMsg(QStringLiteral("Couldn't open ") + secondFile + QStringLiteral(" for writing"));
        return false;
    }
    DoSplitBegin(length);
    bool ok;
    {
        SplitJob job(*this, in, out1.file, out2.file, std::clamp<qint64>(cutSample, 0, kMaxGranule));
        ok = job.run();
        if (!ok) DoErrorMsg(job.err.text() + QStringLiteral("Processing failed"));
    }
    in.close();
    // The last pages reach the disk only when the files close; both are
    // complete before either replaces an old file.
    if (ok && !out1.file.close()) {
        DoErrorMsg(QStringLiteral("Error writing first output file\nProcessing failed"));
        ok = false;
    } else if (ok && !out2.file.close()) {
        DoErrorMsg(QStringLiteral("Error writing second output file\nProcessing failed"));
        ok = false;
    }
    if (ok) ok = out1.commit() && out2.commit();
    out1.discard();
    out2.discard();
    DoSplitEnd();
    return ok;
}

// ---- Merge ----

struct TOvOggVorbis::MergeJob {
    TOvOggVorbis& owner;
    ByteStream& out;
    ErrorText err;
    PageReader reader;
    std::unique_ptr<Input> firstInput;  // keeps the headers the others must match
    OutStream stream;
    long prevW = 0;  // block size of the last packet written, across inputs
    ogg_int64_t granule = 0;
    ogg_int64_t packetno = 0;
    std::vector<unsigned char> lastTwo[2];  // the last two audio packets written

    bool outputFailed = false;  // the job failed writing, not reading

    MergeJob(TOvOggVorbis& o, ByteStream& d) : owner(o), out(d) {
        reader.onRead = [this](qint64 n) { owner.DoMergeProgress(n); };
    }

    bool writeFailed() {
        err.add("Error writing output file\n");
        outputFailed = true;
        return false;
    }

    long duration(long blocksize) {
        const long d = prevW ? (prevW + blocksize) / 4 : 0;
        prevW = blocksize;
        return d;
    }

    bool putPackets(std::vector<Packet>& packets) {
        for (Packet& p : packets) {
            lastTwo[0] = std::move(lastTwo[1]);
            lastTwo[1] = p.data;
            p.granulepos = std::max<ogg_int64_t>(0, p.end);
            p.bos = false;
            p.packetno = packetno++;
            ogg_packet op = p.view();
            ogg_stream_packetin(&stream.os, &op);
            if (!stream.write(out, false, {})) return false;
        }
        return true;
    }

    // The first input: headers and audio as they are; its end is no longer
    // the end, so its last page is counted forward in full.
    bool copyFirst(ByteStream& in) {
        reader.reset(&in);
        firstInput = std::make_unique<Input>();
        Input& input = *firstInput;
        if (!input.readHeaders(reader, err)) {
            err.add("Error reading headers\n");
            return false;
        }
        stream.start(input.serial);
        for (int i = 0; i < 3; ++i) {
            Packet h = input.headers[i];
            h.bos = i == 0;
            h.eos = false;
            h.granulepos = 0;
            h.packetno = i;
            ogg_packet op = h.view();
            ogg_stream_packetin(&stream.os, &op);
        }
        if (!stream.write(out, true, {})) return writeFailed();
        packetno = 3;
        granule = 0;
        std::vector<Packet> packets;
        std::vector<long> durations;
        bool firstAudioPage = true;
        for (bool eos = false; !eos;) {
            ogg_int64_t g = 0;
            if (!input.nextPage(reader, packets, err, &g, &eos)) break;
            durations.clear();
            for (Packet& p : packets) durations.push_back(duration(p.blocksize));
            placePackets(packets, durations, granule, g, eos, false);
            for (Packet& p : packets) p.eos = false;
            if (!packets.empty()) granule = packets.back().end;
            if (!putPackets(packets)) return writeFailed();
            if (firstAudioPage && !packets.empty()) {
                // A late start is only honoured on a page of its own.
                firstAudioPage = false;
                if (!stream.write(out, true, {})) return writeFailed();
            }
        }
        if (!stream.write(out, true, {})) return writeFailed();
        return true;
    }

    // A further input: packets appended with positions running on from the
    // output; only the last input's end trims.
    bool append(ByteStream& in, bool last) {
        reader.reset(&in);
        Input input;
        if (!input.readHeaders(reader, err)) return false;
        // Packets decode only with the set-up they were made with.
        if (input.headers[0].data != firstInput->headers[0].data ||
            input.headers[2].data != firstInput->headers[2].data) {
            err.add("Input headers differ from the first file's\n");
            return false;
        }
        std::vector<Packet> packets;
        std::vector<long> durations;
        ogg_int64_t own = 0;  // this input's own decoded position, for its end trim
        bool firstPage = true;
        for (bool eos = false; !eos;) {
            ogg_int64_t g = 0;
            if (!input.nextPage(reader, packets, err, &g, &eos)) break;
            durations.clear();
            ogg_int64_t ownSum = 0;
            for (Packet& p : packets) ownSum += input.duration(p.blocksize);
            if (firstPage && !packets.empty()) {
                firstPage = false;
                // The second half of a split starts with the two packets that
                // ended the first half; joined back, they are already there.
                if (packets.size() >= 2 && packets[0].data == lastTwo[0] && packets[1].data == lastTwo[1])
                    packets.erase(packets.begin(), packets.begin() + 2);
            }
            for (Packet& p : packets) durations.push_back(duration(p.blocksize));
            placePackets(packets, durations, granule, -1, true, false);
            if (eos && last && g >= 0 && !packets.empty()) {
                const ogg_int64_t trim = std::max<ogg_int64_t>(0, own + ownSum - g);
                const ogg_int64_t limit = std::max(granule, packets.back().end - trim);
                for (Packet& p : packets) p.end = std::min(p.end, limit);
            }
            for (Packet& p : packets) p.eos = last && p.eos;
            own = (g >= 0 && !eos) ? g : own + ownSum;
            if (!packets.empty()) granule = packets.back().end;
            if (!putPackets(packets)) return writeFailed();
        }
        if (!stream.write(out, true, {})) return writeFailed();
        return true;
    }
};

void TOvOggVorbis::DoMergeProgress(qint64 bytesRead) {
    m_mergeBytes += bytesRead;
    m_progress = m_mergeBytes;
    DoProgress(m_progress);
}

bool TOvOggVorbis::Merge(QStringList& files, const QString& destination) {
    if (destination.isEmpty() || files.size() < 2 || m_encoding || m_openCount > 0) return false;
    qint64 total = 0;
    for (const QString& f : files) total += std::max<qint64>(0, GetFileLength(f));

    ByteStream first;
    if (!first.open(files[0], ByteStream::Mode::Read)) {
        DoErrorMsg(QStringLiteral("Couldn't open ") + files[0] + QStringLiteral(" for reading"));
        return false;
    }
    Output dest;
    if (!dest.open(destination)) {
        DoErrorMsg(QStringLiteral("Couldn't open ") + destination + QStringLiteral(" for writing"));
        return false;
    }
    files[0] = QString::number(first.size());

    DoMergeBegin(total);
    bool ok = true;
    {
        MergeJob job(*this, dest.file);
        for (qsizetype j = 1; j < files.size() && ok; ++j) {
            ByteStream next;
            if (!next.open(files[j], ByteStream::Mode::Read)) {
                DoErrorMsg(QStringLiteral("Couldn't open ") + files[j] + QStringLiteral(" for reading"));
                ok = false;
                break;
            }
            job.err.clear();
            bool stepOk = true;
            if (j == 1 && !job.copyFirst(first)) stepOk = false;
            if (stepOk && !job.append(next, j == files.size() - 1)) {
                if (!job.outputFailed) job.err.add("Error reading second input file\n");
                stepOk = false;
            }
            if (!stepOk) {
                DoErrorMsg(job.err.text() + QStringLiteral("Processing failed"));
                ok = false;
                break;
            }
            files[j] = QString::number(dest.file.size());
            next.close();
            if (j == 1) first.close();
        }
    }
    first.close();
    // The last pages reach the disk only now.
    if (ok && !dest.commit()) {
        DoErrorMsg(QStringLiteral("Error writing output file\nProcessing failed"));
        ok = false;
    }
    dest.discard();
    DoMergeEnd();
    return ok;
}

}  // namespace quillon
