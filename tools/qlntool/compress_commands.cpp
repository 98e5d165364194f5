// qlntool compress and decompress: convert a meeting's cassette between its
// uncompressed and its Ogg Vorbis kind.

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "app/document_messages.h"
#include "commands.h"
#include "document/headless_document.h"
#include "document/meeting_document.h"
#include "exchange/cassette_compression.h"
#include "output.h"
#include "platform/message_service.h"
#include "platform/message_table.h"
#include "platform/private_files.h"
#include "platform/settings_store.h"

namespace qlntool {

using namespace quillon;

namespace {

// The quality level new compressed meetings get (the setting "NewOggQuality"
// of the user's settings, 3 without one). Read from a copy, so that a
// malformed file stays where it is.
int defaultQuality() {
    // Reading a copy in a temporary folder means a malformed settings file is never opened where
    // it lies.
    const QString ini = IniSettingsStore::defaultPath();
    if (QFileInfo::exists(ini)) {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("Quillon.ini"));
        if (CopyOwnFile(ini, copy)) {
            bool ok = false;
            const int q = IniSettingsStore(copy).ReadSetting(QStringLiteral("NewOggQuality")).toInt(&ok);
            // Accepts only whole numbers from 0 to 10; any other value, or a failed copy, falls
            // back to 3.
            if (ok && q >= 0 && q <= 10) return q;
        }
    }
    return 3;
}

// An unset quality or rate means the default is used later: the settings' quality or the
// cassette's current rate.
struct Arguments {
    QString file;
    QString target;
    std::optional<int> quality;
    std::optional<int> rate;
};

// FILE [OUT] with --rate and (for compress) --quality; nullopt after a usage error.
std::optional<Arguments> parse(const QString& command, const QStringList& args, bool withQuality) {
    // The quality option appears only in compress's usage; decompress treats --quality as an
    // unknown option.
    const QString usage =
        withQuality ? QStringLiteral("usage: qlntool compress FILE.qln [OUT.qln] [--quality Q] [--rate R]")
                    : QStringLiteral("usage: qlntool decompress FILE.qln [OUT.qln] [--rate R]");
    Arguments a;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool isRate = arg == QLatin1String("--rate");
        const bool isQuality = withQuality && arg == QLatin1String("--quality");
        if (isRate || isQuality) {
            bool ok = false;
            // The value is consumed by moving i forward; a missing or non-numeric value leaves ok
            // false, as in "--rate abc".
            const int v = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok) {
                err(QStringLiteral("qlntool %1: %2 needs a whole number").arg(command, arg));
                return std::nullopt;
            }
            (isRate ? a.rate : a.quality) = v;
        } else if (arg.startsWith(QLatin1String("--"))) {
            err(QStringLiteral("qlntool %1: unknown option %2\n%3").arg(command, arg, usage));
            return std::nullopt;
        } else {
            positional << arg;
        }
    }
    // One or two positional arguments: the meeting and an optional output file.
    if (positional.isEmpty() || positional.size() > 2) {
        err(usage);
        return std::nullopt;
    }
    // Absolute paths make the later file-versus-target comparison independent of how each was
    // spelled.
    a.file = QFileInfo(positional[0]).absoluteFilePath();
    a.target = positional.size() > 1 ? QFileInfo(positional[1]).absoluteFilePath() : a.file;
    // Only the quality is range-checked here; the rate is checked against the cassette once the
    // meeting is open.
    if (a.quality && (*a.quality < 0 || *a.quality > 10)) {
        err(QStringLiteral("qlntool %1: the quality level must be 0 to 10").arg(command));
        return std::nullopt;
    }
    return a;
}

// Lists the offered rates for the error message, for example "8000, 11025, 22050".
QString offeredText(int cassetteRate) {
    QStringList rows;
    for (const OfferedRate& r : OfferedRates(cassetteRate)) rows << QString::number(r.rate);
    return rows.join(QStringLiteral(", "));
}

// The C locale groups digits with commas: 1234567 becomes "1,234,567 bytes".
QString bytes(qint64 n) {
    return QLocale::c().toString(n) + QStringLiteral(" bytes");
}

