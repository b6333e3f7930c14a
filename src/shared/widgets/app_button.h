#pragma once

#include <QElapsedTimer>
#include <QPushButton>

#include <functional>

class QTimer;

namespace zyv {

struct ColorScheme;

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

    // For an outlined or text button on a tinted panel rather than the page: its label and icon in
    // `ink` of the active theme, kept readable against the panel's `ground`, read at every paint so
    // that a theme switch needs nothing more.
    using SchemeColor = std::function<QColor(const ColorScheme&)>;
    void setThemeColors(SchemeColor ink, SchemeColor ground);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ink() const;

    QString m_icon;
    Style m_style;
    SchemeColor m_themeInk;
    SchemeColor m_themeGround;
    bool m_busy = false;
    QTimer* m_spin = nullptr;
    QElapsedTimer m_spinClock;
};

} // namespace zyv
