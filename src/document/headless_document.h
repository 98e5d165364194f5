// A meeting document for work without a window (command-line tools,
// benchmarks, fuzzing): settings kept in memory, message boxes to a given
// service (stderr by default), working files in a given folder.
#pragma once

#include <QString>

#include "document/meeting_document.h"
#include "platform/message_service.h"
#include "platform/settings_store.h"

namespace quillon {

class HeadlessDocument {
public:
    // workFolder must exist; it holds the working files.
    explicit HeadlessDocument(const QString& workFolder, MessageService* service = nullptr)
        : m_messenger{service ? *service : m_stderr, m_messages, m_conversion},
          m_document(m_store, m_messenger, m_host) {
        m_document.files.setMode(TempFolderMode::Current);
        m_document.files.setCurrentFolder(WithFinalSlash(workFolder));
    }

    MeetingDocument& doc() { return m_document; }

private:
    static QString WithFinalSlash(const QString& f) {
        return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    }

    MemorySettingsStore m_store;
    StderrMessageService m_stderr;
    MessageTable m_messages;
    ConversionTexts m_conversion;
    Messenger m_messenger;
    DocumentHost m_host;
    MeetingDocument m_document;
};

}  // namespace quillon
