#include "features/play/game_flow/game_text_styles.h"

#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace zyv {

namespace {

// The body text is 14 pixels in the type scale these roles come from.
constexpr double kBodyMedium = 14.0;

QFont scaled(QFont font, double factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

QFont gameTextFont(const QFont& base, GameTextStyle style)
{
    switch (style) {
    case GameTextStyle::bodyMedium: return base;
    case GameTextStyle::bodyLarge: return scaled(base, 16.0 / kBodyMedium);
    case GameTextStyle::titleMedium: {
        QFont f = scaled(base, 16.0 / kBodyMedium);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case GameTextStyle::labelLarge: {
        QFont f = base;
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case GameTextStyle::headlineSmall: return scaled(base, 24.0 / kBodyMedium);
    }
    return base;
}

QFont scaledInstructionFont(const QFont& bodyLarge)
{
    if (bodyLarge.pointSizeF() <= 0 && bodyLarge.pixelSize() <= 0) {
        QFont f = bodyLarge;
        f.setPixelSize(qRound(16 * 1.2));
        return f;
    }
    return scaled(bodyLarge, 1.2);
}

QLabel* styledLabel(const QString& text, GameTextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(gameTextFont(label->font(), style));
    return label;
}

namespace {

const char* const kKindProperty = "gameButtonKind";
const char* const kIconProperty = "gameButtonIcon";

void applyButtonStyle(QPushButton* button, const QPalette& palette)
{
    const bool filled = button->property(kKindProperty).toInt() == int(GameButtonKind::filled);
    const QColor text = palette.color(filled ? QPalette::HighlightedText : QPalette::WindowText);
    const QColor disabledText = palette.color(QPalette::Disabled, filled ? QPalette::ButtonText : QPalette::WindowText);
    if (filled) {
        button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:18px;"
                                             "padding:8px 20px;font-weight:600;}"
                                             "QPushButton:hover{background:%3;}"
                                             "QPushButton:disabled{background:%4;color:%5;}")
                                  .arg(palette.color(QPalette::Highlight).name(), text.name(),
                                       palette.color(QPalette::Highlight).lighter(110).name(),
                                       palette.color(QPalette::Disabled, QPalette::Button).name(), disabledText.name()));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;"
                                             "border-radius:18px;padding:8px 18px;}"
                                             "QPushButton:hover{background:%3;}"
                                             "QPushButton:disabled{color:%4;}")
                                  .arg(text.name(), palette.color(QPalette::Mid).name(),
                                       palette.color(QPalette::Midlight).name(), disabledText.name()));
    }
    const QString icon = button->property(kIconProperty).toString();
    if (icon.isEmpty())
        return;
    constexpr int kIconPx = 18;
    QIcon themed = AppIcon::icon(icon, text, kIconPx);
    themed.addPixmap(AppIcon::icon(icon, disabledText, kIconPx).pixmap(kIconPx, kIconPx), QIcon::Disabled);
    button->setIcon(themed);
    button->setIconSize(QSize(kIconPx, kIconPx));
}

// Styles its button again whenever the page's palette changes.
class ButtonRestyler final : public QObject {
public:
    ButtonRestyler(QPushButton* button, QWidget* page) : QObject(button), m_button(button), m_page(page)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page && event->type() == QEvent::PaletteChange)
            applyButtonStyle(m_button, m_page->palette());
        return false;
    }

private:
    QPushButton* m_button;
    QPointer<QWidget> m_page;
};

} // namespace

void setGameButtonStyle(QPushButton* button, GameButtonKind kind, const QString& icon, QWidget* page)
{
    const bool styled = button->property(kKindProperty).isValid();
    button->setProperty(kKindProperty, int(kind));
    button->setProperty(kIconProperty, icon);
    if (!styled)
        new ButtonRestyler(button, page);
    applyButtonStyle(button, page->palette());
}

} // namespace zyv