// Opens the meeting, converts its cassette and saves it to the target (in
// place: written beside the file and renamed over it).
int convert(const QString& command, const QStringList& args, bool compressing) {
    const auto a = parse(command, args, compressing);
    // Exit code 2 means a usage error, and 1 means any later failure.
    if (!a) return 2;
    if (!QFileInfo(a->file).isFile()) {
        err(QStringLiteral("qlntool %1: %2 does not exist").arg(command, a->file));
        return 1;
    }
    // A distinct existing output file is refused; only in-place conversion may replace a file.
    if (a->target != a->file && QFileInfo::exists(a->target)) {
        err(QStringLiteral("qlntool %1: %2 exists (leave OUT out to replace %3 itself)")
                .arg(command, a->target, a->file));
        return 1;
    }

    // The working folder and everything the headless document puts there are removed when work
    // goes out of scope.
    QTemporaryDir work;
    if (!work.isValid()) {
        err(QStringLiteral("qlntool %1: cannot create a working folder").arg(command));
        return 1;
    }
    HeadlessDocument headless(work.path(), printError);
    MeetingDocument& doc = headless.doc();
    // Set before opening so the document carries the settings' quality, which also becomes the
    // default at the quality choice below.
    doc.state.DefaultOggQuality = defaultQuality();
    const OpenResult opened = doc.OpenCore(a->file);
    for (const DocumentError& e : opened.errors) printError(e);
    // The meeting must have opened, and from a file rather than from another source.
    if (!opened || doc.origin() != MeetingOrigin::File) return 1;

    Cassette& cassette = doc.cassette;
    // Read before conversion because CompressCassette and DecompressCassette change the cassette.
    const int fromRate = cassette.SampleRate;
    if (compressing && cassette.isVorbis()) {
        err(QStringLiteral("qlntool compress: %1 is compressed already (Ogg Vorbis, quality %2, %3 Hz)")
                .arg(a->file)
                .arg(cassette.OggQuality)
                .arg(fromRate));
        return 1;
    }
    if (!compressing && !cassette.isVorbis()) {
        err(QStringLiteral("qlntool decompress: %1 is not compressed").arg(a->file));
        return 1;
    }
    if (cassette.SectionCount == 0) {
        err(QStringLiteral("qlntool %1: %2 has no sections").arg(command, a->file));
        return 1;
    }
    // Without --rate the meeting keeps its rate, but that rate still has to be an offered one.
    const int rate = a->rate.value_or(fromRate);
    if (!IsOfferedRate(rate, fromRate)) {
        err(QStringLiteral("qlntool %1: %2 Hz is not offered for a meeting at %3 Hz; choose one of %4")
                .arg(command)
                .arg(rate)
                .arg(fromRate)
                .arg(offeredText(fromRate)));
        return 1;
    }
    const int quality = a->quality.value_or(doc.state.DefaultOggQuality);

    const CompressionResult r =
        compressing ? CompressCassette(doc, rate, quality) : DecompressCassette(doc, rate);
    if (!r) {
        err(QStringLiteral("qlntool %1: %2").arg(command, CompressionErrorText(r.error)));
        return 1;
    }
    // A save result of either Saved or SavedAndClosed counts as success; LowSpace adds the drive
    // to the message.
    const SaveResult saved = doc.SaveMeeting(a->target, MeetingDocument::kComplete);
    for (const DocumentError& e : saved.errors) printError(e);
    if (saved.outcome != SaveResult::Saved && saved.outcome != SaveResult::SavedAndClosed) {
        err(QStringLiteral("qlntool %1: the meeting could not be saved to %2%3")
                .arg(command, a->target,
                     saved.outcome == SaveResult::LowSpace
                         ? QStringLiteral(" (too little space on %1)").arg(saved.drive)
                         : QString()));
        return 1;
    }

    // After decompressing, Channels and BitsPerSample are read from the converted cassette.
    if (compressing)
        out(QStringLiteral("compressed:   %1 sections, %2 Hz to Ogg Vorbis quality %3 at %4 Hz\n")
                .arg(r.sections)
                .arg(fromRate)
                .arg(quality)
                .arg(rate));
    else
        out(QStringLiteral("decompressed: %1 sections to %2 Hz, %3 channel(s), %4 bits\n")
                .arg(r.sections)
                .arg(rate)
                .arg(cassette.Channels)
                .arg(cassette.BitsPerSample));
    // The audio size before and after comes from the conversion result.
    out(QStringLiteral("audio:        %1 -> %2\n").arg(bytes(r.bytesBefore), bytes(r.bytesAfter)));
    out(QStringLiteral("written:      %1\n").arg(a->target));
    return 0;
}

}  // namespace

// Turns the meeting's cassette into Ogg Vorbis, with --quality and --rate allowed.
int compressCommand(const QStringList& args) {
    return convert(QStringLiteral("compress"), args, true);
}

// Turns an Ogg Vorbis cassette back into uncompressed audio, with only --rate allowed.
int decompressCommand(const QStringList& args) {
    return convert(QStringLiteral("decompress"), args, false);
}

}  // namespace qlntool
