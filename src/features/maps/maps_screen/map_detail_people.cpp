/*
 * Builds the people-related parts of an entity's detail panel: a person's summary and life facts,
 * family and event lists, an event's participants, and the groups of related entities. Each
 * section widget stores its inputs, starts an asynchronous read through followDetailRead, and
 * draws in a present method once the answer arrives. Section headers and their boxes are built at
 * first need, then hidden, shown and refilled for later entities, so the code places new ones by
 * counting what already stands in the column. Every part drops out when it has nothing to show:
 * the free functions return null or leave lines out, and the sections hide themselves.
 */
#include "features/maps/maps_screen/map_detail_people.h"

#include "features/maps/maps_screen/map_detail_references.h"
#include "features/maps/maps_screen/map_detail_rules.h"
#include "features/maps/maps_screen/map_links.h"

#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace detail_rules = map_detail_rules;

namespace {

// Treats a missing value and an empty string alike. A string of blanks still counts as filled,
// since nothing is trimmed here.
bool peopleFilled(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QLabel* peoplePlainLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text is set before the text itself, so that markup characters in stored data show as
    // typed instead of being taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(map_detail_fonts::sized(label->font(), pixelSize));
    return label;
}

// A column box with a gap above, put into `column` at `index` (-1: at the end).
QWidget* peopleSectionBox(QVBoxLayout* column, int index, int gap, QWidget* child)
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, gap, 0, 0);
    l->setSpacing(0);
    // Adding the child to the box's layout makes the box its parent, and inserting the box does
    // the same one level up, so neither needs a parent at creation.
    l->addWidget(child);
    column->insertWidget(index, box);
    return box;
}

// Fetches a section header, building it on the first call only. Slot and box are references to the
// caller's member pointers, which is how the new widgets are remembered. Index, title, open state
// and object name count only on that first call; later calls return the same widget.
SidecarExpansionSection* peopleSidecar(SidecarExpansionSection*& slot, QWidget*& box, QVBoxLayout* column, int index,
                                       const QString& title, bool expanded, const char* name)
{
    if (!slot) {
        slot = new SidecarExpansionSection(title, expanded);
        slot->setObjectName(QString::fromLatin1(name));
        box = peopleSectionBox(column, index, 10, slot);
    }
    // An earlier entity without this section may have hidden the box, so it is shown again on
    // every use.
    box->show();
    return slot;
}

} // namespace

// Returns a new widget without a parent, which the caller must place or delete, or null when there
// is neither a summary nor a life fact to show. Callers therefore have to check the result before
// adding it to a layout.
QWidget* personPrimaryDetails(const HistoricalPersonProfile& profile, const QStringList& descriptionTexts,
                              const MapOpenLink& openLink)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("personPrimaryDetails"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool any = false;
    const auto& facts = profile.lifeFacts;
    // The summary is left out when at least one description duplicates it. With no descriptions,
    // none_of is true and the summary appears, which is why the result depends on the texts known
    // at the time of the call.
    if (facts && peopleFilled(facts->profileSummary)
        && std::none_of(descriptionTexts.begin(), descriptionTexts.end(),
                        [&](const QString& d) { return detail_rules::isDuplicateDescriptionText(*facts->profileSummary, d); })) {
        auto* summary = peoplePlainLabel(*facts->profileSummary, 14, box);
        summary->setObjectName(QStringLiteral("personSummary"));
        column->addSpacing(10);
        column->addWidget(summary);
        any = true;
    }
    // The facts give most people years and no date label: the years are written out.
    const auto birth = facts ? detail_rules::lifeFactText(facts->birthYearStart, facts->birthYearEnd,
                                                          facts->birthDateLabel, facts->birthApproximate)
                             : std::nullopt;
    const auto death = facts ? detail_rules::lifeFactText(facts->deathYearStart, facts->deathYearEnd,
                                                          facts->deathDateLabel, facts->deathApproximate)
                             : std::nullopt;
    const bool lifeShown = !profile.placeFacts.empty() || (facts && peopleFilled(facts->gender)) || birth || death;
    if (lifeShown) {
        column->addSpacing(10);
        column->addWidget(new DetailSectionTitle(QStringLiteral("Life Facts"), box));
        if (facts && peopleFilled(facts->gender))
            column->addWidget(new DetailKeyValue(QStringLiteral("Gender"), *facts->gender, std::nullopt, openLink, box));
        // Birth can hold a value only when facts does, so facts is dereferenced here without
        // another check. The same holds for death below. The link is worked out from the same
        // years and label as the text, so the two must be passed matching fields.
        if (birth)
            column->addWidget(new DetailKeyValue(QStringLiteral("Birth"), *birth,
                                                 detail_rules::timelineDateRangeLinkForLifeFact(profile.person, facts->birthYearStart,
                                                                                         facts->birthYearEnd,
                                                                                         facts->birthDateLabel),
                                                 openLink, box));
        if (death)
            column->addWidget(new DetailKeyValue(QStringLiteral("Death"), *death,
                                                 detail_rules::timelineDateRangeLinkForLifeFact(profile.person, facts->deathYearStart,
                                                                                         facts->deathYearEnd,
                                                                                         facts->deathDateLabel),
                                                 openLink, box));
        for (const auto& place : profile.placeFacts) {
            // A place without a label gets no row, even if it has an id that could be linked.
            if (place.placeLabel.isEmpty())
                continue;
            // Only the kind birth_place is told apart; a place of another kind is titled as the
            // death place.
            column->addWidget(new DetailKeyValue(place.kind == QLatin1String("birth_place") ? QStringLiteral("Birth place")
                                                                                            : QStringLiteral("Death place"),
                                                 place.placeLabel, QStringLiteral("zyv://maps/place/") + place.placeEntityId,
                                                 openLink, box));
        }
        any = true;
    }
    if (!any) {
        // Deleting the box also deletes whatever was parented to it, so returning null leaves no
        // stray widget behind.
        delete box;
        return nullptr;
    }
    return box;
}

