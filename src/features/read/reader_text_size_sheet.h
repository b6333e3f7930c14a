#pragma once

#include <QCoroTask>
#include <QFrame>

class QPushButton;

namespace zyv {

class DisplaySettings;

// Whether a step down (any of the five reader sizes above its minimum) or a step up (the
// original below 42 or another size below 26) would change anything.
bool canDecreaseReaderText(const DisplaySettings& settings);
bool canIncreaseReaderText(const DisplaySettings& settings);

// A bottom sheet that steps all five reader text sizes down or up by one; it follows the
// settings while it is open.
class ReaderTextSizeSheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("reader-text-size");

    explicit ReaderTextSizeSheet(DisplaySettings& settings, QWidget* parent = nullptr);

    // Shows the sheet over the navigator of `context` until it is closed.
    static QCoro::Task<> open(QWidget* context, DisplaySettings* settings);

    QPushButton* decreaseButton() const { return m_decrease; }
    QPushButton* increaseButton() const { return m_increase; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    DisplaySettings& m_settings;
    QPushButton* m_decrease;
    QPushButton* m_increase;
};

} // namespace zyv
