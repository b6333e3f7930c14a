#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace zyv {

// A turning progress ring; 22 px with a 2 px stroke when compact.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(bool compact = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    qreal m_stroke;
    int m_angle = 0;
    QTimer m_timer;
};

// A spinner above a message, centred, while something loads ("Loading maps..."). Assistive
// technology hears the message.
class LoadingMessage : public QWidget {
    Q_OBJECT
public:
    explicit LoadingMessage(const QString& message, bool compact = false, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

private:
    QLabel* m_label;
};

} // namespace zyv
