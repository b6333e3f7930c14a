// Selection: which of a pool's candidate items a game gets, and in which order.
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/services/study_scope_pool_selection.h"
#include "platform/log/log_categories.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace zyv::pool_steps {

namespace {

// Play never waits for a score: a read that gave no figures sends the pool on by the scope's
// difficulty (or the default level), and only the log says why.
void logNoScores(const char* why)
{
    qCInfo(lcServices).noquote() << "pool selection goes on without scores:" << why;
}

// Halves go away from zero, so 2.5 gives 3 and 6.5 gives 7. The window and quota sums in
// selectAdaptiveLanguageItems depend on this.
int roundHalfAway(double value)
{
    return int(std::round(value));
}

// Items grouped by language, groups in order of first appearance.
std::vector<std::vector<StudyScopePoolItem>> groupByLanguage(const std::vector<StudyScopePoolItem>& items)
{
    // The two vectors run in step: groups[i] holds the items of order[i]. Both must grow together,
    // because the position found in one is used as the index into the other. Items keep their pool
    // order inside a group.
    std::vector<BiblicalLanguage> order;
    std::vector<std::vector<StudyScopePoolItem>> groups;
    for (const auto& item : items) {
        auto it = std::find(order.begin(), order.end(), item.language);
        if (it == order.end()) {
            order.push_back(item.language);
            groups.emplace_back();
            groups.back().push_back(item);
        } else {
            groups[size_t(it - order.begin())].push_back(item);
        }
    }
    return groups;
}

// Builds a fresh result that carries over only the type and the minimum. Choice items, target ids
// and field demands of the source are not copied, so a caller that needs them sets them on the
// returned value.
StudyScopePoolResult withItems(const StudyScopePoolResult& from, std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult result;
    result.type = from.type;
    result.items = std::move(items);
    result.minimumItems = from.minimumItems;
    return result;
}

// 1 to 5 for the fixed levels, 0 for adaptive.
int difficultyIndex(StudyDifficulty difficulty)
{
    // The cast relies on the numeric values of the enumerators, so reordering StudyDifficulty
    // would shift the positions fixedDifficulty computes.
    return static_cast<int>(difficulty);
}

// The lexeme step: one random occurrence per lexeme, for games that ask about lexemes.
std::optional<StudyScopePoolResult> onePerLexeme(const StudyScope& scope, const StudyScopePoolResult& result,
                                                 std::mt19937& random)
{
    // None means the step does not apply, and selectAdaptivePool then keeps the pool as it was.
    if (!isLexemeGame(scope.sessionGame))
        return std::nullopt;
    if (std::none_of(result.items.begin(), result.items.end(), [](const auto& i) { return i.sourceWord.has_value(); }))
        return std::nullopt;
    QHash<QString, int> groupOf;
    // The groups point into result.items, which stays unchanged until the chosen items are copied
    // out below.
    std::vector<std::vector<const StudyScopePoolItem*>> groups;
    for (const auto& item : result.items) {
        const auto normal = normalizeVocabStrongsKey(item.sourceWord ? item.sourceWord->strongsKey : std::nullopt);
        // An item without a usable Strong key is grouped by its own id, so keyless items with
        // different ids are not merged into one lexeme.
        const QString key = normal.value_or(item.id);
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            groupOf.insert(key, int(groups.size()));
            groups.push_back({&item});
        } else {
            groups[size_t(*it)].push_back(&item);
        }
    }
    std::vector<StudyScopePoolItem> chosen;
    chosen.reserve(groups.size());
    for (const auto& group : groups) {
        // Both bounds are inclusive, hence the minus one. A group is created with its first item,
        // so it is never empty and the subtraction cannot wrap.
        std::uniform_int_distribution<size_t> pick(0, group.size() - 1);
        chosen.push_back(*group[pick(random)]);
    }
    StudyScopePoolResult out = withItems(result, std::move(chosen));
    // Merging can leave fewer items than the pool's minimum, so the minimum comes down with it: a
    // minimum of 10 with 4 lexemes becomes 4.
    out.minimumItems = std::min(result.minimumItems, int(groups.size()));
    return out;
}

