// Subcommands of qlntool. Each returns the process exit code.
#pragma once

#include <QStringList>

namespace qlntool {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

// Sound devices (device_commands.cpp).
int devicesCommand(const QStringList& args);
int captureCommand(const QStringList& args);
int playCommand(const QStringList& args);
int volumeCommand(const QStringList& args);

// The transport on meeting files (transport_commands.cpp).
int recordCommand(const QStringList& args);
int playMeetingCommand(const QStringList& args);

// Meeting files (document_commands.cpp).
int runInfo(const QStringList& args);
int runNew(const QStringList& args);
int runVerify(const QStringList& args);
int runRecover(const QStringList& args);

// Compressing and decompressing meetings (compress_commands.cpp).
int compressCommand(const QStringList& args);
int decompressCommand(const QStringList& args);
// Export and import of audio and minutes (exchange_commands.cpp).
int exportCommand(const QStringList& args);
int importCommand(const QStringList& args);
// Section editing (section_commands.cpp).
int sectionsCommand(const QStringList& args);
int renameCommand(const QStringList& args);
int deleteCommand(const QStringList& args);
int rearrangeCommand(const QStringList& args);
int cutCommand(const QStringList& args);
// Ogg Vorbis files (ogg_command.cpp).
int RunOgg(const QStringList& args);

}  // namespace qlntool
