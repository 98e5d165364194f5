// qlntool: inspect and create meeting files, work with Ogg Vorbis files and
// the sound devices from the command line.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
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
    {"ogg", "ogg info|encode|decode|split|join ...", &RunOgg},
};

void printUsage(FILE* to) {
    std::fprintf(to, "usage: qlntool <command> [arguments]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  qlntool %s\n", c.usage);
}

}  // namespace
}  // namespace qlntool

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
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
