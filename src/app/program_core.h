// The services and state the program sets up at start, before any window:
// settings, working files, the language file and the message table.
#pragma once

#include <memory>

#include "app/settings.h"
#include "document/working_files.h"
#include "platform/desktop_integration.h"
#include "platform/language_file.h"
#include "platform/message_table.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace quillon {

class ProgramCore : public WorkingFilesClient {
public:
    ProgramCore(SettingsStore& store, MessageService& service, SettingsHost& host,
                DesktopIntegration& desktop, QString programFolder, QString programFile);

    // Start-up in the program's order: the meeting folder, settings migration
    // and loading, the file type, the language file and the message table.
    void start(const QString& documentsFolder);

    // Reads the language file's index again and refreshes the message lists.
    void reloadLanguage();

    MessageTable& messages() { return m_messages; }
    ConversionTexts& conversionTexts() { return m_conversion; }
    const LanguageFile& language() const { return m_language; }
    WorkingFiles& files() { return m_files; }
    SettingsController& settings() { return m_settings; }
    const Messenger& messenger() const { return m_messenger; }
    QString ProgramFolder() const { return m_programFolder; }

    // No cassette is held by the core itself; the meeting document answers
    // these once a meeting is open.
    bool cassTypeIsVorbis() const override { return false; }
    int messageNumber() const override { return 0; }
    bool cassetteOpen() const override { return false; }
    void closeCassette() override {}
    void reopenCassette(const QString&) override {}
    void stopAutosave() override {}
    void restartAutosave() override {}
    void setBusy(bool busy) override { m_busy = busy; }
    bool busy() const { return m_busy; }

private:
    SettingsStore& m_store;
    MessageTable m_messages;
    ConversionTexts m_conversion;
    Messenger m_messenger;
    LanguageFile m_language;
    WorkingFiles m_files;
    SettingsController m_settings;
    QString m_programFolder;
    bool m_busy = false;
};

}  // namespace quillon
