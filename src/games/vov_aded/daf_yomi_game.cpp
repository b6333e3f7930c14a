/*
 * Picks one verse for a game and builds its rounds out of a study scope's morphology pool. `build`
 * draws the pool in context forms and passes it to `verseFromPool`, which `buildFromPool` enters
 * directly with a pool that is already drawn. There the pool's target words become candidates, and
 * the scope decides how they are tried: a deck builds a verse per card and lets the planner
 * choose, a custom range walks its verses after the cursor, and other scopes take the pool's
 * order. All three go through `verseForCandidate`, which reads the verse and makes its parse and
 * gloss rounds. Coroutine arguments are taken by value or shared pointer, because the frames
 * outlive the calls that start them.
 */
#include "games/vov_aded/daf_yomi_game.h"

#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "data/bible_repository.h"
#include "features/play/rounds/verse_passage.h"
#include "models/english_fragments.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace zyv {

namespace {

const QString kNeedsWords = QStringLiteral("VOV-ADED needs parsable verse words. Broaden Study Scope and try again.");
const QString kNoDeckVerse = QStringLiteral("No answerable morphology verse is available for the selected deck.");
const QString kNoVerse = QStringLiteral("VOV-ADED could not build a complete parse verse from this Study Scope.");

// Absent text and text of spaces alone count the same, so after a false result the optional may be
// dereferenced.
bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

bool isDeckScope(const StudyScope& scope)
{
    return scope.source == StudyScopeSource::deck;
}

// Both tests are needed: a deck scope may still carry a custom corpus, and it must not be walked
// as a range.
bool isCustomRange(const StudyScope& scope)
{
    return scope.source == StudyScopeSource::focus && scope.corpus == StudyCorpus::custom;
}

bool compareVerseWords(const VerseWord& a, const VerseWord& b)
{
    // The tuples compare field by field, so word 9 of 1:2:3 comes before word 1 of 1:2:4.
    return std::tie(a.bookId, a.chapter, a.verse, a.wordNum) < std::tie(b.bookId, b.chapter, b.verse, b.wordNum);
}

// The scope's one language, whose tile the parse rounds then give; none for a deck.
std::optional<QString> singleLanguageCode(const StudyScope& scope)
{
    if (isDeckScope(scope) || !scope.languageCode)
        return std::nullopt;
    const QString code = scope.languageCode->trimmed();
    // Any other text, a blank one included, gives none rather than an error.
    if (code == u"H" || code == u"A" || code == u"G")
        return code;
    return std::nullopt;
}

bool matchesLanguage(const StudyScope& scope, const VerseWord& word)
{
    // Deck cards bring their own language, so a language left in a deck scope filters nothing.
    if (isDeckScope(scope) || isBlank(scope.languageCode))
        return true;
    const QString code = scope.languageCode->trimmed();
    const BiblicalLanguage language = verseWordLanguage(word);
    if (code == u"H")
        return language == BiblicalLanguage::hebrew;
    if (code == u"A")
        return language == BiblicalLanguage::aramaic;
    if (code == u"G")
        return language == BiblicalLanguage::greek;
    // An unknown code filters nothing, which agrees with `singleLanguageCode` giving none for it.
    return true;
}

// The candidates after the one the cursor names, then those up to it: the walk resumes after the
// last finished verse and wraps to the start of the range.
std::vector<VerseWord> rotateAfter(std::vector<VerseWord> candidates, const std::optional<QString>& cursor)
{
    if (isBlank(cursor))
        return candidates;
    const auto at = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const VerseWord& word) { return vovAdedReferenceId(word) == *cursor; });
    // A cursor that is not in the list, or that names its last entry, leaves the order as it is:
    // the walk begins at the first verse in both cases.
    if (at == candidates.end() || at + 1 == candidates.end())
        return candidates;
    // With A B C D and the cursor at B the order becomes C D A B, so the finished verse is tried
    // again only when the others give nothing.
    std::rotate(candidates.begin(), at + 1, candidates.end());
    return candidates;
}

