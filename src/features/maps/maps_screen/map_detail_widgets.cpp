/*
 * Builds the small parts of the map detail card: section titles, label and value rows, folding
 * sections, link chips and tiles. Linked rows and chips with map links report clicks through the
 * MapOpenLink callback given at construction, while other chips keep the click handling of
 * AppLinkChip. A folding section holds one content widget at a time, and changes of its state go
 * through refresh, which brings arrow, tooltip and visibility into line. Rows and sections set
 * their colours again when the palette changes; tiles read the theme on each paint.
 */
#include "features/maps/maps_screen/map_detail_widgets.h"

#include "features/maps/maps_screen/map_links.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

// Works on a copy of the base font, so family and other traits carry over. The weight is cast
// without a check and must lie in Qt's range of 1 to 1000.
QFont map_detail_fonts::sized(const QFont& base, int pixelSize, int weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// ---- title ----

DetailSectionTitle::DetailSectionTitle(const QString& text, QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("detailSectionTitle"));
    // QLabel guesses the format by default, so a text that looks like markup would be rendered as
    // such; plain text shows it literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(map_detail_fonts::sized(font(), 14, QFont::ExtraBold));
}

// ---- key and value ----

DetailKeyValue::DetailKeyValue(const QString& label, const QString& value, std::optional<QString> link,
                               MapOpenLink openLink, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_value(new QLabel(this)), m_link(std::move(link)),
      m_openLink(std::move(openLink))
{
    setObjectName(QStringLiteral("detailKeyValue"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 0);
    row->setSpacing(0);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(label + QStringLiteral(": "));
    m_label->setFont(map_detail_fonts::sized(font(), 14, QFont::Bold));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setText(value);
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_label, 0, Qt::AlignTop);
    // The value takes all the spare width and wraps within it, while the label keeps its natural
    // width at the top line.
    row->addWidget(m_value, 1, Qt::AlignTop);
    // Only a linked row gets the hand cursor and the tooltip with its target. isLinked() must
    // imply that m_link is set, since it is dereferenced here and in activate().
    if (isLinked()) {
        setCursor(Qt::PointingHandCursor);
        m_value->setContentsMargins(0, 2, 0, 2);
        m_value->setToolTip(*m_link);
    }
    restyle();
}

QString DetailKeyValue::text() const
{
    // The label already ends in ": ", so the two parts join to read like "Kind: city".
    return m_label->text() + m_value->text();
}

void DetailKeyValue::activate()
{
    if (isLinked())
        m_openLink(*m_link);
}

void DetailKeyValue::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the row, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void DetailKeyValue::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void DetailKeyValue::restyle()
{
    QFont f = map_detail_fonts::sized(font(), 14);
    f.setUnderline(isLinked());
    m_value->setFont(f);
    QPalette pal = m_value->palette();
    // The plain colour is read from the row and not from m_value, whose palette still holds the
    // colour set by the last call. Setting the child's palette sends the row no palette change, so
    // changeEvent does not call back in here.
    pal.setColor(QPalette::WindowText, isLinked() ? AppTheme::active().scheme.primary : palette().color(QPalette::WindowText));
    m_value->setPalette(pal);
}

// ---- expansion section ----

SidecarExpansionSection::SidecarExpansionSection(const QString& title, bool initiallyExpanded, QWidget* parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_title(new QLabel(this)),
      m_actions(new PageActionsButton({}, std::nullopt, false, {}, this)), m_body(nullptr), m_expanded(initiallyExpanded)
{
    setObjectName(QStringLiteral("sidecarSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_title->setObjectName(QStringLiteral("sidecarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(map_detail_fonts::sized(font(), 14, QFont::ExtraBold));
    m_title->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse release is caught in eventFilter.
    m_title->installEventFilter(this);
    m_toggle->setObjectName(QStringLiteral("sidecarToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(20, 20));
    m_toggle->setAccessibleName(title);
    row->addWidget(m_title, 1);
    row->addWidget(m_actions);
    row->addWidget(m_toggle);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(header);
    // The content sits in a widget of its own, so that hiding this one widget folds the section
    // and leaves the header in place.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("sidecarBody"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 4);
    m_body->setSpacing(0);
    column->addWidget(body);
    // Must come after the body's layout is made, because refresh reaches the body through
    // m_body->parentWidget().
    refresh();
}

QString SidecarExpansionSection::title() const
{
    return m_title->text();
}

void SidecarExpansionSection::setExpanded(bool expanded)
{
    // No change means no work. Folding hides the content but does not destroy it, so it is there
    // again on opening.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void SidecarExpansionSection::setSidecar(const QString& sidecarTitle, const QString& sidecarLink)
{
    std::vector<PageActionTarget> targets;
    // An empty link leaves the list empty, which also clears a target set by an earlier call.
    if (!sidecarLink.isEmpty()) {
        PageActionTarget t;
        t.label = sidecarTitle;
        t.appLink = sidecarLink;
        t.icon = QStringLiteral("comment");
        targets.push_back(std::move(t));
    }
    m_actions->setTargets(std::move(targets));
    // Names the section by its own title, not by sidecarTitle, which labels the action.
    m_actions->setToolTip(QStringLiteral("Discuss ") + m_title->text());
}

// Replaces the content; null leaves the section empty. The widget passed must not be the one
// already held, as that one is scheduled for deletion.
void SidecarExpansionSection::setContent(QWidget* content)
{
    if (m_content) {
        // Hidden at once because deleteLater waits for the event loop, and until then the old
        // content would show beside the new. Deferred deletion also allows a replacement that
        // starts from a signal of the old content.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content)
        // The full width, so that chip rows wrap at the card's edge; rows start at the left.
        m_body->addWidget(m_content);
    refresh();
}

void SidecarExpansionSection::refresh()
{
    // The icon is drawn in the current text colour, which is why a palette change has to call
    // refresh again.
    m_toggle->setIcon(AppIcon::icon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                    palette().color(QPalette::WindowText), 20));
    m_toggle->setToolTip(m_expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    m_body->parentWidget()->setVisible(m_expanded);
}

bool SidecarExpansionSection::eventFilter(QObject* watched, QEvent* event)
{
    // The whole title opens and closes the section, as the arrow does.
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        // Returning true ends the event here, so the label does not handle the release as well.
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SidecarExpansionSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

// ---- related link chip ----

MapRelatedLinkChip::MapRelatedLinkChip(const QString& link, std::optional<QString> label, MapOpenLink openLink,
                                       QWidget* parent)
    : AppLinkChip(link, std::move(label), AppLinkNavigator(), parent), m_inMap(map_links::isMapAppLink(link))
{
    // The base class gets a default navigator, and the callback is used only for map links. For
    // other links the constructor stops below and the base's click handling stays as it is.
    setObjectName(QStringLiteral("mapRelatedLinkChip"));
    if (!m_inMap)
        return;
    // A map link selects the entity on this page rather than opening the page anew.
    disconnect(this, &QAbstractButton::clicked, this, nullptr);
    // Connected after the disconnect above, which would otherwise remove this connection too. The
    // callback is moved into the lambda and so lives as long as the connection; an empty one makes
    // the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this, openLink = std::move(openLink)] {
        if (openLink)
            openLink(this->link());
    });
}

QWidget* detailChipWrap(const std::vector<QWidget*>& chips)
{
    // Created without a parent, so the caller has to put it into a layout or take charge of it. An
    // empty chip list gives an empty wrap, not null.
    auto* wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("detailChipWrap"));
    auto* flow = new FlowLayout(wrap, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (auto* chip : chips)
        flow->addWidget(chip);
    wrap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return wrap;
}

// ---- tile ----

DetailTile::DetailTile(Style style, QWidget* parent) : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("detailTile"));
}

void DetailTile::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the one-pixel outline lies on whole pixels inside the widget.
    // A tile 100 wide gets a path from 0.5 to 99.5; without the inset, half the line would fall
    // outside and be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_style == Style::filled) {
        QColor fill = scheme.surfaceContainerHighest;
        // Half transparent, so the card's background shows through and tints the fill.
        fill.setAlphaF(0.5);
        p.fillPath(path, fill);
    } else {
        p.setPen(QPen(scheme.outlineVariant, 1));
        p.drawPath(path);
    }
}

void setDetailSectionShown(QWidget* section, bool shown)
{
    section->setVisible(shown);
    // Asks the parent layout to measure the section again, so the space it takes follows its
    // visibility.
    section->updateGeometry();
}

} // namespace zyv

#include "moc_map_detail_widgets.cpp"
