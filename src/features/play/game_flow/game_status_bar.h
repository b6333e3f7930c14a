#pragma once

#include <QWidget>

#include <optional>

namespace zyv {

// One read-only chip of the game status bar: an icon and a short text.
class StatusChip final : public QWidget {
    Q_OBJECT
public:
    StatusChip(QString iconName, QString label, bool compact, QWidget* parent = nullptr);

    const QString& iconName() const { return m_icon; }
    const QString& label() const { return m_label; }
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QSize chipSize() const;
    QString m_icon;
    QString m_label;
    bool m_compact;
};

// The chips above a game: score, level, and progress and timer when given, wrapping onto a new
// row when narrow. Compact bars use smaller chips and tighter spacing.
class GameStatusBar final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        int64_t score = 0;
        int level = 1;
        std::optional<QString> progress;   // "3/10"
        std::optional<QString> timer;      // formatGameTimer text
        bool compact = false;
        bool operator==(const Values&) const = default;
    };

    explicit GameStatusBar(Values values, QWidget* parent = nullptr);
    void setValues(Values values);
    const Values& values() const { return m_values; }

private:
    void rebuild();
    Values m_values;
};

} // namespace zyv
