// The main window's texts from the language file: its own sections in the
// order of an apply-all, at the start and every time the window is shown.

#include <QGuiApplication>
#include <QLabel>

#include "app/controller.h"
#include "app/window/main_menus.h"
#include "app/window/main_window.h"
#include "app/window/main_window_texts.h"
#include "platform/language_file.h"
#include "ui/export_dialog.h"
#include "ui/gauge.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// The section's lines when it has its minimum number of lines, else none.
QStringList complete(const MainWindowTexts::SectionReader& section, const char* name,
                     bool companion = false) {
    int minimum = 1;
    for (const LanguageSectionRule& rule : LanguageFile::sectionRules()) {
        if (companion && rule.companion && qstrcmp(rule.companion, name) == 0 && rule.number == 27)
            minimum = rule.companionMinimumLines;
        else if (!companion && qstrcmp(rule.name, name) == 0)
            minimum = std::max(1, rule.minimumLines);
    }
    QStringList lines = section(QString::fromLatin1(name));
    if (lines.size() < minimum) return {};
    return lines;
}

}  // namespace

const std::array<const char*, MainWindowTexts::kSkinHints>& MainWindowTexts::SkinHintButtons() {
    static const std::array<const char*, kSkinHints> names = {
        "File",    "Edit",       "Options",  "Help",         "Save",    "Print",       "Send", "SBold",
        "SItalic", "SUnderline", "JLeft",    "JCenter",      "JRight",  "Del",         "nor",  "vor",
        "Stop",    "More",       "Backward", "FastBackward", "Forward", "FastForward",
    };
    return names;
}

MainWindowTexts MainWindowTexts::Read(const SectionReader& section, bool volumeLibraryReady) {
    MainWindowTexts t;
    if (const QStringList lines = complete(section, "Audio Editor"); !lines.isEmpty())
        t.pictureRefused = lines[23];
    t.buttons = CommonCaptions::FromSection(complete(section, "Buttons"));
    t.typeNames = ExportDialog::FileTypeNamesFromSection(complete(section, "Export"));
    if (const QStringList lines = complete(section, "Temp"); !lines.isEmpty()) t.customFolder = lines[0];

    if (const QStringList h = complete(section, "Main-Hint"); !h.isEmpty()) {
        t.openTitle = h[0];
        t.meetingFilter = h[1];
        t.saveTitle = h[2];
        t.gaugeHint = h[4];
        t.transcriptionHint = h[5];
        t.pauseHint = h[6];
        t.recordHint = h[7];
        t.trayExitHint = h[8];
        for (int i = 0; i < kSkinHints; ++i) t.skinHints[std::size_t(i)] = h[9 + i];
        t.counterHint = h[31];
        t.importTitle = h[32];
        t.allSupported = h[33];
    }

    t.menus = complete(section, "Main-Menus");
    // The volume items' names follow the menus, and only with the volume library.
    if (!t.menus.isEmpty() && volumeLibraryReady) t.volumeMenus = complete(section, "Vista", true);
    return t;
}

void MainWindow::reloadLanguage() {
    m_controller.core().reloadLanguage();
    applyLanguageTexts();
}

void MainWindow::applyLanguageTexts() {
    ProgramCore& core = m_controller.core();
    const LanguageFile& language = core.language();
    m_texts = MainWindowTexts::Read([&language](const QString& name) { return language.ReadSection(name); },
                                    core.settings().volumeLibraryReady());

    // "Main": the message table is the core's; the captions and hints that take its texts.
    const MessageTable& m = m_controller.messages();
    setWindowTitle(m[0]);
    QGuiApplication::setApplicationDisplayName(m[0]);
    // While recording the tray tells of the take.
    if (!m_controller.transport().Recording) m_controller.view().setTrayHint(m[0]);
    m_controller.view().setHint(TransportButton::Play, m[65]);

    // "Main-Hint"
    m_gauge->setToolTip(m_texts.gaugeHint);
    m_transMark->setToolTip(m_texts.transcriptionHint);
    button(QStringLiteral("Pause"))->setToolTip(m_texts.pauseHint);
    button(QStringLiteral("Rec"))->setToolTip(m_texts.recordHint);
    for (int i = 0; i < MainWindowTexts::kSkinHints; ++i)
        button(QLatin1String(MainWindowTexts::SkinHintButtons()[std::size_t(i)]))
            ->setToolTip(m_texts.skinHints[std::size_t(i)]);
    m_count->setToolTip(m_texts.counterHint);
    m_message->setToolTip(m_controller.counterHint());
    const QString exitHint = m_texts.exitHint(m_controller.windowSettings().noTray);
    button(QStringLiteral("Off"))->setToolTip(exitHint);
    button(QStringLiteral("Off1"))->setToolTip(exitHint);
    // Hints the transport changes as it goes (slow and fast play) stay its own.
    renderButtons();

    // "Main-Menus" and "Vista"
    if (!m_texts.menus.isEmpty()) m_menus->setCaptions(m_texts.menus);
    if (!m_texts.volumeMenus.isEmpty()) {
        for (QAction* a : {m_menus->Playback1, m_menus->Playback2}) a->setText(m_texts.volumeMenus[0]);
        for (QAction* a : {m_menus->Recording1, m_menus->Recording2}) a->setText(m_texts.volumeMenus[1]);
    }
    updateCompressCaption();
}

}  // namespace quillon
