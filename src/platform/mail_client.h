// Handing a message to the desktop's mail program: a subject and one
// attachment, no recipients; the user finishes and sends it there. The
// result comes later through a callback, never from inside compose(), so
// that the window never waits for the mail program.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace quillon {

struct MailResult {
    bool ok = false;
    QString reason;  // why it failed, for the user
};

class MailClient {
public:
    using Done = std::function<void(const MailResult&)>;

    virtual ~MailClient() = default;
    // Whether a mail program can be asked at all.
    virtual bool available() const = 0;
    // Opens the mail program's compose window with subject and the file
    // attachment; done follows once the mail program took the message or
    // failed.
    virtual void compose(const QString& subject, const QString& attachment, Done done) = 0;
};

// The freedesktop.org way: `xdg-email --subject S --attach F`, found on PATH
// and run without a shell. xdg-email returns as soon as the mail program has
// the message; the mail program reads the attachment later, often when the
// user sends.
class XdgEmailClient : public MailClient {
public:
    XdgEmailClient();
    ~XdgEmailClient() override;

    static constexpr const char* kProgram = "xdg-email";

    bool available() const override;
    void compose(const QString& subject, const QString& attachment, Done done) override;
    // Messages handed over whose result has not come yet.
    int pending() const;

private:
    // Parent of the running processes; they end with the client.
    std::unique_ptr<QObject> m_processes;
};

}  // namespace quillon
