/*
 * Builds push buttons whose look is derived from two dynamic properties, the style and the icon
 * name, so QPushButton needs no subclass. gameButton stores the properties, applyColours turns
 * them and the active theme into a style sheet and a tinted icon, and a ThemeFollower owned by the
 * button runs applyColours again when the parent or its palette changes. setGameButtonIcon alters
 * one property and takes the same path.
 */
#include "features/play/game_flow/game_buttons.h"

#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>

namespace zyv {

namespace {

constexpr const char* kStyle = "zyvGameButtonStyle";
constexpr const char* kIcon = "zyvGameButtonIcon";

GameButtonStyle styleOf(const QPushButton* button)
{
    // A button without the property reads as 0, which is GameButtonStyle::filled.
    return static_cast<GameButtonStyle>(button->property(kStyle).toInt());
}

// The colours come from the active theme and are set again whenever the window's palette
// changes, so a button built before a change of theme follows it.
void applyColours(QPushButton* button)
{
    const QPalette& palette = AppTheme::active().palette;
    const QString accent = palette.color(QPalette::Highlight).name();
    const QString onAccent = palette.color(QPalette::HighlightedText).name();
    const QString text = palette.color(QPalette::WindowText).name();
    const QString muted = palette.color(QPalette::Mid).name();
    QString sheet;
    QColor iconColour;
    switch (styleOf(button)) {
    case GameButtonStyle::filled:
        sheet = QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:20px;padding:8px 22px;"
                               "font-weight:600;}QPushButton:disabled{background:%3;}")
                    .arg(accent, onAccent, muted);
        iconColour = palette.color(QPalette::HighlightedText);
        break;
    case GameButtonStyle::outlined:
        // `%2` stands twice, so the muted colour draws the border and also the label of a disabled
        // button.
        sheet = QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:20px;"
                               "padding:8px 22px;}QPushButton:disabled{color:%2;}")
                    .arg(text, muted);
        iconColour = palette.color(QPalette::WindowText);
        break;
    case GameButtonStyle::text:
        sheet = QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:8px 16px;"
                               "font-weight:600;}QPushButton:disabled{color:%2;}")
                    .arg(accent, muted);
        iconColour = palette.color(QPalette::Highlight);
        break;
    }
    // Setting a sheet makes Qt restyle the widget, so an equal one is skipped, as when only the
    // icon changed.
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
    const QString icon = button->property(kIcon).toString();
    // An empty or unknown name clears the icon, which also removes one set earlier.
    if (icon.isEmpty() || !AppIcon::has(icon)) {
        button->setIcon(QIcon());
        return;
    }
    button->setIcon(AppIcon::icon(icon, iconColour, 20));
    button->setIconSize(QSize(20, 20));
}

// A styled button keeps the palette its style sheet gave it, so it hears of no change of theme
// itself: its parent, which inherits the window's palette, does.
class ThemeFollower final : public QObject {
public:
    // As a child of the button it dies with it, so m_button can be a plain pointer; the parent may
    // go first, hence the QPointer.
    explicit ThemeFollower(QPushButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        watchParent();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The theme may have changed while the button had another parent or none, so the colours
        // are set again after the move.
        if (watched == m_button && event->type() == QEvent::ParentChange) {
            watchParent();
            applyColours(m_button);
        } else if (watched == m_parent && event->type() == QEvent::PaletteChange) {
            applyColours(m_button);
        }
        // False passes the event on to its receiver; this filter only listens.
        return false;
    }

private:
    void watchParent()
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = m_button->parentWidget();
        if (m_parent)
            m_parent->installEventFilter(this);
    }

    QPushButton* m_button;
    QPointer<QWidget> m_parent;
};

} // namespace

QPushButton* gameButton(GameButtonStyle style, const QString& label, const QString& icon, QWidget* parent)
{
    // Qt takes a single `&` as a shortcut mark: "A & B" is stored as "A && B" and shows as "A &
    // B".
    auto* button = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setProperty(kStyle, static_cast<int>(style));
    button->setProperty(kIcon, icon);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    if (style == GameButtonStyle::text)
        button->setFlat(true);
    // Needs both properties already set; the follower does not colour the button when it is made.
    applyColours(button);
    new ThemeFollower(button);
    return button;
}

void setGameButtonIcon(QPushButton* button, const QString& icon)
{
    button->setProperty(kIcon, icon);
    applyColours(button);
}

} // namespace zyv
