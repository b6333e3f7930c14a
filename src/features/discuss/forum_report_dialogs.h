#pragma once

#include "core/forum/forum_records.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zyv {

// Asks for the reason of a report: a topic's (its title shown first) or a post's. Answers the
// reason, or the reason, ": " and the trimmed details.
class ForumReportDialog : public QFrame {
    Q_OBJECT
public:
    ForumReportDialog(const QString& dialogTitle, std::optional<QString> topicTitle, QWidget* parent = nullptr);
    std::function<void(std::optional<QString>)> onDone;

    QComboBox* reasonBox() const { return m_reason; }
    QPlainTextEdit* detailsField() const { return m_details; }
    QLabel* topicTitleLabel() const { return m_topicTitle; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QComboBox* m_reason;
    QPlainTextEdit* m_details;
    QLabel* m_topicTitle = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_report;
};

namespace forumdialogs {

QString reportText(const QString& reason, const QString& details);
QCoro::Task<std::optional<QString>> reportTopic(QWidget* context, ForumTopic topic);
QCoro::Task<std::optional<QString>> reportPost(QWidget* context);

} // namespace forumdialogs

} // namespace zyv
