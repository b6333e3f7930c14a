#pragma once

// The steps the pools of StudyScopePoolBuilder share: deck resolution, sourcing, lookups and the
// item builders. Every coroutine takes its arguments by value and holds the dependencies,
// so a builder replaced while a pool is drawn does not pull them away.
#include "platform/records/text_presence.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "models/book.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zyv::pool_steps {

using PoolDeps = std::shared_ptr<const StudyScopePoolDependencies>;

StudyScopePoolResult emptyPool(StudyScopePoolType type);
bool isDeckScope(const StudyScope& scope);
// A deck scope whose deck gave no keys: every pool of it is empty.
bool deckScopeIsEmpty(const StudyScope& scope);
bool hasSessionGame(const StudyScope& scope);
// The scope with the keys of the deck it names (and, for a planned session, the targets' keys).
StudyScope resolveDeckScope(const StudyScopePoolDependencies& d, const StudyScope& scope, int count,
                            bool usePlanner = true);
// A generator for one call; `salt` tells apart several generators of one call under a fixed seed.
std::mt19937 generator(const StudyScopePoolDependencies& d, uint32_t salt = 0);

QCoro::Task<std::vector<VerseWord>> sourceWords(PoolDeps d, StudyScope scope, int fetch, bool randomize);
QCoro::Task<std::vector<LexiconEntry>> sourceLexicalEntries(PoolDeps d, StudyScope scope, int fetch);
// The entries of the keys under the filter, asked for 250 keys at a time, in key order.
QCoro::Task<std::vector<LexiconEntry>> entriesForKeys(PoolDeps d, StudyScopeFilter filter, QStringList keys);
// Book id to abbreviation.
QCoro::Task<QHash<int, QString>> bookLabels(PoolDeps d);
// The distinct trimmed Strong keys of the words, in word order.
QStringList strongKeysOf(const std::vector<VerseWord>& words);
QCoro::Task<QHash<QString, int>> frequencyByStrongKey(PoolDeps d, QStringList keys);

// The trimmed text, none when it is blank.
std::optional<QString> textOf(const std::optional<QString>& text);
QString trimmedKey(const VerseWord& word);
QString referenceLabel(const VerseWord& word, const QHash<int, QString>& bookLabels);
QString referenceId(const VerseWord& word);
BiblicalLanguage languageOfWord(const VerseWord& word);
BiblicalLanguage languageOfEntry(const LexiconEntry& entry);
int complexityForMorphology(const std::optional<QString>& code);

struct WordItemParts {
    std::function<QString(const VerseWord&)> id;
    std::function<std::optional<QString>(const VerseWord&)> prompt;
    std::function<std::optional<QString>(const VerseWord&)> answer;
    std::function<std::optional<QString>(const VerseWord&)> detail;
    std::function<std::optional<int>(const VerseWord&)> frequency;
};
// One item per distinct id, the first word of an id winning, in word order.
StudyScopePoolResult wordPool(StudyScopePoolType type, const std::vector<VerseWord>& words, const WordItemParts& parts);
// One item per entry with a prompt and an answer, by trimmed dstr (else "lexicon:" and its id).
StudyScopePoolResult lexiconPool(StudyScopePoolType type, const std::vector<LexiconEntry>& entries,
                                 const std::function<std::optional<QString>(const LexiconEntry&)>& promptOf,
                                 const std::function<std::optional<QString>(const LexiconEntry&)>& answerOf);
QString lexiconItemId(const LexiconEntry& entry);

} // namespace zyv::pool_steps
