// A meeting document in temporary folders, with a host that records the
// failures reported outside the commands' results.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <ostream>

#include "document/meeting_document.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace quillon {

// Prints a DocumentError in gtest failure messages as its kind's number and its argument.
inline void PrintTo(const DocumentError& e, std::ostream* os) {
    *os << "{kind " << int(e.kind) << ", \"" << qPrintable(e.argument) << "\"}";
}

}  // namespace quillon

namespace quillon::test {

// Keeps, in order, each failure the document reports through its host rather than in a command's
// result, so tests can compare the two lists.
class RecordingHost : public DocumentHost {
public:
    DocumentErrors errors;
    void documentError(const DocumentError& e) override { errors << e; }
};

// Bytes of a section record.
inline QByteArray record(int number, int start, int end, const QByteArray& name = "0%01.02.2009|0%03:04:05") {
    SectionRecord r;
    r.number = number;
    r.start = start;
    r.end = end;
    r.nameField = MakeNameField(name);
    return EncodeRecord(r);
}

// A meeting file laid out by hand: cassette part, five minutes parts, index.
inline QByteArray meetingFile(const QByteArray& cassettePart, const QList<QByteArray>& parts) {
    QByteArray out = cassettePart;
    // The index is the marker followed by the offset where each of five parts starts. A missing
    // part is empty, so its offset repeats the one before. Example: a 100-byte cassette part and
    // one 10-byte part give offsets 100, 110, 110, 110, 110.
    QByteArray index = Le32(kIndexMarker);
    for (int i = 0; i < 5; ++i) {
        index += Le32(quint32(out.size()));
        out += i < parts.size() ? parts[i] : QByteArray();
    }
    return out + index;
}

struct DocumentFixture : ::testing::Test {
    QTemporaryDir root;
    FakeVolumes vols;
    // Members are built in declaration order. root comes before store, which needs its path, and
    // store, messages and host come before doc, which takes them.
    IniSettingsStore store{root.filePath(QStringLiteral("settings.ini"))};
    MessageTable messages;
    RecordingHost host;
    MeetingDocument doc{store, messages, host};
    QString meetFolder;

    void SetUp() override {
        setVolumes(&vols);
        meetFolder = root.filePath(QStringLiteral("meet")) + QLatin1Char('/');
        QDir().mkpath(meetFolder);
        doc.files.initMyMeetingsFolder(root.filePath(QStringLiteral("Documents")));
        doc.files.setMode(TempFolderMode::Current);
        doc.files.setCurrentFolder(meetFolder);
    }
    // Clears the volumes SetUp installed, because vols is destroyed with the fixture.
    void TearDown() override { setVolumes(nullptr); }

    QString path(const char* name) const { return meetFolder + QLatin1String(name); }
    QString working(const QString& name) const { return doc.files.TempFolder() + name; }
};

}  // namespace quillon::test
