/*
 * Draws the Bible references of an entity, split into those grouped by linked event and those of
 * its own. The section reads the grouped answer asynchronously, then fills up to two collapsible
 * parts that are built once and reused. The tile and chip builders are free functions, and
 * referenceWrap also serves the event tiles of the relationship section. Long lists are cut before
 * any chips are made.
 */
#include "features/maps/maps_screen/map_detail_references.h"

#include "features/maps/maps_screen/map_detail_rules.h"
#include "features/maps/maps_screen/map_links.h"

#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Copies at most count items from the front. A list of 3 with a count of 5 gives all 3, and an
// empty list gives an empty one.
template <typename T>
std::vector<T> firstReferencesOf(const std::vector<T>& items, size_t count)
{
    return std::vector<T>(items.begin(), items.begin() + std::min(items.size(), count));
}

// A section's place in the column, with the gap above it.
QWidget* referenceGapBox(QVBoxLayout* column, int index, int gap, SidecarExpansionSection* section)
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, gap, 0, 0);
    l->addWidget(section);
    column->insertWidget(index, box);
    return box;
}

} // namespace

// Chips are made from the compacted list, so there can be fewer of them than references passed in.
// Callers cut their list beforehand, which means their limits count references, not chips.
QWidget* referenceWrap(const std::vector<HistoricalEntityReference>& references)
{
    std::vector<QWidget*> chips;
    for (const auto& r : map_detail_rules::compactSequentialReferences(references)) {
        auto* chip = new AppLinkChip(r.appLink, r.text);
        chip->setObjectName(QStringLiteral("referenceChip"));
        chips.push_back(chip);
    }
    return detailChipWrap(chips);
}

// Builds one event's tile without a parent; the caller's layout takes it over. The facts line and
// the references are left out when they have no content, together with the spacing above them.
QWidget* eventReferenceTile(const HistoricalEventReferenceGroup& group, const MapOpenLink& openLink)
{
    auto* tile = new DetailTile(DetailTile::Style::filled);
    tile->setObjectName(QStringLiteral("eventReferenceTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addWidget(new MapRelatedLinkChip(QStringLiteral("zyv://maps/event/") + group.eventId, group.eventLabel, openLink,
                                             tile),
                      0, Qt::AlignLeft);
    QStringList facts;
    // The role comes before the date, and a missing or empty part is skipped, so the joined line
    // never starts or ends with a separator because of it.
    for (const auto& part : {group.role, group.dateLabel}) {
        if (part && !part->isEmpty())
            facts << *part;
    }
    if (!facts.isEmpty()) {
        auto* line = new QLabel(tile);
        line->setObjectName(QStringLiteral("eventFacts"));
        line->setTextFormat(Qt::PlainText);
        line->setText(facts.join(QStringLiteral(" - ")));
        line->setWordWrap(true);
        line->setFont(map_detail_fonts::sized(line->font(), 12));
        column->addSpacing(4);
        column->addWidget(line);
    }
    if (!group.references.empty()) {
        column->addSpacing(8);
        column->addWidget(referenceWrap(firstReferencesOf(group.references, GroupedReferencesSection::kGroupReferencesShown)));
    }
    return tile;
}

GroupedReferencesSection::GroupedReferencesSection(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("groupedReferencesSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    hide();
}

// Stores the inputs before reading, since present later needs the entity's kind, label and link
// handler. Without a repository or entity it begins a new request round and presents the empty
// state directly.
void GroupedReferencesSection::setInputs(const MapDetailInputs& inputs)
{
    m_inputs = inputs;
    if (!inputs.queries || !inputs.entity) {
        m_reads.begin();
        present(std::nullopt);
        return;
    }
    followDetailRead<HistoricalGroupedEntityReferences, GroupedReferencesSection>(
        this, m_reads, inputs.queries, inputs.queries->referencesForEntityGroupedByLinkedEvent(entityBase(*inputs.entity).id),
        [](GroupedReferencesSection& self, std::optional<HistoricalGroupedEntityReferences> answer) { self.present(answer); });
}

void GroupedReferencesSection::present(const std::optional<HistoricalGroupedEntityReferences>& answer)
{
    const bool empty = !answer || (answer->eventGroups.empty() && answer->references.empty());
    if (empty || !m_inputs.entity) {
        setDetailSectionShown(this, false);
        return;
    }
    const auto& entity = *m_inputs.entity;
    const QString label = entityBase(entity).label;
    const QString link = map_links::appLinkForEntity(entity);
    // A person's event groups are not drawn here, because the relationship section already shows
    // that person's events with these references in their tiles.
    const bool groupsShown = !std::holds_alternative<HistoricalPerson>(entity) && !answer->eventGroups.empty();
    if (groupsShown) {
        if (!m_events) {
            m_events = new SidecarExpansionSection(QStringLiteral("Events"), true);
            m_events->setObjectName(QStringLiteral("referenceEventsSection"));
            // Events is inserted at index 0 while Bible References is appended at the end, so the
            // order holds whichever of the two is built first.
            m_eventsBox = referenceGapBox(m_column, 0, 10, m_events);
        }
        m_events->setSidecar(QStringLiteral("Events for ") + label, link);
        auto* tiles = new QWidget;
        auto* column = new QVBoxLayout(tiles);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const auto& group : firstReferencesOf(answer->eventGroups, kGroupsShown))
            column->addWidget(eventReferenceTile(group, m_inputs.openLink));
        tiles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_events->setContent(tiles);
    }
    // The box is null until its part has first been needed. When it is hidden, the old tiles stay
    // inside and are replaced the next time groups are shown.
    if (m_eventsBox)
        m_eventsBox->setVisible(groupsShown);
    const bool ownShown = !answer->references.empty();
    if (ownShown) {
        if (!m_references) {
            m_references = new SidecarExpansionSection(QStringLiteral("Bible References"), false);
            m_references->setObjectName(QStringLiteral("bibleReferencesSection"));
            m_referencesBox = referenceGapBox(m_column, -1, 4, m_references);
        }
        m_references->setSidecar(QStringLiteral("Bible references for ") + label, link);
        m_references->setContent(referenceWrap(firstReferencesOf(answer->references, size_t(kOwnReferencesShown))));
    }
    if (m_referencesBox)
        m_referencesBox->setVisible(ownShown);
    // The earlier check for an empty answer is not enough by itself: a person with event groups
    // but no references of their own gets this far with neither part shown, and the section must
    // still hide.
    setDetailSectionShown(this, groupsShown || ownShown);
}

} // namespace zyv

#include "moc_map_detail_references.cpp"
