/*
 * Builds multiple-choice placement questions, each with a correct option, two distractors and the
 * skip option. A request for a pool skill first waits for the cached segment load, which filters,
 * deduplicates and sorts the content. Candidates are then ordered by closeness to the wanted
 * level, prompts already asked are dropped, and the first candidate that finds two different
 * distractors becomes the question. Comprehension bypasses the pools and draws on a fixed table of
 * Hebrew sentences. The random generator, the load cache and the asked prompts live in one shared
 * state, which the loading coroutines hold by shared pointer across their waits.
 */
#include "features/play/placement/placement_round_builder.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "utils/morph_label_resolver.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zyv {

namespace {

// The strings are UTF-8 literals and go through QString::fromUtf8 before use. The id is what the
// asked set stores for a sentence, whereas pool segments store the prompt.
struct ComprehensionQuestion {
    const char* id;
    int level;
    const char* sentence;
    // The order matters: index 0 is taken as the answer, and the options are shuffled only when a
    // round is built.
    const char* meanings[3];   // the correct one first
};

// Short pointed sentences without cantillation; maqaf joins words.
const ComprehensionQuestion kComprehension[] = {
    {"gen-1-5", 1, "וַיִּקְרָא אֱלֹהִים לָאוֹר יוֹם",
     {"God called the light Day.", "The light called God Day.", "God called the day Light."}},
    {"gen-3-9", 1, "וַיִּקְרָא יְהוָה אֱלֹהִים אֶל־הָאָדָם",
     {"The LORD God called to the man.", "The man called to the LORD God.", "The LORD God was called by the man."}},
    {"gen-29-11", 1, "וַיִּשַּׁק יַעֲקֹב לְרָחֵל", {"Jacob kissed Rachel.", "Rachel kissed Jacob.", "Jacob did not kiss Rachel."}},
    {"gen-25-28", 1, "וְרִבְקָה אֹהֶבֶת אֶת־יַעֲקֹב",
     {"Rebekah loved Jacob.", "Jacob loved Rebekah.", "Rebekah did not love Jacob."}},
    {"gen-2-18", 2, "לֹא־טוֹב הֱיוֹת הָאָדָם לְבַדּוֹ",
     {"It is not good for the man to be alone.", "It is good for the man to be alone.",
      "It is not good for the man to have company."}},
    {"gen-18-15", 2, "לֹא צָחַקְתִּי", {"I did not laugh.", "I laughed.", "You did not laugh."}},
    {"gen-4-8", 3, "וַיָּקָם קַיִן אֶל־הֶבֶל אָחִיו וַיַּהַרְגֵהוּ",
     {"Cain rose against his brother Abel and killed him.", "Abel rose against his brother Cain and killed him.",
      "Cain rose against Abel, who then killed Cain."}},
    {"gen-37-3", 3, "וְיִשְׂרָאֵל אָהַב אֶת־יוֹסֵף מִכָּל־בָּנָיו",
     {"Israel loved Joseph more than all his other sons.", "Joseph loved Israel more than all his other sons.",
      "Israel loved all his other sons more than Joseph."}},
};

// "unrepeated" separates a segment whose remaining prompts cannot make a question from one that
// had too little content from the start.
QString notEnough(BiblicalLanguage language, LanguageSkill skill, bool unrepeated)
{
    return QStringLiteral("Not enough ") + (unrepeated ? QStringLiteral("unrepeated ") : QString()) + label(language)
        + QLatin1Char(' ') + label(skill).toLower() + QStringLiteral(" content for placement.");
}

// Used only to rank distractors, not to decide whether two answers are equal. "Mal-ku" becomes
// "malku"; a letter with a diacritic is dropped, not reduced to its base letter.
QString normalizedLatin(const QString& text)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    return text.toLower().remove(other);
}

// Empty pieces are skipped, so doubled separators do not raise the part count: "N:ms" and "N::ms"
// both give N and ms.
QStringList morphParts(const QString& code)
{
    static const QRegularExpression separators(QStringLiteral("[:/\\\\+=\\-\\s]+"));
    return code.trimmed().split(separators, Qt::SkipEmptyParts);
}

