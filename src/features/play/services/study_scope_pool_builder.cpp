/*
 * Draws the items a game asks about from corpus words, lexicon entries or deck cards, and gives
 * them one uniform shape. The builder's asynchronous pool methods wrap a function of pool_steps in
 * withScoreLease, which runs it between two checks of the scores. The helpers in pool_steps
 * resolve a deck scope to its keys, fetch rows and turn them into items without repeated ids. A
 * deck scope has to go through resolveDeckScope before sourceWords or sourceLexicalEntries reads
 * it, since both take their keys from deckStrongKeys.
 */
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/records/text_presence.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "data/bible_repository.h"
#include "features/play/rounds/verse_passage.h"
#include "features/play/services/study_scope_pool_selection.h"
#include "features/play/services/study_scope_pool_steps.h"
#include "features/play/services/study_scope_scoped_pools.h"
#include "features/play/services/study_scope_vocabulary_pools.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace pool_steps {

StudyScopePoolResult emptyPool(StudyScopePoolType type)
{
    StudyScopePoolResult result;
    result.type = type;
    result.minimumItems = 10;
    return result;
}

bool isDeckScope(const StudyScope& scope)
{
    return scope.source == StudyScopeSource::deck;
}

bool deckScopeIsEmpty(const StudyScope& scope)
{
    return isDeckScope(scope) && scope.deckStrongKeys.isEmpty();
}

bool hasSessionGame(const StudyScope& scope)
{
    return scope.sessionGame && !scope.sessionGame->trimmed().isEmpty();
}

namespace {

QStringList liveKeys(const std::vector<VocabDeckItem>& items)
{
    QStringList keys;
    for (const auto& item : items)
        if (!item.isDeleted())
            keys << item.strongsKey;
    return keys;
}

// A new item for an id the pool has not seen yet; none for a repeated id (the first one wins).
std::optional<StudyScopePoolItem> firstItemOf(QSet<QString>& seen, QString id, StudyScopePoolType type,
                                              BiblicalLanguage language)
{
    if (seen.contains(id))
        return std::nullopt;
    // The set takes its copy here because the id is moved into the item below; swapping the two
    // steps would record a moved-from string and let repeats through.
    seen.insert(id);
    StudyScopePoolItem item;
    item.id = std::move(id);
    item.type = type;
    item.language = language;
    return item;
}

} // namespace

// Picks the deck's keys in order of preference: the whole live deck for a random-mastery game
// session, a session plan when the game has a contract, a general vocabulary plan, and last the
// deck as stored. Both plans need usePlanner and a planner; count matters only for the general
// plan.
StudyScope resolveDeckScope(const StudyScopePoolDependencies& d, const StudyScope& scope, int count, bool usePlanner)
{
    if (!isDeckScope(scope))
        return scope;
    const QString deckId = scope.deckId.value_or(QString()).trimmed();
    // A missing id, repository or deck and a deleted deck all end in an empty key list rather than
    // in the unchanged scope, which would still be waiting for its keys.
    if (deckId.isEmpty() || !d.deckRepository)
        return scope.toDeckFilterScope({});
    const auto deck = d.deckRepository->deck(deckId);
    if (!deck || deck->isDeleted())
        return scope.toDeckFilterScope({});

    // Random-mastery sessions shuffle the whole deck themselves: no plan.
    if (deck->studyOrderMode == VocabDeckStudyOrderMode::randomMastery && hasSessionGame(scope))
        return scope.toDeckFilterScope(liveKeys(d.deckRepository->items(deckId)));

    const auto contract = StudyScopePoolBuilder::sessionContract(scope.sessionGame);
    if (usePlanner && contract && d.deckPlanner) {
        const auto session = d.deckPlanner->planSession(deckId, contract->count, contract->skill, d.seed);
        QStringList targets;
        for (const auto& item : session.targets)
            targets << item.strongsKey;
        // Targets go before the support cards, and deckTargetKeys repeats the targets alone so
        // that the two groups stay distinguishable once joined. With targets A and B and live
        // support C, the filter gets A, B, C and deckTargetKeys gets A, B.
        StudyScope resolved = scope.toDeckFilterScope(targets + liveKeys(session.support));
        resolved.deckTargetKeys = targets;
        return resolved;
    }
    std::vector<VocabDeckItem> items;
    if (usePlanner && d.deckPlanner) {
        VocabDeckPlanOptions options;
        options.seed = d.seed;
        items = d.deckPlanner->planItems(deckId, count, LanguageSkill::vocabulary, options);
    }
    // The list is empty here when there was no planner or its plan held nothing. The deck's stored
    // items then stand in, uncapped by count, so an empty plan does not empty the pool.
    if (items.empty())
        items = d.deckRepository->items(deckId);
    return scope.toDeckFilterScope(liveKeys(items));
}

