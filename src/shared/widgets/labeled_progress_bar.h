#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;

namespace zyv {

// A determinate progress bar with a label above it and the count ("1,200 of 5,000") at the label's
// end: for work whose size is known, such as a backup import. One accessible progress bar named
// by the label, its count as the description.
class LabeledProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LabeledProgressBar(QString label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // `done` of `total`, clamped; a total of 0 or less shows an empty bar and no count.
    void setProgress(int64_t done, int64_t total);
    int64_t done() const { return m_done; }
    int64_t total() const { return m_total; }
    // 0 to 1.
    double fraction() const;
    QString countText() const;

    static constexpr int kBarHeight = 4;
    static constexpr int kLabelGap = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF barRect() const;

    QString m_label;
    int64_t m_done = 0;
    int64_t m_total = 0;
    QLabel* m_text = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace zyv