// A lower score means a closer and therefore harder distractor; choicesFor takes the lowest ones
// first.
double distractorScore(const PlacementItem& item, const PlacementItem& other, LanguageSkill skill)
{
    switch (skill) {
    case LanguageSkill::reading:
        return PlacementRoundBuilder::textDistance(normalizedLatin(item.answer), normalizedLatin(other.answer));
    case LanguageSkill::vocabulary: {
        const bool samePos = item.partOfSpeech && other.partOfSpeech && *item.partOfSpeech == *other.partOfSpeech;
        return PlacementRoundBuilder::textDistance(normalizedLatin(item.answer), normalizedLatin(other.answer))
            + (samePos ? 0 : 1000);
    }
    case LanguageSkill::morphology:
    case LanguageSkill::comprehension: {
        const QStringList a = morphParts(item.answerSource);
        const QStringList b = morphParts(other.answerSource);
        const QSet<QString> shared = QSet<QString>(a.begin(), a.end()) & QSet<QString>(b.begin(), b.end());
        const auto p = a.size();
        const auto q = b.size();
        // A different number of parts weighs most, then parts not shared, then spelling. For
        // "N:ms" against "N:fs:d" the part counts are 2 and 3 with one shared, so the score is 20
        // + 4 * 2 + 3 = 31.
        return 20.0 * std::abs(static_cast<double>(p - q)) + 4.0 * static_cast<double>(std::max(p, q) - shared.size())
            + PlacementRoundBuilder::textDistance(item.answerSource, other.answerSource);
    }
    }
    return 0;
}

// Takes the generator from the caller, so that all shuffles draw on the one seeded sequence.
template <typename T>
void shuffleWith(std::vector<T>& values, std::mt19937& random)
{
    std::shuffle(values.begin(), values.end(), random);
}

// Returns none when fewer than two different distractors exist; the caller then tries its next
// candidate. Distractors come from the whole segment, so the answer of a prompt already asked may
// appear here.
std::optional<QStringList> choicesFor(const PlacementItem& item, const std::vector<PlacementItem>& all,
                                      LanguageSkill skill, std::mt19937& random)
{
    // Readings that differ only in case or outer spaces count as the same answer, otherwise a
    // question could show two right options. Other skills compare exactly.
    const auto sameAnswer = [&](const QString& other) {
        return skill == LanguageSkill::reading ? other.trimmed().toLower() == item.answer.trimmed().toLower()
                                               : other == item.answer;
    };
    std::vector<const PlacementItem*> candidates;
    for (const auto& other : all)
        if (other.id != item.id && !sameAnswer(other.answer) && other.answer != kPlacementDontKnow)
            candidates.push_back(&other);
    // With a known part of speech only items of the same one may be distractors, so that the gloss
    // type does not give the answer away.
    if (skill == LanguageSkill::vocabulary && item.partOfSpeech) {
        std::vector<const PlacementItem*> same;
        QSet<QString> answers;
        for (const auto* other : candidates)
            if (other->partOfSpeech == item.partOfSpeech) {
                same.push_back(other);
                answers.insert(other->answer);
            }
        // Counts different answers, not items: five items sharing one gloss still supply one
        // option. Below two, the list is emptied and the candidate is given up instead of being
        // filled with other parts of speech.
        candidates = answers.size() < 2 ? std::vector<const PlacementItem*>{} : std::move(same);
    }
    if (candidates.empty())
        return std::nullopt;
    // Shuffling before the stable sort puts equally close distractors in random order; sorting
    // alone would favour the order of the segment.
    shuffleWith(candidates, random);
    std::vector<std::pair<double, const PlacementItem*>> scored;
    scored.reserve(candidates.size());
    for (const auto* other : candidates)
        scored.emplace_back(distractorScore(item, *other, skill), other);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList options{item.answer};
    for (const auto& [score, other] : scored) {
        // Three means the answer and two distractors; the skip option is added afterwards.
        if (options.size() == 3)
            break;
        if (!options.contains(other->answer))
            options << other->answer;
    }
    if (options.size() < 3)
        return std::nullopt;
    options << kPlacementDontKnow;
    // The answer still sits at index 0 here, so this shuffle is what hides its position.
    std::vector<QString> shuffled(options.begin(), options.end());
    shuffleWith(shuffled, random);
    return QStringList(shuffled.begin(), shuffled.end());
}

