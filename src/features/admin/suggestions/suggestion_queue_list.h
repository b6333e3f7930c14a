#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace zyv {

// The rows of the review queue painted by one widget: an icon, a title and a subtitle of two lines
// at most, a chevron, thin lines between. Only the rows in view are drawn, so a long queue lists
// at once; a click or Enter on a row opens it.
class SuggestionQueueList final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString icon;
        QString title;
        QString subtitle;
    };

    explicit SuggestionQueueList(std::vector<Row> rows, std::function<void(int)> open, QWidget* parent = nullptr);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const Row& row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
    // The subtitle as drawn at the list's width.
    QString subtitleShown(int index) const;
    void activate(int index);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int rowAt(int y) const;
    int rowHeight() const;
    QRect textRect(int index) const;

    std::vector<Row> m_rows;
    std::function<void(int)> m_open;
    int m_hovered = -1;
    int m_current = -1;
};

} // namespace zyv
