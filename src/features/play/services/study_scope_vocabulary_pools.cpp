// The pools that ask about words: a lexeme or a form with its gloss, a form with its
// transliteration, and the gloss and root lookups of a pool's lexemes.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_selection.h"
#include "features/play/services/study_scope_vocabulary_pools.h"

#include <algorithm>

namespace zyv::pool_steps {

// True only when all three dependencies are set and the scope asks for lexical forms.
// vocabularyStrongPool then draws the larger batch; a scope of context forms does so only at
// adaptive difficulty.
bool usesIndependentVocabularyTargets(const StudyScopePoolDependencies& d, const StudyScope& scope)
{
    return d.scoreConsumerPolicy && d.practiceTargets && d.scoreSnapshots && scope.formSource == StudyFormSource::lexical;
}

// A word without a transliteration gives nullopt, and transliterationPool leaves such a word out
// before it builds any item.
std::optional<QString> transliterationOf(const VerseWord& word)
{
    // The prompt is the pointed read form, so its reading is the answer; a Hebrew word's written
    // (ketiv) form has a transliteration of its own, of consonants the learner is not shown.
    return word.transliteration;
}

// Tries up to two sources for lexical scopes: lexicon entries first, then drawn words with their
// Strong summaries. Context scopes use the drawn words and their own glosses. Whichever source
// fills the pool, adaptivePool has the last step and is the one given limit and excludedIds.
QCoro::Task<StudyScopePoolResult> vocabularyStrongPool(PoolDeps d, StudyScope scope, QSet<QString> excludedIds,
                                                       bool forZidiz, int limit)
{
    // The deck is resolved with a size of at least 10: a limit of 3 passes 10, a limit of 25
    // passes 25. Everything below must read resolved, not scope.
    const StudyScope resolved = resolveDeckScope(*d, scope, std::max(limit, 10), true);
    // An empty deck ends here, before anything is fetched, with a result that still names its pool
    // type.
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::vocabularyStrong);

    // Eight times the limit, held between 400 and 2000 but never below the limit itself: 20 gives
    // 400, 100 gives 800, 500 gives 2000 and 3000 gives 3000.
    const int big = std::max(limit, std::min(2000, std::max(400, 8 * limit)));
    // The larger draw leaves adaptivePool more candidates than the limit to choose from.
    int fetch = usesIndependentVocabularyTargets(*d, resolved) || resolved.difficulty == StudyDifficulty::adaptive
                    ? big
                    : limit;
    // Zidiz answers among every card of the deck.
    if (forZidiz && isDeckScope(resolved))
        fetch = std::max(fetch, int(resolved.deckStrongKeys.size()));

    const bool lexical = resolved.formSource == StudyFormSource::lexical;
    // With no entries the lexical scope falls through to the words below instead of returning an
    // empty pool.
    if (lexical) {
        const auto entries = co_await sourceLexicalEntries(d, resolved, fetch);
        if (!entries.empty()) {
            auto pool = StudyScopePoolBuilder::lexiconVocabularyPool(entries);
            co_return co_await adaptivePool(d, resolved, std::move(pool), limit, excludedIds, forZidiz);
        }
    }

