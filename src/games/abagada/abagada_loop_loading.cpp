/*
 * Builds one ABAGADA loop from the card pack and the stored progress, then turns the played
 * challenge into a stored result. Loading picks a band first, cuts the loop deck from it, derives
 * the challenge deck from the loop deck, and builds the review deck last because that needs both
 * the learned cards and their progress. The score binding captured beforehand flows through the
 * load options into the session, and from the session into the result, so both carry the same
 * score context. Scoring options are loaded from a finished load result. After a loop, the band
 * index for the next load is worked out from the progress repository.
 */
#include "games/abagada/abagada_loop_loading.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/models/game_result.h"
#include "features/play/models/game_session.h"
#include "features/play/services/play_result_service.h"
#include "games/abagada/abagada_card_pack_repository.h"
#include "platform/assets/asset_bundle.h"
#include "ui/service_container.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

// Caps the loop deck and also the number of challenge rounds.
constexpr int kMaximumRounds = 7;
// Shared by the deck filler and the loader: the filler aims for this many distinct sounds, and the
// loader creates no challenge below it, so both must use the same number.
constexpr int kMinimumChallengeSounds = 3;
constexpr int kRoundSeconds = 6;

QByteArray readAsset(const char* key)
{
    return AssetBundle::load(QString::fromLatin1(key));
}

} // namespace

// Normalizes first, so callers may pass the raw text of a card. A language that matches none of
// the three gives no value, which callers have to handle.
std::optional<BiblicalLanguage> abagadaBiblicalLanguage(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    if (normalized == AbagadaCardLanguage::greek)
        return BiblicalLanguage::greek;
    if (normalized == AbagadaCardLanguage::aramaic)
        return BiblicalLanguage::aramaic;
    if (normalized == AbagadaCardLanguage::hebrew)
        return BiblicalLanguage::hebrew;
    return std::nullopt;
}

// Keeps the order in which the deck names its languages, drops unknown ones and merges spellings
// that map to the same value. The list is never empty, because Hebrew stands in for a deck without
// a known language.
std::vector<BiblicalLanguage> abagadaActiveLanguages(const AbagadaDeck& deck)
{
    std::vector<BiblicalLanguage> out;
    for (const QString& language : deck.languages()) {
        const auto known = abagadaBiblicalLanguage(language);
        if (known && std::find(out.begin(), out.end(), *known) == out.end())
            out.push_back(*known);
    }
    if (out.empty())
        out.push_back(BiblicalLanguage::hebrew);
    return out;
}

bool abagadaUsesHebrewTypography(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    return normalized == AbagadaCardLanguage::hebrew || normalized == AbagadaCardLanguage::aramaic;
}

