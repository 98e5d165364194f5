// The About box (`TAboutForm`): the program's title and version, the
// publisher, a button that composes a support e-mail and one that opens the
// home page.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "ui/dialog_support.h"

class QLabel;
class QPushButton;

namespace quillon {

struct AboutInfo {
    QString version = QStringLiteral(QUILLON_VERSION);
    QString build = QStringLiteral(QUILLON_BUILD);
    QString publisher = QStringLiteral("Orvalen");
    QString mailAddress = QStringLiteral("support@orvalen.com");
    QString homePage = QStringLiteral("https://www.orvalen.com/quillon/");
};

// "mailto:" + address + "?subject=Support request:  " + title + two blanks +
// versionLine, every part encoded so that no text can add a header.
QUrl SupportMailUrl(const QString& address, const QString& title, const QString& versionLine);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumLines = 12;  // "About"
    static constexpr QSize kClientSize{345, 449};

    // section: the language file's "About" lines.
    AboutDialog(const AboutInfo& info, const QStringList& section, const CommonCaptions& buttons,
                QWidget* parent = nullptr);

    // How addresses are opened; QDesktopServices by default.
    void setUrlOpener(std::function<bool(const QUrl&)> open) { m_open = std::move(open); }
    // How the help page is opened (F1, F11, Alt+H).
    void setHelpOpener(std::function<void()> open) { m_help = std::move(open); }

    QString title() const;        // Label1
    QString versionLine() const;  // Label2
    QUrl mailUrl() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* mailLabel() const { return m_mailLine; }          // labMail
    QLabel* browserLabel() const { return m_browserLine; }    // labBrowser
    QPushButton* mailButton() const { return m_mail; }        // btnMail
    QPushButton* browserButton() const { return m_browser; }  // btnBrowser
    QPushButton* closeButton() const { return m_close; }      // btnClose

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AboutInfo m_info;
    QLabel* m_title = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_mailLine = nullptr;
    QLabel* m_browserLine = nullptr;
    QPushButton* m_mail = nullptr;
    QPushButton* m_browser = nullptr;
    QPushButton* m_close = nullptr;
    std::function<bool(const QUrl&)> m_open;
    std::function<void()> m_help;
};

}  // namespace quillon
