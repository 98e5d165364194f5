// qlntool ogg: the Ogg Vorbis component from the command line, for users and
// for checks against the standard Ogg Vorbis tools.

#include <QStringList>
#include <cstdio>

#include "codec/ogg_vorbis.h"
#include "commands.h"
#include "platform/byte_stream.h"

namespace qlntool {
namespace {

using quillon::TOvOggVorbis;

// Sends every message the component reports to stderr, one per line. join uses this handler, while
// split installs its own that also notes a message was printed.
void bindErrors(TOvOggVorbis& ogg) {
    ogg.OnErrorMsg = [](TOvOggVorbis&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
}

// Exit status 2 marks a malformed command line, apart from the 1 that each subcommand returns when
// its work fails.
int usage() {
    std::fprintf(stderr,
                 "usage: qlntool ogg info FILE.ogg\n"
                 "       qlntool ogg encode IN.wav OUT.ogg [--quality Q]   (Q: 0 to 10, default 3)\n"
                 "       qlntool ogg decode IN.ogg OUT.wav [--bits 8|16]\n"
                 "       qlntool ogg split IN.ogg OUT1.ogg OUT2.ogg (--sample N | --raw-byte B)\n"
                 "       qlntool ogg join OUT.ogg IN1.ogg IN2.ogg ...\n");
    return 2;
}

// Takes the first occurrence of name and the word after it out of args, so callers can check how
// many positional words remain. When name is absent or is the last word, args and *value stay
// untouched and the caller's default stands. For example, "in.wav out.ogg --quality" keeps three
// words, and encode's size check then fails.
bool takeOption(QStringList& args, const QString& name, QString* value) {
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size()) return false;
    *value = args[i + 1];
    args.remove(i, 2);
    return true;
}

int info(const QStringList& args) {
    if (args.size() != 1) return usage();
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    // A file that cannot be prepared ends with status 1, and no message comes from this function.
    if (!ogg.PrepareDecode(args[0])) return 1;
    std::printf("file: %s\n", qPrintable(args[0]));
    std::printf("rate: %d\nchannels: %d\n", ogg.SampleRate(), ogg.Channels());
    std::printf("samples: %lld\nraw bytes: %lld\nseconds: %.3f\n",
                static_cast<long long>(ogg.TotalInPCMSamples()),
                static_cast<long long>(ogg.TotalInRawBytes()), ogg.TotalInSeconds());
    std::printf("first stream seconds: %d\n", ogg.Time());
    std::printf("bitrate nominal: %d\nbitrate upper: %d\nbitrate lower: %d\n", ogg.NominalBitrate(),
                ogg.MaxBitrate(), ogg.MinBitrate());
    for (const QString& c : ogg.Comments()) std::printf("comment: %s\n", qPrintable(c));
    // Closes the decode that PrepareDecode opened, once every value has been printed.
    ogg.FinishDecode();
    return 0;
}

int encode(QStringList args) {
    QString q = QStringLiteral("3");
    takeOption(args, QStringLiteral("--quality"), &q);
    bool ok = false;
    // Quality is given as 0 to 10 and handed to the encoder divided by ten: the default "3"
    // becomes 0.3f and "--quality 7.5" becomes 0.75f.
    const double level = q.toDouble(&ok);
    if (!ok || args.size() != 2) return usage();
    // The encoder writes over a file without cutting it: the new file is
    // made beside and put in place whole, so nothing of an old, longer file
    // stays behind its end (and a failed encode leaves the old file).
    const QString target = args[1];
    const QString beside = target + QStringLiteral(".part");
    // A .part file left by an earlier run is removed first, because the encoder would write over
    // it without cutting it.
    quillon::ByteStream::remove(beside);
    TOvOggVorbis ogg;
    ogg.SetFileName(beside);
    ogg.SetEncOffset(0);
    // The || short-circuits, so the part file replaces the target only after a successful encode.
    // On either failure the part file is removed and the target is not touched.
    if (!ogg.WavEncode(args[0], static_cast<float>(level * 0.1)) ||
        !quillon::ByteStream::replace(beside, target)) {
        quillon::ByteStream::remove(beside);
        std::fprintf(stderr, "qlntool: could not encode %s into %s (not a PCM WAV file, or unwritable)\n",
                     qPrintable(args[0]), qPrintable(target));
        return 1;
    }
    return 0;
}

int decode(QStringList args) {
    QString bits = QStringLiteral("16");
    takeOption(args, QStringLiteral("--bits"), &bits);
    // Only the words "8" and "16" are accepted, so the toInt below always gets a valid number.
    if (args.size() != 2 || (bits != QLatin1String("8") && bits != QLatin1String("16"))) return usage();
    TOvOggVorbis ogg;
    ogg.SetConvertPCMOnDecode(false);
    ogg.SetBits(bits.toInt());
    ogg.SetFileName(args[0]);
    if (!ogg.DecodeToWav(args[1])) {
        std::fprintf(stderr, "qlntool: could not write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}

int split(QStringList args) {
    QString value;
    quillon::TCutType type;
    // --sample is looked for first. If both options are given, "--raw-byte B" stays in args and
    // the three-file check below sends the user to usage.
    if (takeOption(args, QStringLiteral("--sample"), &value))
        type = quillon::ctPCMSamples;
    else if (takeOption(args, QStringLiteral("--raw-byte"), &value))
        type = quillon::ctRawBytes;
    else
        return usage();
    bool ok = false;
    // The cut position is read as 64 bits, so byte offsets beyond 2 GiB still parse.
    const qint64 pos = value.toLongLong(&ok);
    if (!ok || args.size() != 3) return usage();
    TOvOggVorbis ogg;
    // Set by the handler below, this tells a failure the component explained apart from one it did
    // not. Only an unexplained failure gets the generic message about the position.
    bool reported = false;
    ogg.OnErrorMsg = [&](TOvOggVorbis&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        reported = true;
    };
    if (!ogg.FileSplit(args[0], args[1], args[2], pos, type)) {
        if (!reported)
            std::fprintf(stderr, "qlntool: cut position %s is outside the stream\n", qPrintable(value));
        return 1;
    }
    return 0;
}

int join(const QStringList& args) {
    if (args.size() < 3) return usage();
    // args[0] is the output file, so at least two inputs follow it, and they are passed on in the
    // order given.
    QStringList inputs = args.mid(1);
    TOvOggVorbis ogg;
    bindErrors(ogg);
    return ogg.Merge(inputs, args[0]) ? 0 : 1;
}

}  // namespace

int RunOgg(const QStringList& arguments) {
    // A copy is made so the subcommand word can be taken off the front.
    QStringList args = arguments;
    if (args.isEmpty()) return usage();
    const QString sub = args.takeFirst();
    try {
        if (sub == QLatin1String("info")) return info(args);
        if (sub == QLatin1String("encode")) return encode(args);
        if (sub == QLatin1String("decode")) return decode(args);
        if (sub == QLatin1String("split")) return split(args);
        if (sub == QLatin1String("join")) return join(args);
    } catch (const quillon::EInvalidFile& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return usage();
}

}  // namespace qlntool