    const auto words = co_await sourceWords(d, resolved, fetch, true);
    const auto labels = co_await bookLabels(d);
    const QStringList keys = strongKeysOf(words);
    StudyScopePoolResult pool;
    if (!lexical) {
        const auto frequencies = co_await frequencyByStrongKey(d, keys);
        std::vector<VerseWord> used;
        // A word lacking its form or its gloss would make an item without a prompt or an answer.
        for (const auto& word : words)
            if (hasText(word.originalWord) && hasText(word.gloss))
                used.push_back(word);
        WordItemParts parts;
        // The place is part of the id, so one form met in two verses makes two different ids. A
        // missing morphology leaves an empty piece between the bars.
        parts.id = [](const VerseWord& w) {
            return w.originalWord + QLatin1Char('|') + w.morphology.value_or(QString()) + QLatin1Char('|') + referenceId(w) +
                   QLatin1Char(':') + QString::number(w.wordNum);
        };
        parts.prompt = [](const VerseWord& w) { return std::optional<QString>(w.originalWord); };
        parts.answer = [](const VerseWord& w) { return w.gloss; };
        // The lambdas hold references to locals of this coroutine, so parts must be used up by
        // wordPool here and not kept beyond it.
        parts.detail = [&labels](const VerseWord& w) { return std::optional<QString>(referenceLabel(w, labels)); };
        parts.frequency = [&frequencies](const VerseWord& w) { return std::optional<int>(frequencies.value(trimmedKey(w))); };
        pool = wordPool(StudyScopePoolType::vocabularyStrong, used, parts);
    } else {
        // No lexicon entries: lexemes from the Strong summaries of the drawn words.
        const auto summaries = keys.isEmpty() ? QHash<QString, StrongsSummary>()
                                              : co_await d->repository->strongsSummariesFor(keys);
        std::vector<VerseWord> used;
        for (const auto& word : words) {
            const QString key = trimmedKey(word);
            if (key.isEmpty())
                continue;
            const auto it = summaries.find(key);
            // The gloss may come from the summary or from the word. The answer below follows the
            // same two sources in that order, so the two conditions must change together.
            if (it == summaries.end() || !hasText(it->lemma) || !(hasText(it->gloss) || hasText(word.gloss)))
                continue;
            used.push_back(word);
        }
        WordItemParts parts;
        // The lexeme's key alone is the id, so two drawn words of one lexeme share it, unlike the
        // ids of context forms.
        parts.id = [](const VerseWord& w) { return w.strongsKey.value_or(QString()); };
        parts.prompt = [&summaries](const VerseWord& w) { return summaries.value(trimmedKey(w)).lemma; };
        parts.answer = [&summaries](const VerseWord& w) {
            const auto gloss = summaries.value(trimmedKey(w)).gloss;
            return hasText(gloss) ? gloss : w.gloss;
        };
        parts.detail = [&labels](const VerseWord& w) { return std::optional<QString>(referenceLabel(w, labels)); };
        parts.frequency = [&summaries](const VerseWord& w) {
            return std::optional<int>(int(summaries.value(trimmedKey(w)).totalFrequency));
        };
        pool = wordPool(StudyScopePoolType::vocabularyStrong, used, parts);
    }
    co_return co_await adaptivePool(d, resolved, std::move(pool), limit, excludedIds, forZidiz);
}

// Asks for the reading of a shown form. The size of the draw comes from fetchSize, and
// adaptivePool gets no exclusions here.
QCoro::Task<StudyScopePoolResult> transliterationPool(PoolDeps d, StudyScope scope, int limit)
{
    const StudyScope resolved = resolveDeckScope(*d, scope, std::max(limit, 10), true);
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::transliteration);
    const auto words = co_await sourceWords(d, resolved, StudyScopePoolBuilder::fetchSize(resolved, limit), true);
    const auto frequencies = co_await frequencyByStrongKey(d, strongKeysOf(words));
    const auto labels = co_await bookLabels(d);
    std::vector<VerseWord> used;
    for (const auto& word : words)
        if (hasText(word.originalWord) && hasText(transliterationOf(word)))
            used.push_back(word);
    WordItemParts parts;
    // The reading is part of the id, so a changed transliteration of the same word gives a new id.
    parts.id = [](const VerseWord& w) {
        return QString::number(w.wordId) + QLatin1Char(':') + transliterationOf(w).value_or(QString());
    };
    parts.prompt = [](const VerseWord& w) { return std::optional<QString>(w.originalWord); };
    parts.answer = [](const VerseWord& w) { return transliterationOf(w); };
    parts.detail = [&labels](const VerseWord& w) { return std::optional<QString>(referenceLabel(w, labels)); };
    parts.frequency = [&frequencies](const VerseWord& w) { return std::optional<int>(frequencies.value(trimmedKey(w))); };
    auto pool = wordPool(StudyScopePoolType::transliteration, used, parts);
    co_return co_await adaptivePool(d, resolved, std::move(pool), limit);
}

// Gathers the distinct keys of the pool's source words, looks them up in one call and maps each to
// its root or gloss. The pool is taken by value, so the caller's copy need not outlive the wait.
QCoro::Task<QHash<QString, QString>> strongSummaryTexts(PoolDeps d, StudyScopePoolResult result, bool roots)
{
    QStringList keys;
    QSet<QString> seen;
    for (const auto& item : result.items) {
        if (!item.sourceWord)
            continue;
        const QString key = trimmedKey(*item.sourceWord);
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    }
    QHash<QString, QString> out;
    // Without keys the repository is not asked at all.
    if (keys.isEmpty())
        co_return out;
    const auto summaries = co_await d->repository->strongsSummariesFor(keys);
    for (const QString& key : keys) {
        const auto it = summaries.find(key);
        if (it == summaries.end())
            continue;
        // A key without a summary or without text is left out of the map, so callers must expect
        // missing keys.
        if (const auto text = textOf(roots ? it->root : it->gloss))
            out.insert(key, *text);
    }
    co_return out;
}

} // namespace zyv::pool_steps
