/*
 * Builds the widgets that list the claims about a map entity. claimLines() stacks one ClaimLine
 * per claim, and a claim of the description type gets an ExpandableClaimText that folds long text.
 * DescriptionClaimsSection is handed its claims, while EntityClaimsSection takes them from the
 * caller or reads them from the repository, then splits them into titled groups. Both sections
 * start hidden, create their inner sections on first need and refill them for later entities.
 */
#include "features/maps/maps_screen/map_detail_claims.h"

#include "features/maps/maps_screen/map_detail_rules.h"
#include "features/maps/maps_screen/map_links.h"
#include "ui/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace detail_rules = map_detail_rules;

namespace {

QString claimsEntityLabel(const HistoricalMapEntityRecord& entity)
{
    return entityBase(entity).label;
}

// Lays the text out at `width`; calls `line` for each line with its top until it returns false.
template <typename F>
int claimTextLines(const QString& text, const QFont& font, int width, F&& line)
{
    // The full text is laid out first and the callback sees the finished layout, so the returned
    // count covers all lines even when the callback stops early.
    QTextLayout layout(text, font);
    QTextOption option;
    // Words wider than the line are broken anywhere, so a long unbroken string cannot run out of
    // the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    qreal y = 0;
    while (true) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        // At least 1, because the widget can be measured while its width is still zero.
        l.setLineWidth(std::max(1, width));
        l.setPosition(QPointF(0, y));
        y += l.height();
        ++count;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (!line(layout, layout.lineAt(i)))
            break;
    }
    return count;
}

} // namespace

// ---- expandable text ----

ExpandableClaimText::ExpandableClaimText(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_toggle(new QPushButton(this))
{
    setObjectName(QStringLiteral("expandableClaimText"));
    // Set before anything is measured: line counts, heights and painting all use font().
    setFont(map_detail_fonts::sized(font(), 14));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts call heightForWidth() only when the size policy carries this flag; without it the
    // height would not follow the wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_toggle->setObjectName(QStringLiteral("claimTextToggle"));
    m_toggle->setFlat(true);
    m_toggle->setMinimumHeight(28);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { padding: 0; text-align: left; }"));
    // Hidden until measure() finds the text longer than the collapsed limit.
    m_toggle->hide();
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        // After the switch the button is moved below the new text height, the layout is told to
        // ask for the height again, and the text is repainted with or without its fade.
        m_expanded = !m_expanded;
        measure();
        updateGeometry();
        update();
    });
}

int ExpandableClaimText::lineCountFor(int width) const
{
    // The callback stops at the first line, since only the count is wanted.
    return claimTextLines(m_text, font(), width, [](auto&, auto) { return false; });
}

int ExpandableClaimText::textHeightFor(int width) const
{
    const int lines = lineCountFor(width);
    const int shown = m_expanded ? lines : std::min(lines, kCollapsedLines);
    // Rounded up, so a fractional line height does not cut the last line.
    return static_cast<int>(std::ceil(shown * QFontMetricsF(font()).lineSpacing()));
}

int ExpandableClaimText::heightForWidth(int width) const
{
    // Worked out from the given width and not from m_long, because a layout may ask about a width
    // the widget does not have yet. Room for the button is added only when the text is long,
    // expanded or not.
    const bool longText = lineCountFor(width) > kCollapsedLines;
    return textHeightFor(width) + (longText ? m_toggle->sizeHint().height() : 0);
}

QSize ExpandableClaimText::sizeHint() const
{
    // Without a width of its own yet, the text is measured at the screen's width.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

int ExpandableClaimText::shownLineCount() const
{
    const int lines = lineCountFor(width());
    return m_expanded ? lines : std::min(lines, kCollapsedLines);
}

void ExpandableClaimText::measure()
{
    // The button is in no layout, so it is placed by hand under the text. Its caption is set
    // before the geometry, because its size hint depends on the caption.
    m_long = lineCountFor(width()) > kCollapsedLines;
    m_toggle->setVisible(m_long);
    m_toggle->setText(m_expanded ? QStringLiteral("read less...") : QStringLiteral("read more..."));
    const int textHeight = textHeightFor(width());
    m_toggle->setGeometry(0, textHeight, std::max(m_toggle->sizeHint().width(), 100), m_toggle->sizeHint().height());
}

void ExpandableClaimText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout is asked again only when the button appears or disappears; measure() itself runs
    // on every resize.
    const bool wasLong = m_long;
    measure();
    if (wasLong != m_long)
        updateGeometry();
}

