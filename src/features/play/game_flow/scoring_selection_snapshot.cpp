/*
 * Reduces a study scope and its item pool to a JSON selection record in which a SHA-256
 * fingerprint stands for the pool. capture() derives the descriptor from the scope's filter,
 * versePassage() starts from a capture and rewrites parts of it, and registry() builds a
 * descriptor with empty scope lists. Most lists are sorted before hashing, so the order in which
 * items were gathered does not alter the fingerprint; where order carries meaning it is kept. The
 * record is held as encoded text, which selection() decodes again on request.
 */
#include "features/play/game_flow/scoring_selection_snapshot.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/crypto/crypto.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace zyv {

namespace {

// Anchored as a whole: a plain `$` would also accept a text with one trailing newline.
const QRegularExpression& plainIdentifier()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.:/@+-]{1,160}")));
    return re;
}

// One H or G, digits, then optional capitals: "H430" and "G25A" match, "h430" and "430" do not.
const QRegularExpression& strongsKeyPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[HG][0-9]+[A-Z]*")));
    return re;
}

// Limits the ids listed in the descriptor, not those hashed. With 300 ids the first 256 in sorted
// order are listed, yet a change in the last one still alters the fingerprint.
constexpr int kDescriptorLexicalIds = 256;

// The digest covers the encoded text, so array order matters and callers sort first wherever order
// should not count.
QString digestOf(const json& value)
{
    return crypto::sha256Hex(encodeScoringJsonUtf8(value));
}

