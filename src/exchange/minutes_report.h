// The minutes report of a meeting file, as printing, the previous-meeting
// review and the text export build it (`BuildMinutesReport`): read from the
// saved file, never from the editors, one header group (meeting, date,
// place) in bold and the included rich-text parts with their own formatting
// for every minutes group the file's index lists.
#pragma once

#include <QString>

#include "platform/message_table.h"

class QTextDocument;

namespace quillon {

struct ReportParts {
    bool present = true;
    bool agenda = true;
    bool action = true;
    bool closure = true;
};

// The block offsets after the index marker 0xFAFAFAFA (searched back over the
// last 2000 bytes) with the marker's own offset appended as the last
// boundary; empty when there is no marker.
QList<qint64> ReadMinutesDirectory(const QString& meetingFile);

// Appends the report of meetingFile to doc, whose default font becomes
// Arial 13 pt. A file without the index marker adds nothing.
void BuildMinutesReport(const QString& meetingFile, QTextDocument* doc, const ReportParts& parts,
                        const MessageTable& messages);

// Writes the whole report of meetingFile as RTF to target, beside it first
// and renamed into place when complete. False when it could not be written
// (an older target then stays as it was).
bool ExportMinutesRtf(const QString& meetingFile, const QString& target, const MessageTable& messages);

}  // namespace quillon