// Cuts the sorted list into fifths and expects a level from 1 to 5. With 12 items, level 2 covers
// 2.4 to 4.8, widened to indexes 2 to 4, and level 3 starts at index 4, so neighbouring slices can
// share an item.
std::vector<PlacementItem> levelSlice(const std::vector<PlacementItem>& items, int level, std::mt19937& random)
{
    const auto n = static_cast<double>(items.size());
    const auto start = static_cast<size_t>(std::floor((level - 1) / 5.0 * n));
    auto end = static_cast<size_t>(std::ceil(level / 5.0 * n));
    // Keeps at least one item in the slice, but never reaches past the list. For an empty list the
    // cap brings end back to 0, and the check below returns nothing.
    end = std::min(std::max(end, start + 1), items.size());
    if (start >= end)
        return {};
    std::vector<PlacementItem> slice(items.begin() + static_cast<std::ptrdiff_t>(start),
                                     items.begin() + static_cast<std::ptrdiff_t>(end));
    shuffleWith(slice, random);
    return slice;
}

// Lists the whole segment, nearest level first, so that a used-up level falls back to its
// neighbours. Level 4 gives the order 4, 3, 5, 2, 1, the easier side first. An item shared by two
// slices appears twice.
std::vector<PlacementItem> candidatesForLevel(const std::vector<PlacementItem>& items, int level, std::mt19937& random)
{
    // levelSlice does not check its level, so out-of-range requests are brought into 1 to 5 here.
    const int l = std::clamp(level, 1, 5);
    std::vector<int> order;
    for (int k : {l, l - 1, l + 1, l - 2, l + 2, l - 3, l + 3, l - 4, l + 4})
        if (k >= 1 && k <= 5 && std::find(order.begin(), order.end(), k) == order.end())
            order.push_back(k);
    std::vector<PlacementItem> out;
    for (int k : order) {
        auto slice = levelSlice(items, k, random);
        out.insert(out.end(), std::make_move_iterator(slice.begin()), std::make_move_iterator(slice.end()));
    }
    return out;
}

// Loaded reading items have a band, because loadItems drops prompts without one; the fallback does
// not come into play for them.
int readingBand(const PlacementItem& item)
{
    return SimpleReadingScore::band(item.prompt, item.source.language).value_or(1);
}

} // namespace

// A given seed makes the same sequence of calls repeat its questions and option order; without
// one, the seed comes from the global generator.
PlacementRoundBuilder::PlacementRoundBuilder(const StudyScopePoolBuilder& poolBuilder, std::optional<uint32_t> seed)
    : m_state(std::make_shared<State>(poolBuilder))
{
    m_state->random.seed(seed ? *seed : QRandomGenerator::global()->generate());
}

// The load cache, the asked prompts and the segment pools all use this key, so a change here moves
// all three together.
QString PlacementRoundBuilder::segmentKey(BiblicalLanguage language, LanguageSkill skill)
{
    return toWireId(language) + QLatin1Char(':') + toWireId(skill);
}

// Edit distance counting insertions, deletions and substitutions as 1 each, so "malku" and "malka"
// are 1 apart. Two rows are enough, because each cell needs only the row above and its left
// neighbour.
int PlacementRoundBuilder::textDistance(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty() || b.isEmpty())
        return static_cast<int>(std::max(a.size(), b.size()));
    std::vector<int> previous(static_cast<size_t>(b.size()) + 1);
    std::vector<int> current(previous.size());
    // The first row is the cost of building the first j characters of b from nothing, which is j
    // insertions.
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 0; i < a.size(); ++i) {
        current[0] = static_cast<int>(i + 1);
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int substitute = previous[static_cast<size_t>(j)] + (a[i] == b[j] ? 0 : 1);
            current[static_cast<size_t>(j) + 1] = std::min({previous[static_cast<size_t>(j) + 1] + 1,
                                                            current[static_cast<size_t>(j)] + 1, substitute});
        }
        // The finished row becomes the previous one, which is why the result is read from previous
        // after the loop.
        std::swap(previous, current);
    }
    return previous.back();
}

