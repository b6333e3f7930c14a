#include "app/shell/shell_navigation_bar.h"

#include "ui/app_theme.h"
#include "ui/snack_bar.h"
#include "shared/widgets/app_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zyv {

namespace {
constexpr int kIconSize = 24;
constexpr int kPillWidth = 64;
constexpr int kPillHeight = 32;
} // namespace

ShellDestinationButton::ShellDestinationButton(AppSection section, QWidget* parent)
    : QAbstractButton(parent), m_section(section)
{
    setObjectName(sectionDestinationName(section));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Labels are not drawn; the name is there for assistive technology.
    setAccessibleName(sectionTitle(section));
    setText(sectionTitle(section));
    setToolTip(QString());
    if (section == AppSection::discuss) {
        m_badge = new QLabel(this);
        m_badge->setObjectName(QStringLiteral("discuss-unread-badge"));
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->hide();
    }
}

QString ShellDestinationButton::badgeText(int count)
{
    if (count < 1)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void ShellDestinationButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ShellDestinationButton::setUnreadCount(int count)
{
    m_unread = count;
    if (!m_badge)
        return;
    const QString text = badgeText(count);
    m_badge->setText(text);
    m_badge->setVisible(!text.isEmpty());
    placeBadge();
}

QSize ShellDestinationButton::sizeHint() const { return {80, ShellNavigationBar::kHeight}; }

QRectF ShellDestinationButton::iconRect() const
{
    return {(width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, double(kIconSize), double(kIconSize)};
}

void ShellDestinationButton::placeBadge()
{
    if (!m_badge || m_badge->isHidden())
        return;
    const ColorScheme& scheme = AppTheme::active().scheme;
    QFont f = font();
    f.setPointSize(10);
    f.setBold(true);
    m_badge->setFont(f);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 0 3px; }")
                               .arg(scheme.error.name(), scheme.onError.name()));
    const QSize hint = m_badge->sizeHint().expandedTo(QSize(16, 16));
    const QSize size(std::max(16, hint.width()), 16);
    const QRectF icon = iconRect();
    // Over the icon's top-right corner: 6 above its top, 8 beyond its right edge.
    const int right = static_cast<int>(icon.right()) + 8;
    const int top = static_cast<int>(icon.top()) - 6;
    m_badge->setGeometry(right - size.width(), top, size.width(), size.height());
    m_badge->raise();
}

void ShellDestinationButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeBadge();
}

void ShellDestinationButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ShellDestinationButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ShellDestinationButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QRectF icon = iconRect();
    const QRectF pill(icon.center().x() - kPillWidth / 2.0, icon.center().y() - kPillHeight / 2.0, kPillWidth,
                      kPillHeight);
    QColor fill;
    if (m_selected) {
        fill = scheme.primaryContainer.isValid() ? scheme.primaryContainer : palette().color(QPalette::Highlight);
    } else if (m_hovered || isDown() || hasFocus()) {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(isDown() ? 0.12f : 0.08f);
    }
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    }
    QColor ink;
    if (m_selected)
        ink = scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : palette().color(QPalette::HighlightedText);
    else
        ink = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : palette().color(QPalette::WindowText);
    AppIcon::paint(p, icon, sectionIconName(m_section), ink);
}

ShellNavigationBar::ShellNavigationBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellNavigationBar"));
    setFixedHeight(kHeight);
    SnackBarHost::keepClear(this);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 0);
    m_layout->setSpacing(0);
}

void ShellNavigationBar::setDestinations(const std::vector<AppSection>& sections, int selectedIndex)
{
    if (sections != m_sections) {
        // Later: a button may be the sender of the signal being handled.
        for (auto* b : m_buttons) {
            b->hide();
            b->deleteLater();
        }
        m_buttons.clear();
        m_sections = sections;
        for (size_t i = 0; i < sections.size(); ++i) {
            auto* button = new ShellDestinationButton(sections[i], this);
            m_layout->addWidget(button, 1);
            connect(button, &QAbstractButton::clicked, this, [this, i] { emit destinationTapped(static_cast<int>(i)); });
            m_buttons.push_back(button);
        }
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setSelected(static_cast<int>(i) == selectedIndex);
        m_buttons[i]->setUnreadCount(m_buttons[i]->section() == AppSection::discuss ? m_unread : 0);
    }
}

void ShellNavigationBar::setUnreadCount(int count)
{
    m_unread = count;
    for (auto* b : m_buttons) {
        if (b->section() == AppSection::discuss)
            b->setUnreadCount(count);
    }
}

void ShellNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme& scheme = AppTheme::active().scheme;
    p.fillRect(rect(), scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : palette().color(QPalette::Button));
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(0.3f);
    p.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace zyv

#include "moc_shell_navigation_bar.cpp"
