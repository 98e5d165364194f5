// RTF from outside, as the minutes parts of a meeting file bring it.

#include <QTextDocument>

#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "fuzz_support.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    rtfToPlainText(bytes);
    QTextDocument doc;
    if (readRtf(bytes, &doc)) {
        // What we write of it must read back to the same text.
        const QByteArray again = writeRtf(doc);
        QTextDocument back;
        fuzz::require(readRtf(again, &back) && back.toPlainText() == doc.toPlainText());
    }
    return 0;
}