// Strips the key and language letter from one segment and returns what names the part of speech.
// "H0430=HNcmpa" loses the key, then the H, and "Ncmpa" gives "N"; "G1161=CONJ" gives "CONJ".
std::optional<QString> PlacementRoundBuilder::partOfSpeechFromSegment(const QString& segment)
{
    // [0-9], not \d: a Strong's number has ASCII digits only.
    static const QRegularExpression keyed(QStringLiteral("^[AGH][0-9]+=(.+)$"));
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2,}"));
    QString s = segment.trimmed();
    if (const auto m = keyed.match(s); m.hasMatch())
        s = m.captured(1).trimmed();
    // Turns "H:Ncmpa" into "HNcmpa", so that the next step finds the language letter directly
    // before the code.
    if (s.size() >= 2 && s[1] == QLatin1Char(':'))
        s.remove(1, 1);
    if (s.isEmpty())
        return std::nullopt;
    if (s[0] == QLatin1Char('A') || s[0] == QLatin1Char('G') || s[0] == QLatin1Char('H'))
        s.remove(0, 1);
    if (s.isEmpty())
        return std::nullopt;
    // A run of capitals is a tag of its own and is kept whole. A mixed run such as "Ncmpa" packs
    // several features, so only its first letter is used.
    if (const auto m = letters.match(s); m.hasMatch() && m.captured(0) == m.captured(0).toUpper())
        return m.captured(0);
    return s.left(1);
}

