// Helpers of the RTF tests: a readable dump of a document's text and effective formatting.
#pragma once

#include "test_support.h"

#include <QStringList>

#include <ostream>

class QTextDocument;

namespace quillon::test {

// One line per block: "[align]" followed by runs "«text»{attributes}", where
// adjacent characters with equal effective formatting form one run whatever
// the fragments. Attributes: font family, point size, b i u s, #rrggbb, href.
// An empty block shows the formatting of its paragraph mark.
QStringList dumpDocument(const QTextDocument& doc);

// The effective attributes of the character at the first occurrence of `needle`, as in dumpDocument;
// "align=..." of its block is appended. Empty when the needle is not found.
QString attributesAt(const QTextDocument& doc, const QString& needle);

// Fills `doc` with every feature the RTF writer keeps: the default font
// Arial 8 (that of the minutes), bold, italic, underline, strike-out, other
// families and sizes, colours including black, all four alignments, a line
// break, a tab, hyperlinks, an empty paragraph with its own size, Windows-1252
// and other characters (Cyrillic, CJK, an emoji) and RTF's special characters.
void buildAllFeatures(QTextDocument* doc);

}  // namespace quillon::test