// The key under which an item is compared with deck targets: the Strong key of its word, else the
// dstr of its entry, else its id. All three go through lexicalIdentity, as the target keys do in
// deckSelection; a raw key on either side could miss its match.
QString itemLexicalKey(const StudyScopePoolItem& item)
{
    if (item.sourceWord && hasText(item.sourceWord->strongsKey))
        return StudyScopePoolResult::lexicalIdentity(*item.sourceWord->strongsKey);
    if (item.lexiconEntry && !item.lexiconEntry->dstr.trimmed().isEmpty())
        return StudyScopePoolResult::lexicalIdentity(item.lexiconEntry->dstr);
    return StudyScopePoolResult::lexicalIdentity(item.id);
}

// The deck step: every item, with the deck session's targets marked.
StudyScopePoolResult deckSelection(const StudyScopePoolDependencies& d, const StudyScope& scope,
                                   const StudyScopePoolResult& result)
{
    std::optional<VocabDeck> deck;
    const QString deckId = scope.deckId.value_or(QString()).trimmed();
    if (!deckId.isEmpty() && d.deckRepository)
        deck = d.deckRepository->deck(deckId);
    // Different spellings of a key can share one identity, so duplicates are dropped after
    // conversion. A list keeps the order of the scope's targets for requiredTargetKeys, and the
    // set made from it below serves the lookups.
    QStringList targetKeys;
    if (scope.deckTargetKeys) {
        for (const QString& key : *scope.deckTargetKeys) {
            const QString identity = StudyScopePoolResult::lexicalIdentity(key);
            if (!targetKeys.contains(identity))
                targetKeys << identity;
        }
    }
    const bool hasTargets = !targetKeys.isEmpty();
    // This needs the deck record itself: with a blank deck id, no repository or no deck found, the
    // session counts as not curriculum and missing targets do not stop it.
    const bool curriculum = deck && deck->studyOrderMode == VocabDeckStudyOrderMode::curriculum;
    const QSet<QString> targetSet(targetKeys.begin(), targetKeys.end());

    QSet<QString> targetIds;
    QSet<QString> covered;
    for (const auto& item : result.items) {
        const QString key = itemLexicalKey(item);
        // Without targets the condition accepts each item, but the ids gathered then are not
        // handed on, since targetIds is set only when there are targets.
        if (!hasTargets || targetSet.contains(key)) {
            targetIds.insert(item.id);
            covered.insert(key);
        }
    }
    // A curriculum session must be able to ask each of its targets. If even one has no item in the
    // pool, the exception lists the missing keys and no pool is returned; in other modes the
    // uncovered targets are simply left unmarked.
    if (hasTargets && curriculum) {
        QStringList missing;
        for (const QString& key : targetKeys)
            if (!covered.contains(key))
                missing << key;
        if (!missing.isEmpty())
            throw VocabDeckPlanBlocked(missing);
    }
    StudyScopePoolResult out;
    out.type = result.type;
    out.items = result.items;
    // One item is enough for a deck session, whatever minimum the pool came with. The whole pool
    // also serves as the choice list, so wrong answers can come from items that are not targets.
    out.minimumItems = 1;
    out.choiceItems = result.items;
    if (hasTargets)
        out.targetIds = targetIds;
    if (hasTargets && curriculum)
        out.requiredTargetKeys = targetKeys;
    return out;
}

// An injected loader takes precedence over the default load. A failure is not caught here;
// fractionalVocabularyPool decides what it means.
QCoro::Task<ScoringBaseline> loadBaseline(const StudyScopePoolDependencies& d)
{
    return d.loadBaseline ? d.loadBaseline() : ScoringBaseline::load();
}

