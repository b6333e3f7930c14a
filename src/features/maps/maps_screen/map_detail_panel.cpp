/*
 * Builds the card that describes one selected map entity: a header with bookmark, edit, page
 * actions and close buttons above a scrolling body of sections. FloatingDetailPanel::setInputs
 * packs entity, repository and link handler into one MapDetailInputs and hands it to the header
 * and to DetailPanel, which passes it on to its sections. Sections draw what the record holds at
 * once and redraw when their reads answer; those with nothing to show hide. The claims read by
 * DetailPanel are shared out by applyClaims. Because content arrives late and changes height, the
 * card holds a scroll position until the learner moves it.
 */
#include "features/maps/maps_screen/map_detail_panel.h"

#include "core/maps/map_highlights.h"
#include "core/user_data/vocab_deck_keys.h"
#include "features/maps/maps_screen/map_detail_claims.h"
#include "features/maps/maps_screen/map_detail_people.h"
#include "features/maps/maps_screen/map_detail_references.h"
#include "features/maps/maps_screen/map_detail_rules.h"
#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/map_suggestion_buttons.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/app_theme.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace detail_rules = map_detail_rules;

namespace {

// Installs the layout on the widget as well as returning it. detailReplaceContent later reaches it
// through section->layout(), so a section must call this in its constructor before content is
// presented.
QVBoxLayout* detailBareColumn(QWidget* w, int top = 0)
{
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    return column;
}

// The record is a variant, so the kind is found by testing its alternatives in turn; one that
// matches none of the tests gets the "public" icon.
QString detailKindIcon(const HistoricalMapEntityRecord& entity)
{
    if (std::holds_alternative<HistoricalRoute>(entity))
        return QStringLiteral("route");
    if (std::holds_alternative<HistoricalPerson>(entity))
        return QStringLiteral("person");
    if (std::holds_alternative<HistoricalPeriod>(entity))
        return QStringLiteral("timeline");
    if (std::holds_alternative<HistoricalEvent>(entity))
        return QStringLiteral("history_edu");
    if (std::holds_alternative<HistoricalPlace>(entity))
        return QStringLiteral("location_on");
    return QStringLiteral("public");
}

// The dates of an entity other than a person, linked to its range on the timeline.
QWidget* entitySummaryFacts(const HistoricalMapEntity& entity, const MapOpenLink& openLink)
{
    // A null result is the signal for "nothing to show": detailReplaceContent then hides the whole
    // section. An empty label counts the same as a missing one, so no "Details" title stands above
    // a blank row.
    if (!entity.dateLabel || entity.dateLabel->isEmpty())
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("entitySummaryFacts"));
    auto* column = detailBareColumn(box, 10);
    column->addWidget(new DetailSectionTitle(QStringLiteral("Details"), box));
    column->addWidget(new DetailKeyValue(QStringLiteral("Dates"), *entity.dateLabel,
                                         detail_rules::timelineDateRangeLinkForEntity(entity), openLink, box));
    return box;
}

// Swaps a section's single content widget, with slot as the section's record of what it shows now.
// The new widget may be built without a parent, since adding it to the layout makes the section
// its owner. Null content empties the slot and hides the section, so callers need no separate
// hide.
void detailReplaceContent(QWidget* section, QWidget*& slot, QWidget* content)
{
    if (slot) {
        // deleteLater leaves the old widget alive until control returns to the event loop, which
        // matters if the swap was started from one of its own signals. Hiding it first takes it
        // out of sight and out of the layout's height, so old and new content are not stacked for
        // a moment.
        slot->hide();
        slot->deleteLater();
    }
    slot = content;
    if (slot)
        section->layout()->addWidget(slot);
    setDetailSectionShown(section, slot != nullptr);
}

} // namespace

// ---- Strong's keys ----

StrongChips::StrongChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("strongChips"));
    detailBareColumn(this, 8);
    hide();
}

