// The main window's own texts: the English design texts, and the language
// file's sections that replace them ("Audio Editor" line 23, "Buttons",
// "Export" 21 to 23, "Temp", "Main-Hint", "Main-Menus" and "Vista"). The
// window's hints and menus and the file dialogs it opens take them from here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "ui/dialog_support.h"
#include "ui/exchange_options.h"

namespace quillon {

struct MainWindowTexts {
    // The section of the language file by name (empty when it is not there).
    using SectionReader = std::function<QStringList(const QString&)>;

    static constexpr int kSkinHints = 22;
    // The skin buttons that take "Main-Hint" lines 9 to 30, in line order.
    static const std::array<const char*, kSkinHints>& SkinHintButtons();

    QString pictureRefused = QStringLiteral("Only 32-bpp Uncompressed TGA files are supported!");
    CommonCaptions buttons;
    FileTypeNames typeNames;
    QString customFolder = QStringLiteral("Custom temporary folder");

    // "Main-Hint"
    QString openTitle = QStringLiteral("Open QLN File");
    QString meetingFilter = QStringLiteral("QLN file");
    QString saveTitle = QStringLiteral("Save QLN File");
    QString gaugeHint = QStringLiteral("Volume Indicator");
    QString transcriptionHint = QStringLiteral("Transcription playback mode");
    QString pauseHint = QStringLiteral("Pause");
    QString recordHint = QStringLiteral("Record (Ctrl-Alt-Rec for Insert Recording)");
    QString trayExitHint = QStringLiteral("Minimize to SysTray");
    std::array<QString, kSkinHints> skinHints = {
        QStringLiteral("File Menu"),
        QStringLiteral("Edit Menu"),
        QStringLiteral("Options Menu"),
        QStringLiteral("Help Menu"),
        QStringLiteral("Save"),
        QStringLiteral("Print"),
        QStringLiteral("Send File by EMail"),
        QStringLiteral("Bold"),
        QStringLiteral("Italic"),
        QStringLiteral("Underline"),
        QStringLiteral("Justify Left"),
        QStringLiteral("Justify Center"),
        QStringLiteral("Justify Right"),
        QStringLiteral("Delete Section"),
        QStringLiteral("Normal Recording Mode"),
        QStringLiteral("Voice Operated Recording Mode"),
        QStringLiteral("Stop"),
        QStringLiteral("Settings"),
        QStringLiteral("Rewind"),
        QStringLiteral("Previous Section"),
        QStringLiteral("Forward"),
        QStringLiteral("Next Section"),
    };
    QString counterHint = QStringLiteral("Exact Time Positioner");
    QString importTitle = kImportDialogTitle;
    QString allSupported = kAllSupportedFiles;

    // The "Main-Menus" lines, and the "Vista" lines of the volume menus;
    // empty when the section does not apply (the menus keep their captions).
    QStringList menus;
    QStringList volumeMenus;

    // The texts after the sections the window reads, each applied only with
    // its minimum number of lines, in the order of an apply-all (the import
    // filters take the "Export" names read before them). volumeLibraryReady:
    // "Vista" names the volume menu items.
    static MainWindowTexts Read(const SectionReader& section, bool volumeLibraryReady);

    // The meeting file filter as the file dialogs take it.
    QString meetingFileFilter() const {
        return QtFileFilter(meetingFilter + QStringLiteral(" (*.qln)|*.qln"));
    }
    // The import filter of an uncompressed or a compressed cassette, in the program's form.
    QString importFilter(bool compressed) const { return ImportFilter(compressed, typeNames, allSupported); }
    // Both exit buttons: "Close" without a tray icon, else "Minimize to SysTray".
    QString exitHint(bool noTray) const { return noTray ? buttons.close : trayExitHint; }
};

}  // namespace quillon