// Distinct texts in code-unit order.
QStringList sortedDistinct(QStringList texts)
{
    std::sort(texts.begin(), texts.end());
    // unique() drops neighbouring repeats only, which is why the sort comes first.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// QSet iteration order can differ between runs, so hashing it unsorted would give one set several
// fingerprints.
QStringList sortedDistinct(const QSet<QString>& texts)
{
    return sortedDistinct(QStringList(texts.begin(), texts.end()));
}

json textList(const QStringList& texts)
{
    json list = json::array();
    for (const QString& t : texts)
        list.push_back(jsonText(t));
    return list;
}

// A missing bound becomes null instead of being left out, so a lone minimum and a lone maximum
// stay distinguishable by position.
json optionalInt(const std::optional<int>& value)
{
    return value ? json(*value) : json(nullptr);
}

// Gives the distinct book numbers in ascending order, which capture() relies on when it looks at
// the first and last. Ranges 1 to 3 and 2 to 5 give 1, 2, 3, 4, 5. An empty result means no book
// restriction.
std::vector<int> selectedBooks(const StudyScopeFilter& filter)
{
    std::set<int> books;
    auto addRange = [&books](const std::optional<int>& start, const std::optional<int>& end) {
        // A range that is open, reversed or outside 1 to 66 adds nothing; it is not clipped.
        if (!start || !end || *start <= 0 || *end > 66 || *end < *start)
            return;
        for (int b = *start; b <= *end; ++b)
            books.insert(b);
    };
    // Corpus ranges replace the single start and end range completely, even if none of them turns
    // out usable.
    if (!filter.corpusRanges.empty()) {
        for (const CorpusRange& range : filter.corpusRanges)
            addRange(range.startBook, range.endBook);
    } else {
        addRange(filter.startBook, filter.endBook);
    }
    return {books.begin(), books.end()};
}

QStringList lexicalIds(const StudyScope& scope, const StudyScopeFilter& filter, const StudyScopePoolResult& pool,
                       const std::optional<QString>& focusedStrongsKey)
{
    QStringList keys;
    auto add = [&keys](const QString& key) {
        if (!keys.contains(key))
            keys << key;
    };
    for (const QString& key : filter.strongsKeys)
        add(key);
    if (focusedStrongsKey)
        add(*focusedStrongsKey);
    // A deck without explicit or focused keys takes them from its items: the source word's key if
    // there is one, otherwise the item id. Ids that do not have the form of a key are skipped, so
    // a deck may still yield an empty list.
    if (scope.source == StudyScopeSource::deck && keys.isEmpty()) {
        for (const StudyScopePoolItem& item : pool.items) {
            const QString key = item.sourceWord && item.sourceWord->strongsKey ? *item.sourceWord->strongsKey : item.id;
            if (strongsKeyPattern().match(key).hasMatch())
                add(key);
        }
    }
    QStringList ids;
    for (const QString& key : keys)
        ids << ScoringSelectionSnapshot::identifier(key);
    return sortedDistinct(ids);
}

// Prefixes each code with its field name, so equal codes from different fields stay apart: "P"
// becomes "number:P" in one and "pos:P" in another. An empty text counts as unset. The prefix is
// part of what identifier() checks, so an unusual value is hashed together with its name.
QStringList morphologyCodes(const StudyScopeFilter& filter)
{
    const std::pair<const char*, const std::optional<QString>*> fields[] = {
        {"pattern", &filter.morphologyPattern}, {"stem", &filter.stemCode},         {"tense", &filter.tenseFormCode},
        {"voice", &filter.voiceCode},           {"mood", &filter.moodCode},         {"person", &filter.personCode},
        {"gender", &filter.genderCode},         {"number", &filter.numberCode},     {"case", &filter.caseCode},
        {"state", &filter.stateCode},           {"properType", &filter.properTypeCode},
    };
    QStringList codes;
    for (const auto& [name, value] : fields) {
        if (*value && !(*value)->isEmpty())
            codes << ScoringSelectionSnapshot::identifier(QString::fromLatin1(name) + QLatin1Char(':') + **value);
    }
    for (const QString& pos : filter.partOfSpeechCodes)
        codes << ScoringSelectionSnapshot::identifier(QStringLiteral("pos:") + pos);
    return sortedDistinct(codes);
}

// A missing start chapter means chapter 1 and a missing end chapter means the end of the book:
// books 1 to 2 without chapters give "1:1" and "2:end". Corpus ranges are not reflected here, and
// with one bound set the list has one entry.
QStringList rangeBoundaryIds(const StudyScopeFilter& filter)
{
    QStringList ids;
    if (filter.startBook)
        ids << QStringLiteral("%1:%2").arg(*filter.startBook).arg(filter.startChapter.value_or(1));
    if (filter.endBook)
        ids << QStringLiteral("%1:%2").arg(*filter.endBook).arg(
                   filter.endChapter ? QString::number(*filter.endChapter) : QStringLiteral("end"));
    return ids;
}

// Builds the input of the pool fingerprint; the descriptor stores just its digest. Adding,
// renaming or reordering content here changes the fingerprint of otherwise equal selections.
json poolDescription(const StudyScope& scope, const StudyScopeFilter& filter, const StudyScopePoolResult& pool,
                     const ScoringSelectionSnapshot::CaptureOptions& options, const QStringList& lexical)
{
    QStringList items;
    for (const StudyScopePoolItem& item : pool.items)
        items << toWireId(item.language) + QLatin1Char(':') + item.id;
    // Sorted but not made distinct, so an item drawn twice gives a different fingerprint from the
    // same item drawn once.
    std::sort(items.begin(), items.end());

    // The first two entries are the overall minimum and maximum; any further ranges follow as
    // nested pairs.
    json frequency = json::array({optionalInt(filter.minFrequency), optionalInt(filter.maxFrequency)});
    for (const FrequencyRange& range : filter.frequencyRanges)
        frequency.push_back(json::array({optionalInt(range.min), optionalInt(range.max)}));

    json description = json::object();
    description["items"] = textList(items);
    // Left out when there are no choices, whereas the exclusions below are written even when
    // empty.
    if (!options.choiceIds.isEmpty())
        description["choices"] = textList(sortedDistinct(options.choiceIds));
    description["excluded"] = textList(sortedDistinct(options.excludedIds));
    description["source"] = jsonText(toWireId(scope.source));
    description["formSource"] = filter.useContextForms ? "context" : "lexical";
    description["language"] = textList(filter.languageCodes);
    description["frequency"] = std::move(frequency);
    description["lexicalIds"] = textList(lexical);
    if (pool.upstreamPracticeSelection)
        description["practiceSelection"] = jsonText(pool.upstreamPracticeSelection->fingerprint());
    return description;
}

// The envelope shared by captures and registry snapshots. It starts as a non-probe; asProbe()
// flips that flag and versePassage() replaces the policy.
json selectionOf(json descriptor, const char* policy)
{
    return json{{"scopeDescriptor", std::move(descriptor)},
                {"probePolicyVersion", policy},
                {"isProbe", false},
                {"samplingProbability", nullptr},
                {"repeatExposure", false}};
}

} // namespace

ScoringSelectionSnapshot::ScoringSelectionSnapshot(ScoreFieldMap<double> demands, QString selectionJson, int poolSize,
                                                   bool explicitDifficulty)
    : m_practiceDemands(std::move(demands)), m_selectionJson(std::move(selectionJson)), m_poolSize(poolSize),
      m_explicitDifficulty(explicitDifficulty)
{
}

// Keeps ids to at most 160 ASCII characters. A text of 160 allowed characters passes unchanged,
// while one of 161 becomes a 71-character digest form. An empty text is hashed too, as the pattern
// needs at least one character.
QString ScoringSelectionSnapshot::identifier(const QString& text)
{
    if (plainIdentifier().match(text).hasMatch())
        return text;
    return QStringLiteral("sha256:") + crypto::sha256Hex(text.toUtf8());
}

// Decodes anew on each call, so a caller may edit the result without touching this snapshot.
json ScoringSelectionSnapshot::selection() const
{
    return decodeScoringJson(m_selectionJson);
}