void StrongChips::setInputs(const MapDetailInputs& inputs)
{
    // Only a place brings keys of its own. For other kinds the fallback stays empty and the chips
    // appear when the read returns some.
    m_fallback.clear();
    if (inputs.entity) {
        if (const auto* place = std::get_if<HistoricalPlace>(&*inputs.entity))
            m_fallback = place->strongsKeys;
    }
    // While the keys are read, and when the read fails, the record's own keys stand.
    present(m_fallback);
    // With nothing to read, begin() still supersedes the earlier request, so that a late answer
    // for the previous entity does not replace the keys just presented.
    if (!inputs.queries || !inputs.entity) {
        m_reads.begin();
        return;
    }
    followDetailRead<QStringList, StrongChips>(this, m_reads, inputs.queries,
                                               inputs.queries->strongsForEntity(entityBase(*inputs.entity).id),
                                               [](StrongChips& self, std::optional<QStringList> keys) {
                                                   // An absent value and an empty list differ here: the
                                                   // first falls back to the record's keys, while the
                                                   // second is a real answer and hides the section.
                                                   self.present(keys ? *keys : self.m_fallback);
                                               });
}

// Called up to twice per entity, first with the fallback and then with the answer. When both lists
// are equal, order included, the chips already on screen are kept instead of being rebuilt. The
// check also asks for m_wrap, because with no chips built there is nothing to keep.
void StrongChips::present(const QStringList& keys)
{
    if (m_wrap && keys == m_keys)
        return;
    m_keys = keys;
    std::vector<QWidget*> boxes;
    for (const auto& key : keys) {
        auto* box = new DetailTile(DetailTile::Style::outlined);
        box->setObjectName(QStringLiteral("strongChip"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(2, 2, 4, 2);
        row->setSpacing(2);
        row->addWidget(new AppLinkChip(QStringLiteral("zyv://strongs/") + key, key, AppLinkNavigator(), box));
        VocabDeckCandidate candidate;
        candidate.strongsKey = key;
        candidate.source = VocabDeckCandidateSource::maps;
        // The language comes from the normalized key: a leading G gives Greek, and other keys that
        // normalize give Hebrew. A key that cannot be normalized leaves the candidate's language
        // at its default, but its chip is still shown.
        if (const auto normalized = normalizeVocabStrongsKey(key))
            candidate.language = normalized->startsWith(QLatin1Char('G')) ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        row->addWidget(new AddToVocabDeckButton(candidate, 18, true, QStringLiteral("Add to vocabulary deck"), box));
        boxes.push_back(box);
    }
    // The boxes were made without a parent; the wrap takes them in, and detailReplaceContent then
    // gives the wrap to this section.
    QWidget* wrap = keys.isEmpty() ? nullptr : detailChipWrap(boxes);
    detailReplaceContent(this, m_wrap, wrap);
}

// ---- primary details ----

PrimaryDetailSection::PrimaryDetailSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("primaryDetailSection"));
    detailBareColumn(this);
    hide();
}

// Splits on the kind of entity. A person needs a profile from the repository, so the content waits
// for the answer; other kinds are summarised from the record and need no read, which is why their
// branch drops the profile and presents at once.
void PrimaryDetailSection::setInputs(const MapDetailInputs& inputs)
{
    m_inputs = inputs;
    if (!inputs.queries || !inputs.entity || !std::holds_alternative<HistoricalPerson>(*inputs.entity)) {
        m_reads.begin();
        m_profile.reset();
        present();
        return;
    }
    followDetailRead<std::optional<HistoricalPersonProfile>, PrimaryDetailSection>(
        this, m_reads, inputs.queries, inputs.queries->personProfileById(entityBase(*inputs.entity).id),
        [](PrimaryDetailSection& self, std::optional<std::optional<HistoricalPersonProfile>> answer) {
            // The outer optional is empty when the read gave no answer, the inner one when the
            // answer holds no profile. Both end as an empty m_profile, and a person then has no
            // primary details.
            self.m_profile = answer ? *answer : std::nullopt;
            self.present();
        });
    // Until the profile comes, the previous one stays.
    present();
}

// The description texts come from the claims, which are read apart from the profile, so either may
// arrive first. Each arrival calls present() with whatever is known by then, and unchanged texts
// return early to spare a rebuild.
void PrimaryDetailSection::setDescriptionTexts(const QStringList& descriptionTexts)
{
    if (descriptionTexts == m_descriptions)
        return;
    m_descriptions = descriptionTexts;
    present();
}