// Builds one event's tile from two sources: the participation gives the label, role and note,
// while the optional reference group fills in a missing date and supplies the references. Without
// a group the tile still works and just lacks those extras. The returned tile has no parent yet.
QWidget* linkedEventTile(const HistoricalEventParticipant& participation,
                         const std::optional<HistoricalEventReferenceGroup>& group, const MapOpenLink& openLink)
{
    auto* tile = new DetailTile(DetailTile::Style::outlined);
    tile->setObjectName(QStringLiteral("linkedEventTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // The event id stands in as the chip's text when the label is missing or empty, so the link
    // stays visible and can be pressed.
    column->addWidget(new MapRelatedLinkChip(QStringLiteral("zyv://maps/event/") + participation.eventId,
                                             peopleFilled(participation.eventLabel) ? *participation.eventLabel
                                                                              : participation.eventId,
                                             openLink, tile),
                      0, Qt::AlignLeft);
    QStringList facts;
    if (const auto role = detail_rules::displayParticipantRole(participation.role))
        facts << *role;
    // The participation's own date wins. The group's date is used only if that one is missing or
    // empty, and it may be empty itself, hence the second check before it is added.
    const std::optional<QString> date =
        peopleFilled(participation.eventDateLabel) ? participation.eventDateLabel : (group ? group->dateLabel : std::nullopt);
    if (peopleFilled(date))
        facts << *date;
    if (!facts.isEmpty()) {
        // Joining a list puts the separator only between parts: a role and a date give "role -
        // date", while either one alone gives just its text with no dash.
        auto* line = peoplePlainLabel(facts.join(QStringLiteral(" - ")), 12, tile);
        line->setObjectName(QStringLiteral("eventRoleAndDate"));
        column->addSpacing(4);
        column->addWidget(line);
    }
    if (const auto note = detail_rules::displayEventNote(participation.note)) {
        auto* line = peoplePlainLabel(*note, 12, tile);
        line->setObjectName(QStringLiteral("eventNote"));
        column->addSpacing(4);
        column->addWidget(line);
    }
    if (group && !group->references.empty()) {
        // Taking the smaller of the two counts keeps the end iterator inside the vector when the
        // group has fewer references than the limit.
        const std::vector<HistoricalEntityReference> first(
            group->references.begin(),
            group->references.begin() + std::min<size_t>(group->references.size(), GroupedReferencesSection::kGroupReferencesShown));
        column->addSpacing(8);
        column->addWidget(referenceWrap(first));
    }
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return tile;
}

// ---- family, events and participants ----

RelationshipDetailSection::RelationshipDetailSection(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("relationshipDetailSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Starts hidden, so that no empty section takes up room before the first answer is presented.
    hide();
}

// Picks the read by the kind of entity: a person loads a profile, an event loads its participants,
// and anything else shows nothing. The inputs are stored first because the present methods take
// the link handler from m_inputs when the answer arrives, not from this call.
void RelationshipDetailSection::setInputs(const MapDetailInputs& inputs)
{
    m_inputs = inputs;
    const auto& entity = inputs.entity;
    if (!inputs.queries || !entity
        || !(std::holds_alternative<HistoricalPerson>(*entity) || std::holds_alternative<HistoricalEvent>(*entity))) {
        // A new request round is begun although no read follows, so this empty state belongs to a
        // newer round than any read started before it.
        m_reads.begin();
        presentProfile(std::nullopt);
        return;
    }
    const QString id = entityBase(*entity).id;
    if (std::holds_alternative<HistoricalPerson>(*entity)) {
        followDetailRead<std::optional<HistoricalPersonProfile>, RelationshipDetailSection>(
            this, m_reads, inputs.queries, inputs.queries->personProfileById(id),
            [](RelationshipDetailSection& self, std::optional<std::optional<HistoricalPersonProfile>> answer) {
                // There are two layers of optional: the outer one is the read's answer, the inner
                // one the person's profile. Both empty cases become a missing profile, which hides
                // the section.
                self.presentProfile(answer ? *answer : std::nullopt);
            });
    } else {
        followDetailRead<std::vector<HistoricalEventParticipant>, RelationshipDetailSection>(
            this, m_reads, inputs.queries, inputs.queries->participantsForEvent(id),
            [](RelationshipDetailSection& self, std::optional<std::vector<HistoricalEventParticipant>> answer) {
                self.presentParticipants(answer);
            });
    }
}

// Draws a person, or clears the whole section when there is no profile. It is also the way to the
// empty state for entities that are neither person nor event, so it has to hide the participants
// as well as the family and events boxes.
void RelationshipDetailSection::presentProfile(const std::optional<HistoricalPersonProfile>& profile)
{
    // The participants box is only hidden here; presentParticipants deletes it when it next runs.
    if (m_participants)
        m_participants->hide();
    if (!profile) {
        if (m_familyBox)
            m_familyBox->hide();
        if (m_eventsBox)
            m_eventsBox->hide();
        setDetailSectionShown(this, false);
        return;
    }
    const QString personLink = QStringLiteral("zyv://maps/person/") + profile->person.id;
    const auto family = detail_rules::familyLinksFor(*profile);
    if (!family.empty()) {
        // Family goes in at index 0, so it lands above an Events box that an earlier person
        // without family may already have created.
        auto* section = peopleSidecar(m_family, m_familyBox, m_column, 0, QStringLiteral("Family"), false, "familySection");
        section->setSidecar(QStringLiteral("Family for ") + profile->person.label, personLink);
        std::vector<QWidget*> chips;
        // Links beyond kFamilyShown are dropped without a notice: 15 relatives give 12 chips.
        for (size_t i = 0; i < family.size() && i < size_t(kFamilyShown); ++i) {
            const auto& link = family[i];
            chips.push_back(new MapRelatedLinkChip(QStringLiteral("zyv://maps/person/") + link.personId,
                                                   link.relationLabel + QStringLiteral(": ") + link.name, m_inputs.openLink));
        }
        section->setContent(detailChipWrap(chips));
    } else if (m_familyBox) {
        m_familyBox->hide();
    }
    // Removing repeats by event id comes before the limit, so a person listed twice for one event
    // does not use up two of the eight tiles.
    const auto events = detail_rules::uniqueBy<HistoricalEventParticipant>(
        profile->events, [](const HistoricalEventParticipant& e) { return e.eventId; });
    if (!events.empty()) {
        // The test is whether the family box exists, not whether it is visible, since a hidden box
        // keeps its place in the layout. With a family box Events goes to index 1, otherwise to 0.
        auto* section = peopleSidecar(m_events, m_eventsBox, m_column, m_familyBox ? 1 : 0, QStringLiteral("Events"), true,
                                      "personEventsSection");
        section->setSidecar(QStringLiteral("Events for ") + profile->person.label, personLink);
        auto* tiles = new QWidget;
        auto* column = new QVBoxLayout(tiles);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (size_t i = 0; i < events.size() && i < size_t(kEventsShown); ++i) {
            std::optional<HistoricalEventReferenceGroup> group;
            // The first group with the same event id is copied for the tile. If none matches,
            // group stays empty and the tile shows no references.
            for (const auto& g : profile->references.eventGroups) {
                if (g.eventId == events[i].eventId) {
                    group = g;
                    break;
                }
            }
            column->addWidget(linkedEventTile(events[i], group, m_inputs.openLink));
        }
        tiles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        section->setContent(tiles);
    } else if (m_eventsBox) {
        m_eventsBox->hide();
    }
    setDetailSectionShown(this, !family.empty() || !events.empty());
}

// Draws an event's participants. Unlike the family and events headers, this box is thrown away and
// rebuilt each time, so a pointer taken from participants() must not be kept across calls.
void RelationshipDetailSection::presentParticipants(const std::optional<std::vector<HistoricalEventParticipant>>& participants)
{
    if (m_familyBox)
        m_familyBox->hide();
    if (m_eventsBox)
        m_eventsBox->hide();
    if (m_participants) {
        // deleteLater waits for the event loop, so the old box is hidden at once to keep it from
        // showing beside its replacement. Clearing the pointer also leaves it null if there is
        // nobody to show.
        m_participants->hide();
        m_participants->deleteLater();
        m_participants = nullptr;
    }
    // A missing answer and an empty list both end as an empty vector, so one check below covers
    // them.
    const auto unique = participants ? detail_rules::uniqueBy<HistoricalEventParticipant>(
                                           *participants, [](const HistoricalEventParticipant& p) { return p.personEntityId; })
                                     : std::vector<HistoricalEventParticipant>{};
    if (unique.empty()) {
        setDetailSectionShown(this, false);
        return;
    }
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("eventParticipants"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(4);
    column->addWidget(new DetailSectionTitle(QStringLiteral("Participants"), box));
    std::vector<QWidget*> chips;
    for (size_t i = 0; i < unique.size() && i < size_t(kParticipantsShown); ++i) {
        const auto& p = unique[i];
        // As with events, the id replaces a missing or empty name, so the person can still be
        // reached.
        chips.push_back(new MapRelatedLinkChip(QStringLiteral("zyv://maps/person/") + p.personEntityId,
                                               peopleFilled(p.personLabel) ? *p.personLabel : p.personEntityId, m_inputs.openLink));
    }
    column->addWidget(detailChipWrap(chips));
    m_participants = box;
    m_column->addWidget(box);
    setDetailSectionShown(this, true);
}

// ---- related entities ----

QCoro::Task<RelatedEntityGroups> loadRelatedEntityGroups(std::shared_ptr<HistoricalMapQueryRepository> queries,
                                                         QString entityId)
{
    // The shared pointer and the id are taken by value because the coroutine keeps its own copies
    // while suspended; a reference could outlive the caller's object. The limit applies to each
    // read by itself, so the three together may ask for up to 48 entities.
    const int limit = RelatedEntityGraphSection::kLimit;
    // All three start before any is awaited.
    auto events = queries->relatedEntitiesFor(entityId, {QStringLiteral("event")}, limit);
    auto people = queries->relatedEntitiesFor(entityId, {QStringLiteral("person")}, limit);
    auto locations = queries->relatedEntitiesFor(
        entityId, {QStringLiteral("place"), QStringLiteral("region"), QStringLiteral("route")}, limit);
    RelatedEntityGroups groups;
    // The answers are collected in a fixed order, whichever finishes first. The groups are
    // returned only after all three awaits, so an exception from one of them leaves no partial
    // result.
    groups.events = co_await std::move(events);
    groups.people = co_await std::move(people);
    groups.locations = co_await std::move(locations);
    co_return groups;
}

RelatedEntityGraphSection::RelatedEntityGraphSection(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("relatedEntityGraphSection"));
    m_column->setContentsMargins(0, 10, 0, 0);
    m_column->setSpacing(0);
    hide();
}

// Finds a group by its exact header title, for example "People". Slots stay null until their group
// has first had entries, and a group that is found may currently be hidden.
SidecarExpansionSection* RelatedEntityGraphSection::group(const QString& title) const
{
    for (auto* g : m_groups) {
        if (g && g->title() == title)
            return g;
    }
    return nullptr;
}

void RelatedEntityGraphSection::setInputs(const MapDetailInputs& inputs)
{
    m_inputs = inputs;
    if (!inputs.queries || !inputs.entity) {
        m_reads.begin();
        present(std::nullopt);
        return;
    }
    followDetailRead<RelatedEntityGroups, RelatedEntityGraphSection>(
        this, m_reads, inputs.queries, loadRelatedEntityGroups(inputs.queries, entityBase(*inputs.entity).id),
        [](RelatedEntityGraphSection& self, std::optional<RelatedEntityGroups> answer) { self.present(answer); });
}

void RelatedEntityGraphSection::present(const std::optional<RelatedEntityGroups>& groups)
{
    // Only the section as a whole is hidden here. The groups inside keep their state, which is
    // harmless to the next drawing because the loop below sets each of the three afresh.
    if (!groups || groups->empty() || !m_inputs.entity) {
        setDetailSectionShown(this, false);
        return;
    }
    const auto& entity = *m_inputs.entity;
    const bool isEvent = std::holds_alternative<HistoricalEvent>(entity);
    // Chooses which groups start open. A person, region or place opens Events; an event opens
    // People and Locations and leaves Events closed; for other kinds all three start closed.
    const bool eventsOpen = std::holds_alternative<HistoricalPerson>(entity) || std::holds_alternative<HistoricalRegion>(entity)
                            || std::holds_alternative<HistoricalPlace>(entity);
    const struct {
        const char* title;
        const std::vector<HistoricalRelatedEntity>* items;
        bool expanded;
    } parts[3] = {{"Events", &groups->events, eventsOpen},
                  {"People", &groups->people, isEvent},
                  {"Locations", &groups->locations, isEvent}};
    const QString label = entityBase(entity).label;
    const QString link = map_links::appLinkForEntity(entity);
    for (int i = 0; i < 3; ++i) {
        // Repeats are judged by the link a chip would open, not by the relationship, so two
        // relationships leading to the same entity give one chip.
        const auto unique = detail_rules::uniqueBy<HistoricalRelatedEntity>(*parts[i].items, [](const HistoricalRelatedEntity& e) {
            return map_links::appLinkForRelatedEntity(e.relatedEntityType, e.entityId);
        });
        // A reference to the array element, so that the assignment below stores the new section in
        // m_groups.
        auto*& slot = m_groups[i];
        if (unique.empty()) {
            if (slot)
                slot->hide();
            continue;
        }
        const QString title = QString::fromLatin1(parts[i].title);
        if (!slot) {
            // The open state is passed only when the group is built, so it follows the entity
            // shown at that moment.
            slot = new SidecarExpansionSection(title, parts[i].expanded, this);
            slot->setObjectName(QStringLiteral("related") + title + QStringLiteral("Section"));
            int index = 0;
            // Counts the earlier groups that exist, hidden ones included, to keep the order
            // Events, People, Locations. If Events and Locations exist and People comes later, its
            // index is 1 and Locations moves down to 2.
            for (int j = 0; j < i; ++j)
                index += m_groups[j] ? 1 : 0;
            m_column->insertWidget(index, slot);
        }
        slot->setSidecar(title + QStringLiteral(" for ") + label, link);
        std::vector<QWidget*> chips;
        for (const auto& e : unique) {
            auto* chip = new MapRelatedLinkChip(map_links::appLinkForRelatedEntity(e.relatedEntityType, e.entityId),
                                                detail_rules::relatedEntityChipLabel(e), m_inputs.openLink);
            // The tooltip is set on the surviving entry only, so details of a removed repeat do
            // not appear.
            chip->setToolTip(detail_rules::relatedEntityTooltip(e));
            chips.push_back(chip);
        }
        slot->setContent(detailChipWrap(chips));
        slot->show();
    }
    setDetailSectionShown(this, true);
}

} // namespace zyv

#include "moc_map_detail_people.cpp"
