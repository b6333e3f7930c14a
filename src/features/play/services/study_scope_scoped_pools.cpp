// The pools that ask about grammar, names, patterns, colours, books and verses.
#include "data/bible_repository.h"
#include "data/study_scope_rules.h"
#include "features/play/services/study_scope_pool_selection.h"
#include "features/play/services/study_scope_scoped_pools.h"

#include <algorithm>

namespace zyv::pool_steps {

namespace {

// Changes only the copy it was given. The pools use it for sourcing and still pass their resolved
// scope to adaptivePool, so the learner's own form source reaches the selection.
StudyScope withContextForms(StudyScope scope)
{
    scope.formSource = StudyFormSource::context;
    return scope;
}

// Wraps the label in an optional, because the prompt and detail parts of WordItemParts return one.
std::optional<QString> detailLabel(const VerseWord& word, const QHash<int, QString>& labels)
{
    return referenceLabel(word, labels);
}

// The items of the verse words `keep` accepts, each with its reference as detail and the corpus
// frequency of its Strong key; the parts give id, prompt and answer.
QCoro::Task<StudyScopePoolResult> occurrencePool(PoolDeps d, StudyScopePoolType type, std::vector<VerseWord> words,
                                                 std::function<bool(const VerseWord&)> keep, WordItemParts parts)
{
    // The lookups cover the keys of all the words, including those `keep` will reject.
    const auto frequencies = co_await frequencyByStrongKey(d, strongKeysOf(words));
    const auto labels = co_await bookLabels(d);
    std::vector<VerseWord> used;
    // The filter runs before any part is called, so a part may rely on what `keep` has checked;
    // the id in morphologyPool reads the morphology without a test of its own.
    for (const auto& word : words)
        if (keep(word))
            used.push_back(word);
    // These lambdas refer to locals of this coroutine. That holds because wordPool uses them
    // before the frame ends, and the result must not keep them. A key without a known frequency
    // yields 0, which easierThan ranks as hardest.
    parts.detail = [&labels](const VerseWord& w) { return detailLabel(w, labels); };
    parts.frequency = [&frequencies](const VerseWord& w) { return std::optional<int>(frequencies.value(trimmedKey(w))); };
    co_return wordPool(type, used, parts);
}

// Whether a book lies in the books the scope's corpora name; `all` and `custom` name every book.
bool inScopeCorpora(const StudyScope& scope, int bookId)
{
    // A scope with no corpora is unbounded and accepts each book; once a corpus with a range was
    // seen, the book must lie in at least one range.
    bool bounded = false;
    for (const StudyCorpus corpus : scope.effectiveCorpora()) {
        const auto range = studyCorpusBooks(corpus);
        if (!range)
            return true;
        bounded = true;
        // A missing bound is replaced by the book's own id, which leaves that side open: with a
        // start of 40 and no end, book 45 passes and book 39 does not.
        if (bookId >= range->startBook.value_or(bookId) && bookId <= range->endBook.value_or(bookId))
            return true;
    }
    return !bounded;
}

// Books are told apart only by whether their corpus id is 2, the value contextPool treats as
// Greek. "H" and "A" therefore accept the same books, and a missing or other code accepts them
// all.
bool inScopeLanguage(const StudyScope& scope, const Book& book)
{
    const QString code = scope.languageCode.value_or(QString());
    if (code == QLatin1String("H") || code == QLatin1String("A"))
        return book.corpusId != 2;
    if (code == QLatin1String("G"))
        return book.corpusId == 2;
    return true;
}

} // namespace

// Both patterns are needed, trimmed and joined as "first > second". If either is blank there is no
// answer, and the callers drop the word or entry.
std::optional<QString> patternAnswer(const std::optional<QString>& diaPattern, const std::optional<QString>& synPattern)
{
    const auto dia = textOf(diaPattern);
    const auto syn = textOf(synPattern);
    if (!dia || !syn)
        return std::nullopt;
    return *dia + QStringLiteral(" > ") + *syn;
}

QCoro::Task<StudyScopePoolResult> morphologyPool(PoolDeps d, StudyScope scope, int limit)
{
    // Deck planning is given at least 10, even for a smaller limit; the final selection still
    // receives the limit itself.
    const StudyScope resolved = resolveDeckScope(*d, scope, std::max(limit, 10));
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::morphology);
    const int fetch = StudyScopePoolBuilder::fetchSize(resolved, limit);
    StudyScopePoolResult pool;
    if (resolved.formSource == StudyFormSource::lexical) {
        // No fallback to verse words: a lexicon without entries gives an empty pool.
        std::vector<LexiconEntry> entries;
        // The loop variable is not const, so the kept entries can be moved out of the temporary
        // list, which lives until the loop ends.
        for (auto& entry : co_await sourceLexicalEntries(d, resolved, fetch))
            if (hasText(entry.morphology))
                entries.push_back(std::move(entry));
        pool = lexiconPool(
            StudyScopePoolType::morphology, entries, [](const LexiconEntry& e) { return e.lemma; },
            [](const LexiconEntry& e) { return e.morphology; });
    } else {
        auto words = co_await sourceWords(d, resolved, fetch, true);
        WordItemParts parts;
        // The code can be dereferenced here because occurrencePool has already dropped the words
        // without morphology through the filter passed below.
        parts.id = [](const VerseWord& w) { return QString::number(w.wordId) + QLatin1Char(':') + *w.morphology; };
        parts.prompt = [](const VerseWord& w) { return std::optional<QString>(w.originalWord); };
        parts.answer = [](const VerseWord& w) { return w.morphology; };
        pool = co_await occurrencePool(d, StudyScopePoolType::morphology, std::move(words),
                                       [](const VerseWord& w) { return hasText(w.morphology); }, parts);
    }
    // The resolved scope is passed on, not the original one, because deckSelection reads the
    // deck's target keys from it.
    co_return co_await adaptivePool(d, resolved, std::move(pool), limit);
}