std::mt19937 generator(const StudyScopePoolDependencies& d, uint32_t salt)
{
    // The salt lets steps of one call run on different streams while a fixed seed keeps each
    // repeatable: seed 7 with salt 3 starts at 10. Without a seed the salt is ignored and each
    // call starts from a fresh random number.
    return std::mt19937(d.seed ? *d.seed + salt : QRandomGenerator::global()->generate());
}

QCoro::Task<std::vector<VerseWord>> sourceWords(PoolDeps d, StudyScope scope, int fetch, bool randomize)
{
    const StudyScopeFilter filter = scope.toFilter();
    if (isDeckScope(scope) && hasSessionGame(scope)) {
        // A few occurrences of every deck key, so that no card is crowded out by frequent ones.
        std::vector<VerseWord> words;
        for (const QString& key : scope.deckStrongKeys) {
            // Here fetch is ignored: each key has its own request for 24 rows, so 10 keys can
            // bring 240 words, grouped by key in deck order. The requests run one after another,
            // and a key listed twice is fetched twice.
            auto found = co_await d->repository->scopedVerseWords(filter.withStrongsKeys({key}), 24, randomize);
            words.insert(words.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        co_return words;
    }
    co_return co_await d->repository->scopedVerseWords(filter, fetch, randomize);
}

QCoro::Task<std::vector<LexiconEntry>> entriesForKeys(PoolDeps d, StudyScopeFilter filter, QStringList keys)
{
    // No single request carries more than 250 keys: 620 keys go out as 250, 250 and 120. An empty
    // list makes no request at all.
    constexpr int kChunk = 250;
    std::vector<LexiconEntry> entries;
    for (qsizetype start = 0; start < keys.size(); start += kChunk) {
        const QStringList chunk = keys.mid(start, kChunk);
        auto found = co_await d->repository->lexicalEntriesForStudyScope(filter.withStrongsKeys(chunk),
                                                                         int(chunk.size()), false);
        entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    co_return entries;
}

QCoro::Task<std::vector<LexiconEntry>> sourceLexicalEntries(PoolDeps d, StudyScope scope, int fetch)
{
    if (!isDeckScope(scope))
        co_return co_await d->repository->lexicalEntriesForStudyScope(scope.toFilter(), fetch, true);
    co_return co_await entriesForKeys(d, scope.toFilter(), scope.deckStrongKeys);
}

QCoro::Task<QHash<int, QString>> bookLabels(PoolDeps d)
{
    QHash<int, QString> labels;
    for (const Book& book : co_await d->repository->books())
        labels.insert(book.bookId, book.abbrev);
    co_return labels;
}

QStringList strongKeysOf(const std::vector<VerseWord>& words)
{
    QStringList keys;
    QSet<QString> seen;
    for (const auto& word : words) {
        const QString key = trimmedKey(word);
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    }
    return keys;
}

QCoro::Task<QHash<QString, int>> frequencyByStrongKey(PoolDeps d, QStringList keys)
{
    QHash<QString, int> out;
    if (keys.isEmpty())
        co_return out;
    const auto summaries = co_await d->repository->strongsSummariesFor(keys);
    for (auto it = summaries.begin(); it != summaries.end(); ++it)
        out.insert(it.key().trimmed(), int(it->totalFrequency));
    co_return out;
}

std::optional<QString> textOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString trimmedKey(const VerseWord& word)
{
    return word.strongsKey ? word.strongsKey->trimmed() : QString();
}

QString referenceLabel(const VerseWord& word, const QHash<int, QString>& labels)
{
    // An unknown book gives an empty label here, and the numeric form of referenceId steps in:
    // book 1 without an abbreviation shows as 1:2:3 for chapter 2, verse 3.
    const QString abbrev = labels.value(word.bookId).trimmed();
    if (!abbrev.isEmpty())
        return QStringLiteral("%1 %2:%3").arg(abbrev).arg(word.chapter).arg(word.verse);
    return referenceId(word);
}

QString referenceId(const VerseWord& word)
{
    return QStringLiteral("%1:%2:%3").arg(word.bookId).arg(word.chapter).arg(word.verse);
}

BiblicalLanguage languageOfWord(const VerseWord& word)
{
    return verseWordLanguage(word);
}

BiblicalLanguage languageOfEntry(const LexiconEntry& entry)
{
    const QString code = entry.morphology.value_or(QString()).trimmed();
    // An entry of corpus 2 is Greek whatever its code says, because this test comes before the
    // Aramaic one. The prefixes are case-sensitive, and a missing or unfamiliar code counts as
    // Hebrew.
    if (entry.corpusId == 2 || code.startsWith(QLatin1String("G:")))
        return BiblicalLanguage::greek;
    if (code.startsWith(QLatin1String("A:")))
        return BiblicalLanguage::aramaic;
    return BiblicalLanguage::hebrew;
}

// Measures a code by its characters, leaving out separators and the blanks around parts: HC/Vqw3ms
// gives 2 + 6 = 8. An absent code gives 0. A code made only of separators has no parts, so its
// trimmed length is used: // gives 2.
int complexityForMorphology(const std::optional<QString>& code)
{
    if (!hasText(code))
        return 0;
    static const QRegularExpression separators(QStringLiteral("[/\\\\+]"));
    const QString trimmed = code->trimmed();
    int sum = 0;
    bool any = false;
    for (const QString& part : trimmed.split(separators)) {
        const QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        any = true;
        sum += int(p.size());
    }
    return any ? sum : int(trimmed.size());
}

// The id, prompt and answer functions must be set, because they are called unchecked; detail and
// frequency may be left out. Nothing tests the prompt or answer, so an item lacking either still
// enters the pool and claims its id, unlike in lexiconPool.
StudyScopePoolResult wordPool(StudyScopePoolType type, const std::vector<VerseWord>& words, const WordItemParts& parts)
{
    StudyScopePoolResult result = emptyPool(type);
    QSet<QString> seen;
    seen.reserve(qsizetype(words.size()));
    for (const auto& word : words) {
        auto item = firstItemOf(seen, parts.id(word), type, languageOfWord(word));
        if (!item)
            continue;
        item->prompt = parts.prompt(word);
        item->answer = parts.answer(word);
        item->detail = parts.detail ? parts.detail(word) : std::nullopt;
        item->frequency = parts.frequency ? parts.frequency(word) : std::nullopt;
        item->sourceWord = word;
        item->morphology = word.morphology;
        item->complexity = complexityForMorphology(word.morphology);
        result.items.push_back(std::move(*item));
    }
    return result;
}

QString lexiconItemId(const LexiconEntry& entry)
{
    const QString dstr = entry.dstr.trimmed();
    // Without the fallback, entries with a blank dstr would share one empty id, and all but the
    // first would be dropped as repeats.
    return dstr.isEmpty() ? QStringLiteral("lexicon:%1").arg(entry.lexiconId) : dstr;
}

StudyScopePoolResult lexiconPool(StudyScopePoolType type, const std::vector<LexiconEntry>& entries,
                                 const std::function<std::optional<QString>(const LexiconEntry&)>& promptOf,
                                 const std::function<std::optional<QString>(const LexiconEntry&)>& answerOf)
{
    StudyScopePoolResult result = emptyPool(type);
    QSet<QString> seen;
    seen.reserve(qsizetype(entries.size()));
    for (const auto& entry : entries) {
        const auto prompt = textOf(promptOf(entry));
        const auto answer = textOf(answerOf(entry));
        // This test has to come before firstItemOf. An incomplete entry then leaves its id free,
        // so a later entry with the same dstr and a full prompt and answer can still make the
        // item.
        if (!prompt || !answer)
            continue;
        auto item = firstItemOf(seen, lexiconItemId(entry), type, languageOfEntry(entry));
        if (!item)
            continue;
        item->prompt = prompt;
        item->answer = answer;
        item->morphology = entry.morphology;
        item->frequency = int(entry.dstrFreq.value_or(0));
        item->complexity = complexityForMorphology(entry.morphology);
        if (type == StudyScopePoolType::morphology)
            item->lexiconEntry = entry;
        result.items.push_back(std::move(*item));
    }
    return result;
}

} // namespace pool_steps

using namespace pool_steps;

namespace {

// Runs a pool's work between two checks of the score lease: a pool built while the scores
// changed is dropped with StaleScoreSnapshot. A failing work passes its error on unchecked.
template <typename Work>
QCoro::Task<StudyScopePoolResult> withScoreLease(PoolDeps d, Work work)
{
    // QCoro tasks start on the call, so the guard dates from the moment the pool was asked for.
    // Taking it after the work had begun would miss changes made in between. Without a score
    // repository it stays empty and the second check is skipped.
    ScoreGuard guard;
    if (d->scoreSnapshots)
        guard = d->scoreSnapshots->captureGuard();
    // The closure lives in this coroutine's frame, so the scope and other values it captured
    // outlast every suspension of the inner task.
    StudyScopePoolResult result = co_await work(d);
    if (guard)
        guard();
    co_return result;
}

// The installed baseline, read, checked and parsed on the first draw that needs it: it is pinned by
// its digest, so every later read would give the same tables. A failed read is tried again.
QCoro::Task<ScoringBaseline> installedBaselineOnce(std::shared_ptr<std::optional<ScoringBaseline>> cache)
{
    if (!*cache)
        *cache = co_await ScoringBaseline::load();
    ScoringBaseline copy = **cache;   // co_return of the cached value itself would move it out
    co_return copy;
}

StudyScopePoolDependencies withBaselineLoader(StudyScopePoolDependencies dependencies)
{
    if (!dependencies.loadBaseline) {
        // The closure owns the cache through a shared pointer, so copies of the loader share one
        // set of tables while another builder starts its own. A loader given by the caller is kept
        // as it is.
        auto cache = std::make_shared<std::optional<ScoringBaseline>>();
        dependencies.loadBaseline = [cache] { return installedBaselineOnce(cache); };
    }
    return dependencies;
}

} // namespace

// From here on the dependencies are constant. The pool methods are plain functions that hand this
// pointer to a coroutine, so a draw under way no longer needs the builder itself and keeps the
// dependencies alive.
StudyScopePoolBuilder::StudyScopePoolBuilder(StudyScopePoolDependencies dependencies)
    : m_deps(std::make_shared<const StudyScopePoolDependencies>(withBaselineLoader(std::move(dependencies))))
{
}

int StudyScopePoolBuilder::fetchSize(const StudyScope& resolved, int limit)
{
    if (resolved.difficulty != StudyDifficulty::adaptive)
        return limit;
    // An adaptive choice needs spare rows, so eight times the limit is asked for, at least 400 and
    // at most 2000, yet never less than the limit itself: 10 gives 400, 100 gives 800, 300 gives
    // 2000 and 2500 stays 2500.
    return std::max(limit, std::min(2000, std::max(400, 8 * limit)));
}

std::optional<PoolSessionContract> StudyScopePoolBuilder::sessionContract(const std::optional<QString>& sessionGame)
{
    if (!sessionGame)
        return std::nullopt;
    using S = LanguageSkill;
    static const QHash<QString, PoolSessionContract> contracts = {
        {QStringLiteral("zozidivadi"), {12, S::reading}},     {QStringLiteral("viri"), {10, S::reading}},
        {QStringLiteral("translit"), {10, S::reading}},       {QStringLiteral("versus"), {10, S::reading}},
        {QStringLiteral("razezu"), {10, S::reading}},         {QStringLiteral("ruzod"), {10, S::comprehension}},
        {QStringLiteral("zuzedude"), {1, S::reading}},        {QStringLiteral("zozizo"), {6, S::vocabulary}},
        {QStringLiteral("bua-bua"), {6, S::vocabulary}},      {QStringLiteral("rerozari"), {8, S::vocabulary}},
        {QStringLiteral("divav"), {20, S::vocabulary}},       {QStringLiteral("divav-reading"), {20, S::reading}},
        {QStringLiteral("do-du-do"), {10, S::vocabulary}},    {QStringLiteral("zidiz"), {10, S::vocabulary}},
        {QStringLiteral("vodavu"), {10, S::vocabulary}},      {QStringLiteral("veraved"), {10, S::morphology}},
        {QStringLiteral("vivevi"), {10, S::morphology}},      {QStringLiteral("ruror"), {10, S::morphology}},
        {QStringLiteral("vedorar"), {10, S::morphology}},     {QStringLiteral("dik-duk"), {8, S::morphology}},
        {QStringLiteral("diveve"), {5, S::reading}},          {QStringLiteral("vov-aded"), {1, S::morphology}},
    };
    // The name is trimmed but otherwise has to match exactly, case included. An unknown game has
    // no contract, and the builder's resolveDeckScope then filters on the whole live deck instead
    // of planning.
    const auto it = contracts.find(sessionGame->trimmed());
    if (it == contracts.end())
        return std::nullopt;
    return *it;
}

StudyScopePoolResult StudyScopePoolBuilder::lexiconVocabularyPool(const std::vector<LexiconEntry>& entries)
{
    return lexiconPool(
        StudyScopePoolType::vocabularyStrong, entries, [](const LexiconEntry& e) { return e.lemma; },
        [](const LexiconEntry& e) { return e.gloss; });
}

StudyScope StudyScopePoolBuilder::resolveDeckScope(const StudyScope& scope) const
{
    const auto contract = sessionContract(scope.sessionGame);
    // Planning is switched on by the contract alone, so the zero only fills the argument and is
    // not read. With a contract but no planner, the deck's stored cards are used.
    return pool_steps::resolveDeckScope(*m_deps, scope, contract ? contract->count : 0, contract.has_value());
}

bool StudyScopePoolBuilder::usesIndependentVocabularyTargets(const StudyScope& scope) const
{
    return pool_steps::usesIndependentVocabularyTargets(*m_deps, scope);
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::vocabularyStrongPool(StudyScope scope, int limit,
                                                                             QSet<QString> excludedIds,
                                                                             bool forZidiz) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), limit, excludedIds = std::move(excludedIds),
                                   forZidiz](PoolDeps d) {
        return pool_steps::vocabularyStrongPool(d, scope, excludedIds, forZidiz, limit);
    });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::placementVocabularyPool(StudyScope scope) const
{
    return withScoreLease(m_deps, [scope = std::move(scope)](PoolDeps d) {
        // Placement measures the learner afresh: no decks, skills or scores.
        StudyScopePoolDependencies corpusOnly;
        // Leaving the other sources unset is what turns those parts of selection off. The seed is
        // kept, so a seeded placement stays repeatable. The lease still comes from the full
        // dependencies, so scores that change meanwhile fail this draw too.
        corpusOnly.repository = d->repository;
        corpusOnly.seed = d->seed;
        return pool_steps::vocabularyStrongPool(std::make_shared<const StudyScopePoolDependencies>(std::move(corpusOnly)),
                                                scope, {}, false, 220);
    });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::transliterationPool(StudyScope scope, int limit) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), limit](PoolDeps d) {
        return pool_steps::transliterationPool(d, scope, limit);
    });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::morphologyPool(StudyScope scope, int limit) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), limit](PoolDeps d) {
        return pool_steps::morphologyPool(d, scope, limit);
    });
}

