// Section tables from outside: as a cassette's trailer and as a footer, with
// look-ups, renaming and the table-end repair on a copy.

#include <QBuffer>

#include "document/section_table.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool footer : {false, true}) {
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        if (const auto t = ReadSectionTable(b, footer)) {
            ReadFormatWord(t->formatWord, 3);
            for (const SectionRecord& r : t->records) {
                const QString name = DecodeNameText(r.nameText());
                UserNameOf(name);
                DisplayTextOf(name);
                WithUserName(name, QStringLiteral("1%"), QStringLiteral("x|y%z"));
            }
        }
        for (int n : {1, 2, kDeletedSection, -1}) LookUpSection(b, footer, n);
    }
    QByteArray copy = bytes;
    QBuffer w(&copy);
    w.open(QIODevice::ReadWrite);
    RepairTableEnd(w, copy.size());
    return 0;
}
