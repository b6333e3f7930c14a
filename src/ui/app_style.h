#pragma once

#include <QProxyStyle>

namespace zyv {

// The widget style over the platform's: check boxes, radio buttons, fields (line and text edits,
// combo and spin boxes) and checked tool buttons
// (segmented choices) drawn from the theme's palette, so that a box, a mark, a field's edge and a
// chosen segment stand out from the page in both themes; scroll bars in flat colours, their thumb
// plain to see. The platform's own style draws them in
// shades of the window colour that vanish on a dark page.
class AppStyle final : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    // Makes it the application's style, once.
    static void install();

    // Combo and spin boxes take focus by a click or the keyboard, never by the wheel passing over
    // them (WheelRule hands an unfocused one's wheel to its page).
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace zyv