QCoro::Task<std::vector<MorphCodeInterpretation>> StudyScopePoolBuilder::morphologyInterpretations(
    StudyFormSource formSource) const
{
    // Any source other than lexical falls to the word systems. The OT and NT systems are asked for
    // together, so one answer serves both.
    const QStringList systems = formSource == StudyFormSource::lexical
                                    ? QStringList{QStringLiteral("OT_LEXICON"), QStringLiteral("NT_LEXICON")}
                                    : QStringList{QStringLiteral("OT_WORD"), QStringLiteral("NT_WORD")};
    return m_deps->repository->morphInterpretations(systems);
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::contextPool(StudyScope scope) const
{
    return withScoreLease(m_deps, [scope = std::move(scope)](PoolDeps d) { return pool_steps::contextPool(d, scope); });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::contextFormPool(StudyScope scope, int limit) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), limit](PoolDeps d) {
        return pool_steps::contextFormPool(d, scope, limit);
    });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::properNamePool(StudyScope scope) const
{
    return withScoreLease(m_deps, [scope = std::move(scope)](PoolDeps d) { return pool_steps::properNamePool(d, scope); });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::vedorarPatternPool(StudyScope scope) const
{
    return withScoreLease(m_deps,
                          [scope = std::move(scope)](PoolDeps d) { return pool_steps::vedorarPatternPool(d, scope); });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::colorVocabularyPool(StudyScope scope) const
{
    return withScoreLease(m_deps,
                          [scope = std::move(scope)](PoolDeps d) { return pool_steps::colorVocabularyPool(d, scope); });
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::comprehensionVersePool(StudyScope scope, int limit,
                                                                               bool randomize) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), limit, randomize](PoolDeps d) {
        return pool_steps::comprehensionVersePool(d, scope, limit, randomize);
    });
}

QCoro::Task<QHash<QString, QString>> StudyScopePoolBuilder::strongGlossesFor(StudyScopePoolResult result) const
{
    // The flag tells strongSummaryTexts which text to return: false for the gloss here, true for
    // the root in strongRootsFor.
    return strongSummaryTexts(m_deps, std::move(result), false);
}

QCoro::Task<QHash<QString, QString>> StudyScopePoolBuilder::strongRootsFor(StudyScopePoolResult result) const
{
    return strongSummaryTexts(m_deps, std::move(result), true);
}

QCoro::Task<StudyScopePoolResult> StudyScopePoolBuilder::selectAnswerableTasks(StudyScope scope,
                                                                              StudyScopePoolResult result) const
{
    return withScoreLease(m_deps, [scope = std::move(scope), result = std::move(result)](PoolDeps d) {
        // The lease starts with this call, so it covers choosing the ten tasks but not the time
        // the game spent building the pool.
        return selectAdaptivePool(d, scope, result, 10, {}, false);
    });
}

} // namespace zyv
