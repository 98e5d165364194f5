// Subcommands of qlntool. Each returns the process exit code.
#pragma once

#include <QStringList>

namespace qlntool {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

// ogg_command.cpp
int RunOgg(const QStringList& args);

}  // namespace qlntool
