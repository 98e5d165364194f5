/*
 * Turns a QTextDocument into comparable strings for the RTF tests, and builds one document that
 * exercises the formatting the writer can express, for use as round-trip input. dumpDocument gives
 * one line per block and attributesAt gives the format at a found needle; both use the same
 * attribute text, so probes and dumps share one vocabulary. A property the format does not set
 * falls back to the document's default font, so formats compare equal however they were stored.
 */
#include "rtf_test_util.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace quillon::test {

namespace {

// The order is fixed: family, point size, then b, i, u and s, then colour and href. A weight of
// DemiBold or more counts as bold. A colour appears only when the foreground is set, so an
// explicit black shows as #000000 while an unset one shows nothing.
QString attributes(const QTextCharFormat& f, const QFont& def) {
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    QStringList a;
    a << (families.isEmpty() ? def.family() : families.first());
    a << QString::number(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF());
    if ((f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : def.weight()) >= QFont::DemiBold) a << "b";
    if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : def.italic()) a << "i";
    if (f.hasProperty(QTextFormat::FontUnderline) || f.hasProperty(QTextFormat::TextUnderlineStyle)
            ? f.fontUnderline()
            : def.underline())
        a << "u";
    if (f.hasProperty(QTextFormat::FontStrikeOut) ? f.fontStrikeOut() : def.strikeOut()) a << "s";
    if (f.hasProperty(QTextFormat::ForegroundBrush)) a << f.foreground().color().name();
    if (f.isAnchor()) a << "href=" + f.anchorHref();
    return a.join(' ');
}

QString alignment(const QTextBlock& b) {
    // The mask drops the vertical bits; centre is tested first, and anything else, including an
    // unset alignment, reads as left.
    const Qt::Alignment h = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter) return "center";
    if (h & Qt::AlignJustify) return "justify";
    if (h & Qt::AlignRight) return "right";
    return "left";
}

// Makes line separators and tabs visible in a dump line, where the raw characters would be hard to
// read.
QString visible(QString s) {
    s.replace(QChar::LineSeparator, "<br>");
    s.replace('\t', "<tab>");
    return s;
}

}  // namespace

QStringList dumpDocument(const QTextDocument& doc) {
    const QFont def = doc.defaultFont();
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = "[" + alignment(b) + "]";
        // A length of 1 is only the block separator, so an empty paragraph shows its block
        // character format, the formatting of its paragraph mark.
        if (b.length() <= 1) {
            line += "{" + attributes(b.charFormat(), def) + "}";
        } else {
            QString run, runAttrs;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QString a = attributes(it.fragment().charFormat(), def);
                // Adjacent fragments whose attribute text is equal are merged, because Qt can
                // split fragments on properties this text does not show.
                if (a != runAttrs && !run.isEmpty()) {
                    line += "«" + visible(run) + "»{" + runAttrs + "}";
                    run.clear();
                }
                runAttrs = a;
                run += it.fragment().text();
            }
            if (!run.isEmpty()) line += "«" + visible(run) + "»{" + runAttrs + "}";
        }
        lines << line;
    }
    return lines;
}

// Returns an empty string when the needle is absent, so a missing probe fails as a mismatch.
QString attributesAt(const QTextDocument& doc, const QString& needle) {
    const QTextCursor found = doc.find(needle, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull()) return {};
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // A cursor reports the format of the character before its position, so start + 1 gives the
    // first character of the match.
    c.setPosition(found.selectionStart() + 1);
    return attributes(c.charFormat(), doc.defaultFont()) + " align=" + alignment(c.block());
}

// Covers explicit black next to unset colour, two adjacent links with the same href but different
// formats, a line separator inside one paragraph, an empty paragraph that carries only a 20-point
// mark format, and text with braces, a backslash and a semicolon that RTF must escape.
void buildAllFeatures(QTextDocument* doc) {
    doc->clear();
    // Arial 8 is the default, so runs using plain() inherit it, while set runs differ from it
    // visibly.
    doc->setDefaultFont(QFont("Arial", 8));
    QTextCursor c(doc);
    auto run = [&](const QString& text, auto&& set) {
        QTextCharFormat f;
        set(f);
        c.insertText(text, f);
    };
    auto plain = [&](const QString& text) { c.insertText(text, QTextCharFormat()); };
    auto paragraph = [&](Qt::Alignment align) {
        QTextBlockFormat b;
        b.setAlignment(align);
        c.insertBlock(b, QTextCharFormat());
    };

    plain("Plain ");
    run("bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    plain(" ");
    run("italic", [](QTextCharFormat& f) { f.setFontItalic(true); });
    plain(" ");
    run("underlined", [](QTextCharFormat& f) { f.setFontUnderline(true); });
    plain(" ");
    run("struck", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    plain(" ");
    run("Courier14", [](QTextCharFormat& f) {
        f.setFontFamilies({"Courier New"});
        f.setFontPointSize(14);
    });
    plain(" ");
    run("red", [](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); });
    plain(" ");
    run("black", [](QTextCharFormat& f) { f.setForeground(QColor(0, 0, 0)); });
    plain(" ");
    run("everything", [](QTextCharFormat& f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
        f.setFontFamilies({"Times New Roman"});
        f.setFontPointSize(20);
        f.setForeground(QColor(0, 0, 255));
    });
    plain(".");

    paragraph(Qt::AlignHCenter);
    plain(QString("Centred") + QChar(QChar::LineSeparator) + "second line");
    paragraph(Qt::AlignRight);
    plain("Right\ttabbed");
    paragraph(Qt::AlignJustify);
    plain("Justified with a ");
    run("link", [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref("https://example.org/minutes?id=7&x=1");
        f.setFontUnderline(true);
        f.setForeground(QColor(5, 99, 193));
    });
    plain(" and a ");
    run("bold", [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref("https://example.org/second");
        f.setFontWeight(QFont::Bold);
    });
    run(" link", [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref("https://example.org/second");
    });
    plain(".");

    paragraph(Qt::AlignLeft);
    // The empty paragraph's mark format is the only thing it carries, so a round trip must keep
    // this 20-point size.
    c.setBlockCharFormat([] {
        QTextCharFormat f;
        f.setFontPointSize(20);
        return f;
    }());
    paragraph(Qt::AlignLeft);
    plain(QString::fromUtf8("Café — “quotes” € Привет 日本 😀 1\u00a0200"));
    paragraph(Qt::AlignLeft);
    plain("Specials: back\\slash {braces} ; semicolon");
    paragraph(Qt::AlignLeft);
    plain("The end");
}

}  // namespace quillon::test
