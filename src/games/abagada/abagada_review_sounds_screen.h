/*
 * Declares the page widget through which a learner replays a loop's sounds, together with the
 * state its methods share: the cards, the selection and the playback counter. The card list is set
 * at construction, so an index into it keeps its meaning for the widget's life. What lies under
 * m_content is replaced on a rebuild, while m_selected and m_playGeneration carry over.
 */
#pragma once

#include "games/abagada/abagada_card.h"
#include "ui/route_observer.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AbagadaCardPackRepository;
class AbagadaEdgeCard;
class AbagadaFocusCard;
class AudioPlaybackService;
class FlowLayout;
class ServiceContainer;

// The page of a loop's sounds: one large card and a row of tiles; a tap plays the card. Nothing
// plays until the learner taps, and the sound stops when the page is covered or the window leaves.
class AbagadaReviewSoundsScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    using Exposure = std::function<void(const AbagadaCard&)>;
    static constexpr int kCrossFadeMs = 260;

    AbagadaReviewSoundsScreen(ServiceContainer& services, std::shared_ptr<AbagadaCardPackRepository> packs,
                              std::vector<AbagadaCard> cards, Exposure exposure, QWidget* parent = nullptr);
    ~AbagadaReviewSoundsScreen() override;

    int selectedIndex() const { return m_selected; }
    // Null when there are no cards. A new selection or a rebuild replaces the card, so callers
    // should not keep the pointer.
    AbagadaFocusCard* focusCard() const { return m_focus; }
    const std::vector<AbagadaEdgeCard*>& tiles() const { return m_tiles; }
    uint64_t playGeneration() const { return m_playGeneration; }

    void selectCard(int index);
    void playCard(const AbagadaCard& card);
    void stopAudio();

    void didPushNext() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> play(QPointer<AbagadaReviewSoundsScreen> self, AbagadaCard card, uint64_t generation);
    void build();
    void refreshFocus();
    // A height of 599 is compact and 600 is not; a height of zero, before any layout, counts as
    // not compact.
    bool compact() const { return height() > 0 && height() < 600; }

    std::shared_ptr<AbagadaCardPackRepository> m_packs;
    std::vector<AbagadaCard> m_cards;
    Exposure m_exposure;
    // Stays null when the container has no audio service registered.
    std::shared_ptr<AudioPlaybackService> m_audio;
    int m_selected = 0;
    uint64_t m_playGeneration = 0;
    bool m_subscribed = false;
    // The density the present widgets were built for, compared with compact() on each resize.
    bool m_builtCompact = false;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_focusArea = nullptr;
    QVBoxLayout* m_focusLayout = nullptr;
    AbagadaFocusCard* m_focus = nullptr;
    QScrollArea* m_tilesScroll = nullptr;
    std::vector<AbagadaEdgeCard*> m_tiles;
};

} // namespace zyv
