// Opening the working files of a meeting with the access and sharing modes the
// program has always used.
#pragma once

#include <QFile>
#include <QString>
#include <memory>

#include "platform/messenger.h"

namespace quillon {

// Access modes, sharing modes and "create", combined with "|".
enum WorkingFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,  // create or truncate; read-write, no sharing
};

// What a failed open in mode could not do: open an existing file (the read
// modes) or create or write one (all others).
enum class WorkingFileError { CannotOpen, CannotCreate };

// Opens path in mode. On failure returns nullptr and sets *error (when given)
// to what failed; the caller abandons its operation and passes the kind on.
//
// Writing modes open only a plain file of the user's own, never through a
// symbolic link; create makes a fresh file with mode 0600 (private_files.h).
// Reading modes open what the path names (the meeting file being opened
// may be a link or another user's file).
//
// Sharing on Linux: "deny write" takes an advisory lock (exclusive for a
// writer, shared for a reader), so two handles of this program that would
// have excluded each other still do; other programs are not held back.
std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, WorkingFileError* error);

// The text of such a failure: "Cannot Open File: %1" or "Cannot Create File:
// %1" of the conversion texts, with the path.
QString WorkingFileErrorText(WorkingFileError error, const QString& path, const ConversionTexts& texts);

// OpenWorkingFile that shows the failure's text in an error box, for the
// program's own code above the document (the settings' folder probe).
std::unique_ptr<QFile> OpenWorkingFile(const QString& path, unsigned mode, const Messenger& messenger);

// The same without a message box, for callers that report failures their own way.
std::unique_ptr<QFile> TryOpenWorkingFile(const QString& path, unsigned mode);

}  // namespace quillon
