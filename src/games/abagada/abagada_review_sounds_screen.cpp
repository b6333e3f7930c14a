/*
 * Shows a loop's cards as one large focus card above a scrolling flow of tiles, and plays a card's
 * sound when it is tapped. A tile tap goes through selectCard, which moves the selection, swaps
 * the focus card and calls playCard; a tap on the focus card goes straight to playCard. Playback
 * runs in a spawned coroutine that carries a number taken from m_playGeneration, and raising that
 * counter makes an older coroutine give up before it starts its sound. Focus card and tile
 * pointers last only until the next build, which recreates them from m_cards and m_selected.
 */
#include "games/abagada/abagada_review_sounds_screen.h"

#include "core/audio/audio_playback_service.h"
#include "features/play/game_flow/game_app_bar.h"
#include "games/abagada/abagada_audio.h"
#include "games/abagada/abagada_loop_loading.h"
#include "games/abagada/abagada_stage.h"
#include "platform/async/spawn.h"
#include "shared/widgets/flow_layout.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

AbagadaReviewSoundsScreen::AbagadaReviewSoundsScreen(ServiceContainer& services,
                                                     std::shared_ptr<AbagadaCardPackRepository> packs,
                                                     std::vector<AbagadaCard> cards, Exposure exposure, QWidget* parent)
    : QWidget(parent), m_packs(std::move(packs)), m_cards(std::move(cards)), m_exposure(std::move(exposure))
{
    setObjectName(QStringLiteral("abagadaReviewSounds"));
    // The audio service is optional: without it the page still builds, and a tap ends in the snack
    // bar message that play shows.
    if (services.isRegistered<AudioPlaybackService>())
        m_audio = services.getShared<AudioPlaybackService>();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    GameAppBar::Options bar;
    bar.playing = false;
    column->addWidget(new GameAppBar(QStringLiteral("Review Sounds"), bar, this));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(16, 12, 16, 16);
    column->addLayout(m_body, 1);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopAudio();
    });
    // The final height is not known yet, so this first build may pick the wrong density;
    // resizeEvent rebuilds once the real height disagrees with m_builtCompact.
    build();
}

AbagadaReviewSoundsScreen::~AbagadaReviewSoundsScreen()
{
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
    ++m_playGeneration;
}

void AbagadaReviewSoundsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but it must subscribe once. The lookup happens here and
    // not in the constructor because the route can only be found once the page sits inside a
    // navigator; if none is found, the next show tries again.
    if (m_subscribed)
        return;
    Navigator* navigator = Navigator::of(this);
    if (const Route* route = navigator ? navigator->routeOf(this) : nullptr) {
        appRouteObserver().subscribe(this, route);
        m_subscribed = true;
    }
}

void AbagadaReviewSoundsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the 600 pixel limit is crossed: going from 640 to 590 rebuilds, going
    // from 590 to 500 does not. An empty page looks the same at both densities and is left alone.
    if (!m_cards.empty() && compact() != m_builtCompact)
        build();
}

void AbagadaReviewSoundsScreen::didPushNext()
{
    stopAudio();
}