Qt::LayoutDirection abagadaTextDirection(const QString& language)
{
    return abagadaUsesHebrewTypography(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

std::optional<QString> abagadaDisplayFontFamily(const QString& language)
{
    const auto known = abagadaBiblicalLanguage(language);
    if (!known)
        return std::nullopt;
    return *known == BiblicalLanguage::greek ? QStringLiteral("Noto Serif") : QStringLiteral("SBL Hebrew");
}

// Anything that is not Greek or Aramaic is labelled Hebrew, so unlike abagadaBiblicalLanguage this
// has an answer for every input. The icon below follows the same rule.
QString abagadaLanguageLabel(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    if (normalized == AbagadaCardLanguage::greek)
        return QStringLiteral("Greek");
    if (normalized == AbagadaCardLanguage::aramaic)
        return QStringLiteral("Aramaic");
    return QStringLiteral("Hebrew");
}

// Replaces only the font families; size, weight and style stay those of `base`. A language without
// a display family returns `base` unchanged.
QFont abagadaCardFont(const QFont& base, const QString& language)
{
    QFont font = base;
    if (const auto family = abagadaDisplayFontFamily(language)) {
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        if (*family == QLatin1String("SBL Hebrew"))
            font.setFamilies({*family, QStringLiteral("Ezra SIL")});
        else
            font.setFamilies({*family});
    }
    return font;
}

QString abagadaLanguageIcon(const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    if (normalized == AbagadaCardLanguage::greek)
        return QStringLiteral("public");
    if (normalized == AbagadaCardLanguage::aramaic)
        return QStringLiteral("translate");
    return QStringLiteral("menu_book");
}

// Takes cards in order, all of `primary` before `fallback`, and keeps the first card of each sound
// until seven are kept. With primary sounds a, b, a, two cards are kept and `fallback` may add up
// to five more with other sounds. The result can therefore hold cards that were not in `primary`.
std::vector<AbagadaCard> abagadaCardsWithUniqueSounds(const std::vector<AbagadaCard>& primary,
                                                       const std::vector<AbagadaCard>& fallback)
{
    std::vector<AbagadaCard> kept;
    QSet<int64_t> ids;
    QSet<QString> sounds;
    for (const auto* list : {&primary, &fallback}) {
        for (const AbagadaCard& card : *list) {
            if (kept.size() >= size_t(kMaximumRounds))
                return kept;
            if (ids.contains(card.id))
                continue;
            // The id is recorded before the sound is tested, so a card passed over for its sound
            // is skipped by id if it turns up again in the second list.
            ids.insert(card.id);
            const QString sound = abagadaSoundKey(card);
            if (sounds.contains(sound))
                continue;
            sounds.insert(sound);
            kept.push_back(card);
        }
    }
    return kept;
}

// A loop deck with at least three distinct sounds is used whole. Otherwise a new deck is filled to
// three, loop cards first: with two loop sounds, the first band card with another sound completes
// it. If the band has no third sound the deck stays smaller, and the loader then makes no
// challenge.
AbagadaDeck abagadaChallengeDeckForLoop(const AbagadaDeck& loopDeck, const AbagadaDeck& bandDeck)
{
    QSet<QString> loopSounds;
    for (const AbagadaCard& card : loopDeck.cards)
        loopSounds.insert(abagadaSoundKey(card));
    if (loopSounds.size() >= kMinimumChallengeSounds)
        return loopDeck;
    AbagadaDeck out;
    QSet<int64_t> ids;
    QSet<QString> sounds;
    for (const auto* deck : {&loopDeck, &bandDeck}) {
        for (const AbagadaCard& card : deck->cards) {
            if (sounds.size() >= kMinimumChallengeSounds && out.cards.size() >= size_t(kMinimumChallengeSounds))
                return out;
            if (ids.contains(card.id))
                continue;
            ids.insert(card.id);
            const QString sound = abagadaSoundKey(card);
            if (sounds.contains(sound))
                continue;
            sounds.insert(sound);
            out.cards.push_back(card);
        }
    }
    return out;
}

// A candidate is kept when its id was learned in this loop, or when its stored progress shows an
// exposure, a correct answer, a miss or mastery. A candidate with neither is left out.
AbagadaDeck abagadaReviewDeckForLearnedSounds(const std::vector<AbagadaCard>& candidates,
                                              const QSet<int64_t>& learnedIds,
                                              const QHash<int64_t, AbagadaCardProgress>& progress)
{
    AbagadaDeck out;
    for (const AbagadaCard& card : candidates) {
        bool keep = learnedIds.contains(card.id);
        if (!keep) {
            const auto stored = progress.constFind(card.id);
            if (stored != progress.cend()) {
                const bool practised = stored->exposureCount >= 1 || stored->correctCount >= 1 || stored->missCount >= 1;
                keep = practised || stored->mastered;
            }
        }
        if (keep)
            out.cards.push_back(card);
    }
    // Sorting by id makes the deck's order independent of the order of the candidates.
    std::sort(out.cards.begin(), out.cards.end(), [](const AbagadaCard& a, const AbagadaCard& b) { return a.id < b.id; });
    return out;
}

bool abagadaIsSoundReviewCard(const AbagadaCard& card, const QString& language)
{
    const QString cardLanguage = AbagadaCardLanguage::normalize(card.language);
    if (cardLanguage != AbagadaCardLanguage::normalize(language))
        return false;
    // For Hebrew the id range alone decides and the card's kind is not looked at: 219 is accepted,
    // 220 is not. Greek has to pass both its id range and the kind test below, and other languages
    // only the kind test.
    if (cardLanguage == AbagadaCardLanguage::hebrew)
        return card.id >= 101 && card.id <= 219;
    if (cardLanguage == AbagadaCardLanguage::greek && (card.id < 500 || card.id > 699))
        return false;
    return card.kind == AbagadaCardKind::consonantWithStaticVowel || card.kind == AbagadaCardKind::vowelOnStaticConsonant
           || card.kind == AbagadaCardKind::letterName;
}

AbagadaCardProgress AbagadaLoopLoadResult::progressOf(const AbagadaCard& card) const
{
    // A lookup that adds nothing to the hash, so asking for a card without stored progress leaves
    // `progress` as it was.
    const auto stored = progress.constFind(card.id);
    return stored != progress.cend() ? *stored : AbagadaCardProgress::empty(card.id, card.band());
}

// Both services are optional. Without them the matching members stay unset, and a loop can still
// be loaded with such a binding.
AbagadaScoreBinding AbagadaScoreBinding::capture(ServiceContainer& services)
{
    AbagadaScoreBinding binding;
    if (services.isRegistered<ScoreSnapshotRepository>()) {
        binding.snapshots = services.getShared<ScoreSnapshotRepository>();
        binding.context = binding.snapshots->currentContext();
    }
    if (auto* policy = services.find<ScoreConsumerPolicy>())
        binding.operation = policy->captureOperation();
    // The operation's guard wins over the one from the snapshots; with neither, the write guard
    // stays empty. The lambda holds its own copy of the operation, so it remains valid after this
    // binding is moved or destroyed.
    if (binding.operation)
        binding.writeGuard = [operation = *binding.operation] { operation.requireCurrent(); };
    else if (binding.snapshots)
        binding.writeGuard = binding.snapshots->captureContextGuard();
    return binding;
}

// Inputs and options are taken by value because the coroutine suspends: its own copies outlive the
// caller's arguments. The guard is consulted after the synchronous steps as well as around each
// wait, so keep a check next to any step added here.
QCoro::Task<AbagadaLoopLoadResult> loadAbagadaLoop(AbagadaLoopInputs inputs, AbagadaLoopLoadOptions options)
{
    GameLoadGuard::Options guardOptions;
    guardOptions.scoreSnapshots = options.binding.snapshots;
    const GameLoadGuard guard(options.mounted, guardOptions);

    AbagadaLoopLoadResult out;
    // A fixed index counts only together with a level limit; otherwise the progress repository is
    // given none.
    const std::optional<int> bandIndex = inputs.levelLimit ? options.fixedBandIndex : std::nullopt;
    out.loop = inputs.progress->nextLoopForLanguage(inputs.pack, inputs.language, bandIndex, inputs.levelLimit);
    guard.check();
    const AbagadaDeck bandDeck = co_await guard.wait(inputs.packs->loadBand(out.loop.band));

    const QSet<int64_t> chosen(out.loop.cardIds.begin(), out.loop.cardIds.end());
    std::vector<AbagadaCard> loopCards;
    for (const AbagadaCard& card : bandDeck.cards)
        if (chosen.contains(card.id))
            loopCards.push_back(card);
    // When none of the loop's card ids is found in the loaded band, the whole band serves as the
    // loop's cards instead of leaving the deck empty.
    if (loopCards.empty())
        loopCards = bandDeck.cards;
    out.loopDeck.cards = abagadaCardsWithUniqueSounds(loopCards, bandDeck.cards);
    out.challengeDeck = abagadaChallengeDeckForLoop(out.loopDeck, bandDeck);

    const AbagadaDeck all = co_await guard.wait(inputs.packs->loadAllCards(inputs.pack));
    std::vector<AbagadaCard> candidates;
    for (const AbagadaCard& card : all.cards)
        if (abagadaIsSoundReviewCard(card, inputs.language))
            candidates.push_back(card);

    // Collects the ids of the band, the challenge and the review candidates, so that one query
    // fetches all the progress used below. The same card can come from several of these, and
    // std::unique removes only neighbours, hence the sort before it.
    std::vector<int64_t> ids = out.loop.band.cardIds;
    for (const AbagadaCard& card : out.challengeDeck.cards)
        ids.push_back(card.id);
    for (const AbagadaCard& card : candidates)
        ids.push_back(card.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.progress = inputs.progress->progressForCards(ids);
    guard.check();

    // The loop deck may have been topped up with band cards outside the loop's own ids, so those
    // are counted as learned too.
    QSet<int64_t> learned = chosen;
    for (const AbagadaCard& card : out.loopDeck.cards)
        learned.insert(card.id);
    out.reviewDeck = abagadaReviewDeckForLearnedSounds(candidates, learned, out.progress);

    // With too few cards `challenge` stays null, while the decks and the session are still
    // returned, so users of the result must test it.
    if (out.challengeDeck.cards.size() >= size_t(kMinimumChallengeSounds)) {
        QHash<int64_t, QString> modes;
        // A card due for review, or any card when sound cannot play, shows the original and asks
        // for its sound. The others play the audio and ask for the original.
        for (const AbagadaCard& card : out.challengeDeck.cards)
            modes.insert(card.id, out.progressOf(card).reviewDue || !options.soundCanPlay
                                      ? AbagadaPromptMode::originalToSound
                                      : AbagadaPromptMode::audioToOriginal);
        // One round per card up to the cap: five cards give five rounds.
        const int rounds = std::min<int>(kMaximumRounds, int(out.challengeDeck.cards.size()));
        out.challenge = std::make_shared<AbagadaChallengeSession>(
            AbagadaChallengeEngine{}.createSession(out.challengeDeck, modes, rounds, options.random));
    }
    guard.check();

    GameSession::Options session;
    session.activeLanguages = abagadaActiveLanguages(out.loopDeck);
    // Integer division turns the band number into the difficulty, with 1 as the floor: band 300
    // gives 3, band 50 gives 1.
    session.difficulty = std::max<int>(1, int(out.loop.band.band / 100));
    session.scoringWriteGuard = options.binding.writeGuard;
    session.scoreContext = options.binding.context;
    session.scoreOperation = options.binding.operation;
    out.session = std::make_shared<GameSession>(inputs.game, PracticeOrigin::ownContentOrigin(), std::move(session));
    co_return out;
}

QCoro::Task<AbagadaScoringController::Options> loadAbagadaScoringOptions(AbagadaLoopInputs inputs,
                                                                         AbagadaLoopLoadResult loop,
                                                                         StudyScope frozenScope)
{
    AbagadaScoringController::Options options;
    options.inventory = co_await inputs.packs->loadScoringInventory(
        inputs.pack, [] { return readAsset("assets/scoring/v2_baseline.json"); });
    // The reading proposal is loaded only when there is an inventory. The selection below is built
    // either way and receives the inventory even if it is empty.
    if (options.inventory)
        options.readingProposal = AbagadaReadingProposal::load(
            [] { return readAsset("assets/scoring/v2_abagada_reading_proposal.json"); },
            [] { return readAsset("assets/scoring/v2_abagada_compound_roles.json"); });
    options.selection.emplace(loop.loop.band.manifest, loop.loop.band.band, loop.challengeDeck.cards,
                              options.inventory, frozenScope, inputs.language);
    options.finalChoicePool = loop.challengeDeck.cards;
    co_return options;
}

bool abagadaChallengeWasPerfect(const AbagadaChallengeSession& challenge)
{
    const auto& states = challenge.states();
    // std::all_of is true for an empty range, so a challenge without rounds has to be ruled out
    // first.
    if (states.empty())
        return false;
    return std::all_of(states.begin(), states.end(), [](const AbagadaChallengeRoundState& s) {
        return s.answered && !s.timedOut && s.incorrectAttempts == 0;
    });
}

std::shared_ptr<const GameResult> buildAbagadaLoopResult(const GameMetadata& game, const GameSession& session,
                                                         const AbagadaChallengeSession& challenge, UtcTime now)
{
    auto result = std::make_shared<GameResult>();
    const int64_t rounds = int64_t(challenge.rounds().size());
    const int64_t timedOut = challenge.timeoutCount();
    result->origin = PracticeOrigin::ownContentOrigin();
    result->gameId = game.id;
    result->sessionId = session.sessionId();
    result->category = game.category;
    result->activeLanguages = session.activeLanguages();
    result->contributionProfile = ProgressionContributionProfile::empty();
    result->score = challenge.score();
    // Timed-out rounds are taken out of the answered count, and the floor keeps the result from
    // going negative. Five answered with one timeout gives 4 correct.
    result->correctCount = std::max<int64_t>(0, challenge.answeredCount() - timedOut);
    // Wrong attempts count as well, so the total can exceed the rounds: with 5 rounds, 4 correct,
    // 2 wrong attempts and 1 timeout it is 7. It is never below the number of rounds.
    result->totalCount = std::max(rounds, result->correctCount + challenge.incorrectAttemptCount() + timedOut);
    // A nominal time of six seconds per round, not a measured one: five rounds give 30. The floor
    // of 1 covers a challenge without rounds.
    result->elapsedSeconds = std::max<int64_t>(1, kRoundSeconds * rounds);
    result->startedAt = session.startedAt();
    result->playedAt = now;
    result->maxStreak = 0;
    result->reservedA = 4;
    result->reservedB = 4;
    result->difficulty = session.difficulty();
    result->contextXpBase = 0;
    result->progressionCredit = std::nullopt;
    result->scoring = session.scoringShared();
    result->scoreContext = session.scoreContext();
    result->scoreOperation = session.scoreOperation();
    return result;
}

QCoro::Task<> storeAbagadaLoopResult(ServiceContainer& services, std::shared_ptr<const GameResult> result)
{
    if (services.isRegistered<PlayResultService>()) {
        // The local shared pointer keeps the service alive while the save is suspended. This
        // branch returns afterwards, so the score is not also recorded directly below.
        const std::shared_ptr<PlayResultService> results = services.getShared<PlayResultService>();
        (void)co_await results->saveResult(result);
        co_return;
    }
    if (services.isRegistered<GameScoreRepository>()) {
        UserGameScore score;
        score.gameId = result->gameId;
        score.score = result->score;
        score.correctCount = result->correctCount;
        score.totalCount = result->totalCount;
        score.elapsedSeconds = result->elapsedSeconds;
        score.playedAt = result->playedAt;
        services.get<GameScoreRepository>().recordGameScore(score);
    }
}

// The index is a position in the level's list of band progress, not a band number. With three
// bands and the current one at position 1, a band ready to advance gives 2 and one that is not
// gives 1; at position 2 the answer stays 2.
std::optional<int> nextAbagadaFixedBandIndex(AbagadaProgressRepository& progress, const AbagadaLoopInputs& inputs,
                                             std::optional<int> fixedBandIndex)
{
    if (!inputs.levelLimit)
        return fixedBandIndex;
    const AbagadaCurrentLevel level =
        progress.currentLevelForLanguage(inputs.pack, inputs.language, fixedBandIndex.value_or(0), inputs.levelLimit);
    const auto& bands = level.allBandProgress;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].band != level.band.band)
            continue;
        size_t index = i;
        if (bands[i].advanceReady() && i + 1 < bands.size())
            ++index;
        return int(index);
    }
    // The current band is not in the list, so the index goes back unchanged.
    return fixedBandIndex;
}

} // namespace zyv
