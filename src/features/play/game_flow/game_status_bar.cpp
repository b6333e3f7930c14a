/*
 * Draws the row of small figures above a game. The bar turns one Values record into chips, and any
 * change to that record throws the old chips away and builds new ones. Each chip measures its own
 * text, reports a fixed size and paints itself in the active theme's colours, so the flow layout
 * only has to place it.
 */
#include "features/play/game_flow/game_status_bar.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zyv {

namespace {
constexpr int kNormalIcon = 18;
constexpr int kCompactIcon = 14;
constexpr int kNormalChipHeight = 32;
constexpr int kCompactChipHeight = 24;
constexpr int kTapTarget = 48;   // normal chips keep the padded tap target around them
} // namespace

StatusChip::StatusChip(QString iconName, QString label, bool compact, QWidget* parent)
    : QWidget(parent), m_icon(std::move(iconName)), m_label(std::move(label)), m_compact(compact)
{
    setAccessibleName(m_label);
    // Fixed in both directions, so a layout gives the chip just its sizeHint() and wraps the row
    // instead of squeezing the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont StatusChip::labelFont() const
{
    QFont f = font();
    f.setPixelSize(m_compact ? 11 : 14);
    f.setWeight(QFont::Medium);
    return f;
}

// The size of the drawn chip, without any tap target. With text 20 pixels wide, a compact chip is
// 6 + 14 + 4 + 20 + 6 + 2 = 52 by 24, and a normal one 8 + 18 + 8 + 20 + 8 + 4 = 66 by 32.
// paintEvent() repeats the padding and gap figures, so change them in both places.
QSize StatusChip::chipSize() const
{
    const int icon = m_compact ? kCompactIcon : kNormalIcon;
    const int padding = m_compact ? 6 : 8;
    const int gap = m_compact ? 4 : 8;
    const int text = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    return {padding + icon + gap + text + padding + (m_compact ? 2 : 4), m_compact ? kCompactChipHeight : kNormalChipHeight};
}

QSize StatusChip::sizeHint() const
{
    const QSize chip = chipSize();
    // A normal chip asks for 48 pixels of height though it draws only 32; paintEvent() centres the
    // box in the rest.
    return m_compact ? chip : QSize(chip.width(), std::max(chip.height(), kTapTarget));
}

void StatusChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize chip = chipSize();
    // The half-pixel offset and the size less one put the one-pixel outline on whole pixels and
    // inside the widget. A normal chip in a height of 48 gets its top at (48 - 32) / 2 + 0.5 = 8.5
    // and its bottom at 39.5.
    const QRectF box(0.5, (height() - chip.height()) / 2.0 + 0.5, chip.width() - 1, chip.height() - 1);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, scheme.surfaceContainer);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);

    const int icon = m_compact ? kCompactIcon : kNormalIcon;
    const int padding = m_compact ? 6 : 8;
    const int gap = m_compact ? 4 : 8;
    const QRectF iconRect(box.left() + padding, box.center().y() - icon / 2.0, icon, icon);
    AppIcon::paint(p, iconRect, m_icon, scheme.onSurfaceVariant);
    p.setFont(labelFont());
    p.setPen(scheme.onSurface);
    const QRectF textRect(iconRect.right() + gap, box.top(), box.right() - iconRect.right() - gap, box.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

GameStatusBar::GameStatusBar(Values values, QWidget* parent) : QWidget(parent), m_values(std::move(values))
{
    rebuild();
}

void GameStatusBar::setValues(Values values)
{
    // Games set their values on every refresh: chips made anew each time were not yet laid out
    // or shown when the page was drawn, and the row stood empty.
    if (values == m_values)
        return;
    m_values = std::move(values);
    rebuild();
}

void GameStatusBar::rebuild()
{
    // A widget holds one layout at a time, so the old one goes before the new one is made.
    // Deleting a layout leaves its widgets alive, hence the separate loop over the chips.
    delete layout();
    for (auto* chip : findChildren<StatusChip*>(QString(), Qt::FindDirectChildrenOnly))
        delete chip;
    const bool compact = m_values.compact;
    auto* flow = new FlowLayout(this, compact ? 6 : 12, compact ? 4 : 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // A chip shows a bare figure; its tooltip and accessible name say what the figure is.
    auto add = [&](const char* icon, const QString& label, const char* name, const QString& meaning) {
        auto* chip = new StatusChip(QString::fromLatin1(icon), label, compact, this);
        chip->setObjectName(QString::fromLatin1(name));
        chip->setToolTip(meaning);
        chip->setAccessibleName(meaning);
        flow->addWidget(chip);
    };
    add("toll", QString::number(m_values.score), "game-status-score",
        QStringLiteral("Score: %1").arg(m_values.score));
    add("trending_up", compact ? QString::number(m_values.level) : QStringLiteral("Level %1").arg(m_values.level),
        "game-status-level", QStringLiteral("Level %1").arg(m_values.level));
    // The replacement works on a copy, because QString::replace changes the string in place and
    // the stored "3/10" must stay as it is; the copy yields "Prompt 3 of 10".
    if (m_values.progress)
        add("list", *m_values.progress, "game-status-progress",
            QStringLiteral("Prompt %1").arg(QString(*m_values.progress).replace(QLatin1Char('/'), QStringLiteral(" of "))));
    if (m_values.timer)
        add("timer", *m_values.timer, "game-status-timer", QStringLiteral("Time: %1").arg(*m_values.timer));
}

} // namespace zyv

#include "moc_game_status_bar.cpp"
