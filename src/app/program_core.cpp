#include "app/program_core.h"

namespace quillon {

ProgramCore::ProgramCore(SettingsStore& store, MessageService& service, SettingsHost& host,
                         DesktopIntegration& desktop, QString programFolder, QString programFile)
    : m_store(store),
      m_messenger{service, m_messages, m_conversion},
      m_files(*this, m_messenger),
      m_settings(store, m_files, host, m_messenger, desktop),
      m_programFolder(std::move(programFolder)) {
    m_settings.setProgramFolder(m_programFolder);
    m_settings.setProgramFile(programFile);
    m_files.setSettingWriter(
        [this](const QString& v) { m_store.WriteSetting(QStringLiteral("CurrentFolder"), v); });
}

void ProgramCore::start(const QString& documentsFolder) {
    m_files.initMyMeetingsFolder(documentsFolder);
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
}

}  // namespace quillon