QCoro::Task<StudyScopePoolResult> contextFormPool(PoolDeps d, StudyScope scope, int limit)
{
    const StudyScope resolved = resolveDeckScope(*d, scope, std::max(limit, 10));
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::contextForm);
    // The words are sourced as context forms whatever the scope says, while the fetch size is
    // still worked out from the scope as resolved.
    auto words =
        co_await sourceWords(d, withContextForms(resolved), StudyScopePoolBuilder::fetchSize(resolved, limit), true);
    WordItemParts parts;
    // One item per form and code in each verse.
    parts.id = [](const VerseWord& w) {
        // A form that occurs twice in one verse with the same code gives the same id, and wordPool
        // keeps the first. The same form in another verse, or with another code, is an item of its
        // own.
        return w.originalWord + QLatin1Char('|') + w.morphology.value_or(QString()) + QLatin1Char('|') + referenceId(w);
    };
    parts.prompt = [](const VerseWord& w) { return std::optional<QString>(w.originalWord); };
    parts.answer = [](const VerseWord& w) { return w.gloss; };
    // Only the written form is required at this point; the gloss that serves as the answer is not
    // checked here.
    auto pool = co_await occurrencePool(d, StudyScopePoolType::contextForm, std::move(words),
                                        [](const VerseWord& w) { return hasText(w.originalWord); }, parts);
    co_return co_await adaptivePool(d, resolved, std::move(pool), limit);
}

QCoro::Task<StudyScopePoolResult> comprehensionVersePool(PoolDeps d, StudyScope scope, int limit, bool randomize)
{
    const StudyScope resolved = resolveDeckScope(*d, scope, std::max(limit, 10));
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::comprehensionVerse);
    // Every scope is a focus or a deck scope, so the draw is always random.
    const bool random = randomize || resolved.source == StudyScopeSource::focus || isDeckScope(resolved);
    const auto words =
        co_await sourceWords(d, withContextForms(resolved), StudyScopePoolBuilder::fetchSize(resolved, limit), random);
    const auto frequencies = co_await frequencyByStrongKey(d, strongKeysOf(words));
    const auto labels = co_await bookLabels(d);
    // With a session game the Strong key is part of the id, so one verse can give several items,
    // one for each key. Without a game the verse alone is the id and its first word represents it.
    const bool perLexeme = hasSessionGame(resolved);
    WordItemParts parts;
    parts.id = [perLexeme](const VerseWord& w) {
        return perLexeme ? trimmedKey(w) + QLatin1Char(':') + referenceId(w) : referenceId(w);
    };
    // The reference is the question and also the detail; the answer is the word's web fragment, or
    // its gloss when the fragment is blank.
    parts.prompt = [&labels](const VerseWord& w) { return detailLabel(w, labels); };
    parts.answer = [](const VerseWord& w) { return hasText(w.webFragment) ? w.webFragment : w.gloss; };
    parts.detail = [&labels](const VerseWord& w) { return detailLabel(w, labels); };
    parts.frequency = [&frequencies](const VerseWord& w) { return std::optional<int>(frequencies.value(trimmedKey(w))); };
    auto pool = wordPool(StudyScopePoolType::comprehensionVerse, words, parts);
    co_return co_await adaptivePool(d, resolved, std::move(pool), limit);
}