// Gives the right gloss and up to two others from `distinct`, in alphabetical order.
std::vector<DikDukChoice> glossChoices(const QStringList& distinct, const QString& gloss, int64_t wordId)
{
    QStringList others;
    for (const QString& text : distinct)
        if (text != gloss)
            others << text;
    // With no other gloss the single choice is the answer itself. `glossRounds` returns before
    // this can happen, as it asks for two distinct glosses.
    if (others.isEmpty())
        return {DikDukChoice{gloss, gloss}};
    // The distractors depend on the word id alone, so a verse always offers the same choices.
    const qsizetype offset = qsizetype(std::llabs(wordId) % others.size());
    QStringList texts{gloss};
    // For word id 7 and four others the offset is 7 % 4 = 3, which takes entries 3 and 0. The
    // bound of `others.size()` keeps a single other gloss from being added twice.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, others.size()); ++i)
        texts << others[(offset + i) % others.size()];
    // The right gloss went in first; sorting keeps its place from giving it away.
    std::sort(texts.begin(), texts.end());
    std::vector<DikDukChoice> choices;
    for (const QString& text : texts)
        choices.push_back(DikDukChoice{text, text});
    return choices;
}

// What stays the same for all candidates of one build. It is shared as const, so each verse's
// coroutine keeps it alive without copying the books and interpretations.
struct VerseInputs {
    std::shared_ptr<BibleRepository> repository;
    std::vector<Book> books;
    std::vector<MorphCodeInterpretation> interpretations;
    StudyScope scope;
};

// The candidate's verse, or none when it has nothing to parse (or, for a deck, when the candidate
// itself gets no parse round). The parse-round builder's failure is passed on.
QCoro::Task<std::optional<VovAdedVerse>> verseForCandidate(std::shared_ptr<const VerseInputs> in, VerseWord candidate)
{
    std::vector<VerseWord> all = co_await in->repository->verseWords(candidate.bookId, candidate.chapter, candidate.verse);
    // The order set here carries through to the words played, their rounds and the joined English
    // text.
    std::stable_sort(all.begin(), all.end(), compareVerseWords);
    std::vector<VerseWord> played;
    for (const VerseWord& word : all)
        if (!word.originalWord.trimmed().isEmpty() && matchesLanguage(in->scope, word))
            played.push_back(word);
    if (played.empty())
        co_return std::nullopt;

    const QString reference = VovAdedVerseBuilder::referenceLabel(in->books, candidate);
    StudyScopePoolResult pool;
    pool.type = StudyScopePoolType::morphology;
    pool.minimumItems = 1;
    for (const VerseWord& word : played) {
        if (isBlank(word.morphology))
            continue;
        StudyScopePoolItem item;
        // The word id keeps two words with the same code apart: word 12 with code X gets "12:X".
        item.id = QString::number(word.wordId) + u':' + *word.morphology;
        item.type = StudyScopePoolType::morphology;
        item.language = verseWordLanguage(word);
        item.prompt = word.originalWord;
        item.answer = word.morphology;
        item.morphology = word.morphology;
        item.detail = reference;
        item.sourceWord = word;
        pool.items.push_back(std::move(item));
    }
    if (pool.items.empty())
        co_return std::nullopt;

    DikDukRoundOptions options;
    options.skipLanguageStep = true;
    // The number of items is passed as the count, so the request itself leaves no parsable word
    // out.
    DikDukRoundSet rounds = DikDukRoundSet::fromPool(pool, in->interpretations, singleLanguageCode(in->scope), true,
                                                     int(pool.items.size()), options);
    if (rounds.rounds.empty())
        co_return std::nullopt;
    // Rounds for the neighbouring words alone would give the deck no practice of its card.
    if (isDeckScope(in->scope)
        && std::none_of(rounds.rounds.begin(), rounds.rounds.end(), [&](const DikDukRound& round) {
               return round.sourceWord && round.sourceWord->wordId == candidate.wordId;
           }))
        co_return std::nullopt;

    VovAdedVerse verse;
    verse.targetWordId = candidate.wordId;
    verse.bookId = candidate.bookId;
    verse.chapter = candidate.chapter;
    verse.verse = candidate.verse;
    verse.reference = reference;
    // The English comes from the whole verse, including words that the language filter kept out of
    // play.
    verse.englishText = joinedWebFragments(all);
    // This has to run before the next line moves `played` away.
    verse.glossRounds = VovAdedVerseBuilder::glossRounds(played);
    verse.words = std::move(played);
    verse.parseRounds = std::move(rounds.rounds);
    co_return verse;
}

