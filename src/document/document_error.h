// What went wrong in the meeting document, as the program around it learns
// it: a kind and what it concerns. The program chooses the words and how to
// show them.
#pragma once

#include <QList>
#include <QString>

#include "platform/working_file.h"

namespace quillon {

enum class DocumentErrorKind {
    NotAMeetingFile,     // the name does not end in "qln"
    MissingFile,         // nothing at the path; argument: the path
    NoSpaceToUnpack,     // the working folder is too full to unpack into; argument: its drive
    CannotOpenCassette,  // the unpacked cassette did not open; argument: the meeting file
    CorruptMeetingFile,  // the meeting file could not be unpacked; argument: the path
    // The section table is unusable: the meeting opened with an empty
    // cassette and its minutes; argument: the file name.
    CorruptTable,
    ReadOnlyMedium,  // the folder to save in cannot be written
    // Space ran short: the working cassette itself became the saved file and
    // the meeting was closed; argument: the drive.
    SavedByMoving,
    CannotOpenFile,    // a working file did not open; argument: its path
    CannotCreateFile,  // a working file or a new meeting file could not be created; argument: its path
};

struct DocumentError {
    DocumentErrorKind kind;
    QString argument;

    bool operator==(const DocumentError&) const = default;
};

// What went wrong during one command, in the order it happened.
using DocumentErrors = QList<DocumentError>;

// A working file that did not open or could not be created.
inline DocumentError WorkingFileFailure(WorkingFileError error, const QString& path) {
    return {error == WorkingFileError::CannotOpen ? DocumentErrorKind::CannotOpenFile
                                                  : DocumentErrorKind::CannotCreateFile,
            path};
}

}  // namespace quillon