// Rebuilds the content from the stored inputs, profile and descriptions, so it may be called in
// any order after one of them changes. Without a repository or an entity the content stays null
// and the section hides.
void PrimaryDetailSection::present()
{
    QWidget* content = nullptr;
    if (m_inputs.queries && m_inputs.entity) {
        if (std::holds_alternative<HistoricalPerson>(*m_inputs.entity)) {
            if (m_profile)
                content = personPrimaryDetails(*m_profile, m_descriptions, m_inputs.openLink);
        } else {
            content = entitySummaryFacts(entityBase(*m_inputs.entity), m_inputs.openLink);
        }
    }
    detailReplaceContent(this, m_content, content);
}

// ---- related links ----

RelatedLinksSection::RelatedLinksSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("relatedLinksSection"));
    detailBareColumn(this, 10);
    hide();
}

void RelatedLinksSection::setInputs(const MapDetailInputs& inputs)
{
    QStringList links;
    if (inputs.entity) {
        for (const auto& link : entityBase(*inputs.entity).relatedLinks) {
            // Verse links stand among the references.
            if (!link.startsWith(QLatin1String("zyv://verse/")))
                links << link;
        }
    }
    // Past this point the entity is known to exist, since links are gathered only from one; the
    // dereferences below rely on that. The early return keeps an already built expansion section
    // for the next entity that has links.
    if (links.isEmpty()) {
        setDetailSectionShown(this, false);
        return;
    }
    // Created at the first entity with links and then reused, so later entities change its sidecar
    // and chips but not the widget itself.
    if (!m_section) {
        m_section = new SidecarExpansionSection(QStringLiteral("Related Links"), false, this);
        layout()->addWidget(m_section);
    }
    m_section->setSidecar(QStringLiteral("Related links for ") + entityBase(*inputs.entity).label,
                          map_links::appLinkForEntity(*inputs.entity));
    std::vector<QWidget*> chips;
    for (const auto& link : links)
        chips.push_back(new MapRelatedLinkChip(link, std::nullopt, inputs.openLink));
    m_section->setContent(detailChipWrap(chips));
    setDetailSectionShown(this, true);
}

// ---- bookmark ----

HighlightBookmark::HighlightBookmark(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("highlightBookmark"));
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setFixedSize(32, 32);
    connect(this, &QToolButton::clicked, this, &HighlightBookmark::press);
    hide();
}

bool HighlightBookmark::isHighlighted() const
{
    return m_highlights.get() && m_highlights.get()->contains(m_entityId);
}

void HighlightBookmark::setInputs(const MapDetailInputs& inputs, bool shownOnMap)
{
    m_shownOnMap = shownOnMap;
    const QString id = inputs.entity ? entityBase(*inputs.entity).id : QString();
    // The timeline read is tied to the id: repeated inputs for the same entity keep the earlier
    // answer, while shownOnMap is refreshed on each call. An emptied m_presence means "not
    // answered yet".
    if (id != m_entityId) {
        m_entityId = id;
        m_presence.reset();
        // Persons, periods and events are looked up on the timeline. For other kinds, such as a
        // place or a route, presence is set to false at once and the bookmark depends on
        // shownOnMap alone.
        const bool onTimeline = inputs.entity
                                && (std::holds_alternative<HistoricalPerson>(*inputs.entity)
                                    || std::holds_alternative<HistoricalPeriod>(*inputs.entity)
                                    || std::holds_alternative<HistoricalEvent>(*inputs.entity));
        if (inputs.queries && onTimeline) {
            followDetailRead<std::optional<HistoricalTimelineItem>, HighlightBookmark>(
                this, m_reads, inputs.queries, inputs.queries->timelineItemForEntity(id),
                [](HighlightBookmark& self, std::optional<std::optional<HistoricalTimelineItem>> item) {
                    // True needs both layers: a read that answered and an item inside the answer.
                    // A failed read therefore counts as not on the timeline.
                    self.m_presence = item && item->has_value();
                    self.refresh();
                });
        } else {
            m_reads.begin();
            m_presence = false;
        }
    }
    m_highlights.attach();
    refresh();
}

// Derives visibility, icon, tip and enabled state from the current fields, so it can be called
// after a change to any of them. An unanswered presence counts as false: an event not shown on the
// map has no bookmark until its timeline item is found.
void HighlightBookmark::refresh()
{
    const bool shown = m_shownOnMap || m_presence.value_or(false);
    setVisible(shown && !m_entityId.isEmpty());
    const bool on = isHighlighted();
    const auto& scheme = AppTheme::active().scheme;
    setIcon(AppIcon::icon(on ? QStringLiteral("bookmark") : QStringLiteral("bookmark_border"),
                          on ? scheme.primary : palette().color(QPalette::WindowText), 20));
    const QString tip = on ? QStringLiteral("Remove highlight") : QStringLiteral("Keep highlighted");
    setToolTip(tip);
    setAccessibleName(tip);
    setEnabled(m_highlights.get() && m_highlights.get()->isLoaded());
}

