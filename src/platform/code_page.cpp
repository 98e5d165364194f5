/*
 * Converts between bytes in Windows code pages and QString. Windows-1252 uses a table for bytes
 * 0x80 to 0x9F and maps every other byte to the same code point. Other code pages go through iconv
 * handles that CodePageDecoder opens on first use and caches per code page, including a null entry
 * for pages iconv lacks, so a failed lookup is not repeated. decode tries pure ASCII, UTF-8 and
 * 1252 before iconv.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace quillon {

namespace {

// Bytes 80..9F of Windows-1252; the rest of the upper half is Latin-1.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only bytes 0x80 to 0x9F differ from Latin-1; every other byte maps to the code point of the same
// value.
char16_t char1252(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : char16_t(b);
}

// Maps a code page number to the name given to iconv. Numbers not listed give nullptr, which
// decode treats as 1252.
const char* iconvName(int codePage) {
    switch (codePage) {
        case 437:
            return "CP437";
        case 850:
            return "CP850";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        case 1361:
            return "CP1361";
        case 10000:
            return "MACINTOSH";
        default:
            return nullptr;
    }
}

}  // namespace

QString decodeWindows1252(QByteArrayView bytes) {
    // One UTF-16 unit per byte, so the string is sized up front and filled in place.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = char1252(static_cast<unsigned char>(bytes[i]));
    return out;
}

int windows1252Byte(char16_t c) {
    // ASCII and A0 to FF map to themselves. Anything else is looked up among the 32 table entries,
    // where index i gives byte 0x80 + i; for example, index 5 gives 0x85.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c) return 0x80 + i;
    return -1;
}

QByteArray encodeWindows1252(QStringView text, char replacement) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = windows1252Byte(c);
        if (b >= 0) {
            out.append(char(b));
            continue;
        }
        out.append(replacement);
        // A surrogate pair gets one replacement, not two, by skipping its low half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
    return out;
}

CodePageDecoder::~CodePageDecoder() {
    for (const Entry& e : m_converters)
        if (e.handle) iconv_close(static_cast<iconv_t>(e.handle));
}

void* CodePageDecoder::converter(int codePage) {
    // Linear search over one entry for each code page asked for so far.
    for (const Entry& e : m_converters)
        if (e.codePage == codePage) return e.handle;
    void* handle = nullptr;
    if (const char* name = iconvName(codePage)) {
        // UTF-16 in native byte order, so iconv's output can be copied directly into QString's
        // char16_t units.
        const char* target = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
        iconv_t cd = iconv_open(target, name);
        if (cd != reinterpret_cast<iconv_t>(-1)) handle = cd;
    }
    // Cached even when null, so iconv is asked about an unknown code page only once.
    m_converters.push_back({codePage, handle});
    return handle;
}

QString CodePageDecoder::decode(QByteArrayView bytes, int codePage) {
    if (bytes.isEmpty()) return {};
    bool ascii = true;
    // Pure ASCII needs no conversion and goes straight to fromLatin1.
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return QString::fromLatin1(bytes);
    if (codePage == 65001) return QString::fromUtf8(bytes);
    void* handle = codePage == 1252 ? nullptr : converter(codePage);
    if (!handle) return decodeWindows1252(bytes);

    iconv_t cd = static_cast<iconv_t>(handle);
    // Clears any shift state left by an earlier call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // No code page here yields more than one UTF-16 unit per byte, but leave
    // room for a converter that composes or decomposes differently.
    QString out(bytes.size() * 2 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* outStart = reinterpret_cast<char*>(out.data());
    char* dst = outStart;
    // outLeft counts bytes, two for each UTF-16 unit.
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        // A return other than -1 means all the remaining input was converted.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1)) break;
        if (errno == E2BIG || outLeft < 2) break;  // cannot happen with the room above
        // An invalid or truncated sequence: one replacement character, go on after its first byte.
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(dst, &replacement, 2);
        dst += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        // Clears the state after the bad byte before conversion resumes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // dst advanced in bytes, so halving gives the number of UTF-16 units written.
    out.truncate((dst - outStart) / 2);
    return out;
}

}  // namespace quillon
