// Where the program and its data files are.
#pragma once

#include <QString>

namespace quillon {

// The running program file (from /proc/self/exe).
QString ProgramFile();

// The folder holding the program's data files (language file, skins, help,
// icons, sounds), ending in "/": share/quillon/ beside an installed program,
// data/ in the build tree; QUILLON_PROGRAM_FOLDER overrides both.
QString ProgramFolder();

}  // namespace quillon