void HighlightBookmark::press()
{
    auto* highlights = m_highlights.get();
    if (!highlights || !highlights->isLoaded() || m_entityId.isEmpty())
        return;
    // The button, the highlights and the id are passed as arguments, not captured: a coroutine
    // copies its parameters into its own frame, while captures would go with the temporary lambda.
    // The copied id also keeps the save on the entity that was pressed if the card moves to
    // another one meanwhile, and the QPointer shows whether the button still exists after the
    // wait.
    spawn([](QPointer<HighlightBookmark> self, QPointer<MapHighlights> highlights, QString id) -> QCoro::Task<> {
        try {
            co_await highlights->toggle(id);
        } catch (...) {
            // The set itself is restored by the highlights; the learner is told here.
            if (self && self->isVisible())
                SnackBarHost::show(self, kSaveFailedText);
        }
    }(this, highlights, m_entityId),
          "map highlight");
}

void HighlightBookmark::changeEvent(QEvent* event)
{
    // The icon is drawn in a fixed colour taken from the theme or palette, so it has to be made
    // again when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QToolButton::changeEvent(event);
}

// ---- body ----

DetailPanel::DetailPanel(QWidget* parent)
    : QWidget(parent), m_kind(new QLabel(this)), m_label(new QLabel(this)),
      m_pending(new AdminPendingSuggestionIndicator(this)), m_strongs(new StrongChips(this)),
      m_primary(new PrimaryDetailSection(this)), m_description(new DescriptionClaimsSection(this)),
      m_timeline(new EntityClaimsSection(EntityClaimsSection::Group::timeline, this)),
      m_relationships(new RelationshipDetailSection(this)), m_related(new RelatedEntityGraphSection(this)),
      m_references(new GroupedReferencesSection(this)),
      m_evidence(new EntityClaimsSection(EntityClaimsSection::Group::evidence, this)), m_links(new RelatedLinksSection(this))
{
    setObjectName(QStringLiteral("detailPanel"));
    auto* column = detailBareColumn(this);
    auto* title = new QWidget(this);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_kind->setObjectName(QStringLiteral("detailHeadlineType"));
    m_kind->setTextFormat(Qt::PlainText);
    m_kind->setFont(map_detail_fonts::sized(font(), 16, QFont::Bold));
    m_label->setObjectName(QStringLiteral("detailTitle"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(map_detail_fonts::sized(font(), 16));
    row->addWidget(m_kind, 0, Qt::AlignTop);
    row->addWidget(m_label, 1, Qt::AlignTop);
    row->addWidget(m_pending, 0, Qt::AlignTop);
    m_pending->hide();
    column->addWidget(title);
    // This list sets the order on screen, from top to bottom. The stretch after it takes up spare
    // height, so a short set of sections stays at the top instead of spreading out.
    for (QWidget* section : std::initializer_list<QWidget*>{m_strongs, m_primary, m_description, m_timeline, m_relationships,
                                                            m_related, m_references, m_evidence, m_links})
        column->addWidget(section);
    column->addStretch(1);
}

QString DetailPanel::headline() const
{
    return m_kind->text() + m_label->text();
}

// The inputs are stored before the claims are requested, because applyClaims reads the entity back
// from m_inputs. Timeline and evidence first get no claims and are given them by applyClaims when
// the panel's read succeeds.
void DetailPanel::setInputs(const MapDetailInputs& inputs)
{
    m_inputs = inputs;
    if (inputs.entity) {
        m_kind->setText(detail_rules::entityHeadlineType(*inputs.entity) + QStringLiteral(": "));
        m_label->setText(entityBase(*inputs.entity).label);
    }
    // Every read of the entity starts here, before any of them is awaited.
    m_strongs->setInputs(inputs);
    if (inputs.queries && inputs.entity) {
        followDetailRead<std::vector<HistoricalEntityClaim>, DetailPanel>(
            this, m_claimReads, inputs.queries, inputs.queries->claimsForEntity(entityBase(*inputs.entity).id),
            [](DetailPanel& self, std::optional<std::vector<HistoricalEntityClaim>> claims) { self.applyClaims(claims); });
    } else {
        m_claimReads.begin();
    }
    m_primary->setInputs(inputs);
    // Without a repository no answer will come to call applyClaims, so the description section is
    // given its empty list here.
    if (!inputs.queries && inputs.entity)
        m_description->setClaims(*inputs.entity, {});
    m_timeline->setInputs(inputs, std::nullopt);
    m_relationships->setInputs(inputs);
    m_related->setInputs(inputs);
    m_references->setInputs(inputs);
    m_evidence->setInputs(inputs, std::nullopt);
    m_links->setInputs(inputs);
}

void DetailPanel::setAdmin(bool isAdmin, const QString& appLink)
{
    m_pending->setVisible(isAdmin);
    if (isAdmin)
        m_pending->setAppLink(appLink);
}

// Hands one answer to four sections. The description claims feed both the description section and
// the person details, which receive them as plain texts. After a failed read those two get empty
// lists, while timeline and evidence are left alone and keep what they have read themselves.
void DetailPanel::applyClaims(const std::optional<std::vector<HistoricalEntityClaim>>& claims)
{
    if (!m_inputs.entity)
        return;
    const auto descriptions = claims ? detail_rules::descriptionClaimsFrom(*claims) : std::vector<HistoricalEntityClaim>{};
    m_description->setClaims(*m_inputs.entity, descriptions);
    m_primary->setDescriptionTexts(detail_rules::claimTextValues(descriptions));
    if (claims) {
        m_timeline->setInputs(m_inputs, claims);
        m_evidence->setInputs(m_inputs, claims);
    }
}

// ---- the card ----

FloatingDetailPanel::FloatingDetailPanel(QWidget* parent)
    : QWidget(parent), m_header(new QWidget(this)), m_bookmark(new HighlightBookmark(m_header)),
      m_edit(new MapStructuredEditButton(m_header)), m_actions(new PageActionsButton({}, QStringLiteral("Page actions"), false, {}, m_header)),
      m_close(new QToolButton(m_header)), m_scroll(new QScrollArea(this)), m_body(new DetailPanel)
{
    setObjectName(QStringLiteral("mapDetailCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(2);
    row->addStretch(1);
    row->addWidget(m_bookmark);
    row->addWidget(m_edit);
    row->addWidget(m_actions);
    m_close->setObjectName(QStringLiteral("mapDetailClose"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(20, 20));
    m_close->setFixedSize(32, 32);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(m_close);
    column->addWidget(m_header);
    m_scroll->setObjectName(QStringLiteral("mapDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport and has no horizontal bar, so long text has to
    // wrap and the card grows in height only.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("mapDetailBodyHolder"));
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(16, 0, 16, 14);
    margins->addWidget(m_body);
    holder->setAutoFillBackground(false);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);
    // The filter lets the card notice when the body asks for a new layout, as happens when a late
    // answer adds a section; eventFilter turns that into contentResized.
    holder->installEventFilter(this);
    auto* bar = m_scroll->verticalScrollBar();
    // Content that arrives later lengthens the range, and each change of range tries the held
    // position again.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { keepHeldScroll(maximum); });
    // The bar emits this for a user's action before its value changes, so the hold is already gone
    // when the new value arrives.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_heldScroll.reset(); });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Moved by anything else than the hold (a drag, the wheel, a key, a focus): the learner's place.
        if (m_heldScroll && !m_placingScroll && value != std::min(*m_heldScroll, bar->maximum()))
            m_heldScroll.reset();
    });
    refreshIcons();
}

// Remembers the wanted position and applies it as far as the present range allows; the rest
// follows from rangeChanged as the content grows.
void FloatingDetailPanel::holdScroll(int value)
{
    m_heldScroll = value;
    keepHeldScroll(m_scroll->verticalScrollBar()->maximum());
}

// Places the bar at the held value or at the end of the range, whichever is smaller. With 300 held
// and a maximum of 120 the bar stands at 120; once the maximum reaches 500 it moves to 300. The
// hold itself stays at 300 throughout.
void FloatingDetailPanel::keepHeldScroll(int maximum)
{
    if (!m_heldScroll)
        return;
    // setValue emits valueChanged before it returns. The flag marks that move as the card's own,
    // so the handler in the constructor does not mistake it for the learner's and drop the hold.
    m_placingScroll = true;
    m_scroll->verticalScrollBar()->setValue(std::min(*m_heldScroll, maximum));
    m_placingScroll = false;
}

void FloatingDetailPanel::setInputs(const HistoricalMapEntityRecord& entity, bool shownOnMap,
                                    std::shared_ptr<HistoricalMapQueryRepository> queries, bool isAdmin,
                                    MapOpenLink openLink)
{
    MapDetailInputs inputs{entity, std::move(queries), std::move(openLink)};
    m_bookmark->setInputs(inputs, shownOnMap);
    m_edit->setInputs(entity, isAdmin, map_suggestions::maybeSuggestionRepository(this));
    const auto& base = entityBase(entity);
    std::vector<PageActionTarget> targets;
    PageActionTarget self;
    self.label = base.label;
    self.appLink = map_links::appLinkForEntity(entity);
    self.icon = detailKindIcon(entity);
    targets.push_back(std::move(self));
    if (const auto range = detail_rules::timelineDateRangeLinkForEntity(base)) {
        PageActionTarget t;
        t.label = QStringLiteral("Timeline range for ") + base.label;
        t.appLink = *range;
        t.openLabel = QStringLiteral("Show");
        // The handler and the link are copied into the closure, since the action may be chosen
        // long after the local inputs are gone. An unset handler makes it do nothing.
        t.onOpen = [open = inputs.openLink, link = *range] {
            if (open)
                open(link);
        };
        t.icon = QStringLiteral("timeline");
        targets.push_back(std::move(t));
    }
    m_actions->setTargets(std::move(targets));
    m_body->setInputs(inputs);
    m_body->setAdmin(isAdmin, map_links::appLinkForEntity(entity));
    const QString key = map_links::appLinkForEntity(entity);
    // The app link serves as the entity's identity. A different entity starts at the top. The same
    // entity given again keeps its place: a hold still in force is left as it is, because the bar
    // may not have reached it yet, and otherwise the current value becomes the hold while the
    // sections are refilled.
    if (key != m_entityKey) {
        m_entityKey = key;
        holdScroll(0);
    } else if (!m_heldScroll) {
        holdScroll(m_scroll->verticalScrollBar()->value());
    }
}

// Takes 36 percent of the window's height, kept between 190 and 320. A window of 800 gives 288;
// one of 500 would give 180 and is raised to 190; one of 1000 would give 360 and is cut to 320.
int FloatingDetailPanel::maximumHeightFor(int windowHeight)
{
    return std::clamp(static_cast<int>(windowHeight * 0.36), 190, 320);
}

// Adds up what the card's layout stacks: its top margin of 4, which must match the constructor,
// the header, and the body at this width including the holder's margins. Wrapped text makes the
// body's height depend on the width, hence the height-for-width query when the layout supports it.
// Content beyond the maximum is left to scroll.
int FloatingDetailPanel::preferredHeight(int width, int windowHeight) const
{
    auto* holder = m_scroll->widget();
    const int inner = std::max(1, width);
    const int content = holder->layout()->hasHeightForWidth() ? holder->layout()->totalHeightForWidth(inner)
                                                              : holder->layout()->totalSizeHint().height();
    const int total = 4 + m_header->sizeHint().height() + content;
    return std::min(total, maximumHeightFor(windowHeight));
}

bool FloatingDetailPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and still goes on to the holder, whose layout needs it.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        emit contentResized();
    return QWidget::eventFilter(watched, event);
}

void FloatingDetailPanel::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    // The shadow starts 2 pixels below the top and the card ends 2 pixels above the bottom, so a
    // thin strip of shadow shows under the card without painting outside the widget.
    shadow.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, scheme.dark ? 80 : 40));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 8, 8);
    QColor fill = scheme.surface;
    fill.setAlphaF(0.96);
    p.fillPath(card, fill);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(card);
}

void FloatingDetailPanel::refreshIcons()
{
    m_close->setIcon(AppIcon::icon(QStringLiteral("close"), palette().color(QPalette::WindowText), 20));
}

void FloatingDetailPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

} // namespace zyv

#include "moc_map_detail_panel.cpp"
