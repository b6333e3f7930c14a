/*
 * Builds the collapsible card used to group settings, and the small rows placed in it: dividers,
 * paragraphs and labels. The checked state of the header button is the single record of whether a
 * card is open. A click and setExpanded both change that state, and its toggled signal shows or
 * hides the body and is passed on as expandedChanged. Children go into the body's layout, so they
 * appear and vanish with it.
 */
#include "screens/settings_group.h"

#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

SettingsGroup::SettingsGroup(const QString& title, const QString& iconName, bool initiallyExpanded, QWidget* parent,
                             bool outlined, const QString& subtitle)
    : QFrame(parent), m_title(title), m_iconName(iconName)
{
    // The object name, frame, fill, margins and header weight all hang on outlined: a nested tile
    // gets a border and no fill of its own, a top-level card a fill and no border.
    setObjectName(outlined ? QStringLiteral("settingsNestedTile") : QStringLiteral("settingsGroup"));
    setFrameShape(outlined ? QFrame::StyledPanel : QFrame::NoFrame);
    setAutoFillBackground(!outlined);
    setBackgroundRole(QPalette::AlternateBase);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outlined ? 8 : 12, 4, outlined ? 8 : 12, 4);
    layout->setSpacing(0);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("settingsGroupHeader"));
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setText(subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle);
    // The visible text may carry a subtitle on a second line; the accessible name stays the title
    // alone.
    m_header->setAccessibleName(title);
    refreshIcon();
    m_header->setIconSize(QSize(22, 22));
    QFont font = m_header->font();
    font.setBold(!outlined);
    m_header->setFont(font);
    layout->addWidget(m_header);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("settingsGroupBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(8, 4, 8, 8);
    m_bodyLayout->setSpacing(6);
    layout->addWidget(m_body);
    connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        m_body->setVisible(on);
        emit expandedChanged(on);
    });
    m_header->setChecked(initiallyExpanded);
    // A new button starts unchecked, so setChecked(false) emits no toggled signal and the lambda
    // above doesn't run. Without this line a card built collapsed would still show its body.
    m_body->setVisible(initiallyExpanded);
}

void SettingsGroup::refreshIcon()
{
    if (!m_iconName.isEmpty())
        m_header->setIcon(AppIcon::icon(m_iconName, palette().color(QPalette::WindowText), 22));
}

// The icon is drawn in the text colour, so it follows a change of theme.
void SettingsGroup::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Qt can deliver change events while the constructor is still running, before the header
    // exists.
    if (event->type() == QEvent::PaletteChange && m_header)
        refreshIcon();
}

void SettingsGroup::addWidget(QWidget* child) { m_bodyLayout->addWidget(child); }

void SettingsGroup::addDivider() { m_bodyLayout->addWidget(settingsDivider(m_body)); }

bool SettingsGroup::isExpanded() const { return m_header->isChecked(); }

// Setting the state it already has emits nothing, so expandedChanged reports real changes.
void SettingsGroup::setExpanded(bool expanded) { m_header->setChecked(expanded); }

QWidget* settingsDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("settingsDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QWidget* settingsParagraph(const QString& text, QWidget* parent, bool small)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing at rich text, so a string such as "<b>" is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (small) {
        QFont font = label->font();
        // Scales the inherited size instead of fixing one: 10 pt becomes 8.5 pt.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

QLabel* settingsLabel(const QString& text, QWidget* parent, bool small, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    if (small)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace zyv

#include "moc_settings_group.cpp"
