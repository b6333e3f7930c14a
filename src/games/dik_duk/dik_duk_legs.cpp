/*
 * Builds one leg of rounds as a coroutine: draws a pool, makes rounds from it, orders them and
 * captures what the answers are judged against. A focus key swaps the scoped draw for the forms of
 * one Strong's entry, reordered so that equal codes stand apart where they can. Deck scopes leave
 * the choice of rounds to the scheduler; other scopes rank them by distance to the practice level
 * when a score policy is registered. Resolvers, the proposal and the leg counter live in a shared
 * state that successive builds reuse. The selection snapshot is taken before the rounds are made,
 * the support after their final order is set.
 */
#include "games/dik_duk/dik_duk_legs.h"

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/async/off_thread.h"
#include "platform/log/log_categories.h"
#include "ui/service_container.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

namespace zyv {

namespace {

using Dim = MorphLabelDimension;

bool isDroppedFromPrompt(char32_t c)
{
    if (c <= 0x20)
        return true;
    // Hebrew accents and vowel points. The gaps in the ranges are deliberate tests: U+05BE, U+05C0
    // and U+05C3 are punctuation and fall to the switch below.
    if ((c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5
        || c == 0x05C7)
        return true;
    switch (c) {
    case 0x21: case 0x22: case 0x27: case 0x28: case 0x29: case 0x2C: case 0x2E: case 0x3A: case 0x3B: case 0x3F:
    case 0x5B: case 0x5D: case 0x7B: case 0x7D: case 0xB7: case 0x0387: case 0x05BE: case 0x05C0: case 0x05C3:
    case 0x05F3: case 0x05F4:
        return true;
    default:
        return false;
    }
}

// Trims first, so codes that differ only in outer blanks compare equal in the sets built from
// them.
QString encodedCode(const QString& code)
{
    return MorphLabelResolver::encodedOnly(code.trimmed());
}

// A blank value counts as unset and gives an empty list. The value is passed on untrimmed, since
// singleScopedCodes trims it.
QStringList singleField(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return {};
    return {*value};
}

// The practice level a round is aimed at: the learner's demand in adaptive play, else the fixed level.
double targetLevel(const StudyScope& scope, const std::optional<PracticeTargetVector>& targets,
                   BiblicalLanguage language)
{
    // Adaptive play without targets, or without a morphology field for this language, aims at 1.0,
    // the lowest of the fixed levels. A fixed difficulty is its enumerator's number, held within 1
    // to 5.
    if (scope.difficulty == StudyDifficulty::adaptive) {
        if (targets)
            if (const auto field = targets->field(language, LanguageSkill::morphology))
                return field->demand();
        return 1.0;
    }
    return std::clamp(int(scope.difficulty), 1, 5);
}

using StepDiagnostics = std::vector<std::vector<DikDukMorphologyDiagnostic>>;

// The step diagnostics of every round, in round order. They are pure functions of the round and
// the (immutable) proposal and dominate a leg's build, so they are made on a few pool threads.
QCoro::Task<StepDiagnostics> diagnoseRounds(std::vector<DikDukRound> rounds, StudyFormSource formSource,
                                            std::shared_ptr<const DikDukMorphologyProposal> proposal)
{
    // Each pool task captures this pointer, so the rounds stay alive and unchanged until the last
    // task is done, without a copy per task.
    auto shared = std::make_shared<const std::vector<DikDukRound>>(std::move(rounds));
    StepDiagnostics all;
    all.reserve(shared->size());
    if (shared->empty())
        co_return all;
    // The first word on this thread: the audits' patterns are compiled once, before any thread
    // shares them.
    {
        const DikDukRound& round = shared->front();
        std::vector<DikDukMorphologyDiagnostic> steps;
        for (int i = 0; i < int(round.steps.size()); ++i)
            steps.push_back(DikDukMorphologyDiagnostic::forStep(round, i, formSource, proposal.get()));
        all.push_back(std::move(steps));
    }
    // One to four tasks share the rounds after the first, with the share rounded up. For 10 rounds
    // and 4 threads, 9 are left and per is (9 + 3) / 4 = 3, so three tasks take rounds 1-3, 4-6
    // and 7-9. A single round starts no task.
    const size_t chunks = std::clamp<size_t>(size_t(QThread::idealThreadCount()), 1, 4);
    const size_t per = std::max<size_t>(1, (shared->size() - 1 + chunks - 1) / chunks);
    std::vector<QCoro::Task<StepDiagnostics>> running;
    for (size_t from = 1; from < shared->size(); from += per) {
        const size_t to = std::min(shared->size(), from + per);
        running.push_back(runOffThread([shared, from, to, formSource, proposal] {
            StepDiagnostics out;
            out.reserve(to - from);
            for (size_t r = from; r < to; ++r) {
                const DikDukRound& round = (*shared)[r];
                std::vector<DikDukMorphologyDiagnostic> steps;
                steps.reserve(round.steps.size());
                for (int i = 0; i < int(round.steps.size()); ++i)
                    steps.push_back(DikDukMorphologyDiagnostic::forStep(round, i, formSource, proposal.get()));
                out.push_back(std::move(steps));
            }
            return out;
        }));
    }
    // Awaited in launch order, not in order of completion, so that entry r of the result belongs
    // to round r. The ranking and the support look the diagnostics up by that index.
    for (auto& part : running)
        for (auto& steps : co_await std::move(part))
            all.push_back(std::move(steps));
    co_return all;
}

// The key by which the deck scheduler matches a round to a card; a round whose source word has no
// key, or a blank one, gives none.
std::optional<QString> roundDeckKey(const DikDukRound& round)
{
    if (round.sourceWord && round.sourceWord->strongsKey && !round.sourceWord->strongsKey->trimmed().isEmpty())
        return round.sourceWord->strongsKey->trimmed();
    return std::nullopt;
}

} // namespace

DikDukLegs::DikDukLegs(ServiceContainer& services, Options options)
    : m_services(services), m_options(std::move(options))
{
    if (!m_options.loadProposal)
        m_options.loadProposal = [] { return DikDukMorphologyProposal::loadInstalled(); };
}

QCoro::Task<DikDukLeg> DikDukLegs::build(GameHookContext context, std::optional<QString> focusKey, StudyScope scope,
                                         QSet<QString> exclusions) const
{
    // The coroutine is static and gets copies of the options and of the state pointer, so a build
    // in flight does not depend on this object. The service container is passed by reference and
    // must outlive the build.
    return run(m_services, m_options, m_state, std::move(context), std::move(focusKey), std::move(scope),
               std::move(exclusions));
}

QCoro::Task<DikDukLeg> DikDukLegs::run(ServiceContainer& services, Options options, std::shared_ptr<State> state,
                                       GameHookContext context, std::optional<QString> focusKey, StudyScope scope,
                                       QSet<QString> exclusions)
{
    // Copied out of the container, so the policy stays valid across the awaits below.
    const ScoreConsumerPolicy* found = services.find<ScoreConsumerPolicy>();
    const std::optional<ScoreConsumerPolicy> policy = found ? std::optional(*found) : std::nullopt;
    const std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    const bool withEvidence = services.find<ScoringEvidenceService>() != nullptr;
    const bool focused = focusKey.has_value();
    const bool deck = scope.source == StudyScopeSource::deck;

    StudyScopeChanges contextForms;
    contextForms.formSource = StudyFormSource::context;
    // Word focus draws context forms whatever form source the scope names. The snapshot must
    // record the scope as it was drawn, so it gets this one and not the caller's.
    const StudyScope drawn = focused ? scope.copyWith(contextForms) : scope;
    const StudyScopePoolResult pool = focused ? co_await focusedMorphologyPool(*pools, scope, *focusKey)
                                              : co_await pools->morphologyPool(scope, kPoolSize);
    const StudyFormSource formSource = focused ? StudyFormSource::context : scope.formSource;
    // The interpreter rows of a form source are the corpus's: read once per screen.
    auto& cached = state->resolvers[int(formSource)];
    // The reference points into the shared state, which this coroutine's own pointer keeps alive
    // across the awaits. The form source is the array index, so its values must stay 0 and 1.
    if (!cached) {
        std::vector<MorphCodeInterpretation> rows = co_await pools->morphologyInterpretations(formSource);
        // A lexicon code ("H:N") spells only a language and a part of speech, whose other values
        // the corpus's words take: their rows, after any of the lexicon's own, give those steps
        // their choices (the corpus ships no lexicon rows of its own).
        if (formSource == StudyFormSource::lexical) {
            std::vector<MorphCodeInterpretation> words = co_await pools->morphologyInterpretations(StudyFormSource::context);
            std::move(words.begin(), words.end(), std::back_inserter(rows));
        }
        cached = std::make_shared<const MorphLabelResolver>(std::move(rows));
    }
    // A copy of the pointer: an overlapping build may replace the cached resolver, and this leg
    // must keep the one it started with.
    const std::shared_ptr<const MorphLabelResolver> resolver = cached;
    // Cleared before the snapshot and the round options read it, so both agree that a focused leg
    // leaves nothing out.
    if (focused)
        exclusions.clear();

    DikDukLeg leg;
    ScoringSelectionSnapshot::CaptureOptions snapshotOptions;
    snapshotOptions.focusedStrongsKey = focusKey;
    snapshotOptions.excludedIds = exclusions;
    leg.selectionSnapshot = ScoringSelectionSnapshot::capture(drawn, pool, snapshotOptions);

    // Numbers the legs from 1 in the order in which they reach this line; a build that throws
    // later still uses up its number.
    const int serial = ++state->legs;
    std::optional<std::mt19937> seeded;
    // Each leg gets its own repeatable sequence: with seed 40 the first leg draws from 41 and the
    // second from 42.
    if (options.seed)
        seeded.emplace(*options.seed + uint32_t(serial));
    DikDukRoundOptions roundOptions;
    roundOptions.excludedIds = exclusions;
    roundOptions.prefilledCodesByDimension = prefilledCodesByDimension(scope);
    if (!deck)
        roundOptions.prefilledMorphologyPattern = scope.morphologyPattern;
    roundOptions.enumerateSupport = withEvidence;
    // Points at a local of this coroutine, so the options must not be kept beyond the build. Null
    // means that no seed was set.
    roundOptions.random = seeded ? &*seeded : nullptr;
    leg.roundSet = DikDukRoundSet::fromPool(pool, *resolver, singleLanguageCode(scope), deck,
                                            int(pool.targets().size()), roundOptions);

    if (withEvidence) {
        // The shared task is stored before it is awaited, so a build that starts while the
        // proposal is still loading joins that load and does not begin another.
        if (!state->proposal.isValid())
            state->proposal = SharedTask<std::shared_ptr<const DikDukMorphologyProposal>>(options.loadProposal());
        leg.proposal = co_await state->proposal.get();
    }
    leg.formSource = formSource;
    // Borrowed from leg.proposal, which holds the object for as long as the leg exists. It stays
    // null without an evidence service.
    const DikDukMorphologyProposal* proposal = leg.proposal.get();

    // The step diagnostics of the support's candidates, made once for the ordering and the support.
    StepDiagnostics diagnostics;
    if (!deck && policy) {
        const ScoreConsumerView view = co_await policy->read();
        std::optional<PracticeTargetVector> targets;
        // The injected reader comes first; the view's own targets are the fallback when there is
        // no reader or it returns none.
        if (const auto& read = pools->dependencies().practiceTargets)
            targets = co_await read(view.snapshot());
        if (!targets)
            targets = view.practiceTargets();
        // Play never waits for a score: without targets the rounds keep the scope's difficulty.
        if (!targets)
            qCInfo(lcServices).noquote() << "dik-duk: no practice targets could be read; the leg takes the scope's difficulty";
        // With enumerated support the ranking covers all its candidates, not just the rounds
        // drawn, so a better fitting round can still enter the leg.
        const std::vector<DikDukRound>& candidates =
            leg.roundSet.support ? leg.roundSet.support->candidateRounds : leg.roundSet.rounds;
        diagnostics = co_await diagnoseRounds(candidates, formSource, leg.proposal);
        if (!candidates.empty()) {
            std::vector<std::pair<double, const DikDukRound*>> ranked;
            ranked.reserve(candidates.size());
            for (size_t c = 0; c < candidates.size(); ++c)
                ranked.emplace_back(practiceDistance(diagnostics[c], targetLevel(scope, targets, candidates[c].language)),
                                    &candidates[c]);
            // Stable, so rounds at equal distance keep their earlier order. Rounds with no
            // measurable step have an infinite distance and come last.
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Copied into a new list before the assignment below, because the ranked pointers may
            // point into leg.roundSet.rounds itself.
            std::vector<DikDukRound> ordered;
            ordered.reserve(ranked.size());
            for (const auto& [distance, round] : ranked)
                ordered.push_back(*round);
            leg.roundSet.rounds = DikDukRoundSet::balancedRounds(ordered);
        }
        // Other work may have run during the awaits since the view was read, so the view is
        // checked once more before the order based on it is used.
        view.requireCurrent();
    }
    if (!deck) {
        // Runs for every leg outside a deck, so a leg built without a score policy is balanced
        // too.
        leg.roundSet.rounds = DikDukRoundSet::balancedRounds(leg.roundSet.rounds);
    } else {
        // The awaits above give the screen time to go away, and the scheduler works through its
        // context, so this is tested right before the call.
        if (!context.mounted())
            throw StaleScoreSnapshot();
        leg.roundSet.rounds = scheduleAnswerableRounds<DikDukRound>(context, scope, leg.roundSet.rounds,
                                                                    kDeckItemsPerLeg, roundDeckKey,
                                                                    LanguageSkill::morphology);
    }
    // Reached with no diagnostics by deck legs and by legs without a policy, which skipped the
    // ranking. Otherwise the ranking has already made them for these same candidates.
    if (withEvidence && leg.roundSet.support && diagnostics.empty())
        diagnostics = co_await diagnoseRounds(leg.roundSet.support->candidateRounds, formSource, leg.proposal);
    // The diagnostics are handed over only when there is a support, because only then do their
    // indices follow candidateRounds. In the other case they follow the drawn rounds, and null is
    // passed.
    if (withEvidence)
        leg.support = std::make_shared<const DikDukAnswerableSupport>(
            DikDukAnswerableSupport::capture(leg.roundSet, formSource, proposal, *leg.selectionSnapshot,
                                             leg.roundSet.support && !diagnostics.empty() ? &diagnostics : nullptr));
    co_return leg;
}

// Makes the diagnostics of one round itself and passes them to the overload below, which build
// uses directly with those it has already made.
double DikDukLegs::practiceDistance(const DikDukRound& round, double target, StudyFormSource formSource,
                                    const DikDukMorphologyProposal* proposal)
{
    std::vector<DikDukMorphologyDiagnostic> diagnostics;
    for (int i = 0; i < int(round.steps.size()); ++i)
        diagnostics.push_back(DikDukMorphologyDiagnostic::forStep(round, i, formSource, proposal));
    return practiceDistance(diagnostics, target);
}

double DikDukLegs::practiceDistance(const std::vector<DikDukMorphologyDiagnostic>& diagnostics, double target)
{
    // With a target of 2 and steps weighing 1 and 4 the distances are 1 and 2, so the round scores
    // 1. One well fitting step is enough; the others do not pull the result away.
    double best = std::numeric_limits<double>::infinity();
    const auto& weights = dikDukFeatureWeights();
    for (const DikDukMorphologyDiagnostic& d : diagnostics) {
        // A step with any reason noted against it, or without a feature family, cannot be weighed
        // and is passed over.
        if (!d.reasons.isEmpty() || !d.featureFamily)
            continue;
        const auto weight = weights.find(*d.featureFamily);
        if (weight != weights.end())
            best = std::min(best, std::abs(double(weight->second) - target));
    }
    return best;
}

QCoro::Task<StudyScopePoolResult> DikDukLegs::focusedMorphologyPool(const StudyScopePoolBuilder& pools,
                                                                     StudyScope scope, QString strongsKey)
{
    // Held by its own pointer, so the repository lasts through the awaits even though the pool
    // builder is only a reference.
    std::shared_ptr<BibleRepository> bible = pools.dependencies().repository;
    StudyScopeChanges contextForms;
    contextForms.formSource = StudyFormSource::context;
    const StudyScopeFilter filter = scope.copyWith(contextForms).toFilter().withStrongsKeys({strongsKey});
    const std::vector<VerseWord> words = co_await bible->scopedVerseWords(filter, kPoolSize, false);
    const std::vector<Book> books = co_await bible->books();
    QHash<int, QString> abbreviations;
    for (const Book& book : books)
        abbreviations.insert(book.bookId, book.abbrev);

    // Words without a code cannot be asked about. Dropping them here is also what allows the code
    // to be dereferenced without a test further down.
    std::vector<VerseWord> withCodes;
    for (const VerseWord& word : words)
        if (word.morphology && !word.morphology->trimmed().isEmpty())
            withCodes.push_back(word);

    StudyScopePoolResult out;
    out.type = StudyScopePoolType::morphology;
    // One form is enough for a focused leg, as an entry may occur in a single form within the
    // scope.
    out.minimumItems = 1;
    QSet<QString> seen;
    for (const VerseWord& word : wordFocusOrder(withCodes)) {
        const QString code = *word.morphology;
        const QString pair = normalizedWordFocusPrompt(word.originalWord) + u'\x1f' + code;
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        StudyScopePoolItem item;
        // Word id and code together identify the item: word 123 gives "focus:123:" followed by its
        // code.
        item.id = QStringLiteral("focus:") + QString::number(word.wordId) + u':' + code;
        item.type = StudyScopePoolType::morphology;
        // The corpus is tested before the code, so a Greek code that begins with A is not taken
        // for Aramaic.
        item.language = word.corpusId == 2               ? BiblicalLanguage::greek
                        : code.startsWith(QLatin1Char('A')) ? BiblicalLanguage::aramaic
                                                            : BiblicalLanguage::hebrew;
        item.prompt = word.originalWord;
        item.morphology = code;
        const QString book = abbreviations.value(word.bookId);
        // Book 1, chapter 2, verse 3 reads as its abbreviation and "2:3", or as "1 2:3" when the
        // book has no abbreviation.
        item.detail = (book.isEmpty() ? QString::number(word.bookId) : book) + u' ' + QString::number(word.chapter)
            + u':' + QString::number(word.verse);
        item.sourceWord = word;
        out.items.push_back(std::move(item));
    }
    co_return out;
}

// Spreads the codes by always taking the next word from the fullest group whose code was not just
// used. Three words of code X and one each of Y and Z come out as X Y X Z X. Within a group the
// words keep their input order, and words that share both code and normalized text appear once.
std::vector<VerseWord> DikDukLegs::wordFocusOrder(const std::vector<VerseWord>& words)
{
    struct Group {
        QString code;
        std::vector<VerseWord> words;
        size_t next = 0;
        size_t remaining() const { return words.size() - next; }
    };
    std::vector<Group> groups;
    QHash<QString, size_t> byCode;
    QSet<QString> seen;
    for (const VerseWord& word : words) {
        const QString code = MorphLabelResolver::encodedOnly(word.morphology.value_or(QString()));
        const QString prompt = normalizedWordFocusPrompt(word.originalWord);
        if (code.isEmpty() || prompt.isEmpty())
            continue;
        // The separator is a control character that normalization drops from the prompt, so code
        // and text cannot run together into a false match.
        const QString pair = code + u'\x1f' + prompt;
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        auto it = byCode.constFind(code);
        if (it == byCode.constEnd()) {
            // The index is taken before the push, when the size equals the position the new group
            // will get.
            it = byCode.insert(code, groups.size());
            groups.push_back({code, {}, 0});
        }
        groups[*it].words.push_back(word);
    }
    std::vector<VerseWord> out;
    std::optional<QString> last;
    // Holds indices into groups, not groups. Finished ones are erased here only, so the remaining
    // indices stay right.
    std::vector<size_t> open(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        open[i] = i;
    while (!open.empty()) {
        std::optional<size_t> pick;
        for (size_t k = 0; k < open.size(); ++k) {
            const Group& g = groups[open[k]];
            if (last && g.code == *last)
                continue;
            // Strictly greater, so on a tie the group whose code was seen first wins.
            if (!pick || g.remaining() > groups[open[*pick]].remaining())
                pick = k;
        }
        // Only the code just used is left, so it has to repeat: three of X and one of Y give X Y X
        // X.
        if (!pick)
            pick = 0;
        Group& g = groups[open[*pick]];
        out.push_back(g.words[g.next++]);
        last = g.code;
        // An exhausted group must leave the list at once, or the fallback pick above could read
        // past its end.
        if (g.remaining() == 0)
            open.erase(open.begin() + std::ptrdiff_t(*pick));
    }
    return out;
}

// Walks whole code points, so a character outside the basic plane is not split. For example U+05D1
// U+05B0 U+05BC becomes U+05D1 alone. The final trim takes off outer spaces above U+0020, such as
// a no-break space. Text made only of dropped characters comes back empty, and wordFocusOrder
// skips such words.
QString DikDukLegs::normalizedWordFocusPrompt(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (!isDroppedFromPrompt(c))
            out += QString::fromUcs4(&c, 1);
    return out.trimmed();
}

// Answers with one code or nothing. "H" and " H " trim to the same entry and count as one; two
// different codes give an empty set, since neither is then fixed by the scope. Blank codes are
// ignored.
QSet<QString> DikDukLegs::singleScopedCodes(const QStringList& codes)
{
    QSet<QString> out;
    for (const QString& code : codes) {
        const QString encoded = encodedCode(code);
        if (!encoded.isEmpty())
            out.insert(encoded);
    }
    return out.size() == 1 ? out : QSet<QString>();
}

// Gives a language only when the scope leaves no choice: a deck, several languages or a code other
// than H, A and G all give none.
std::optional<QString> DikDukLegs::singleLanguageCode(const StudyScope& scope)
{
    if (scope.source == StudyScopeSource::deck)
        return std::nullopt;
    const QSet<QString> codes = singleScopedCodes(scope.effectiveLanguageCodes());
    if (codes.size() != 1)
        return std::nullopt;
    const QString code = *codes.begin();
    if (code == u"H" || code == u"A" || code == u"G")
        return code;
    return std::nullopt;
}

// Collects the dimensions for which the scope leaves a single value. A scope with one stem code
// and two parts of speech yields an entry for the stem and none for the part of speech. A deck
// yields an empty map.
std::map<MorphLabelDimension, QSet<QString>> DikDukLegs::prefilledCodesByDimension(const StudyScope& scope)
{
    std::map<MorphLabelDimension, QSet<QString>> out;
    if (scope.source == StudyScopeSource::deck)
        return out;
    // Language and part of speech may list several codes, while the other fields hold one at most;
    // putting all of them into lists lets one loop judge them alike.
    const std::vector<std::pair<Dim, QStringList>> fields = {
        {Dim::language, scope.effectiveLanguageCodes()},
        {Dim::partOfSpeech, scope.effectivePartOfSpeechCodes()},
        {Dim::stem, singleField(scope.stemCode)},
        {Dim::tenseForm, singleField(scope.tenseFormCode)},
        {Dim::voice, singleField(scope.voiceCode)},
        {Dim::mood, singleField(scope.moodCode)},
        {Dim::person, singleField(scope.personCode)},
        {Dim::gender, singleField(scope.genderCode)},
        {Dim::number, singleField(scope.numberCode)},
        {Dim::grammaticalCase, singleField(scope.caseCode)},
        {Dim::state, singleField(scope.stateCode)},
        {Dim::properType, singleField(scope.properTypeCode)},
    };
    for (const auto& [dimension, codes] : fields) {
        QSet<QString> single = singleScopedCodes(codes);
        if (single.size() == 1)
            out.emplace(dimension, std::move(single));
    }
    return out;
}

} // namespace zyv
