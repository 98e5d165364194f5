// Reads RTF as RichEdit/WordPad, Word, LibreOffice and pandoc write it into a
// QTextDocument: text, paragraphs with their alignment, line breaks, tabs, and
// per character bold, italic, underline, strike-out, font, size, colour and
// hyperlink. Everything else (styles, lists as such, tables as such,
// indentation, spacing, pictures, headers, footnotes, hidden text) is dropped;
// list numbers and bullets are kept as the text they show, table cells as
// tab-separated paragraphs.
//
// The input is untrusted: malformed, truncated or hostile data never crashes,
// hangs or recurses; memory stays proportional to the input, and text of a
// broken document is kept as far as it can be recovered.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

class QTextDocument;

namespace quillon {

// True when the data is an RTF document: "{\rtf" after optional blanks and a UTF-8 byte order mark.
bool isRtf(QByteArrayView data);

// Replaces the content of `doc` with the RTF document in `data` (the
// document's default font and other settings stay). Returns false, leaving
// `doc` unchanged, when `data` is not RTF. Characters get an explicit font
// family (when the font table names one), point size, weight, italic,
// underline and strike-out; a foreground only when the RTF gives a colour
// other than "auto"; hyperlinks are anchors with their href.
bool readRtf(QByteArrayView data, QTextDocument* doc);

// The text of an RTF document: paragraphs and line breaks as "\n", tabs kept;
// the same text as readRtf followed by QTextDocument::toPlainText(), without
// needing a QGuiApplication. Nothing when `data` is not RTF.
std::optional<QString> rtfToPlainText(QByteArrayView data);

}  // namespace quillon
