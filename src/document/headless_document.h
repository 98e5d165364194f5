// A meeting document for work without a window (command-line tools,
// benchmarks, fuzzing): settings kept in memory, the built-in texts, working
// files in a given folder. Failures outside the results of its commands go to
// a given function (nowhere by default).
#pragma once

#include <QString>
#include <functional>
#include <utility>

#include "document/meeting_document.h"
#include "platform/message_table.h"
#include "platform/settings_store.h"

namespace quillon {

class HeadlessDocument {
public:
    // workFolder must exist; it holds the working files.
    explicit HeadlessDocument(const QString& workFolder,
                              std::function<void(const DocumentError&)> onError = {})
        : m_host(std::move(onError)), m_document(m_store, m_messages, m_host) {
        m_document.files.setMode(TempFolderMode::Current);
        m_document.files.setCurrentFolder(WithFinalSlash(workFolder));
    }

    MeetingDocument& doc() { return m_document; }

private:
    class Host : public DocumentHost {
    public:
        explicit Host(std::function<void(const DocumentError&)> onError) : m_onError(std::move(onError)) {}
        void documentError(const DocumentError& error) override {
            if (m_onError) m_onError(error);
        }

    private:
        std::function<void(const DocumentError&)> m_onError;
    };

    static QString WithFinalSlash(const QString& f) {
        return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    }

    MemorySettingsStore m_store;
    MessageTable m_messages;
    Host m_host;
    MeetingDocument m_document;
};

}  // namespace quillon