void AbagadaReviewSoundsScreen::build()
{
    if (m_content) {
        m_body->removeWidget(m_content);
        // Deleting the container destroys the focus card and the tiles with it, so the pointers to
        // them must be cleared here. The null m_focus also makes refreshFocus create a new card
        // although the selected id has not changed.
        delete m_content;
        m_content = nullptr;
        m_focus = nullptr;
        m_tiles.clear();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body->addWidget(m_content, 1);
    if (m_cards.empty()) {
        auto* empty = new QLabel(QStringLiteral("No sounds available for review."), m_content);
        empty->setObjectName(QStringLiteral("abagadaNoReviewSounds"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return;
    }
    m_builtCompact = compact();
    // The list is not empty at this point, so the upper bound is at least 0; with three cards the
    // index stays within 0 to 2.
    m_selected = std::clamp(m_selected, 0, int(m_cards.size()) - 1);
    m_focusArea = new QWidget(m_content);
    m_focusLayout = new QVBoxLayout(m_focusArea);
    m_focusLayout->setContentsMargins(0, 0, 0, 0);
    m_focusLayout->setAlignment(Qt::AlignCenter);
    column->addWidget(m_focusArea, m_builtCompact ? 5 : 4);
    column->addSpacing(12);

    m_tilesScroll = new QScrollArea(m_content);
    m_tilesScroll->setObjectName(QStringLiteral("abagadaReviewTiles"));
    m_tilesScroll->setWidgetResizable(true);
    m_tilesScroll->setFrameShape(QFrame::NoFrame);
    m_tilesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* tiles = new QWidget;
    tiles->setAutoFillBackground(false);
    const int gap = m_builtCompact ? 6 : 8;
    auto* flow = new FlowLayout(tiles, gap, gap);
    flow->setAlignment(Qt::AlignHCenter);
    tiles->setLayoutDirection(abagadaTextDirection(m_cards[size_t(m_selected)].language));
    for (size_t i = 0; i < m_cards.size(); ++i) {
        auto* tile = new AbagadaEdgeCard(m_cards[i], int(i) == m_selected, m_builtCompact, tiles);
        // The index is captured by value and stays right because m_cards does not change after
        // construction.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { selectCard(int(i)); });
        flow->addWidget(tile);
        m_tiles.push_back(tile);
    }
    m_tilesScroll->setWidget(tiles);
    column->addWidget(m_tilesScroll, m_builtCompact ? 4 : 3);
    refreshFocus();
}

void AbagadaReviewSoundsScreen::refreshFocus()
{
    if (m_cards.empty())
        return;
    const AbagadaCard& card = m_cards[size_t(m_selected)];
    // Tapping the tile that is already selected keeps the present focus card, so the sound replays
    // without another fade.
    if (m_focus && m_focus->card().id == card.id)
        return;
    if (m_focus) {
        m_focusLayout->removeWidget(m_focus);
        // Deletion waits for the event loop, so a handler of the old card that is still running
        // can finish first.
        m_focus->deleteLater();
    }
    m_focus = new AbagadaFocusCard(card, m_builtCompact, true, true, m_focusArea);
    // The selection is read at the time of the tap, not captured when the card is made.
    connect(m_focus, &AbagadaFocusCard::tapped, this, [this] {
        if (!m_cards.empty())
            playCard(m_cards[size_t(m_selected)]);
    });
    m_focusLayout->addWidget(m_focus, 0, Qt::AlignCenter);
    // The new card fades in over the old one's place.
    auto* effect = new QGraphicsOpacityEffect(m_focus);
    effect->setOpacity(0.0);
    m_focus->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_focus);
    fade->setDuration(kCrossFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<AbagadaFocusCard> focus(m_focus);
    // Dropping the effect at full opacity lets the card paint directly again. setGraphicsEffect
    // deletes the old effect, and the animation deletes itself once it stops.
    connect(fade, &QPropertyAnimation::finished, m_focus, [focus] {
        if (focus)
            focus->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_focus->show();
    for (auto* tile : m_tiles)
        tile->setSelected(tile->card().id == card.id);
}

void AbagadaReviewSoundsScreen::selectCard(int index)
{
    if (index < 0 || size_t(index) >= m_cards.size())
        return;
    m_selected = index;
    refreshFocus();
    playCard(m_cards[size_t(index)]);
}

void AbagadaReviewSoundsScreen::playCard(const AbagadaCard& card)
{
    // The exposure is reported before playback is tried, so a card counts as exposed even when its
    // sound then fails.
    if (m_exposure)
        m_exposure(card);
    // The counter is raised before the call, so the coroutine holds the newest number. If one tap
    // gets 4 and the next gets 5, the first finds 5 after its stop and ends without playing.
    spawn(play(this, card, ++m_playGeneration), "abagada review sound");
}

// Static, with a guarded pointer and a copy of the card, because the page may be destroyed while
// the coroutine is suspended. The page is used unchecked only before the first co_await, and the
// local shared pointer keeps the audio service alive after that.
QCoro::Task<> AbagadaReviewSoundsScreen::play(QPointer<AbagadaReviewSoundsScreen> self, AbagadaCard card,
                                             uint64_t generation)
{
    std::shared_ptr<AudioPlaybackService> audio = self->m_audio;
    try {
        // Looked up inside the try block, so a card whose audio cannot be resolved is reported in
        // the snack bar like a playback failure.
        const VerseAudioMetadata metadata = abagadaCardAudio(*self->m_packs, card);
        if (!audio)
            throw AudioPlaybackException(QStringLiteral("No audio player is available."));
        co_await audio->stop();
        // A newer tap (or a stop) while the old sound stopped wins.
        if (!self || self->m_playGeneration != generation)
            co_return;
        co_await audio->playVerse(metadata);
    } catch (const std::exception& error) {
        if (self)
            SnackBarHost::show(self, QStringLiteral("Could not play ABAGADA audio: ") + errorText(error));
    }
}

void AbagadaReviewSoundsScreen::stopAudio()
{
    // Raised even when no service exists. Without this, a play still waiting for its own stop
    // would go on to start its sound after the page was covered or the window lost focus.
    ++m_playGeneration;
    if (m_audio)
        spawn(m_audio->stop(), "abagada review stop");
}

} // namespace zyv

#include "moc_abagada_review_sounds_screen.cpp"
