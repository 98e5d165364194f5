// Output of the meeting-file commands: plain text on stdout, a line on
// stderr, and a document failure as the program's box words it, on stderr
// (document_commands.cpp).
#pragma once

#include <QString>

#include "document/document_error.h"

namespace qlntool {

void out(const QString& s);
void err(const QString& s);
void printError(const quillon::DocumentError& error);

}  // namespace qlntool