QCoro::Task<StudyScopePoolResult> properNamePool(PoolDeps d, StudyScope scope)
{
    constexpr int kSize = 220;
    const StudyScope resolved = resolveDeckScope(*d, scope, kSize);
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::properName);
    // The copy is narrowed to nouns for the query only. The list of codes is cleared so the single
    // code is the one in effect, and the exclusion of proper nouns is switched off because it
    // contradicts what this pool is after.
    StudyScope names = resolved;
    names.partOfSpeechCode = QStringLiteral("N");
    names.partOfSpeechCodes = {};
    names.excludeProperNouns = false;
    // One query even for a deck: names are rare enough that per-key draws would mostly be empty.
    const int fetch = resolved.difficulty == StudyDifficulty::adaptive ? 1760 : kSize;
    const auto words = co_await d->repository->scopedVerseWords(names.toFilter(), fetch, true);
    const auto labels = co_await bookLabels(d);
    std::vector<VerseWord> proper;
    for (const auto& word : words)
        if (isProperNameMorphology(word.morphology))
            proper.push_back(word);
    const QStringList keys = strongKeysOf(proper);
    const auto summaries = keys.isEmpty() ? QHash<QString, StrongsSummary>()
                                          : co_await d->repository->strongsSummariesFor(keys);
    std::vector<VerseWord> used;
    for (const auto& word : proper) {
        // The cap counts words, while the item id is the Strong key alone. Repeats of a name
        // become one item in wordPool, so the pool can hold fewer than 220.
        if (int(used.size()) >= kSize)
            break;
        const auto it = summaries.find(trimmedKey(word));
        // Lemma and gloss become prompt and answer, so a name missing either is left out before it
        // uses up a place.
        if (it != summaries.end() && hasText(it->lemma) && hasText(it->gloss))
            used.push_back(word);
    }
    WordItemParts parts;
    parts.id = [](const VerseWord& w) { return trimmedKey(w); };
    parts.prompt = [&summaries](const VerseWord& w) { return summaries.value(trimmedKey(w)).lemma; };
    parts.answer = [&summaries](const VerseWord& w) { return summaries.value(trimmedKey(w)).gloss; };
    parts.detail = [&labels](const VerseWord& w) { return detailLabel(w, labels); };
    // The frequency comes from the summaries already loaded, which saves the separate lookup the
    // other word pools make.
    parts.frequency = [&summaries](const VerseWord& w) {
        return std::optional<int>(int(summaries.value(trimmedKey(w)).totalFrequency));
    };
    auto pool = wordPool(StudyScopePoolType::properName, used, parts);
    co_return co_await adaptivePool(d, resolved, std::move(pool), kSize);
}

