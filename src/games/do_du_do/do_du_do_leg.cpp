/*
 * Turns study-scope pools into a leg of spelling rounds, and finds the map place a round's name
 * belongs to. A leg request has its scope widened for names, the pools are queried and their
 * lower-case glosses sorted out, then the rounds are drawn by DoDuDoRoundSet and handed to the
 * scheduler. The place index is loaded apart from the leg; keys and terms pass through the same
 * normalisers when stored and when looked up, which is what lets the two sides meet. The row
 * functions at the end depend on nothing but the tile count and the width.
 */
#include "games/do_du_do/do_du_do_leg.h"

#include "core/maps/historical_map_pack.h"
#include "core/maps/historical_map_repository.h"
#include "data/bible_repository.h"
#include "data/study_scope_rules.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/play_log.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/errors/user_facing_error.h"
#include "ui/service_container.h"
#include "utils/strongs_keys.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <random>

namespace zyv {

namespace {

const QString kNoNames =
    QStringLiteral("DO-DU-DO needs lexical proper names or book names. Broaden Study Scope and try again.");
// Serves both as the number of rounds drawn outside a deck and as the limit given to the
// scheduler.
constexpr int kLegRounds = 10;
constexpr int kLevelOneFallbackBelow = 10;

bool matchesStrongsShape(const QString& key)
{
    // Lower case does not match, so a key has to be upper-cased first; a bare "H" fails too, as at
    // least one character must follow the letter.
    static const QRegularExpression shape(QStringLiteral("^[HG][0-9A-Z]+$"));
    return shape.match(key).hasMatch();
}

// A lemma compared without its accents (cantillation and the like) or blanks: the lexicon and
// the summaries may write a stress mark differently.
QString hebrewLemmaWithoutAccents(const QString& lemma)
{
    // Only U+0591 to U+05AF and blanks are dropped. Vowel points start at U+05B0 and stay, so
    // lemmas that differ in their vowels still count as different.
    QString out;
    for (const QChar c : lemma)
        if (!(c.unicode() >= 0x0591 && c.unicode() <= 0x05AF) && !c.isSpace())
            out += c;
    return out;
}

// The first writer wins, so the order of the calls decides which place owns a key. Empty keys are
// refused because a label without Latin letters or digits normalises to nothing, and all such
// labels would share one entry.
void keepFirst(QHash<QString, QString>& map, const QString& key, const QString& placeId)
{
    if (!key.isEmpty() && !map.contains(key))
        map.insert(key, placeId);
}

} // namespace

StudyScope doDuDoContentScope(const StudyScope& scope)
{
    StudyScopeChanges changes;
    changes.clearPartOfSpeech = true;
    changes.excludeProperNouns = false;
    changes.formSource = StudyFormSource::lexical;
    return scope.copyWith(changes);
}

bool doDuDoAllowsBookNames(const StudyScope& scope)
{
    // A scope without a language compares as an empty string and therefore passes.
    return scope.source == StudyScopeSource::focus && scope.languageCode.value_or(QString()) != u"A";
}

DoDuDoPoolSource DoDuDoPoolSource::of(ServiceContainer& services)
{
    // The lambdas hold shared pointers, so the builder and the corpus live as long as any copy of
    // the returned source.
    std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    std::shared_ptr<BibleRepository> corpus = pools->dependencies().repository;
    return DoDuDoPoolSource{
        [pools](StudyScope scope) { return pools->properNamePool(std::move(scope)); },
        [pools](StudyScope scope) { return pools->contextPool(std::move(scope)); },
        [corpus](QString family) { return corpus->lexiconEntriesForStrongKey(std::move(family)); },
    };
}

// Goes through the pool once, keeping, re-glossing or dropping each item; the survivors stay in
// pool order. The result can be shorter than the input or empty, so callers count the items
// afterwards.
QCoro::Task<StudyScopePoolResult> doDuDoNamedSenses(StudyScopePoolResult names, DoDuDoPoolSource pools)
{
    if (!pools.senses)
        co_return names;
    QHash<QString, std::vector<LexiconEntry>> sensesOf;   // one lookup per number
    std::vector<StudyScopePoolItem> kept;
    for (StudyScopePoolItem& item : names.items) {
        const QString answer = item.answer.value_or(QString()).trimmed();
        // Only the first character is tested: an empty answer, or one starting with a capital, a
        // digit or a bracket, passes unchanged.
        if (answer.isEmpty() || !answer.front().isLower()) {
            kept.push_back(std::move(item));
            continue;
        }
        const QString key = item.id.trimmed();
        // Senses are fetched for the whole family, since the proper noun may be filed under a
        // sibling of the item's own key. A key without a family stands for itself.
        const QString family = strongsFamilyKey(key).value_or(key);
        if (!sensesOf.contains(family))
            sensesOf.insert(family, co_await pools.senses(family));
        // The reference holds only for this pass, because an insert in a later one may move the
        // hash's values.
        const std::vector<LexiconEntry>& senses = sensesOf[family];
        const auto own = std::find_if(senses.begin(), senses.end(), [&](const LexiconEntry& e) {
            return e.dstr.trimmed().compare(key, Qt::CaseInsensitive) == 0;
        });
        // The item's own sense is already a proper noun, so its lower-case English is kept as it
        // stands.
        if (own != senses.end() && isProperNameMorphology(own->morphology)) {
            kept.push_back(std::move(item));
            continue;
        }
        const QString lemma = hebrewLemmaWithoutAccents(item.prompt.value_or(QString()));
        // Requiring a gloss that is not blank is what allows the gloss to be dereferenced below.
        const auto name = std::find_if(senses.begin(), senses.end(), [&](const LexiconEntry& e) {
            return isProperNameMorphology(e.morphology) && hebrewLemmaWithoutAccents(e.lemma.value_or(QString())) == lemma
                   && !e.gloss.value_or(QString()).trimmed().isEmpty();
        });
        if (name == senses.end())
            continue;
        item.answer = name->gloss->trimmed();
        kept.push_back(std::move(item));
    }
    names.items = std::move(kept);
    co_return names;
}

// The arguments are taken by value because the coroutine still needs them after each suspension.
QCoro::Task<std::vector<DoDuDoRound>> buildDoDuDoLeg(GameHookContext context, DoDuDoPoolSource pools,
                                                     DoDuDoLegRequest request)
{
    const StudyScope content = doDuDoContentScope(request.scope);
    // The level's frequency band is the one the pair games play.
    const StudyScope level = pairGameDifficultyScope(content, request.difficulty);
    StudyScopePoolResult names = co_await doDuDoNamedSenses(co_await pools.properNames(level), pools);
    // The count is taken after the sense filter: nine names left at level 1 trigger the wider
    // query, ten do not. The wider result replaces the first one, and when both scopes are equal
    // the query would only repeat itself.
    if (request.difficulty <= 1 && names.items.size() < size_t(kLevelOneFallbackBelow) && !(level == content))
        names = co_await doDuDoNamedSenses(co_await pools.properNames(content), pools);
    std::vector<StudyScopePoolResult> all{names};
    if (request.difficulty <= 1 && doDuDoAllowsBookNames(content))
        all.push_back(co_await pools.books(content));
    // Catches only pools with no items at all. Items that yield no usable round make fromPools
    // throw instead.
    if (std::all_of(all.begin(), all.end(), [](const StudyScopePoolResult& pool) { return pool.items.empty(); }))
        throw DoDuDoRoundBuildException(kNoNames);

    const bool deck = request.scope.source == StudyScopeSource::deck;
    // A deck draws from all its targets so that the scheduler has the full choice; the leg limit
    // is still passed to it below.
    const int count = deck ? int(names.targets().size()) : kLegRounds;
    std::optional<std::mt19937> seeded;
    if (request.seed)
        seeded.emplace(*request.seed);
    const DoDuDoRoundSet set =
        DoDuDoRoundSet::fromPools(all, request.excludedIds, count, seeded ? &*seeded : nullptr);
    // Rounds are scheduled by their Strong's key, which book rounds leave unset.
    co_return scheduleAnswerableRounds<DoDuDoRound>(
        context, request.scope, set.rounds, kLegRounds, [](const DoDuDoRound& round) { return round.strongsKey; },
        LanguageSkill::vocabulary);
}

// " h430 " becomes "H430". Zeros are not stripped, so "H0430" and "H430" remain two different
// keys.
std::optional<QString> doDuDoNormalizeStrongsKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    const QString normal = key->trimmed().toUpper();
    if (normal.isEmpty() || !matchesStrongsShape(normal))
        return std::nullopt;
    return normal;
}

