#pragma once

#include <QAbstractButton>

class QLabel;

namespace zyv {

// A row of a sheet or list pressed as a whole: its children lay it out, it only shades itself
// under the pointer and while pressed (not when disabled).
class PressableRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressableRow(QWidget* parent = nullptr);

    // A plain-text label for inside a row: the row, not the label, takes the presses.
    static QLabel* rowLabel(const QString& text, const QString& objectName);

protected:
    void paintEvent(QPaintEvent* event) override;
    // For rows drawn as cards: a rounded surface with a thin outline, shaded like a row.
    void paintCard();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace zyv