// The score-driven vocabulary draw; none when it does not apply.
QCoro::Task<std::optional<StudyScopePoolResult>> fractionalVocabularyPool(PoolDeps d, StudyScope scope,
                                                                          StudyScopePoolResult result, int count,
                                                                          QSet<QString> excludedIds, bool forZidiz)
{
    // No policy means scores do not drive the draw, and the caller goes on by difficulty. A policy
    // without its snapshot or target source is treated as an error instead, so that case does not
    // quietly fall back.
    if (!d->scoreConsumerPolicy)
        co_return std::nullopt;
    if (!d->scoreSnapshots || !d->practiceTargets)
        throw ScoreConsumerUnavailable();
    // Only a non-empty vocabulary pool drawn from lexical forms qualifies. The test reads the
    // scope passed to adaptivePool, not the scope the words were sourced with.
    if (result.type != StudyScopePoolType::vocabularyStrong || scope.formSource != StudyFormSource::lexical ||
        result.items.empty())
        co_return std::nullopt;

    auto snapshots = d->scoreSnapshots;
    const ScoreSnapshot snapshot = co_await snapshots->read(0);
    const ScoreConsumerView view = d->scoreConsumerPolicy->resolve(snapshot);
    if (!snapshot.diagnostics().projection) {
        logNoScores("the score read holds no projection");
        co_return std::nullopt;
    }

    // The read has three outcomes: a stale snapshot goes up to the caller, other standard
    // exceptions end the score-driven draw, and a value is checked against the snapshot before
    // use.
    std::optional<PracticeTargetVector> vector;
    try {
        vector = co_await d->practiceTargets(snapshot);
    } catch (const StaleScoreSnapshot&) {
        throw;
    } catch (const std::exception& error) {
        // Currency is checked before falling back, so that a snapshot which went out of date
        // during the failed read is not passed off as mere missing targets.
        snapshots->requireCurrent(snapshot);
        qCInfo(lcServices).noquote() << "practice targets could not be read:" << error.what();
        co_return std::nullopt;
    }
    snapshots->requireCurrent(snapshot);
    if (!vector) {
        logNoScores("no practice targets");
        co_return std::nullopt;
    }
    // Copies of one snapshot share its profile: another object means another read.
    if (!(vector->context() == snapshot.context()) ||
        &vector->snapshot().progressionProfile() != &snapshot.progressionProfile())
        throw StaleScoreSnapshot();
    snapshots->requireCurrent(vector->snapshot());
    view.requireCurrent();

    // The baseline load is another suspension point, so the snapshot is checked again on both the
    // failing and the successful path.
    std::optional<ScoringBaseline> baseline;
    try {
        baseline = co_await loadBaseline(*d);
    } catch (const StaleScoreSnapshot&) {
        throw;
    } catch (const std::exception& error) {
        snapshots->requireCurrent(snapshot);
        qCWarning(lcServices).noquote() << "scoring baseline could not be loaded:" << error.what();
        co_return std::nullopt;
    }
    snapshots->requireCurrent(snapshot);

    // For "zidiz" the dependency can narrow the draw to the items it reports as answerable. Both
    // the support and the result live in this coroutine's frame, so the reference to the
    // considered items stays valid to the end.
    std::optional<ZidizAnswerableSupport> support;
    if (forZidiz && d->answerableSupport)
        support = d->answerableSupport(result, excludedIds);
    const std::vector<StudyScopePoolItem>& considered = support ? support->answerable : result.items;

    std::vector<VocabularyPracticeCandidate> candidates;
    candidates.reserve(considered.size());
    QHash<QString, const StudyScopePoolItem*> byUnit;
    for (const auto& item : considered) {
        VocabularyPracticeCandidate c{item.id, item.language};
        // Several items can share a unit, and the first one stands for it when a draw is turned
        // back into an item. The id is read here because the candidate is moved away just below.
        if (!byUnit.contains(c.unitId()))
            byUnit.insert(c.unitId(), &item);
        candidates.push_back(std::move(c));
    }
    // Fixed levels pass 1 to 5 to the selector; an adaptive scope passes none.
    std::optional<int> manual;
    if (scope.difficulty != StudyDifficulty::adaptive)
        manual = difficultyIndex(scope.difficulty);
    MersennePracticeRandom random(d->seed ? std::optional<uint64_t>(*d->seed) : std::nullopt);
    VocabularyPracticeSelection selection =
        VocabularyPracticeSelector(*baseline)
            .select(support ? std::optional<QString>(support->fingerprint) : std::nullopt, candidates, count, manual,
                    random, *vector);

    // An empty draw normally hands over to the difficulty steps. With answerable support it stands
    // as the answer, because those steps would pick from the full pool, including items the
    // support left out.
    if (selection.draws().empty() && !support)
        co_return std::nullopt;
    std::vector<StudyScopePoolItem> drawn;
    for (const auto& draw : selection.draws()) {
        // This string must match what unitId() returned when the map was filled. A draw whose unit
        // is not in the map is skipped without a message, so changing one format alone would
        // shrink the pool.
        const QString unit = scoringLanguageLetter(draw.candidate.language) + QStringLiteral(":vocabulary:") +
                             draw.candidate.contentId;
        if (const auto* item = byUnit.value(unit))
            drawn.push_back(*item);
    }
    StudyScopePoolResult out = withItems(result, std::move(drawn));
    // The selection is moved only after the loop above has read its draws.
    out.upstreamPracticeSelection = std::move(selection);
    if (support)
        out.choiceItems = support->candidates;
    co_return out;
}