QCoro::Task<VovAdedVerse> verseFromPool(StudyScopePoolBuilder pools, StudyScopePoolResult pool,
                                        std::optional<QString> cursor,
                                        std::vector<MorphCodeInterpretation> interpretations, StudyScope scope)
{
    const bool customRange = isCustomRange(scope);
    std::vector<VerseWord> candidates;
    for (const StudyScopePoolItem& item : pool.targets())
        if (item.sourceWord)
            candidates.push_back(*item.sourceWord);
    // Stops before anything is read from the repository.
    if (candidates.empty())
        throw VovAdedBuildException(kNeedsWords);

    // The reference points into `pools`, a by-value parameter held in the coroutine frame, so it
    // stays valid across the waits below.
    const StudyScopePoolDependencies& deps = pools.dependencies();
    auto in = std::make_shared<VerseInputs>();
    in->repository = deps.repository;
    in->books = co_await deps.repository->books();
    in->interpretations = std::move(interpretations);
    in->scope = scope;

    // A deck scope without an id or a planner falls through to the plain walk at the end.
    if (isDeckScope(scope) && scope.deckId && deps.deckPlanner) {
        QHash<QString, VovAdedVerse> kept;   // lexical identity -> its verse
        for (const VerseWord& candidate : candidates) {
            if (isBlank(candidate.strongsKey))
                continue;
            const QString identity = StudyScopePoolResult::lexicalIdentity(*candidate.strongsKey);
            // The first candidate that yields a verse settles its identity. One that failed leaves
            // the identity open, so a later word with the same key gets its turn.
            if (kept.contains(identity))
                continue;
            std::optional<VovAdedVerse> verse;
            try {
                // The verses are built before the planner is asked, because it may choose only
                // among cards that can be played.
                verse = co_await verseForCandidate(in, candidate);
            } catch (const DikDukRoundBuildException&) {
                continue;   // another card may still have a verse
            }
            if (verse)
                kept.insert(identity, std::move(*verse));
        }
        // Holds the keys as the deck spells them, while the match with `kept` goes by lexical
        // identity, so differing spellings of one key still meet.
        QStringList eligible;
        if (deps.deckRepository)
            for (const VocabDeckItem& item : deps.deckRepository->items(*scope.deckId))
                if (kept.contains(StudyScopePoolResult::lexicalIdentity(item.strongsKey)))
                    eligible << item.strongsKey;
        VocabDeckPlanOptions options;
        options.eligibleKeys = eligible;
        const std::vector<VocabDeckItem> plan = deps.deckPlanner->planItems(*scope.deckId, 1, LanguageSkill::morphology, options);
        // An empty plan and a planned key without a verse end alike, in the exception below.
        const auto found = plan.empty() ? kept.cend() : kept.constFind(StudyScopePoolResult::lexicalIdentity(plan.front().strongsKey));
        if (found == kept.cend())
            throw VovAdedBuildException(kNoDeckVerse);
        co_return *found;
    }

    if (customRange) {
        // Sorting before the duplicates are dropped makes the word kept for a verse its earliest
        // pool word, which then becomes the verse's `targetWordId`.
        std::stable_sort(candidates.begin(), candidates.end(), compareVerseWords);
        QSet<QString> seen;
        std::vector<VerseWord> firstOfVerse;
        for (const VerseWord& word : candidates)
            if (!seen.contains(vovAdedReferenceId(word))) {
                seen.insert(vovAdedReferenceId(word));
                firstOfVerse.push_back(word);
            }
        // The cursor is used only on this path; the other scopes ignore it.
        candidates = rotateAfter(std::move(firstOfVerse), cursor);
    }
    // Candidates one after another: each verse's reads finish before the next one starts.
    for (const VerseWord& candidate : candidates)
        if (std::optional<VovAdedVerse> verse = co_await verseForCandidate(in, candidate))
            co_return std::move(*verse);
    // Reached when no candidate's verse had a word to parse.
    throw VovAdedBuildException(kNoVerse);
}

QCoro::Task<VovAdedVerse> buildVerse(StudyScopePoolBuilder pools, std::optional<QString> cursor,
                                     std::vector<MorphCodeInterpretation> interpretations, StudyScope scope)
{
    StudyScopeChanges toContext;
    toContext.formSource = StudyFormSource::context;
    // The pool is the whole list the walk can choose from, so a custom range draws up to 2000
    // items where other scopes draw up to 300.
    StudyScopePoolResult pool = co_await pools.morphologyPool(
        scope.copyWith(toContext),
        isCustomRange(scope) ? VovAdedVerseBuilder::kCustomRangePoolSize : VovAdedVerseBuilder::kPoolSize);
    co_return co_await verseFromPool(std::move(pools), std::move(pool), std::move(cursor), std::move(interpretations),
                                     std::move(scope));
}

} // namespace

