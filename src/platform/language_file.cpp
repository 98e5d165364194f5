/*
 * Reads a language file whose first lines form an index of name=start,end hexadecimal byte ranges,
 * and returns the text lines of named sections. ReadLanguageIndex must run first: it fills m_file
 * and m_index, which ReadSection, sectionIfComplete and ApplyLanguage then read, and a failed read
 * leaves both empty so every later lookup yields no lines. Each request reads its section from
 * disk again, decodes it by its own byte-order mark, splits it into lines and drops blank lines at
 * both ends.
 */
#include "platform/language_file.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/code_page.h"

namespace quillon {

namespace {

// Blanks and control characters, as the file's writers trimmed them.
QString trimBlanks(const QString& s) {
    // Characters at or below U+0020 (space and every C0 control) count as blanks; an all-blank
    // string comes back empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

std::optional<qint64> parseHex(const QString& s) {
    const QString t = trimBlanks(s);
    // More than 15 digits could exceed qint64 (15 × 4 = 60 bits); no prefix or sign is accepted,
    // so "0x518" fails while "518" gives 1304.
    if (t.isEmpty() || t.size() > 15) return std::nullopt;
    qint64 v = 0;
    for (const QChar c : t) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

// Commas and spaces both separate and empty pieces vanish: "518, 6A0" and "518,,6A0" both give
// ["518", "6A0"].
QStringList splitValue(const QString& v) {
    QStringList items;
    for (const QString& part : v.split(QLatin1Char(','))) {
        for (const QString& item : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) items.append(item);
    }
    return items;
}

QByteArray readBytes(const QString& file, qint64 from, qint64 count) {
    QFile f(file);
    // Empty when the file cannot be opened or the seek fails; near the end of the file fewer than
    // count bytes come back.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from)) return {};
    return f.read(count);
}

}  // namespace

QStringList LanguageFile::SplitLines(const QString& text) {
    QStringList lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && text.at(j) != QLatin1Char('\r') && text.at(j) != QLatin1Char('\n')) ++j;
        lines.append(text.mid(i, j - i));
        // CR LF is one break but LF CR is two: "a\n\rb" gives "a", "", "b"; a final line end adds
        // no empty line.
        if (j < n && text.at(j) == QLatin1Char('\r')) ++j;
        if (j < n && text.at(j) == QLatin1Char('\n')) ++j;
        i = j;
    }
    return lines;
}

QString LanguageFile::DecodeSection(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        QString out;
        // Pairs start after the two mark bytes; an odd last byte has no partner and is skipped.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            out.append(QChar(char16_t(hi << 8 | lo)));
        }
        return out;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // Bytes without a mark go to decodeWindows1252, while the UTF-8 mark is stripped before UTF-8
    // decoding.
    return decodeWindows1252(bytes);
}