QCoro::Task<StudyScopePoolResult> adaptiveDifficulty(PoolDeps d, StudyScope scope, StudyScopePoolResult result,
                                                     int count)
{
    // With neither source of skill figures there is no position to aim at, so the first items are
    // taken in pool order. The inner max turns a negative count into 0 before the cast to an
    // unsigned size.
    if (!d->languageSkills && !d->scoreSnapshots) {
        std::vector<StudyScopePoolItem> first(result.items.begin(),
                                              result.items.begin() + std::min<size_t>(size_t(std::max(count, 0)),
                                                                                      result.items.size()));
        co_return withItems(result, std::move(first));
    }
    const auto contract = StudyScopePoolBuilder::sessionContract(scope.sessionGame);
    // The skill named by the session game's contract wins; the pool type decides only when the
    // game has none.
    const LanguageSkill skill = contract ? contract->skill : skillForPoolType(result.type);

    auto snapshots = d->scoreSnapshots;
    std::optional<ScoreSnapshot> snapshot;
    bool inForce = false;
    if (snapshots) {
        snapshot = co_await snapshots->read(0);
        if (d->scoreConsumerPolicy) {
            // The resolved view is not kept. The call has to succeed before inForce is set, and
            // inForce then allows the practice targets to be read.
            d->scoreConsumerPolicy->resolve(*snapshot);
            inForce = true;
        }
    }
    std::optional<PracticeTargetVector> vector;
    if (inForce && d->practiceTargets) {
        try {
            // Unlike in the vocabulary draw, a failed read does not end this step: the vector
            // stays empty and the positions come from the skill records.
            vector = co_await d->practiceTargets(*snapshot);
        } catch (const StaleScoreSnapshot&) {
            throw;
        } catch (const std::exception& error) {
            qCInfo(lcServices).noquote() << "practice targets could not be read:" << error.what();
        }
    }
    if (inForce && !vector)
        logNoScores("adaptive positions come from the stored skill scores");
    if (snapshot)
        snapshots->requireCurrent(*snapshot);

    const auto groups = groupByLanguage(result.items);
    std::mt19937 random = generator(*d);
    // The count is split evenly and the remainder goes to the first languages: 10 items over 3
    // languages give 4, 3 and 3. The pool must not be empty, since the number of groups is the
    // divisor; selectAdaptivePool returns empty pools earlier.
    const int base = count / int(groups.size());
    const int extra = count % int(groups.size());
    ScoreFieldMap<double> demands;
    std::vector<StudyScopePoolItem> chosen;
    for (size_t g = 0; g < groups.size(); ++g) {
        const BiblicalLanguage language = groups[g].front().language;
        std::optional<LanguageSkillReadModel> record;
        // A snapshot, when there is one, is the only source of the record. Without it
        // languageSkills must be set, because the early return above has handled the case where
        // both are absent.
        if (snapshot) {
            record = snapshot->legacyField(language, skill);
        } else if (const auto stored = d->languageSkills->languageSkill(language, skill)) {
            record = LanguageSkillReadModel::fromSkill(*stored);
        }
        std::optional<double> demand;
        if (vector) {
            if (const auto target = vector->field(language, skill))
                demand = target->demand();
        }
        if (demand)
            demands.insert({language, skill}, *demand);
        // A demand of 1 to 5 maps to 0 to 1, so 3 gives 0.5. Values outside that range are clamped
        // in selectAdaptiveLanguageItems.
        const double position = demand ? (*demand - 1.0) / 4.0 : adaptiveScore(record);
        const int quota = base + (int(g) < extra ? 1 : 0);
        auto part = selectAdaptiveLanguageItems(groups[g], quota, random, position);
        chosen.insert(chosen.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    if (snapshot)
        snapshots->requireCurrent(*snapshot);
    StudyScopePoolResult out = withItems(result, std::move(chosen));
    out.fieldDemands = demands;
    co_return out;
}

// Levels 1 to 5 become positions 0, 0.25, 0.5, 0.75 and 1, the same scale the adaptive step uses.
// An index of 0 would be clamped to level 1.
StudyScopePoolResult fixedDifficulty(const StudyScopePoolDependencies& d, const StudyScope& scope,
                                     const StudyScopePoolResult& result, int count)
{
    const int level = std::clamp(difficultyIndex(scope.difficulty), 1, 5);
    const double position = (level - 1) / 4.0;
    const auto groups = groupByLanguage(result.items);
    const int n = int(groups.size());
    // Rounded up so that the languages together can reach the count: 10 items over 3 languages ask
    // for 4 each. The surplus, here 2, is cut from the end and so comes out of the last groups.
    const int quota = std::max(1, (count + n - 1) / n);
    std::vector<StudyScopePoolItem> chosen;
    for (size_t g = 0; g < groups.size(); ++g) {
        // The group index is the salt, so under a fixed seed each language gets its own generator.
        std::mt19937 random = generator(d, uint32_t(g));
        auto part = selectAdaptiveLanguageItems(groups[g], quota, random, position);
        chosen.insert(chosen.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    if (int(chosen.size()) > count)
        chosen.resize(size_t(std::max(count, 0)));
    return withItems(result, std::move(chosen));
}

} // namespace

// Surrounding blanks are ignored but case matters. No session game gives false, which leaves the
// occurrences of a lexeme apart in onePerLexeme.
bool isLexemeGame(const std::optional<QString>& sessionGame)
{
    static const QSet<QString> games = {
        QStringLiteral("zozidivadi"), QStringLiteral("viri"),     QStringLiteral("translit"),
        QStringLiteral("zidiz"),      QStringLiteral("divav"),    QStringLiteral("divav-reading"),
        QStringLiteral("do-du-do"),   QStringLiteral("dik-duk"),  QStringLiteral("vedorar"),
        QStringLiteral("versus"),     QStringLiteral("ruzod"),    QStringLiteral("zuzedude"),
        QStringLiteral("diveve"),
    };
    return sessionGame && games.contains(sessionGame->trimmed());
}

LanguageSkill skillForPoolType(StudyScopePoolType type)
{
    switch (type) {
    case StudyScopePoolType::morphology:
    case StudyScopePoolType::vedorarPattern: return LanguageSkill::morphology;
    case StudyScopePoolType::comprehensionVerse:
    case StudyScopePoolType::context: return LanguageSkill::comprehension;
    case StudyScopePoolType::transliteration: return LanguageSkill::reading;
    case StudyScopePoolType::vocabularyStrong:
    case StudyScopePoolType::contextForm:
    case StudyScopePoolType::properName: return LanguageSkill::vocabulary;
    }
    // Reached only for a value outside the listed enumerators. Having no default label lets the
    // compiler warn when a new pool type is not handled.
    return LanguageSkill::vocabulary;
}

// A missing frequency counts as 0 and so sorts as the hardest, while a missing complexity counts
// as 0 and sorts as the simplest. The id breaks ties, which keeps the order reproducible although
// std::sort is not stable.
bool easierThan(const StudyScopePoolItem& a, const StudyScopePoolItem& b)
{
    const int fa = a.frequency.value_or(0);
    const int fb = b.frequency.value_or(0);
    if (fa != fb)
        return fa > fb;
    const int ca = a.complexity.value_or(0);
    const int cb = b.complexity.value_or(0);
    if (ca != cb)
        return ca < cb;
    return a.id < b.id;
}

double adaptiveScore(const std::optional<LanguageSkillReadModel>& record)
{
    // Without samples the position is set near the easy end rather than exactly at it.
    if (!record || record->sampleCount <= 0)
        return 0.08;
    // Little confidence or few samples pull the position towards easy, but neither factor falls
    // below 0.15. A score of 600 with confidence 0.8 and 8 samples gives 0.6 * 0.8 * 0.5 = 0.24;
    // from 16 samples on, the sample factor is 1.
    const double confidence = std::clamp(record->confidence, 0.15, 1.0);
    const double samples = std::clamp(double(record->sampleCount) / 16.0, 0.15, 1.0);
    return std::clamp(double(record->score) / 1000.0 * confidence * samples, 0.0, 1.0);
}

std::vector<StudyScopePoolItem> selectAdaptiveLanguageItems(const std::vector<StudyScopePoolItem>& items, int n,
                                                            std::mt19937& random, double position)
{
    if (items.empty() || n < 1)
        return {};
    // When the whole group is wanted it comes back in its given order, neither sorted nor
    // shuffled, and the generator is not advanced.
    if (n >= int(items.size()))
        return items;
    std::vector<const StudyScopePoolItem*> sorted;
    sorted.reserve(items.size());
    for (const auto& item : items)
        sorted.push_back(&item);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return easierThan(*a, *b); });
    const int size = int(sorted.size());
    const double p = std::clamp(position, 0.0, 1.0);
    const int centre = roundHalfAway(p * (size - 1));
    // The window reaches w places to each side of the centre. With 101 items, n = 10 and position
    // 0.75, the centre is 75 and w is max(10, 12, 8) = 12, so it covers indexes 63 to 87.
    const int w = std::max({n, 12, roundHalfAway(0.08 * size)});
    const int start = std::max(0, centre - w);
    const int end = std::min(size, centre + w + 1);

    std::vector<StudyScopePoolItem> taken;
    QSet<QString> takenIds;
    // Takes up to quota random items from a half-open index range. It shuffles a copy, so the
    // sorted order survives for the next call, and the shared takenIds keeps overlapping ranges
    // and repeated ids from giving an item twice.
    auto takeFrom = [&](int from, int to, int quota) {
        if (quota <= 0 || from >= to)
            return;
        std::vector<const StudyScopePoolItem*> slice(sorted.begin() + from, sorted.begin() + to);
        std::shuffle(slice.begin(), slice.end(), random);
        int used = 0;
        for (const auto* item : slice) {
            if (int(taken.size()) >= n || used >= quota)
                break;
            if (takenIds.contains(item->id))
                continue;
            takenIds.insert(item->id);
            taken.push_back(*item);
            ++used;
        }
    };
    // For n = 20 the shares are 13, 5 and 2. For n = 10 rounding gives 7, 3 and 0, so small
    // requests may get no share from the harder side.
    const int core = std::max(1, roundHalfAway(0.65 * n));
    const int easier = std::max(0, roundHalfAway(0.25 * n));
    const int harder = std::max(0, n - core - easier);
    takeFrom(start, end, core);
    // Each side band is at most 2w wide and is clipped to the list. At position 0 the window
    // starts at index 0 and the easier band is empty; the top-up then fills the gap.
    takeFrom(std::max(0, start - 2 * w), start, easier);
    takeFrom(end, std::min(size, end + 2 * w), harder);
    // The top-up may take from anywhere in the group, so the number asked for matters more than
    // the difficulty. The result falls short of n only when the group has fewer distinct ids.
    if (int(taken.size()) < n)
        takeFrom(0, size, n - int(taken.size()));
    return taken;
}

// Runs the steps in a fixed order: merge occurrences of a lexeme, then let a deck scope, the
// score-driven draw or a difficulty step make the selection. The first one that applies ends the
// work.
QCoro::Task<StudyScopePoolResult> selectAdaptivePool(PoolDeps d, StudyScope scope, StudyScopePoolResult result,
                                                     int count, QSet<QString> excludedIds, bool forZidiz)
{
    // The salt differs from the small group indexes fixedDifficulty uses, so under a fixed seed
    // this pick has a generator of its own.
    std::mt19937 lexemeRandom = generator(*d, 101);
    if (auto lexemes = onePerLexeme(scope, result, lexemeRandom))
        result = std::move(*lexemes);
    // A deck scope leaves before count, scores and difficulty are looked at, so its pool is not
    // cut to the count.
    if (isDeckScope(scope))
        co_return deckSelection(*d, scope, result);
    if (result.items.empty())
        co_return result;
    // The pool is passed as a copy because it is still needed below when the draw does not apply.
    if (auto drawn = co_await fractionalVocabularyPool(d, scope, result, count, excludedIds, forZidiz))
        co_return std::move(*drawn);
    if (scope.difficulty == StudyDifficulty::adaptive)
        co_return co_await adaptiveDifficulty(d, scope, std::move(result), count);
    co_return fixedDifficulty(*d, scope, result, count);
}

QCoro::Task<StudyScopePoolResult> adaptivePool(PoolDeps d, StudyScope scope, StudyScopePoolResult result, int count,
                                               QSet<QString> excludedIds, bool forZidiz)
{
    // The selection works on a copy, so result still holds the whole pool for the choice list
    // below. Choices already set by the deck step or by answerable support are kept unless they
    // are empty.
    StudyScopePoolResult selected = co_await selectAdaptivePool(d, scope, result, count, excludedIds, forZidiz);
    if (forZidiz && (!selected.choiceItems || selected.choiceItems->empty()))
        selected.choiceItems = result.items;
    co_return selected;
}

} // namespace zyv::pool_steps