void ExpandableClaimText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int shown = shownLineCount();
    int drawn = 0;
    // The text is wrapped again at the current width with the same helper that counted the lines,
    // so the painted breaks match the measured ones.
    claimTextLines(m_text, font(), width(), [&](QTextLayout&, QTextLine line) {
        if (drawn >= shown)
            return false;
        line.draw(&p, QPointF(0, 0));
        ++drawn;
        return true;
    });
    if (m_long && !m_expanded) {
        // The last shown line fades into the card.
        const qreal spacing = QFontMetricsF(font()).lineSpacing();
        // The fade covers the last one and a half lines. With a line spacing of 20 and 4 shown
        // lines, it runs from 50 to 80.
        const qreal bottom = shown * spacing;
        QColor card = AppTheme::active().scheme.surface;
        // The same colour at zero opacity, so only the opacity changes along the fade.
        QColor clear = card;
        clear.setAlpha(0);
        QLinearGradient fade(0, bottom - 1.5 * spacing, 0, bottom);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, card);
        p.fillRect(QRectF(0, bottom - 1.5 * spacing, width(), 1.5 * spacing), fade);
    }
}

// ---- claim line ----

ClaimLine::ClaimLine(const HistoricalEntityClaim& claim, QWidget* parent) : QWidget(parent), m_claimId(claim.claimId)
{
    setObjectName(QStringLiteral("claimLine"));
    // A claim has up to three parts, and an empty part gets no widget, so it leaves no gap. The
    // labels use plain text, so markup characters in a claim appear as written.
    const auto parts = detail_rules::claimLineParts(claim);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(1);
    if (!parts.label.isEmpty()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("claimLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setText(parts.label);
        label->setWordWrap(true);
        label->setFont(map_detail_fonts::sized(font(), 12, QFont::Bold));
        column->addWidget(label);
    }
    if (!parts.value.isEmpty()) {
        // Only descriptions can be folded; other values are shown in full, however long.
        if (claim.claimType == QLatin1String("description")) {
            column->addWidget(new ExpandableClaimText(parts.value, this));
        } else {
            auto* value = new QLabel(this);
            value->setObjectName(QStringLiteral("claimValue"));
            value->setTextFormat(Qt::PlainText);
            value->setText(parts.value);
            value->setWordWrap(true);
            value->setFont(map_detail_fonts::sized(font(), 14));
            column->addWidget(value);
        }
    }
    if (!parts.detail.isEmpty()) {
        auto* detail = new QLabel(this);
        detail->setObjectName(QStringLiteral("claimDetail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setText(parts.detail);
        detail->setWordWrap(true);
        detail->setFont(map_detail_fonts::sized(font(), 11));
        column->addWidget(detail);
    }
}

// The box is returned without a parent, so the caller has to place it in a widget or delete it.
// The lines belong to the box and go with it.
QWidget* claimLines(const std::vector<HistoricalEntityClaim>& claims)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& c : claims)
        column->addWidget(new ClaimLine(c, box));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return box;
}

// ---- description ----

DescriptionClaimsSection::DescriptionClaimsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("descriptionClaimsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    // Stays hidden until setClaims() brings at least one claim.
    hide();
}

void DescriptionClaimsSection::setClaims(const HistoricalMapEntityRecord& entity,
                                         const std::vector<HistoricalEntityClaim>& claims)
{
    if (claims.empty()) {
        setDetailSectionShown(this, false);
        return;
    }
    // Created with the first claims and then reused; later calls replace only its sidecar and
    // content.
    if (!m_section) {
        m_section = new SidecarExpansionSection(QStringLiteral("Description"), true, this);
        layout()->addWidget(m_section);
    }
    m_section->setSidecar(QStringLiteral("Description for ") + claimsEntityLabel(entity), map_links::appLinkForEntity(entity));
    // At most four claims are shown: of six the first four, of two both. The minimum also keeps
    // the end iterator inside the vector.
    const std::vector<HistoricalEntityClaim> first(claims.begin(), claims.begin() + std::min<size_t>(claims.size(), 4));
    m_section->setContent(claimLines(first));
    setDetailSectionShown(this, true);
}

// ---- timeline, evidence and alternate views ----

EntityClaimsSection::EntityClaimsSection(Group group, QWidget* parent)
    : QWidget(parent), m_group(group), m_column(new QVBoxLayout(this))
{
    setObjectName(group == Group::timeline ? QStringLiteral("timelineClaimsSection")
                                           : QStringLiteral("evidenceClaimsSection"));
    m_column->setContentsMargins(0, 10, 0, 0);
    m_column->setSpacing(0);
    hide();
}

void EntityClaimsSection::setInputs(const MapDetailInputs& inputs,
                                    const std::optional<std::vector<HistoricalEntityClaim>>& claims)
{
    // Stored first, because present() and claimGroup() take the entity from the member, also when
    // the answer comes later.
    m_entity = inputs.entity;
    if (!inputs.queries || !inputs.entity) {
        m_reads.begin();   // an older read's answer no longer applies
        present(std::nullopt);
        return;
    }
    // Claims from the caller make a read needless, and starting a new turn in m_reads sets aside a
    // running one. An empty vector counts as given and hides the section; only a missing value
    // leads to a read.
    if (claims) {
        m_reads.begin();
        present(claims);
        return;
    }
    // The answer is handled through the `self` passed in rather than a captured pointer. It may be
    // missing, in which case present() hides the section.
    followDetailRead<std::vector<HistoricalEntityClaim>, EntityClaimsSection>(
        this, m_reads, inputs.queries, inputs.queries->claimsForEntity(entityBase(*inputs.entity).id),
        [](EntityClaimsSection& self, std::optional<std::vector<HistoricalEntityClaim>> answer) { self.present(answer); });
}

// The slot is a reference to the member pointer, so the section created here is remembered there.
// m_entity must be set; present() checks that before calling.
SidecarExpansionSection* EntityClaimsSection::claimGroup(SidecarExpansionSection*& slot, const QString& title,
                                                         bool initiallyExpanded,
                                                         const std::vector<HistoricalEntityClaim>& claims)
{
    // A section from an earlier entity is hidden but kept for reuse. The result can therefore be
    // null, or a section that is hidden.
    if (claims.empty()) {
        if (slot)
            slot->hide();
        return slot;
    }
    if (!slot) {
        slot = new SidecarExpansionSection(title, initiallyExpanded, this);
        m_column->addWidget(slot);
    }
    slot->setSidecar(title + QStringLiteral(" for ") + claimsEntityLabel(*m_entity), map_links::appLinkForEntity(*m_entity));
    slot->setContent(claimLines(claims));
    slot->show();
    return slot;
}

void EntityClaimsSection::present(const std::optional<std::vector<HistoricalEntityClaim>>& claims)
{
    // No answer, no claims and no entity look the same to the user: the whole section disappears.
    if (!claims || claims->empty() || !m_entity) {
        setDetailSectionShown(this, false);
        return;
    }
    const auto& entity = *m_entity;
    const bool isPerson = std::holds_alternative<HistoricalPerson>(entity);
    // All claims are sorted into groups here, but each widget shows only its own part, chosen by
    // m_group.
    const auto sections = detail_rules::claimSectionsFor(entityBase(entity), isPerson, *claims);
    bool any = false;
    if (m_group == Group::timeline) {
        // The timeline opens unfolded for persons, events and periods, and folded for other kinds
        // of entity.
        const bool expanded = isPerson || std::holds_alternative<HistoricalEvent>(entity)
                              || std::holds_alternative<HistoricalPeriod>(entity);
        // The pointer alone is not enough: a section kept from an earlier entity is not null even
        // though it has just been hidden.
        any = claimGroup(m_timeline, QStringLiteral("Timeline"), expanded, sections.timeline) && !sections.timeline.empty();
    } else {
        claimGroup(m_evidence, QStringLiteral("Evidence"), false, sections.evidence);
        claimGroup(m_alternates, QStringLiteral("Alternate Views"), false, sections.alternates);
        // One filled group is enough to show the widget; the empty one stays hidden inside it.
        any = !sections.evidence.empty() || !sections.alternates.empty();
    }
    setDetailSectionShown(this, any);
}

} // namespace zyv

#include "moc_map_detail_claims.cpp"