bool LanguageFile::ReadLanguageIndex(const QString& file) {
    // Cleared first, so every false return leaves no index behind.
    m_index.clear();
    m_file.clear();
    const QFileInfo fi(file);
    if (!fi.isFile()) return false;
    const qint64 size = fi.size();

    // The first value of the first line is the index length, so a prefix of the standard length is
    // read first just to find it.
    QStringList lines = SplitLines(decodeWindows1252(readBytes(file, 0, kStandardIndexLength)));
    if (lines.isEmpty()) return false;
    const qsizetype eq = lines.first().indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    const QStringList first = splitValue(lines.first().mid(eq + 1));
    const std::optional<qint64> indexLength = first.isEmpty() ? std::nullopt : parseHex(first.first());
    // The length must lie in 1 to the file size; when it differs from the standard length the
    // prefix is read again at exactly that length.
    if (!indexLength || *indexLength <= 0 || *indexLength > size) return false;
    if (*indexLength != kStandardIndexLength)
        lines = SplitLines(decodeWindows1252(readBytes(file, 0, *indexLength)));
    if (lines.isEmpty()) return false;

    // Anything in front of the first name (a byte-order mark) is dropped.
    const qsizetype about = lines.first().indexOf(QLatin1String("About"));
    // Everything from the line start to the first "=" after "About" becomes "About=", so stray
    // decoded characters before the name do not join it; a first line without "About" stays as it
    // is.
    if (about >= 0) {
        const qsizetype at = lines.first().indexOf(QLatin1Char('='), about);
        if (at >= 0) lines.first() = QStringLiteral("About=") + lines.first().mid(at + 1);
    }

    QList<LanguageIndexEntry> entries;
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(QLatin1Char('='));
        // The index ends at the first line without "="; each earlier line must hold start ≤ end ≤
        // file size, or the whole index is rejected.
        if (at < 0) break;
        const QStringList items = splitValue(line.mid(at + 1));
        const auto start = items.size() > 0 ? parseHex(items[0]) : std::nullopt;
        const auto end = items.size() > 1 ? parseHex(items[1]) : std::nullopt;
        if (!start || !end || *start > *end || *end > size) return false;
        // Names longer than kMaxNameLength are cut, so lookups only ever match against the first
        // 31 characters.
        entries.append({line.left(at).left(kMaxNameLength), *start, *end});
    }
    if (entries.isEmpty()) return false;
    m_index = entries;
    m_file = file;
    return true;
}

QStringList LanguageFile::ReadSection(const QString& name) const {
    for (const LanguageIndexEntry& e : m_index) {
        // With duplicate names the first entry in index order wins.
        if (e.name != name) continue;
        // Reads end − start bytes from start, so end is the first byte past the section.
        QStringList lines = SplitLines(DecodeSection(readBytes(m_file, e.start, e.end - e.start)));
        while (!lines.isEmpty() && trimBlanks(lines.first()).isEmpty()) lines.removeFirst();
        while (!lines.isEmpty() && trimBlanks(lines.last()).isEmpty()) lines.removeLast();
        return lines;
    }
    return {};
}

QStringList LanguageFile::sectionIfComplete(const QString& name, int minimumLines) const {
    QStringList lines = ReadSection(name);
    // A minimum of 0 still rejects an empty section.
    if (lines.isEmpty() || lines.size() < minimumLines) return {};
    return lines;
}

void LanguageFile::ApplyLanguage(
    int number, const std::function<void(const LanguageSectionRule&, const QStringList&)>& apply) const {
    for (const LanguageSectionRule& rule : sectionRules()) {
        // Number 0 selects every rule; a number absent from the table selects none.
        if (number != 0 && rule.number != number) continue;
        const QStringList lines = sectionIfComplete(QString::fromLatin1(rule.name), rule.minimumLines);
        // Sections missing from the index or shorter than their minimum never reach apply.
        if (!lines.isEmpty()) apply(rule, lines);
    }
}

const std::vector<LanguageSectionRule>& LanguageFile::sectionRules() {
    // Built once on the first call and shared; ApplyLanguage walks it in this order.
    static const std::vector<LanguageSectionRule> rules = {
        {1, "About", 12},
        {2, "AKS", 89},
        {3, "Audio Editor", 24},
        {4, "Buttons", 8},
        {5, "Cassette", 8},
        {6, "Change", 0},
        {7, "Compress", 8},
        {8, "Double Click", 4},
        {9, "ETP", 1},
        {10, "Export", 24},
        {12, "Name", 5},
        {13, "Print", 7},
        {14, "Rearrange", 19},
        {15, "Rearrange Save", 4},
        {17, "Review", 1},
        {18, "Save", 9},
        {19, "Sections", 4},
        // "Vista" replaces the volume hints when the volume library is missing.
        {20, "Settings", 43, "Vista", 7},
        {22, "Temp", 1},
        {23, "Transcription", 7},
        {24, "Main", 131},
        {25, "Main-Hint", 34},
        {26, "Main-OAC", 0},
        // "Vista" names the volume menu items when the volume library is present.
        {27, "Main-Menus", 55, "Vista", 3},
    };
    return rules;
}

}  // namespace quillon
