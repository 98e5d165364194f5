// skinmaker: draws the program's data files into a folder laid out as the
// program folder: the skin sets under Skin/ (bitmaps at 1x and 2x, the .set
// files, the audio editor's picture), the tray icons, the document icon, the
// transcription mark and the notification sound; and the program's and the
// meeting file's icons for the desktop's icon theme under icons/. The same
// program always writes the same bytes.
//
//     skinmaker OUTPUT_FOLDER

#include <sys/stat.h>
#include <unistd.h>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>

#include "data_files.h"
#include "skin_art.h"

namespace skinmaker {
namespace {

// The icon theme's names (the desktop entry's Icon= and the MIME type's icon)
// and the sizes of its fixed-size folders.
const QString kProgramIconName = QStringLiteral("org.orvalen.Quillon");
const QString kDocumentIconName = QStringLiteral("application-x-quillon-meeting");
constexpr int kThemeIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// "<base>.<ext>", or "<base>@2x.<ext>" for the double-size picture beside it.
QString sized(const QString& base, int scale, const char* ext) {
    return base + (scale == 2 ? QStringLiteral("@2x.") : QStringLiteral(".")) + QLatin1String(ext);
}

bool writeSkin(const QString& out, const SkinStyle& style, bool withEditor) {
    const QString dir = out + QStringLiteral("/Skin/") + style.name + QLatin1Char('/');
    bool ok = WriteDataFile(out + QStringLiteral("/Skin/") + style.name + QStringLiteral(".set"),
                            SkinSetText(style));
    for (const int scale : {1, 2}) {
        const QImage background = DrawBackground(style, scale);
        ok = ok && WriteDataFile(dir + sized(QStringLiteral("QLNA"), scale, "bmp"), BmpBytes(background));
        ok = ok && WriteDataFile(dir + sized(QStringLiteral("Logo"), scale, "bmp"),
                                 BmpBytes(DrawLogo(style, background, scale)));
        for (const Button& b : Buttons()) {
            for (const bool active : {false, true}) {
                const QString name = b.picture + (active ? QLatin1Char('A') : QLatin1Char('M'));
                ok = ok && WriteDataFile(dir + sized(name, scale, "bmp"),
                                         BmpBytes(DrawButton(style, background, b, active, scale)));
            }
        }
        if (withEditor)
            ok = ok && WriteDataFile(dir + sized(QStringLiteral("Editor"), scale, "tga"),
                                     TgaBytes(DrawEditor(scale)));
    }
    return ok;
}

// The program's and the meeting file's icons for the desktop: icons/quillon.svg
// and icons/qlndoc.svg in the program folder, and the hicolor theme's sizes
// under icons/hicolor/, installed into the system's icon theme.
bool writeThemeIcons(const QString& out) {
    const QString icons = out + QStringLiteral("/icons/");
    const QString hicolor = icons + QStringLiteral("hicolor/");
    const QByteArray program =
        SvgBytes(QStringLiteral("Quillon"), 64, [](QPainter& p) { PaintProgramIcon(p); });
    const QByteArray document =
        SvgBytes(QStringLiteral("Quillon meeting"), 64, [](QPainter& p) { PaintDocumentIcon(p, true); });
    bool ok =
        WriteDataFile(icons + QStringLiteral("quillon.svg"), program) &&
        WriteDataFile(icons + QStringLiteral("qlndoc.svg"), document) &&
        WriteDataFile(hicolor + QStringLiteral("scalable/apps/") + kProgramIconName + QStringLiteral(".svg"),
                      program) &&
        WriteDataFile(
            hicolor + QStringLiteral("scalable/mimetypes/") + kDocumentIconName + QStringLiteral(".svg"),
            document);
    for (const int size : kThemeIconSizes) {
        const QString folder = hicolor + QStringLiteral("%1x%1/").arg(size);
        ok = ok &&
             WriteDataFile(folder + QStringLiteral("apps/") + kProgramIconName + QStringLiteral(".png"),
                           PngBytes(DrawProgramIcon(size))) &&
             WriteDataFile(folder + QStringLiteral("mimetypes/") + kDocumentIconName + QStringLiteral(".png"),
                           PngBytes(DrawDocumentIcon(size)));
    }
    return ok;
}

bool writeProgramFiles(const QString& out) {
    const struct {
        TrayState state;
        const char* active;
        const char* inactive;
    } tray[] = {{TrayState::Idle, "idle1.ico", "idle4.ico"},
                {TrayState::Playing, "play.ico", "idle5.ico"},
                {TrayState::Recording, "record.ico", "idle8.ico"},
                {TrayState::Paused, "pause.ico", "idle7.ico"}};
    bool ok = true;
    for (const auto& t : tray) {
        for (const bool active : {true, false}) {
            QList<QImage> sizes;
            for (const int size : {16, 22, 32}) sizes << DrawTrayIcon(t.state, size, active);
            ok = ok && WriteDataFile(out + QLatin1Char('/') + QLatin1String(active ? t.active : t.inactive),
                                     IcoBytes(sizes));
        }
    }
    QList<QImage> document;
    for (const int size : {16, 32, 48, 64}) document << DrawDocumentIcon(size);
    ok = ok && WriteDataFile(out + QStringLiteral("/qlndoc.ico"), IcoBytes(document));
    ok = ok && writeThemeIcons(out);
    for (const int scale : {1, 2})
        ok = ok && WriteDataFile(out + QLatin1Char('/') + sized(QStringLiteral("TransMark"), scale, "png"),
                                 PngBytes(DrawTranscriptionMark(scale)));
    ok = ok && WriteDataFile(out + QStringLiteral("/limit.wav"), ChimeWave());
    return ok;
}

}  // namespace
}  // namespace skinmaker

int main(int argc, char** argv) {
    // Without a runtime folder Qt makes one itself, with a warning on every run.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/runtime-" + QByteArray::number(getuid());
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Drawing needs no display: the offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: skinmaker OUTPUT_FOLDER\n");
        return 2;
    }
    for (const bool mono : {false, true}) {
        const QFontInfo info(skinmaker::ArtFont(12, false, mono));
        if (!info.family().startsWith(QStringLiteral("DejaVu Sans")))
            std::fprintf(stderr,
                         "skinmaker: DejaVu fonts missing, drawing with %s (install fonts-dejavu-core)\n",
                         qPrintable(info.family()));
    }
    const QString out = args[0];
    const bool ok = skinmaker::writeSkin(out, skinmaker::DefaultStyle(), true) &&
                    skinmaker::writeSkin(out, skinmaker::SlateStyle(), false) &&
                    skinmaker::writeProgramFiles(out);
    return ok ? 0 : 1;
}
