#pragma once

#include "features/maps/maps_screen/map_detail_widgets.h"
#include "features/maps/maps_screen/map_highlights_follower.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AdminPendingSuggestionIndicator;
class DescriptionClaimsSection;
class MapStructuredEditButton;
class EntityClaimsSection;
class GroupedReferencesSection;
class MapHighlights;
class PageActionsButton;
class RelatedEntityGraphSection;
class RelationshipDetailSection;

// The entity's Strong's keys: each a link to the lexicon and a button that adds it to a deck.
class StrongChips final : public QWidget {
    Q_OBJECT
public:
    explicit StrongChips(QWidget* parent = nullptr);
    void setInputs(const MapDetailInputs& inputs);
    const QStringList& keys() const { return m_keys; }

private:
    void present(const QStringList& keys);
    QStringList m_fallback;
    QStringList m_keys;
    QWidget* m_wrap = nullptr;
    SupersedingRequests m_reads;
};

// Under the title: a person's summary and life facts, or any other entity's dates.
class PrimaryDetailSection final : public QWidget {
    Q_OBJECT
public:
    explicit PrimaryDetailSection(QWidget* parent = nullptr);
    // The description texts stay until the claims give new ones.
    void setInputs(const MapDetailInputs& inputs);
    // New description texts redraw the person's summary without reading again.
    void setDescriptionTexts(const QStringList& descriptionTexts);

private:
    void present();
    MapDetailInputs m_inputs;
    QStringList m_descriptions;
    std::optional<HistoricalPersonProfile> m_profile;
    QWidget* m_content = nullptr;
    SupersedingRequests m_reads;
};

// "Related Links": the entity's links other than verse links.
class RelatedLinksSection final : public QWidget {
    Q_OBJECT
public:
    explicit RelatedLinksSection(QWidget* parent = nullptr);
    void setInputs(const MapDetailInputs& inputs);
    SidecarExpansionSection* section() const { return m_section; }

private:
    SidecarExpansionSection* m_section = nullptr;
};

// Keeps the entity highlighted on the map and the timeline. Shown when the entity is on the map
// or has a place on the timeline; usable once the learner's highlights are loaded.
class HighlightBookmark final : public QToolButton {
    Q_OBJECT
public:
    static inline const QString kSaveFailedText = QStringLiteral("Could not save highlight. Please try again.");

    explicit HighlightBookmark(QWidget* parent = nullptr);
    // Another entity id starts afresh: its timeline presence is read once.
    void setInputs(const MapDetailInputs& inputs, bool shownOnMap);
    std::optional<bool> timelinePresence() const { return m_presence; }
    bool isHighlighted() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void press();

    QString m_entityId;
    bool m_shownOnMap = false;
    std::optional<bool> m_presence;
    MapHighlightsFollower m_highlights{this, [this] { refresh(); }};
    SupersedingRequests m_reads;
};

// The scrolling body: the title, the Strong's keys and the sections in their fixed order.
class DetailPanel final : public QWidget {
    Q_OBJECT
public:
    explicit DetailPanel(QWidget* parent = nullptr);
    // A rebuild: every section reads again and shows its previous answer until the new one comes.
    void setInputs(const MapDetailInputs& inputs);
    // Administrators see how many suggestions wait for the entity beside its title.
    void setAdmin(bool isAdmin, const QString& appLink);

    QString headline() const;
    AdminPendingSuggestionIndicator* pendingIndicator() const { return m_pending; }
    StrongChips* strongChips() const { return m_strongs; }
    PrimaryDetailSection* primarySection() const { return m_primary; }
    DescriptionClaimsSection* descriptionSection() const { return m_description; }
    EntityClaimsSection* timelineSection() const { return m_timeline; }
    RelationshipDetailSection* relationshipSection() const { return m_relationships; }
    RelatedEntityGraphSection* relatedEntitySection() const { return m_related; }
    GroupedReferencesSection* referencesSection() const { return m_references; }
    EntityClaimsSection* evidenceSection() const { return m_evidence; }
    RelatedLinksSection* relatedLinksSection() const { return m_links; }

private:
    void applyClaims(const std::optional<std::vector<HistoricalEntityClaim>>& claims);

    MapDetailInputs m_inputs;
    QLabel* m_kind;
    QLabel* m_label;
    AdminPendingSuggestionIndicator* m_pending;
    StrongChips* m_strongs;
    PrimaryDetailSection* m_primary;
    DescriptionClaimsSection* m_description;
    EntityClaimsSection* m_timeline;
    RelationshipDetailSection* m_relationships;
    RelatedEntityGraphSection* m_related;
    GroupedReferencesSection* m_references;
    EntityClaimsSection* m_evidence;
    RelatedLinksSection* m_links;
    SupersedingRequests m_claimReads;
};

// The floating card over the map: the header's bookmark, page actions and close button over the
// scrolling body.
class FloatingDetailPanel final : public QWidget {
    Q_OBJECT
public:
    explicit FloatingDetailPanel(QWidget* parent = nullptr);

    void setInputs(const HistoricalMapEntityRecord& entity, bool shownOnMap,
                   std::shared_ptr<HistoricalMapQueryRepository> queries, bool isAdmin, MapOpenLink openLink);
    std::function<void()> onClose;

    // As tall as its content, at most 36 % of the window's height kept between 190 and 320.
    int preferredHeight(int width, int windowHeight) const;
    static int maximumHeightFor(int windowHeight);

    DetailPanel* body() const { return m_body; }
    HighlightBookmark* bookmark() const { return m_bookmark; }
    MapStructuredEditButton* editButton() const { return m_edit; }
    PageActionsButton* pageActions() const { return m_actions; }
    QToolButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    // The content's height changed: the host places the card again.
    void contentResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcons();
    void holdScroll(int value);
    void keepHeldScroll(int maximum);

    QWidget* m_header;
    HighlightBookmark* m_bookmark;
    MapStructuredEditButton* m_edit;
    PageActionsButton* m_actions;
    QToolButton* m_close;
    QScrollArea* m_scroll;
    DetailPanel* m_body;
    QString m_entityKey;   // the entity shown: another one starts at the card's top
    // Where the card stays while its sections come in, until the learner scrolls: a section that
    // is replaced shrinks the page for a moment, and its late answers grow it again.
    std::optional<int> m_heldScroll;
    bool m_placingScroll = false;
};

} // namespace zyv
