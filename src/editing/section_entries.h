// What the section editors share: the live sections of a cassette as the
// section list and the Rearrange list show them, and the plan a rearranged
// list hands to the rebuild.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace quillon {

class Cassette;
class OggLengthProvider;

// One live section, in table order.
struct SectionInfo {
    int number = 0;    // its record number (1..65534)
    QString nameText;  // the name field up to its carriage return
    qint64 start = 0;  // its byte range (a compressed section: 0 and its file's size)
    qint64 end = 0;
    int seconds = 0;  // whole seconds, truncated
};

// The live sections of the cassette's table, in table order; durations of
// compressed sections come from lengths. Empty when the table holds none.
std::vector<SectionInfo> ReadSections(Cassette& cassette, OggLengthProvider* lengths);

// "k) " + display text + " (mm:ss)": minutes and seconds with two digits at
// least, minutes not limited.
QString SectionListLine(int k, const QString& nameText, int seconds);

// One section of the rebuilt cassette, in the new order.
struct RebuildEntry {
    QString nameText;  // the record's name text
    // The audio joined into it, in order: byte ranges of the working cassette
    // (uncompressed) or section numbers of the working files (compressed).
    std::vector<std::pair<qint64, qint64>> ranges;
    std::vector<int> numbers;
};

}  // namespace quillon
