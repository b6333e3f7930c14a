#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zyv {

class AppButton;

// The reply box under the replies: "Reply" and "App links" fields, Cancel and Post.
class InlineReplyComposer : public QFrame {
    Q_OBJECT
public:
    explicit InlineReplyComposer(QWidget* parent = nullptr);

    std::function<void()> onCancel;
    std::function<void()> onSubmit;

    QPlainTextEdit* bodyField() const { return m_body; }
    QPlainTextEdit* linksField() const { return m_links; }
    QLabel* bodyError() const { return m_bodyError; }
    QPushButton* cancelButton() const;
    QPushButton* postButton() const;
    // Runs the form's check: false (and the message shown) when the reply is too short.
    bool validate();
    void setSubmitting(bool submitting);
    void clear();

    QLabel* headingIcon() const { return m_headingIcon; }
    // The turning ring on "Post" while a reply is sent; null otherwise.
    QWidget* postSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintHeadingIcon();

    QLabel* m_headingIcon;
    QPlainTextEdit* m_body;
    QPlainTextEdit* m_links;
    QLabel* m_bodyError;
    AppButton* m_cancel;
    AppButton* m_post;
};

} // namespace zyv
