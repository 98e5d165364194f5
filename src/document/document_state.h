// State of the open meeting shared by the cassette, the meeting file and the
// minutes; the main window owns one.
#pragma once

#include <QString>

namespace quillon {

struct DocumentState {
    QString CurrentQLNFile;
    // 0: the cassette kind comes from the meeting file or the settings;
    // 2: compressed is forced (after a compression).
    int CassetteKindOverride = 0;
    bool NewFilesAreOgg = false;  // setting "NewFileType"
    int DefaultOggQuality = 3;    // setting "NewOggQuality"
    bool PackCassette = true;     // setting "PackCassette"
    bool CassetteIn = false;      // a meeting is open
    bool Modified = false;
    bool LockedForRecording = false;
    bool Busy = false;
    // Ticker colour prefixes, a decimal colour and "%" (from the skin).
    QString mnameTextColor1 = QStringLiteral("0%");
    QString mnameTextColor2 = QStringLiteral("0%");
    QString mnameTextColor3 = QStringLiteral("0%");
    QString mnameTextColor4 = QStringLiteral("0%");
};

}  // namespace quillon
