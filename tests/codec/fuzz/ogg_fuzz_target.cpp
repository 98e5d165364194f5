// Fuzz target: corrupt and truncated Ogg data through the decoder (with
// conversion and jumps), split and merge. Nothing may crash, hang or touch
// memory out of bounds; refusing the input is fine.

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/ogg_vorbis.h"
#include "platform/byte_stream.h"

namespace {

using quillon::ByteStream;
using quillon::TOvOggVorbis;

// One scratch folder per process, named by pid so that parallel fuzz jobs do not share files, made
// on first use.
const QString& workDir() {
    static const QString dir = [] {
        QString d = QDir::tempPath() + QStringLiteral("/quillon-ogg-fuzz-") + QString::number(::getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

QString file(const char* name) {
    return workDir() + QLatin1Char('/') + QLatin1String(name);
}

void decode(const QString& name, std::uint8_t knob) {
    TOvOggVorbis ogg;
    // Four bits of the knob choose conversion, channel count, rate and sample width, so inputs are
    // decoded into several output forms.
    ogg.SetConvertPCMOnDecode(knob & 1);
    ogg.SetChannels(knob & 2 ? 1 : 2);
    ogg.SetSampleRate(knob & 4 ? 22050 : 44100);
    ogg.SetBits(knob & 8 ? 8 : 16);
    try {
        if (!ogg.PrepareDecode(name)) return;
    } catch (const quillon::EInvalidFile&) {
        return;
    }
    // Seven bytes over 4096, so that reads do not line up with sample or page sizes.
    std::vector<char> buf(4096 + 7);
    // Enough for every valid corpus file, bounded for inputs that claim hours.
    qint64 budget = 8 << 20;
    qint64 n;
    while (budget > 0 && (n = ogg.Decode(buf.data(), static_cast<qint64>(buf.size()))) > 0) budget -= n;
    const qint64 raw = ogg.TotalInRawBytes();
    // Jumps by raw bytes, PCM samples, seconds and PCM bytes in turn, reading after each of the
    // first three that succeeds. The Tell calls then query the position left by the final jump.
    if (ogg.JumpInRawBytes(static_cast<quint64>(raw / 2))) ogg.Decode(buf.data(), 4096);
    if (ogg.JumpInPCMSamples(static_cast<quint64>(ogg.TotalInPCMSamples() / 3))) ogg.Decode(buf.data(), 1000);
    if (ogg.JumpInSeconds(ogg.TotalInSeconds() * 0.9)) ogg.Decode(buf.data(), 4096);
    ogg.JumpInPCMBytes(static_cast<quint64>(knob) * 1000);
    ogg.TellInPCMSamples();
    ogg.TellInPCMBytes();
    ogg.TellInRawBytes();
    ogg.TellInSeconds();
    ogg.FinishDecode();
}

void splitAndMerge(const QString& name, std::uint8_t knob) {
    TOvOggVorbis ogg;
    QString errors;
    // Collects error messages; their text is not checked.
    ogg.OnErrorMsg = [&](TOvOggVorbis&, const QString& text) { errors += text; };
    ogg.SetFileName(name);
    // Split points run from 1 to 24736 (1 + 255 × 97) and vary with the input.
    ogg.Split_vcut(file("a.ogg"), file("b.ogg"), 1 + static_cast<qint64>(knob) * 97);
    try {
        // Splits at half the file's length in raw bytes; an EInvalidFile thrown for a broken input
        // is caught and ignored.
        ogg.Split(file("c.ogg"), file("d.ogg"), ByteStream::fileLength(name) / 2, quillon::ctRawBytes);
    } catch (const quillon::EInvalidFile&) {
    }
    // Merges the input with itself and with one split output.
    QStringList list{name, name, file("b.ogg")};
    ogg.Merge(list, file("m.ogg"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = file("input.ogg");
    ByteStream out;
    if (!out.open(input, ByteStream::Mode::Create)) return 0;
    out.write(data, static_cast<qint64>(size));
    out.close();
    // The middle byte serves as the knob, so changing the content also changes the settings; an
    // empty input uses 0.
    const std::uint8_t knob = size > 0 ? data[size / 2] : 0;
    decode(input, knob);
    splitAndMerge(input, knob);
    // Removes the outputs so the next input cannot read this one's results; input.ogg is recreated
    // for each input.
    for (const char* f : {"a.ogg", "b.ogg", "c.ogg", "d.ogg", "m.ogg"}) ByteStream::remove(file(f));
    return 0;
}
