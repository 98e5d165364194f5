// Helpers of the tests on a real X display: the application on the xcb
// platform, screenshots, and where they are left for people to look at.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>

#include "editing/audio_editor_model.h"

class QWidget;

namespace quillon::test {

// Makes sure a QApplication runs on the X display of DISPLAY (xcb); fails the
// test when there is none (the tests run under scripts/with-x11). A stand-in
// notification area is on the session bus first (a StatusNotifierWatcher
// with a host), so that the program's tray icon is really shown.
void RequireDisplay();

// The tray items registered with the stand-in notification area.
QStringList RegisteredTrayItems();

// What a registered tray item shows: its title, tooltip title and the
// largest picture of its icon.
struct TrayItemState {
    QString title;
    QString toolTip;
    QImage icon;
};
TrayItemState ReadTrayItem(const QString& item);

// Language files: sections by name, each a list of lines.
using LanguageSections = std::map<QString, QStringList>;
// The bytes of a language file: the index (one line name "=" start "," end
// per section, "About" first, offsets in hexadecimal; padded to 1304 bytes
// when it fits, so that its length is the first section's start), then the
// sections with CR LF line ends, in Windows-1252 or, when a line needs more,
// as UTF-16 with a byte-order mark.
QByteArray MakeLanguageFile(const LanguageSections& sections);
void WriteLanguageFile(const QString& path, const LanguageSections& sections);
// The sections of the English language file the program ships (the build's eng.qll).
LanguageSections EnglishSections();
// An English text as a modified file has it.
QString Marked(const QString& english);
// Every line of every English section marked, with the same line counts.
LanguageSections MarkedSections();

// What the display shows: the whole screen, or a window's rectangle of it.
QImage GrabScreen();
QImage GrabWindow(const QWidget& window);

// Writes a screenshot into the artefacts folder ($QUILLON_ARTIFACTS, or
// test-artifacts/ in the build) for people to look at.
void SaveArtifact(const QImage& image, const QString& name);

// A section of the audio editor that holds still: seconds of audio at
// bytesPerSecond, nothing plays, nothing can be cut; the envelope is flat.
class StillEditorHost : public AudioEditorHost {
public:
    StillEditorHost(int seconds, int bytesPerSecond)
        : m_end(qint64(seconds) * bytesPerSecond), m_rate(bytesPerSecond) {}
    bool playing() const override { return false; }
    bool paused() const override { return false; }
    bool decoding() const override { return false; }
    void play() override {}
    void stop() override {}
    qint64 currentPos() const override { return m_pos; }
    void setCurrentPos(qint64 pos) override { m_pos = pos; }
    qint64 messageStart() const override { return 0; }
    qint64 messageEnd() const override { return m_end; }
    bool compressed() const override { return false; }
    double bytesPerSecond() const override { return m_rate; }
    bool cut(double, double, bool, bool) override { return false; }
    bool undoCut() override { return false; }
    bool canUndo() const override { return false; }
    std::vector<float> levelEnvelope(int pixels) const override {
        return std::vector<float>(size_t(pixels), 0.5f);
    }

private:
    qint64 m_end;
    double m_rate;
    qint64 m_pos = 0;
};

}  // namespace quillon::test
