#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QFont;
class QLabel;

namespace zyv {

class MorphCodeTooltipPopup;

// Puts the explanation of a morphology code on any child widget: a click on the child opens a
// small popup, one line per labelled piece of the code. A blank code shows the child alone.
class MorphCodeTooltip : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds waitDuration{250};
    static constexpr std::chrono::milliseconds showDuration{8000};

    MorphCodeTooltip(std::optional<QString> code, QWidget* child, QWidget* parent = nullptr);
    ~MorphCodeTooltip() override;

    std::optional<QString> code() const { return m_code; }
    void setCode(std::optional<QString> code);
    QWidget* child() const { return m_child; }

    // Whether a click opens anything: the trimmed code is not empty.
    bool hasTooltip() const;
    // The text the popup shows now: the code while the explanations load or when they could not
    // be read, else the code's explanation.
    QString message() const;
    bool isTooltipVisible() const;
    QWidget* popup() const;

    // Opens after the wait, as a click does; hides at once.
    void requestTooltip();
    void hideTooltip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPopup();
    void refreshPopup();
    QString trimmedCode() const;

    std::optional<QString> m_code;
    QPointer<QWidget> m_child;
    QTimer m_waitTimer;
    QTimer m_showTimer;
    QPointer<MorphCodeTooltipPopup> m_popup;
};

// A morphology code shown as centred text, explained on click.
class MorphCodeText : public MorphCodeTooltip {
    Q_OBJECT
public:
    explicit MorphCodeText(const QString& code, QWidget* parent = nullptr);
    MorphCodeText(const QString& code, const QFont& font, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_label; }
    void setText(const QString& code);

private:
    QLabel* m_label;
};

} // namespace zyv