std::optional<QString> doDuDoStrongsKeyFromMapLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"zyv" || url.host() != u"strongs")
        return std::nullopt;
    // Only the first path segment is read: "/h430/more" gives "H430".
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    return doDuDoNormalizeStrongsKey(QUrl::fromPercentEncoding(segments.front().toUtf8()));
}

QString doDuDoNormalizeMapLookup(const QString& text)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The order matters. Lower-casing comes first because the next pattern knows only a-z, and
    // bracketed text goes before the brackets themselves are blanked, or its words would stay in
    // the term. "Beth-el (Luz)" ends as "beth el".
    QString out = text.toLower();
    out.replace(parenthesised, QStringLiteral(" "));
    out.replace(other, QStringLiteral(" "));
    return out.trimmed().replace(blanks, QStringLiteral(" "));
}

DoDuDoMapPlaceIndex DoDuDoMapPlaceIndex::fromPack(const HistoricalMapPack& pack)
{
    return fromPlaces(pack.places);
}

DoDuDoMapPlaceIndex DoDuDoMapPlaceIndex::fromPlaces(const std::vector<HistoricalPlace>& places)
{
    DoDuDoMapPlaceIndex index;
    // Each place is indexed completely before the next, so a key found only in an earlier place's
    // links still beats the same key listed directly by a later place.
    for (const HistoricalPlace& place : places) {
        for (const QString& key : place.strongsKeys)
            if (const auto normal = doDuDoNormalizeStrongsKey(key))
                keepFirst(index.placeIdsByStrongsKey, *normal, place.id);
        keepFirst(index.placeIdsByTerm, doDuDoNormalizeMapLookup(place.label), place.id);
        for (const QString& label : place.alternateLabels)
            keepFirst(index.placeIdsByTerm, doDuDoNormalizeMapLookup(label), place.id);
        for (const QString& link : place.relatedLinks)
            if (const auto key = doDuDoStrongsKeyFromMapLink(link))
                keepFirst(index.placeIdsByStrongsKey, *key, place.id);
    }
    return index;
}

