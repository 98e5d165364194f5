// Writes a QTextDocument as plain, conservative RTF in the dialect of the
// Windows RichEdit control (Windows-1252 with \'hh escapes, \uN? for the rest),
// so that RichEdit 2.0 and later, WordPad, Word, LibreOffice and unrtf read it
// and readRtf() reads it back to the same text and formatting.
//
// Kept: paragraphs and their alignment (left, centre, right, justified), line
// breaks (U+2028), tabs, and per character font family, size (rounded to half
// points), bold (weight DemiBold and above), italic, underline, strike-out,
// foreground colour (without alpha) and hyperlinks (anchors with an href, as
// HYPERLINK fields). A property a character format leaves unset is taken from
// the document's default font. Dropped: everything else, such as lists,
// tables (their cells become paragraphs), images, indentation, spacing.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace quillon {

QByteArray writeRtf(const QTextDocument& doc);

}  // namespace quillon
