// The services and state the program sets up at start, before any window:
// settings, the meeting document, the language file and the message table.
#pragma once

#include "app/settings.h"
#include "document/meeting_document.h"
#include "platform/desktop_integration.h"
#include "platform/language_file.h"
#include "platform/message_table.h"
#include "platform/messenger.h"
#include "platform/settings_store.h"

namespace quillon {

class ProgramCore {
public:
    ProgramCore(SettingsStore& store, MessageService& service, SettingsHost& settingsHost,
                DocumentHost& documentHost, DesktopIntegration& desktop, QString programFolder,
                QString programFile);

    // Start-up in the program's order: the meeting folder, settings migration
    // and loading, the file type, the language file and the message table.
    void start(const QString& documentsFolder);

    // Reads the language file's index again and refreshes the text lists.
    void reloadLanguage();

    MessageTable& messages() { return m_messages; }
    // The seven texts of the save-error dialog (the language file's "Save"
    // section, or English).
    const QStringList& saveErrorTexts() const { return m_saveErrorTexts; }
    ConversionTexts& conversionTexts() { return m_conversion; }
    const LanguageFile& language() const { return m_language; }
    MeetingDocument& document() { return m_document; }
    WorkingFiles& files() { return m_document.files; }
    SettingsController& settings() { return m_settings; }
    const Messenger& messenger() const { return m_messenger; }
    QString ProgramFolder() const { return m_programFolder; }

private:
    MessageTable m_messages;
    ConversionTexts m_conversion;
    Messenger m_messenger;
    LanguageFile m_language;
    MeetingDocument m_document;
    SettingsController m_settings;
    QString m_programFolder;
    QStringList m_saveErrorTexts;
};

}  // namespace quillon
