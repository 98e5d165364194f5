// 8-bit Windows code pages, for text written by Windows programs: RTF's \'hh
// escapes and anything else stored in the "ANSI" code page of the writer.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

namespace quillon {

// Windows-1252 ("ANSI" of Western Windows). The five unassigned bytes (81, 8D,
// 8F, 90, 9D) decode to the C1 controls of the same value, as Windows does.
QString decodeWindows1252(QByteArrayView bytes);

// The Windows-1252 byte of one UTF-16 unit, or -1 when 1252 cannot hold it.
int windows1252Byte(char16_t c);

// Each character 1252 cannot hold (a surrogate pair counts as one) becomes `replacement`.
QByteArray encodeWindows1252(QStringView text, char replacement = '?');

// Decodes any Windows code page: 1252 and UTF-8 (65001) built in, the others
// through the C library's iconv. A code page iconv does not know decodes as
// 1252, and bytes that are invalid in the code page become U+FFFD.
// Keeps its iconv handles open until destroyed; one decoder per thread.
class CodePageDecoder {
public:
    CodePageDecoder() = default;
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;
    ~CodePageDecoder();

    QString decode(QByteArrayView bytes, int codePage);

private:
    void* converter(int codePage);

    struct Entry {
        int codePage;
        void* handle;  // iconv_t, or nullptr when iconv lacks the code page
    };
    std::vector<Entry> m_converters;
};

}  // namespace quillon