std::optional<QString> DoDuDoMapPlaceIndex::placeIdFor(const DoDuDoRound& round) const
{
    if (const auto key = doDuDoNormalizeStrongsKey(round.strongsKey))
        if (const auto found = placeIdsByStrongsKey.constFind(*key); found != placeIdsByStrongsKey.cend())
            return *found;
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    const QString bare = QString(round.englishText).replace(parenthesised, QStringLiteral(" "));
    // The answer comes last and has its letters run together, so "Beth-el" can still find a place
    // labelled "Bethel". A term that normalises to nothing finds no entry, as keepFirst stores
    // none.
    for (const QString& term : {round.englishText, bare, round.answer})
        if (const auto found = placeIdsByTerm.constFind(doDuDoNormalizeMapLookup(term)); found != placeIdsByTerm.cend())
            return *found;
    return std::nullopt;
}

QCoro::Task<DoDuDoMapPlaceIndex> loadDoDuDoMapPlaceIndex(ServiceContainer& services)
{
    std::shared_ptr<HistoricalMapRepository> maps;
    try {
        if (services.isRegistered<HistoricalMapRepository>())
            maps = services.getShared<HistoricalMapRepository>();
    } catch (const std::exception& error) {
        qCWarning(lcPlay) << "do-du-do: the map could not be read:" << errorText(error);
    }
    // An unregistered repository and one that failed to construct both end here with an empty
    // index.
    if (!maps)
        co_return DoDuDoMapPlaceIndex{};
    try {
        const HistoricalMapContent content = co_await maps->load();
        // Copied so that the database places can be appended; coming after the pack's, they lose
        // any shared key or term.
        std::vector<HistoricalPlace> places = content.pack.places;
        // The maps database keeps its places out of the pack, and stores Strong's keys padded to
        // four digits (H0894) where the corpus writes H894: they are indexed in the corpus's form.
        if (content.queries)
            for (HistoricalPlace place : co_await content.queries->placeNames()) {
                // A key the normaliser does not recognise is kept as stored.
                for (QString& key : place.strongsKeys)
                    key = normalizeStrongKeyQuery(key).value_or(key);
                places.push_back(std::move(place));
            }
        co_return DoDuDoMapPlaceIndex::fromPlaces(places);
    } catch (const std::exception& error) {
        // Without the map the rounds only show no pin.
        qCWarning(lcPlay) << "do-du-do: the map places could not be read:" << errorText(error);
    }
    co_return DoDuDoMapPlaceIndex{};
}

HistoricalMapRouteArgs doDuDoMapRouteArgs(const QString& placeId)
{
    HistoricalMapRouteArgs args;
    args.kind = HistoricalMapTargetKind::place;
    args.entityId = placeId;
    args.openDetails = false;
    return args;
}

std::vector<int> balancedDoDuDoRowLengths(int rows, int tiles)
{
    if (tiles <= 0)
        return {};
    rows = std::max(1, rows);
    // Every row starts with the rounded-down share, and the remainder is handed out below.
    std::vector<int> lengths(size_t(rows), tiles / rows);
    const int remainder = tiles % rows;
    if (remainder == 0)
        return lengths;
    // Rows by their distance from the middle, the lower row first on a tie.
    std::vector<int> central(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        central[size_t(i)] = i;
    const double middle = (rows - 1) / 2.0;
    std::stable_sort(central.begin(), central.end(),
                     [&](int a, int b) { return std::abs(a - middle) < std::abs(b - middle); });
    // When more than half the rows need an extra tile, all get one and the middle rows give it
    // back, leaving the short rows in the centre. 11 in 3 starts at 3, 3, 3 with 2 over, rises to
    // 4, 4, 4 and ends at 4, 3, 4.
    if (rows - remainder < remainder) {
        for (int& length : lengths)
            ++length;
        for (int i = 0; i < rows - remainder; ++i)
            --lengths[size_t(central[size_t(i)])];
    } else {
        for (int i = 0; i < remainder; ++i)
            ++lengths[size_t(central[size_t(i)])];
    }
    return lengths;
}

std::vector<int> doDuDoTileRows(int tiles, int width)
{
    // A tile and its gap take 62 pixels, and the added 8 accounts for the last tile having no gap
    // after it: 302 pixels fit five tiles, 301 only four. A width of zero still gives one per row.
    const int perRow = std::min(5, std::max(1, (width + 8) / 62));
    // Rounds up, so 11 tiles at five a row make 3 rows. No tiles make no rows, and the result is
    // empty.
    const int rows = (tiles + perRow - 1) / perRow;
    return balancedDoDuDoRowLengths(rows, tiles);
}

} // namespace zyv
