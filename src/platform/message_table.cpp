/*
 * Holds the program's message texts and the conversion error texts, each addressed by index, with
 * built-in English lists and a way to replace them with lines from a language file section.
 * MessageTable and ConversionTexts both start with their built-ins, return an empty string for any
 * index out of range, and swap their whole list at once rather than line by line. FillPlaceholder
 * and JoinLines turn entries into finished text: one fills a single "%1", the other joins several
 * entries with CR LF for multi-line boxes.
 */
#include "platform/message_table.h"

namespace quillon {

// Only the first "%1" is replaced and value goes in as is, so a second "%1" stays, whereas
// QString::arg would fill every one; FillPlaceholder("Printing %1", "a.qln") gives "Printing
// a.qln", and text without "%1" comes back unchanged.
QString FillPlaceholder(const QString& text, const QString& value) {
    const qsizetype at = text.indexOf(QLatin1String("%1"));
    if (at < 0) return text;
    QString out = text;
    out.replace(at, 2, value);
    return out;
}

// An empty list gives an empty string and a single line gets no separator.
QString JoinLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

namespace {

// "Quillon" and "QLN" are the product name and its abbreviation; entry 96 is
// unused but keeps its place.
const char16_t* const kBuiltInMessages[MessageTable::kSize] = {
    u"Quillon",  // 0
    u"Skin files demaged!",  // 1
    u"Error: Out of Memory",  // 2
    u"Quillon can not start playback because access to the sound card output is blocked by another program.",  // 3
    u"You have to close that program first and then try again.",  // 4
    u"Quillon - Error #%1",  // 5
    u"Windows reported an error associated with the sound card so Quillon can not start playback.",  // 6
    u"Check your sound card and look for possible conflicts in Device Manager.",  // 7
    u"Restart your computer if necessary.",  // 8
    u"Quillon can not start playback because sound card driver is not present.",  // 9
    u"Check your system configuration, install the missing driver and make sure there are no conflicts with other hardware devices.",  // 10
    u"There is not enough memory for Quillon to start playback.",  // 11
    u"Close some programs and try again.",  // 12
    u"Restart your computer if necessary.",  // 13
    u"Quillon can not start playback because your sound card does not support audio format used for recording.",  // 14
    u"Upgrading sound card driver if newer version is available might help.",  // 15
    u"Contact sound card vendor if necessary.",  // 16
    u"The device is synchronous but WAVE_ALLOWSYNC flag was not used.",  // 17
    u"Suported formats are:",  // 18
    u"11.025 kHz, mono, 8-bit",  // 19
    u"11.025 kHz, mono, 16-bit",  // 20
    u"11.025 kHz, stereo, 8-bit",  // 21
    u"11.025 kHz, stereo, 16-bit",  // 22
    u"22.05 kHz, mono, 8-bit",  // 23
    u"22.05 kHz, mono, 16-bit",  // 24
    u"22.05 kHz, stereo, 8-bit",  // 25
    u"22.05 kHz, stereo, 16-bit",  // 26
    u"44.1 kHz, mono, 8-bit",  // 27
    u"44.1 kHz, mono, 16-bit",  // 28
    u"44.1 kHz, stereo, 8-bit",  // 29
    u"44.1 kHz, stereo, 16-bit",  // 30
    u"Can't unprepare OUT Header!",  // 31
    u"Previous Section",  // 32
    u"Next Section",  // 33
    u"Can't unprepare IN Header!",  // 34
    u"insert (pcm)",  // 35
    u"rec (pcm)",  // 36
    u"insert (ogg)",  // 37
    u"rec (ogg)",  // 38
    u"Low Hard Disk Resources on %1",  // 39
    u"File Limit Achieved. Recording Aborted.",  // 40
    u"File %1 is corrupt. Select another Meeting file.",  // 41
    u"new section",  // 42
    u"inserting in section",  // 43
    u"Stop Recording",  // 44
    u"Recording in Vor mode",  // 45
    u"Recording in Normal mode",  // 46
    u"(Section: %1)",  // 47
    u"Start Recording",  // 48
    u"Unnamed Section",  // 49
    u"Delete Section?",  // 50
    u"Confirm Delete",  // 51
    u"(empty)",  // 52
    u"Slow Play",  // 53
    u"Fast Play",  // 54
    u"Quillon detected and fixed some irregularity in this Meeting file.",  // 55
    u"To protect integrity of already recorded material Meeting file had to be locked for",  // 56
    u"recording. You can use it only for playback.",  // 57
    u"Create new Meeting file to continue recording.",  // 58
    u"Cassette Limit Achieved. Recording Aborted.",  // 59
    u"Quillon can not start recording.",  // 60
    u"If your sound card is half-duplex playback from another program and recording at the same time is not possible.",  // 61
    u"Possible reasons also include blocked access to the sound card by another program and non-matching input/output sampling rates.",  // 62
    u"Click to Enter Section",  // 63
    u"Direct Section Selector",  // 64
    u"Play (Ctrl-Alt-Play for Go To Section)",  // 65
    u"Do You want to save current file:",  // 66
    u"%1",  // 67
    u"Save Changes",  // 68
    u"Click to Edit Section",  // 69
    u"Unknown file extension! Only *.qln are valid QLN Cassette files.",  // 70
    u"Quillon - Unsupported file format",  // 71
    u"Cannot find specified file:",  // 72
    u"Quillon - File doesn't exist",  // 73
    u"Cannot open Meeting file!",  // 74
    u"Low disk free space on drive: %1.",  // 75
    u"Please free some space on this drive or try to move this Meeting file and open it from another location.",  // 76
    u"File is not available:",  // 77
    u"Cannot save Meeting file!",  // 78
    u"Unable to Save on a read-only device. Select different location.",  // 79
    u"Closing Meeting file!",  // 80
    u"Meeting file is saved, but cannot be opened until more free space is available.",  // 81
    u"Decompress Meeting file",  // 82
    u"Compress Meeting file",  // 83
    u"Delete All Sections in Current Meeting file?",  // 84
    u"Confirm Delete All",  // 85
    u"Stop Section",  // 86
    u"Play Section",  // 87
    u"Save is not possible during Playback.",  // 88
    u"Save is not possible during Recording.",  // 89
    u"Overwrite Existing File?",  // 90
    u"Confirm Overwriting",  // 91
    u"Unable to logon to default mail client.",  // 92
    u"Print is not possible during Playback.",  // 93
    u"Print is not possible during Recording.",  // 94
    u"Printing %1",  // 95
    u"",  // 96
    u"Quillon - Print File: %1",  // 97
    u"Send is not possible during Playback.",  // 98
    u"Send is not possible during Recording.",  // 99
    u"(open file)",  // 100
    u"Meeting file exported to: %1",  // 101
    u"QLN (splitting error)",  // 102
    u"QLN (merging error)",  // 103
    u"QLN (encoding error)",  // 104
    u"QLN (decoding error)",  // 105
    u"Export Done! File %1 created!",  // 106
    u"Export Done! Files %1 created!",  // 107
    u"Quillon \u2013 RTF",  // 108
    u"Overwrite Existing File: %1",  // 109
    u"Overwrite Existing Files: %1",  // 110
    u"Cannot open %1",  // 111
    u"Quillon Export",  // 112
    u"Quillon \u2013 OGG",  // 113
    u"Quillon \u2013 PCM",  // 114
    u"Conversion Done! File %1 created!",  // 115
    u"Quillon \u2013 OAC",  // 116
    u"Untitled",  // 117
    u"Meeting",  // 118
    u"Date",  // 119
    u"Place",  // 120
    u"Present",  // 121
    u"Agenda",  // 122
    u"Action",  // 123
    u"Closure",  // 124
    u"You can not import MP3 files into this meeting file because it is already compressed to OGG format",  // 125
    u"and direct conversion between two different compressed formats is not possible.",  // 126
    u"You have two solutions for this situation:",  // 127
    u"1) decompress the meeting file (Options - Decompress meeting file) and then you will be able to import MP3 files directly",  // 128
    u"2) use some other audio software to convert your MP3 files into WAV format before importing.",  // 129
    u"There is no default printer currently selected.",  // 130
};

// Sized by ConversionTexts::kSize and addressed by position, so an entry inserted in the middle
// would shift every later index.
const char16_t* const kBuiltInConversionTexts[ConversionTexts::kSize] = {
    u"Unable to open %1",
    u"Not a valid Wave (RIFF) File",
    u"No codecs installed! MP3 conversion is not possible!",
    u"Installed codecs do not support this format details!",
    u"Invalid flag for Format Choose.",
    u"Invalid handle for Format Choose.",
    u"Invalid parameter for Format Choose.",
    u"Conversion to MP3 is not possible because MP3 codec installed on this computer",
    u"does not support requested sound quality parameters. Lower the quality and try again.",
    u"Error writing to Wave File.",
    u"Cannot Open File: %1",
    u"Cannot Create File: %1",
    u"Disk Read Error",
    u"Disk Write Error",
    u"Audio Conversion Error",
    u"Failed to write WAV file",
    u"Conversion Done! File %1 imported!",
    u"Conversion Done! File %1 created!",
    u"File must exists: %1",
    u"File Corruped: %1",
    u"File Format not Supported!",
    u"Cannot read from file: %1",
    u"The requested operation cannot be performed.",
    u"The conversion stream is already in use.",
    u"Cannot perform this action on a header that has not been prepared.",
    u"At least one flag is invalid.",
    u"The specified handle is invalid.",
    u"At least one parameter is invalid.",
    u"The system is unable to allocate resources.",
    u"A suitable driver is not available to provide valid format selections.",
};

// N comes from the array type, so the whole table is converted in index order; each entry is read
// as a NUL-terminated UTF-16 string.
template <std::size_t N>
QStringList toList(const char16_t* const (&texts)[N]) {
    QStringList list;
    list.reserve(N);
    for (const char16_t* t : texts) list.append(QString::fromUtf16(t));
    return list;
}

}  // namespace

// Starts with the built-ins, so indexing works before any language file is read.
MessageTable::MessageTable() : m_texts(builtInTexts()) {}

// The position of each built-in entry is its message number, so lines of a section passed to
// BuildMessageTable replace them one for one.
QStringList MessageTable::builtInTexts() { return toList(kBuiltInMessages); }

void MessageTable::BuildMessageTable(const QStringList& mainSection) {
    // A section of at least kSize lines is taken whole, extra lines included; a shorter one is
    // discarded entirely, so a section just one line short of kSize leaves every text at its
    // built-in value.
    m_texts = mainSection;
    if (m_texts.size() < kSize) m_texts = builtInTexts();
}

QString MessageTable::operator[](int i) const {
    // Negative or too large indices give an empty string instead of failing.
    return (i >= 0 && i < m_texts.size()) ? m_texts.at(i) : QString();
}

// first and last are both included: lines(60, 62) joins three entries with CR LF, first greater
// than last gives an empty string, and indices out of range add empty lines.
QString MessageTable::lines(int first, int last) const {
    QStringList parts;
    for (int i = first; i <= last; ++i) parts.append((*this)[i]);
    return JoinLines(parts);
}

ConversionTexts::ConversionTexts() : m_texts(builtInTexts()) {}

QStringList ConversionTexts::builtInTexts() { return toList(kBuiltInConversionTexts); }

// Any non-empty list replaces all texts with no length check, so indices past its end then read as
// empty strings; an empty list keeps the current texts.
void ConversionTexts::setTexts(const QStringList& lines) {
    if (!lines.isEmpty()) m_texts = lines;
}

QString ConversionTexts::operator[](int i) const {
    // Same range rule as MessageTable: an empty string for any index outside the current list.
    return (i >= 0 && i < m_texts.size()) ? m_texts.at(i) : QString();
}

}  // namespace quillon
