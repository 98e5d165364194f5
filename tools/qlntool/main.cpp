// qlntool: inspect and create meeting files, work with Ogg Vorbis files and
// the sound devices from the command line.

#include <sys/stat.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "commands.h"

namespace qlntool {
namespace {

int printVersion(const QStringList&) {
    std::printf("qlntool %s (build %s)\n", QUILLON_VERSION, QUILLON_BUILD);
    return 0;
}

// Every subcommand registers here, one line each.
const Command kCommands[] = {
    {"version", "version", &printVersion},
    {"info", "info FILE.qln [--json]", &runInfo},
    {"new",
     "new FILE.qln [--rate R --channels C --bits B | --ogg --quality Q] [--meeting T] [--date YYYY-MM-DD] "
     "[--place P] [--present F.rtf] [--agenda F.rtf] [--action F.rtf] [--closure F.rtf] [--force]",
     &runNew},
    {"verify", "verify FILE.qln", &runVerify},
    {"recover", "recover OUT.qln [--temp DIR] [--force]", &runRecover},
    {"devices", "devices", &devicesCommand},
    {"capture", "capture OUT.wav --seconds N [--rate R] [--channels C] [--bits B]", &captureCommand},
    {"record",
     "record FILE.qln --seconds N [--section K --at S] [--vor] [--rate R --channels C --bits B | --ogg "
     "[--quality Q]] [--temp DIR]",
     &recordCommand},
    {"play",
     "play IN.wav [--rate R [--in-place]] | play FILE.qln [--section K] [--from S] [--seconds N] [--speed "
     "±STEPS] "
     "[--loop] [--transcription] [--keep-pitch] [--temp DIR]",
     &playCommand},
    {"volume", "volume [--master|--wave|--input] [get|set N|up|down]", &volumeCommand},
    {"compress", "compress FILE.qln [OUT.qln] [--quality Q] [--rate R]", &compressCommand},
    {"decompress", "decompress FILE.qln [OUT.qln] [--rate R]", &decompressCommand},
    {"export",
     "export FILE.qln OUT [--section N | --all | --separate] [--format wav|ogg|mp3] [--rate R] [--channels "
     "C] "
     "[--quality Q] [--bitrate K] | export FILE.qln OUT.rtf --minutes",
     &exportCommand},
    {"import", "import FILE.qln IN...", &importCommand},
    {"sections", "sections FILE.qln [--json]", &sectionsCommand},
    {"rename", "rename FILE.qln N TEXT [--temp DIR]", &renameCommand},
    {"delete", "delete FILE.qln N|--all [--temp DIR]", &deleteCommand},
    {"rearrange", "rearrange FILE.qln --order 3,1,2 [--merge 1+2]... [--temp DIR]", &rearrangeCommand},
    {"cut", "cut FILE.qln --section N --from S --to S [--temp DIR]", &cutCommand},
    {"ogg", "ogg info|encode|decode|split|join ...", &RunOgg},
};

void printUsage(FILE* to) {
    std::fprintf(to,
                 "usage: qlntool <command> [arguments]\n"
                 "       qlntool --help | --version\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  qlntool %s\n", c.usage);
}

}  // namespace
}  // namespace qlntool

int main(int argc, char** argv) {
    // A file-size limit then fails the write, which every command reports,
    // instead of killing the tool in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a runtime folder Qt makes one itself, with a warning on every run.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/runtime-" + QByteArray::number(getuid());
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Rich text needs the GUI library's fonts, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // The usage on request goes to stdout and succeeds; without a command it
    // is an error (status 2, the usage on stderr), as for an unknown command.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        qlntool::printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) return qlntool::printVersion({});
    const QString name = args.takeFirst();
    for (const qlntool::Command& c : qlntool::kCommands) {
        if (name == QLatin1String(c.name)) return c.run(args);
    }
    std::fprintf(stderr, "qlntool: unknown command '%s'\n", qPrintable(name));
    qlntool::printUsage(stderr);
    return 2;
}
