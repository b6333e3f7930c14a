#pragma once

#include <QElapsedTimer>
#include <QPushButton>

class QTimer;

namespace zyv {

// The app's push button in one of three weights: filled in the primary colour (the step forward),
// outlined, or text only in the primary colour, with an optional icon before the label. It paints
// itself from its palette, so it follows a theme switch without being styled again.
//
// It is as tall as its minimum height (40 pixels unless set). Outlined and text buttons draw their
// label and icon in the palette colour of their foreground role (the button text, or `Link`, the
// primary colour, for text buttons), kept readable on the page's background.
class AppButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style { filled, outlined, text };

    // The label is shown as plain text: an `&` in it is shown, not taken as a shortcut.
    AppButton(const QString& text, const QString& icon, Style style, QWidget* parent = nullptr);

    Style buttonStyle() const { return m_style; }
    const QString& iconName() const { return m_icon; }
    // Another icon of the icon font, or none for an empty or unknown name.
    void setIconName(const QString& icon);
    // A small turning ring in place of the icon while the button's action runs.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ink() const;

    QString m_icon;
    Style m_style;
    bool m_busy = false;
    QTimer* m_spin = nullptr;
    QElapsedTimer m_spinClock;
};

} // namespace zyv
