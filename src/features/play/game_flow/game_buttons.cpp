#include "features/play/game_flow/game_buttons.h"

#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QPushButton>

namespace zyv {

namespace {

constexpr const char* kStyle = "zyvGameButtonStyle";

GameButtonStyle styleOf(const QPushButton* button)
{
    return static_cast<GameButtonStyle>(button->property(kStyle).toInt());
}

} // namespace

QPushButton* gameButton(GameButtonStyle style, const QString& label, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setProperty(kStyle, static_cast<int>(style));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    switch (style) {
    case GameButtonStyle::filled:
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:palette(highlight);color:palette(highlighted-text);border:none;"
            "border-radius:20px;padding:8px 22px;font-weight:600;}"
            "QPushButton:disabled{background:palette(mid);color:palette(window);}"));
        break;
    case GameButtonStyle::outlined:
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:transparent;border:1px solid palette(mid);border-radius:20px;padding:8px 22px;}"
            "QPushButton:disabled{color:palette(mid);}"));
        break;
    case GameButtonStyle::text:
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:transparent;border:none;color:palette(highlight);padding:8px 16px;font-weight:600;}"));
        break;
    }
    setGameButtonIcon(button, icon);
    return button;
}

void setGameButtonIcon(QPushButton* button, const QString& icon)
{
    if (icon.isEmpty() || !AppIcon::has(icon)) {
        button->setIcon(QIcon());
        return;
    }
    const auto& scheme = AppTheme::active().scheme;
    const GameButtonStyle style = styleOf(button);
    const QColor color = style == GameButtonStyle::filled ? scheme.onPrimary
                         : style == GameButtonStyle::text ? scheme.primary
                                                          : scheme.onSurface;
    button->setIcon(AppIcon::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
}

} // namespace zyv