// Splits a compound code and reads it from the end, so that in "HC/Ncmpa" the last segment decides
// and the result is "N", not "C". A segment that yields nothing, such as a bare "H", passes the
// choice to the one before it.
std::optional<QString> PlacementRoundBuilder::partOfSpeechFromMorphology(const std::optional<QString>& code)
{
    if (!code || code->trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[/\\\\+]"));
    QStringList segments;
    for (const auto& part : code->trimmed().split(separators))
        if (!part.trimmed().isEmpty())
            segments << part.trimmed();
    for (auto it = segments.crbegin(); it != segments.crend(); ++it)
        if (auto pos = partOfSpeechFromSegment(*it))
            return pos;
    return std::nullopt;
}

// Draws from the shared generator, so calling this changes the shuffles of later rounds.
std::vector<PlacementItem> PlacementRoundBuilder::itemsForLevel(const std::vector<PlacementItem>& items, int level)
{
    return levelSlice(items, level, m_state->random);
}

// Touches no shared state: its arguments are held by value in the coroutine, and the result is
// cached by segmentFor. Items without a prompt or an answer are left out.
QCoro::Task<std::shared_ptr<const PlacementRoundBuilder::LoadedSegment>>
PlacementRoundBuilder::loadItems(StudyScopePoolBuilder poolBuilder, BiblicalLanguage language, LanguageSkill skill)
{
    StudyScope scope;
    scope.languageCode = scoringLanguageLetter(language);
    scope.languageCodes = {*scope.languageCode};
    scope.difficulty = StudyDifficulty::easy;
    if (skill == LanguageSkill::morphology)
        scope.formSource = StudyFormSource::context;

    StudyScopePoolResult pool;
    switch (skill) {
    case LanguageSkill::reading: pool = co_await poolBuilder.transliterationPool(scope, 220); break;
    case LanguageSkill::vocabulary: pool = co_await poolBuilder.placementVocabularyPool(scope); break;
    case LanguageSkill::morphology: pool = co_await poolBuilder.morphologyPool(scope, 220); break;
    // nextRound sends comprehension to its own table, so this is reached only through itemsFor.
    case LanguageSkill::comprehension:
        throw PlacementContentException(QStringLiteral("Placement does not use comprehension segments."));
    }

    // Exists only for morphology; every use below sits behind the same skill check.
    std::unique_ptr<MorphLabelResolver> resolver;
    QHash<QString, QString> labels;
    if (skill == LanguageSkill::morphology) {
        resolver = std::make_unique<MorphLabelResolver>(co_await poolBuilder.morphologyInterpretations());
        for (const auto& interpretation : resolver->interpretations()) {
            const QString code = interpretation.rawCode.trimmed();
            if (!labels.contains(code))
                labels.insert(code, resolver->resolve(code).compactLabel());
        }
    }

    auto loaded = std::make_shared<LoadedSegment>();
    loaded->pool.pool.type = pool.type;
    loaded->pool.pool.minimumItems = pool.minimumItems;
    // The filtered list serves both the questions and the pool that goes into the selection
    // snapshots, so neither holds another language.
    for (const auto& item : pool.items)
        if (item.language == language)
            loaded->pool.pool.items.push_back(item);
    loaded->pool.scope = scope;
    // Snapshots are captured with this scope and therefore say adaptive, although the pool itself
    // was requested as easy.
    loaded->pool.scope.difficulty = StudyDifficulty::adaptive;

    QSet<QString> taken;
    for (const auto& item : loaded->pool.pool.items) {
        QString answer = item.answer.value_or(QString()).trimmed();
        // The learner sees the compact label instead of the raw code; a code without a label stays
        // as it is. The raw code is kept in answerSource, where the distractor ranking compares
        // its parts.
        if (skill == LanguageSkill::morphology) {
            const QString mapped = labels.value(answer).trimmed();
            if (!mapped.isEmpty())
                answer = mapped;
        }
        const QString prompt = item.prompt.value_or(QString()).trimmed();
        if (prompt.isEmpty() || answer.isEmpty())
            continue;
        if (skill == LanguageSkill::reading && !SimpleReadingScore::band(prompt, language))
            continue;
        std::optional<int> band;
        if (skill == LanguageSkill::morphology) {
            // The item's own morphology takes precedence over its answer text. Items whose code
            // gives no band are dropped, since poolRound orders morphology by band.
            const QString code = item.morphology ? *item.morphology : item.answer.value_or(QString());
            band = SimpleMorphologyScore::parseBand(resolver->resolve(code));
            if (!band)
                continue;
        }
        // The pair is the key, not the prompt alone, so one prompt with two different answers
        // passes here. The first of several equal pairs is kept.
        const QString pair = prompt + QLatin1Char('|') + answer;
        if (taken.contains(pair))
            continue;
        taken.insert(pair);
        auto pos = partOfSpeechFromMorphology(item.morphology);
        if (!pos && item.sourceWord)
            pos = partOfSpeechFromMorphology(item.sourceWord->morphology);
        PlacementItem kept;
        kept.id = item.id;
        kept.source = item;
        kept.prompt = prompt;
        kept.answer = answer;
        kept.answerSource = item.answer.value_or(QString()).trimmed();
        if (item.detail)
            kept.reference = item.detail->trimmed();
        kept.partOfSpeech = pos;
        // A missing frequency counts as 0 and sorts behind positive ones, that is, towards the
        // hard end.
        kept.frequency = item.frequency.value_or(0);
        kept.complexity = item.complexity.value_or(0);
        kept.band = band;
        loaded->items.push_back(std::move(kept));
    }

    if (skill == LanguageSkill::reading || skill == LanguageSkill::morphology) {
        // A form read or parsed two ways cannot be marked right or wrong.
        QHash<QString, QSet<QString>> answersOf;
        // Collects the different answers per normalized prompt before anything is removed. Lower
        // case keeps "Qam" and "qam" from counting as two readings.
        for (const auto& item : loaded->items)
            answersOf[SimpleReadingScore::normalize(item.prompt)].insert(item.answer.toLower());
        // Every item of an ambiguous prompt goes, not just the later ones. Vocabulary skips this
        // step, so there one word may keep several glosses.
        std::erase_if(loaded->items, [&](const PlacementItem& item) {
            return answersOf.value(SimpleReadingScore::normalize(item.prompt)).size() > 1;
        });
    }

    // Most frequent first, then least complex; levelSlice relies on the easy end being at the
    // front. The id settles ties, so that a seeded run does not depend on the order in which the
    // pool delivered its items.
    std::stable_sort(loaded->items.begin(), loaded->items.end(), [](const PlacementItem& a, const PlacementItem& b) {
        if (a.frequency != b.frequency)
            return a.frequency > b.frequency;
        if (a.complexity != b.complexity)
            return a.complexity < b.complexity;
        return a.id < b.id;
    });
    co_return loaded;
}

// The running load is cached at once, not just its result, so requests arriving meanwhile wait for
// the same load.
QCoro::Task<std::shared_ptr<const PlacementRoundBuilder::LoadedSegment>>
PlacementRoundBuilder::segmentFor(std::shared_ptr<State> state, BiblicalLanguage language, LanguageSkill skill)
{
    const QString key = segmentKey(language, skill);
    auto it = state->itemCache.find(key);
    if (it == state->itemCache.end())
        it = state->itemCache.insert(key, SharedTask<std::shared_ptr<const LoadedSegment>>(
                                              loadItems(state->poolBuilder, language, skill)));
    // A copy, because the hash may change during the wait and the iterator must not be used
    // afterwards.
    const auto shared = *it;
    try {
        auto loaded = co_await shared.get();
        state->segmentPools.insert(key, loaded->pool);
        co_return loaded;
    } catch (...) {
        // A failed load leaves the cache so that a retry loads again; a newer load stays.
        const auto current = state->itemCache.find(key);
        // Several waiters can see the same failure. If the first one removes the entry and a retry
        // starts a new load, the second finds an unfinished task and leaves it alone.
        if (current != state->itemCache.end() && current->isFinished() && current->failed())
            state->itemCache.erase(current);
        throw;
    }
}

QCoro::Task<PlacementRoundBuilder::Items> PlacementRoundBuilder::itemsFor(BiblicalLanguage language, LanguageSkill skill)
{
    auto loaded = co_await segmentFor(m_state, language, skill);
    // This shared pointer points at the list but owns the whole segment, so the items stay alive
    // without being copied.
    co_return Items(loaded, &loaded->items);
}

QCoro::Task<PlacementRound> PlacementRoundBuilder::nextRound(BiblicalLanguage language, int level, LanguageSkill skill)
{
    if (skill == LanguageSkill::comprehension)
        co_return comprehensionRound(language, level);
    co_return co_await poolRound(m_state, language, level, skill);
}

// Throws PlacementContentException both when the segment is too small and when no unasked prompt
// can be given enough options.
QCoro::Task<PlacementRound> PlacementRoundBuilder::poolRound(std::shared_ptr<State> state, BiblicalLanguage language,
                                                            int level, LanguageSkill skill)
{
    const auto loaded = co_await segmentFor(state, language, skill);
    const auto& items = loaded->items;
    if (items.size() < 3)
        throw PlacementContentException(notEnough(language, skill, false));
    const QString key = segmentKey(language, skill);
    // No wait follows this point, so the reference into the hash stays valid and two overlapping
    // requests cannot pick the same prompt.
    QSet<QString>& used = state->usedPrompts[key];

    std::vector<PlacementItem> candidates;
    // Vocabulary has no band and takes its level from the item's place in the sorted list; the
    // other skills compare each item's own band with the level.
    if (skill == LanguageSkill::vocabulary) {
        candidates = candidatesForLevel(items, level, state->random);
    } else {
        candidates = items;
        shuffleWith(candidates, state->random);
        const auto bandOf = [&](const PlacementItem& item) {
            return skill == LanguageSkill::reading ? readingBand(item) : item.band.value_or(1);
        };
        // The stable sort keeps the shuffled order within one distance: at level 3, bands 2 and 4
        // are equally near and come mixed.
        std::stable_sort(candidates.begin(), candidates.end(), [&](const PlacementItem& a, const PlacementItem& b) {
            return std::abs(bandOf(a) - level) < std::abs(bandOf(b) - level);
        });
    }
    // Compares prompts, not ids, so a word with several glosses is asked only once.
    std::erase_if(candidates, [&](const PlacementItem& item) { return used.contains(item.prompt); });

    for (const auto& candidate : candidates) {
        auto choices = choicesFor(candidate, items, skill, state->random);
        if (!choices)
            continue;
        // Asked questions are remembered as prompts, but the snapshot takes ids, so every item
        // with an asked prompt is translated here.
        QSet<QString> excluded;
        for (const auto& item : items)
            if (used.contains(item.prompt))
                excluded.insert(item.id);
        const auto& segment = state->segmentPools.value(key, loaded->pool);
        ScoringSelectionSnapshot::CaptureOptions options;
        options.excludedIds = excluded;
        auto snapshot = ScoringSelectionSnapshot::capture(segment.scope, segment.pool, options);
        PlacementEvidence evidence(candidate.source, language, level, candidate.prompt, std::move(snapshot), skill,
                                   candidate.band);
        // Marked only after the capture, so the question is not excluded from its own snapshot,
        // and an exception above leaves the prompt available.
        used.insert(candidate.prompt);
        const QString instruction = skill == LanguageSkill::reading      ? QStringLiteral("Choose the reading.")
                                    : skill == LanguageSkill::vocabulary ? QStringLiteral("Choose the gloss.")
                                                                         : QStringLiteral("Choose the morphology.");
        co_return PlacementRound{candidate.prompt, candidate.answer, *choices, candidate.reference, instruction,
                                 std::move(evidence)};
    }
    throw PlacementContentException(notEnough(language, skill, true));
}

// The level only sets the order: a request for level 3 gets those sentences first, then level 2,
// then level 1, until the table is used up.
PlacementRound PlacementRoundBuilder::comprehensionRound(BiblicalLanguage language, int level)
{
    if (language != BiblicalLanguage::hebrew)
        throw PlacementContentException(QStringLiteral("Sentence comprehension currently supports Hebrew only."));
    QSet<QString>& used = m_state->usedPrompts[segmentKey(language, LanguageSkill::comprehension)];
    std::vector<const ComprehensionQuestion*> candidates;
    for (const auto& question : kComprehension)
        if (!used.contains(QString::fromUtf8(question.id)))
            candidates.push_back(&question);
    // The end of the table is reported with the same exception type as missing content; only the
    // message differs.
    if (candidates.empty())
        throw PlacementContentException(QStringLiteral("Sentence assessment complete."));
    shuffleWith(candidates, m_state->random);
    // At level 2 the sentences of levels 1 and 3 are equally near, and the shuffle above decides
    // between them.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto* a, const auto* b) {
        return std::abs(a->level - level) < std::abs(b->level - level);
    });
    const ComprehensionQuestion& question = *candidates.front();

    // The snapshot needs a pool, so one is made from the whole table, sentences already asked
    // included.
    StudyScopePoolResult pool;
    pool.type = StudyScopePoolType::morphology;
    pool.minimumItems = 1;
    std::optional<StudyScopePoolItem> chosen;
    for (const auto& q : kComprehension) {
        StudyScopePoolItem item;
        item.id = QString::fromUtf8(q.id);
        item.type = StudyScopePoolType::morphology;
        item.language = language;
        item.prompt = QString::fromUtf8(q.sentence);
        item.answer = QString::fromUtf8(q.meanings[0]);
        // Comparing addresses works because the question refers into this same table; for that
        // reason chosen is set when the loop ends. The copy must come before the item is moved.
        if (&q == &question)
            chosen = item;
        pool.items.push_back(std::move(item));
    }
    StudyScope scope;
    scope.languageCodes = {QStringLiteral("H")};
    auto snapshot = ScoringSelectionSnapshot::capture(scope, pool);
    used.insert(QString::fromUtf8(question.id));

    std::vector<QString> meanings;
    for (const char* meaning : question.meanings)
        meanings.push_back(QString::fromUtf8(meaning));
    shuffleWith(meanings, m_state->random);
    QStringList choices(meanings.begin(), meanings.end());
    choices << kPlacementDontKnow;   // always the fourth option here
    const QString sentence = QString::fromUtf8(question.sentence);
    PlacementEvidence evidence(*chosen, language, level, sentence, std::move(snapshot), LanguageSkill::comprehension);
    return PlacementRound{sentence, QString::fromUtf8(question.meanings[0]), choices, std::nullopt,
                          QStringLiteral("Choose the meaning of the whole sentence."), std::move(evidence)};
}

// Forgets only which prompts were asked. The loaded items stay cached, so the segment can start
// again without another load.
void PlacementRoundBuilder::resetSegment(BiblicalLanguage language, LanguageSkill skill)
{
    m_state->usedPrompts.remove(segmentKey(language, skill));
}

} // namespace zyv