QCoro::Task<StudyScopePoolResult> vedorarPatternPool(PoolDeps d, StudyScope scope)
{
    constexpr int kSize = 260;
    const StudyScope resolved = resolveDeckScope(*d, scope, kSize);
    if (deckScopeIsEmpty(resolved))
        co_return emptyPool(StudyScopePoolType::vedorarPattern);
    const int fetch = resolved.difficulty == StudyDifficulty::adaptive ? 2000 : kSize;
    StudyScopePoolResult pool;
    if (resolved.formSource == StudyFormSource::lexical) {
        const auto entries = co_await sourceLexicalEntries(d, resolved, fetch);
        // Entries lacking one of the two patterns get no answer from patternAnswer, and
        // lexiconPool leaves them out.
        pool = lexiconPool(
            StudyScopePoolType::vedorarPattern, entries, [](const LexiconEntry& e) { return e.lemma; },
            [](const LexiconEntry& e) { return patternAnswer(e.diaPattern, e.synPattern); });
    } else {
        const auto words = co_await sourceWords(d, withContextForms(resolved), fetch, true);
        const QStringList keys = strongKeysOf(words);
        const auto frequencies = co_await frequencyByStrongKey(d, keys);
        const auto labels = co_await bookLabels(d);
        QHash<QString, QString> patterns;
        if (!keys.isEmpty()) {
            const auto summaries = co_await d->repository->strongsSummariesFor(keys);
            // Only keys with a complete pattern enter the map, so being in it is the test for a
            // usable word below. The keys are trimmed to match what trimmedKey gives for a word.
            for (auto it = summaries.begin(); it != summaries.end(); ++it)
                if (const auto answer = patternAnswer(it->diaPattern, it->synPattern))
                    patterns.insert(it.key().trimmed(), *answer);
        }
        std::vector<VerseWord> used;
        for (const auto& word : words)
            if (hasText(word.originalWord) && patterns.contains(trimmedKey(word)))
                used.push_back(word);
        WordItemParts parts;
        parts.id = [&patterns](const VerseWord& w) {
            const QString key = trimmedKey(w);
            // The word id keeps occurrences of one lexeme apart here. Where the session game asks
            // about lexemes, onePerLexeme later reduces them to one random occurrence.
            return QString::number(w.wordId) + QLatin1Char(':') + key + QLatin1Char(':') + patterns.value(key);
        };
        parts.prompt = [](const VerseWord& w) { return std::optional<QString>(w.originalWord); };
        parts.answer = [&patterns](const VerseWord& w) { return std::optional<QString>(patterns.value(trimmedKey(w))); };
        parts.detail = [&labels](const VerseWord& w) { return detailLabel(w, labels); };
        parts.frequency = [&frequencies](const VerseWord& w) { return std::optional<int>(frequencies.value(trimmedKey(w))); };
        pool = wordPool(StudyScopePoolType::vedorarPattern, used, parts);
    }
    co_return co_await adaptivePool(d, resolved, std::move(pool), kSize);
}

// Books are returned in the order the repository lists them and do not pass through adaptivePool,
// so neither difficulty nor scores affect them. A deck scope gets no books, except in the
// book-order game.
QCoro::Task<StudyScopePoolResult> contextPool(PoolDeps d, StudyScope scope)
{
    const bool bookOrder = scope.sessionGame && scope.sessionGame->trimmed() == QLatin1String("dadadud");
    if (isDeckScope(scope) && !bookOrder)
        co_return emptyPool(StudyScopePoolType::context);
    StudyScopePoolResult result = emptyPool(StudyScopePoolType::context);
    for (const Book& book : co_await d->repository->books()) {
        // The limit counts the books accepted, not those looked at, so books skipped by the scope
        // do not use it up.
        if (result.items.size() >= 80)
            break;
        // The book-order game asks about every book, whatever the scope.
        if (!bookOrder && (!inScopeCorpora(scope, book.bookId) || !inScopeLanguage(scope, book)))
            continue;
        StudyScopePoolItem item;
        item.id = QStringLiteral("book:%1").arg(book.bookId);
        item.type = StudyScopePoolType::context;
        item.language = book.corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        // The prompt falls back to the English name when there is no original one; prompt and
        // answer are then the same text.
        item.prompt = hasText(book.nameOriginal) ? *book.nameOriginal : book.nameEn;
        item.answer = book.nameEn;
        item.detail = book.abbrev;
        result.items.push_back(std::move(item));
    }
    co_return result;
}

QCoro::Task<StudyScopePoolResult> colorVocabularyPool(PoolDeps d, StudyScope scope)
{
    // Colour words come from the whole corpus of the scope's languages: deck, corpus, frequency
    // and difficulty do not narrow them.
    StudyScope colours;
    colours.languageCode = scope.languageCode;
    colours.languageCodes = scope.languageCodes;
    colours.excludeProperNouns = false;
    QStringList keys;
    QSet<QString> seen;
    for (const auto& entry : co_await d->repository->rizuzColorLexiconEntries()) {
        // Several colour entries can share a key after trimming, and the set keeps each key to one
        // mention in the query.
        const QString key = entry.dstr.trimmed();
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            keys << key;
        }
    }
    if (keys.isEmpty())
        co_return emptyPool(StudyScopePoolType::vocabularyStrong);
    // entriesForKeys answers in key order, so sorting makes the pool's order independent of the
    // order in which the colour entries were read. The pool is returned whole, without a selection
    // step.
    keys.sort();
    const auto entries = co_await entriesForKeys(d, colours.toFilter(), keys);
    co_return StudyScopePoolBuilder::lexiconVocabularyPool(entries);
}

} // namespace zyv::pool_steps