std::vector<BiblicalLanguage> VovAdedVerse::languages() const
{
    std::vector<BiblicalLanguage> out;
    // A linear search keeps the order of first appearance, which a set would lose.
    for (const DikDukRound& round : parseRounds)
        if (std::find(out.begin(), out.end(), round.language) == out.end())
            out.push_back(round.language);
    return out;
}

std::optional<QString> vovAdedCustomCursorKey(const StudyScope& scope)
{
    if (!isCustomRange(scope))
        return std::nullopt;
    // A missing bound is written as 0. A range from book 1 chapter 2 to book 1 chapter 5 without a
    // language gives "zyv.vovAded.customCursor.all.1.2.1.5", so changing the language or a bound
    // starts a cursor of its own.
    const auto part = [](const std::optional<int>& value) { return QString::number(value.value_or(0)); };
    return QStringList{QStringLiteral("zyv.vovAded.customCursor"), scope.languageCode.value_or(QStringLiteral("all")),
                       part(scope.customStartBook), part(scope.customStartChapter), part(scope.customEndBook),
                       part(scope.customEndChapter)}
        .join(u'.');
}

QString vovAdedReferenceId(const VerseWord& word)
{
    // This text must stay equal to the one the play screen saves when a game ends; otherwise
    // `rotateAfter` finds no match and the walk restarts at the beginning of the range.
    return PassageReference::forWord(word).id();
}

VovAdedVerseBuilder::VovAdedVerseBuilder(StudyScopePoolBuilder pools) : m_pools(std::move(pools)) {}

QCoro::Task<VovAdedVerse> VovAdedVerseBuilder::build(std::optional<QString> cursor,
                                                     std::vector<MorphCodeInterpretation> interpretations,
                                                     StudyScope scope) const
{
    // The running build keeps its own copy of the pool builder, so the builder may go first.
    return buildVerse(m_pools, std::move(cursor), std::move(interpretations), std::move(scope));
}

QCoro::Task<VovAdedVerse> VovAdedVerseBuilder::buildFromPool(StudyScopePoolResult pool, std::optional<QString> cursor,
                                                             std::vector<MorphCodeInterpretation> interpretations,
                                                             StudyScope scope) const
{
    return verseFromPool(m_pools, std::move(pool), std::move(cursor), std::move(interpretations), std::move(scope));
}

std::vector<VovAdedGlossRound> VovAdedVerseBuilder::glossRounds(const std::vector<VerseWord>& played)
{
    QStringList distinct;
    for (const VerseWord& word : played) {
        const QString gloss = word.gloss.value_or(QString()).trimmed();
        if (!gloss.isEmpty() && !distinct.contains(gloss))
            distinct << gloss;
    }
    // One distinct gloss leaves no wrong choice to offer: a verse whose words give "in", "in" and
    // a blank gets no gloss rounds at all.
    if (distinct.size() < 2)
        return {};
    std::vector<VovAdedGlossRound> rounds;
    // Words that share a gloss still get a round each; only the list of choices is free of
    // duplicates.
    for (const VerseWord& word : played) {
        const QString gloss = word.gloss.value_or(QString()).trimmed();
        if (!gloss.isEmpty())
            rounds.push_back(VovAdedGlossRound{word.wordId, gloss, glossChoices(distinct, gloss, word.wordId)});
    }
    return rounds;
}

QString VovAdedVerseBuilder::referenceLabel(const std::vector<Book>& books, const VerseWord& word)
{
    const auto book = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.bookId == word.bookId; });
    const QString place = QString::number(word.chapter) + u':' + QString::number(word.verse);
    if (book != books.end() && !book->abbrev.trimmed().isEmpty())
        return book->abbrev + u' ' + place;
    // With an abbreviation "Gen" the label is "Gen 3:5". A book that is not in the list falls back
    // to its number, as in "99 3:5".
    const QString name = book != books.end() && !book->nameEn.trimmed().isEmpty() ? book->nameEn
                                                                                 : QString::number(word.bookId);
    return name + u' ' + place;
}

} // namespace zyv
