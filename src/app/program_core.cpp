/*
 * Builds the start-up services and runs start-up in a fixed order. The messenger works from the
 * message table and conversion texts, the document from the store and message table, and the
 * settings controller from the document's files and state. start sets up the meeting folder and
 * the settings first, then reloadLanguage fills the message table, the conversion texts and the
 * save-error texts from the language file.
 */
#include "app/program_core.h"

#include "app/document_messages.h"

namespace quillon {

ProgramCore::ProgramCore(SettingsStore& store, MessageService& service, SettingsHost& settingsHost,
                         DocumentHost& documentHost, DesktopIntegration& desktop, QString programFolder,
                         QString programFile)
    : m_messenger{service, m_messages, m_conversion},
      m_document(store, m_messages, documentHost),
      m_settings(store, m_document.files, m_document.state, settingsHost, m_messenger, desktop),
      m_programFolder(std::move(programFolder)),
      m_saveErrorTexts(BuiltInSaveErrorTexts()) {
    m_settings.setProgramFolder(m_programFolder);
    m_settings.setProgramFile(programFile);
}

void ProgramCore::start(const QString& documentsFolder) {
    m_document.files.initMyMeetingsFolder(documentsFolder);
    m_settings.MigrateOldSettings();
    m_settings.WriteVersionInfo();
    m_settings.LoadSettings();
    m_settings.RegisterFileType();
    reloadLanguage();
}

void ProgramCore::reloadLanguage() {
    m_language.ReadLanguageIndex(m_programFolder + QStringLiteral("eng.qll"));
    m_messages.BuildMessageTable(m_language.ReadSection(QStringLiteral("Main")));
    m_conversion = ConversionTexts();
    m_conversion.setTexts(m_language.ReadSection(QStringLiteral("Main-OAC")));
    const QStringList save = m_language.sectionIfComplete(QStringLiteral("Save"), 9);
    const QStringList texts = save.isEmpty() ? QStringList() : save.mid(1, 7);
    m_saveErrorTexts = texts.size() >= 7 ? texts : BuiltInSaveErrorTexts();
}

}  // namespace quillon
