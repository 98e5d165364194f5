// The review window (`TReviewForm`): the minutes report of another meeting
// file, read-only, for as long as the window is open.
#pragma once

#include <QDialog>
#include <QStringList>

#include "platform/message_table.h"

class QTextEdit;

namespace quillon {

class ReviewWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{550, 400};

    explicit ReviewWindow(QWidget* parent = nullptr);

    // The "Review" section: line 0 is the caption.
    void applyLanguage(const QStringList& section);
    // Shows the report of meetingFile until the window is closed; the
    // report is gone afterwards.
    void review(const QString& meetingFile, const MessageTable& messages);

    QTextEdit* reReview() const { return m_report; }

private:
    QTextEdit* m_report;
};

}  // namespace quillon
