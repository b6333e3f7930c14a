/*
 * Shows a round button for the page's targets and opens a sheet listing them when pressed. A
 * target counts as visible when its resolved link is not blank; that one test decides both whether
 * the button is shown and what the sheet receives. The test runs again at each press, because a
 * resolver may answer differently over time. The painting of the round shape is a free function,
 * so other tool buttons can share the look.
 */
#include "shared/widgets/page_actions_button.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/page_actions_sheet.h"

#include "ui/app_theme.h"

#include <QEvent>
#include <QPainter>

namespace zyv {

QString PageActionTarget::resolveAppLink() const
{
    // The resolver is called on each query. Only a missing value falls back to appLink; an empty
    // string from the resolver is returned as it is and hides the target.
    if (appLinkResolver) {
        if (std::optional<QString> link = appLinkResolver())
            return *link;
    }
    return appLink;
}

// Opens a painter on the button itself, so it must be called from within that button's paint
// event.
void paintTonalRoundButton(QToolButton& button)
{
    QPainter p(&button);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor fill = scheme.primary.isValid() ? scheme.primary : button.palette().color(QPalette::Highlight);
    // Pressed is tested before hover, because a button held down with the mouse is normally under
    // the pointer as well.
    fill.setAlphaF(button.isDown() ? 0.32f : button.underMouse() ? 0.24f : 0.14f);
    p.setPen(button.hasFocus() ? QPen(fill.darker(120), 1.5) : Qt::NoPen);
    p.setBrush(fill);
    // The one-pixel inset leaves room for the focus ring, whose 1.5 px pen reaches outside the
    // ellipse.
    p.drawEllipse(QRectF(button.rect()).adjusted(1, 1, -1, -1));
    const QSize icon = button.iconSize();
    // Centres the icon: a 20 px icon in a 36 px button starts at (36 - 20) / 2 = 8.
    const QRect box((button.width() - icon.width()) / 2, (button.height() - icon.height()) / 2, icon.width(),
                    icon.height());
    button.icon().paint(&p, box, Qt::AlignCenter, button.isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

QString suggestionSavedMessage(SuggestionStatus status)
{
    switch (status) {
    case SuggestionStatus::draft: return QStringLiteral("Suggestion draft saved.");
    case SuggestionStatus::submitted: return QStringLiteral("Suggestion submitted.");
    case SuggestionStatus::pendingLocal: return QStringLiteral("Suggestion saved locally for sync.");
    default: return QStringLiteral("Suggestion saved for review.");
    }
}

PageActionsButton::PageActionsButton(std::vector<PageActionTarget> targets, std::optional<QString> tooltip,
                                     bool allowSuggestions, std::function<void()> onBeforeAction, QWidget* parent)
    : QToolButton(parent), m_targets(std::move(targets)), m_allowSuggestions(allowSuggestions),
      m_onBeforeAction(std::move(onBeforeAction))
{
    setObjectName(QStringLiteral("pageActionsButton"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    setFixedSize(36, 36);
    if (tooltip)
        setToolTip(*tooltip);
    setAccessibleName(tooltip.value_or(QStringLiteral("Page actions")));
    refreshIcon();
    refresh();
    connect(this, &QToolButton::clicked, this, &PageActionsButton::showActions);
}

void PageActionsButton::setTargets(std::vector<PageActionTarget> targets)
{
    m_targets = std::move(targets);
    refresh();
}

// Calls the resolver of every target that has one and returns copies, so the result stays valid if
// setTargets replaces the list.
std::vector<PageActionTarget> PageActionsButton::visibleTargets() const
{
    std::vector<PageActionTarget> visible;
    for (const auto& target : m_targets) {
        if (!target.resolveAppLink().trimmed().isEmpty())
            visible.push_back(target);
    }
    return visible;
}

// Runs on construction and in setTargets; a resolver whose answer changes in between does not
// alter the visibility by itself.
void PageActionsButton::refresh()
{
    // Hidden, the button leaves no gap in its row.
    setVisible(!visibleTargets().empty());
}

void PageActionsButton::changeEvent(QEvent* event)
{
    // The icon carries a fixed colour taken from the palette, so it must be rebuilt when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

void PageActionsButton::refreshIcon()
{
    setIcon(AppIcon::icon(QStringLiteral("comment"), palette().color(QPalette::WindowText), 20));
}

void PageActionsButton::paintEvent(QPaintEvent*)
{
    paintTonalRoundButton(*this);
}

void PageActionsButton::showActions()
{
    const auto visible = visibleTargets();
    // The links may have gone blank since the last refresh; no empty sheet is opened then.
    if (visible.empty())
        return;
    PageActionsSheet::open(this, visible, m_allowSuggestions, m_onBeforeAction);
}

} // namespace zyv

#include "moc_page_actions_button.cpp"