ScoringSelectionSnapshot ScoringSelectionSnapshot::asProbe() const
{
    json marked = selection();
    marked["isProbe"] = true;
    return ScoringSelectionSnapshot(m_practiceDemands, encodeScoringJson(marked), m_poolSize, m_explicitDifficulty);
}

ScoringSelectionSnapshot ScoringSelectionSnapshot::capture(const StudyScope& scope, const StudyScopePoolResult& pool,
                                                           const CaptureOptions& options)
{
    const StudyScopeFilter filter = scope.toFilter();
    const std::vector<int> books = selectedBooks(filter);
    const QStringList lexical = lexicalIds(scope, filter, pool, options.focusedStrongsKey);

    json corpusIds = json::array();
    // Books 1 to 39 are OT and 40 to 66 NT. The list is ascending, so its ends decide: 38 to 41
    // gives both, 40 to 66 just NT, and no restriction gives both.
    if (books.empty() || books.front() < 40)
        corpusIds.push_back("OT");
    if (books.empty() || books.back() > 39)
        corpusIds.push_back("NT");
    json bookIds = json::array();
    for (int book : books)
        bookIds.push_back(jsonText(QString::number(book)));

    const json descriptor = {
        {"corpusIds", std::move(corpusIds)},
        {"bookIds", std::move(bookIds)},
        {"rangeBoundaryIds", textList(rangeBoundaryIds(filter))},
        {"lexicalIds", textList(lexical.mid(0, kDescriptorLexicalIds))},
        {"morphologyCodes", textList(morphologyCodes(filter))},
        {"includeProperNames", !filter.excludeProperNouns},
        {"poolFingerprint", jsonText(digestOf(poolDescription(scope, filter, pool, options, lexical)))},
    };
    return ScoringSelectionSnapshot(pool.fieldDemands,
                                    encodeScoringJson(selectionOf(descriptor, "legacy-pool-snapshot-unmeasured-v1")),
                                    static_cast<int>(pool.items.size()), scope.difficulty != StudyDifficulty::adaptive);
}

ScoringSelectionSnapshot ScoringSelectionSnapshot::registry(const QString& registryId, const QStringList& targetIds,
                                                            const QStringList& choiceIds,
                                                            const QSet<QString>& excludedIds, int difficulty,
                                                            bool explicitDifficulty)
{
    // Repeats are removed before counting, so targets "b", "a", "b" give a pool size of 2.
    const QStringList targets = sortedDistinct(targetIds);
    // The registry id, targets, choices, difficulty and exclusions reach the record through this
    // digest alone; the descriptor's own lists stay empty.
    const json pool = {{"registryId", jsonText(registryId)},
                       {"targets", textList(targets)},
                       {"choices", textList(sortedDistinct(choiceIds))},
                       {"difficulty", difficulty},
                       {"excluded", textList(sortedDistinct(excludedIds))}};
    const json descriptor = {
        {"corpusIds", json::array()},       {"bookIds", json::array()},
        {"rangeBoundaryIds", json::array()}, {"lexicalIds", json::array()},
        {"morphologyCodes", json::array()}, {"includeProperNames", false},
        {"poolFingerprint", jsonText(digestOf(pool))},
    };
    return ScoringSelectionSnapshot({}, encodeScoringJson(selectionOf(descriptor, "registry-pool-snapshot-unmeasured-v1")),
                                    static_cast<int>(targets.size()), explicitDifficulty);
}

ScoringSelectionSnapshot ScoringSelectionSnapshot::versePassage(const StudyScope& scope,
                                                                const StudyScopePoolResult& pool,
                                                                const QString& currentVerseId,
                                                                const QString& startVerseId)
{
    // Captured without options, so choices, exclusions and a focused key play no part in a
    // passage.
    json selection = capture(scope, pool).selection();
    // A reference into the selection, so the edits below end up in the text encoded at the end.
    json& descriptor = selection["scopeDescriptor"];
    selection["probePolicyVersion"] = "zidiz-verse-occurrence-order-v1";
    descriptor["rangeBoundaryIds"] = json::array({jsonText(startVerseId), jsonText(currentVerseId)});

    json wordIds = json::array();
    // Word ids keep the pool's order, so the same words in another sequence give another
    // fingerprint. An item without a source word leaves a null to hold its place.
    for (const StudyScopePoolItem& item : pool.items)
        wordIds.push_back(item.sourceWord ? json(item.sourceWord->wordId) : json(nullptr));
    // Hashes the captured fingerprint together with the verses and word order, then overwrites it.
    // The old value is read before the assignment, so the result still depends on the whole pool
    // description.
    descriptor["poolFingerprint"] = jsonText(digestOf(json::array(
        {descriptor["poolFingerprint"], jsonText(startVerseId), jsonText(currentVerseId), std::move(wordIds)})));
    // Practice demands are left empty and the difficulty is always marked explicit, whatever the
    // scope says.
    return ScoringSelectionSnapshot({}, encodeScoringJson(selection), static_cast<int>(pool.items.size()), true);
}

} // namespace zyv
