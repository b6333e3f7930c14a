#pragma once

#include "core/links/link_route_args.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/study_scope/study_scope.h"
#include "games/do_du_do/mi_ma_mu_game.h"
#include "models/lexicon_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <cstdint>
#include <vector>

namespace zyv {

struct HistoricalMapPack;
struct HistoricalPlace;
class ServiceContainer;

// The scope a leg reads names from: parts of speech cleared, proper nouns kept, lexical forms.
StudyScope doDuDoContentScope(const StudyScope& scope);
// Book names join the proper names for a focus scope not fixed to Aramaic.
bool doDuDoAllowsBookNames(const StudyScope& scope);

// Where a leg's names come from; by default the container's pool builder and its corpus.
struct DoDuDoPoolSource {
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)> properNames;
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)> books;
    // The lexicon's senses of a Strong's number ("H3667": Canaan and merchant); none: names are
    // taken as the pool gives them.
    std::function<QCoro::Task<std::vector<LexiconEntry>>(QString)> senses;

    static DoDuDoPoolSource of(ServiceContainer& services);
};

struct DoDuDoLegRequest {
    int difficulty = 1;
    StudyScope scope;              // the active scope, its session game "do-du-do"
    QSet<QString> excludedIds;     // rounds already solved, in study mode with a focus scope
    std::optional<uint32_t> seed;   // fixes the draws (tests); otherwise each leg seeds its own
};

// A proper-name pool whose names read as names: an item whose English starts in lower case
// ("merchant" for a word the text tags as the name Canaan) takes the gloss of its number's sense
// that is a proper noun of the same lemma, or is left out when there is none ("grave" for Sheol).
QCoro::Task<StudyScopePoolResult> doDuDoNamedSenses(StudyScopePoolResult names, DoDuDoPoolSource pools);

// One leg of up to ten rounds: proper names at the level's frequency band (at level 1 the whole
// content scope when the band holds fewer than ten), book names at level 1, scheduled for a deck.
QCoro::Task<std::vector<DoDuDoRound>> buildDoDuDoLeg(GameHookContext context, DoDuDoPoolSource pools,
                                                     DoDuDoLegRequest request);

// Trimmed and upper-cased when it reads as a Strong's key ("H0430" keeps its zeros); else none.
std::optional<QString> doDuDoNormalizeStrongsKey(const std::optional<QString>& key);
// The key of a "zyv://strongs/<key>" link, else none.
std::optional<QString> doDuDoStrongsKeyFromMapLink(const QString& link);
// Lower case, "(…)" runs and every other character than a-z and 0-9 as one blank, trimmed.
QString doDuDoNormalizeMapLookup(const QString& text);

// Which map place a round names: by Strong's key first, else by its English name.
struct DoDuDoMapPlaceIndex {
    QHash<QString, QString> placeIdsByTerm;
    QHash<QString, QString> placeIdsByStrongsKey;

    // The first place in pack order keeps a key or a term.
    static DoDuDoMapPlaceIndex fromPack(const HistoricalMapPack& pack);
    static DoDuDoMapPlaceIndex fromPlaces(const std::vector<HistoricalPlace>& places);

    std::optional<QString> placeIdFor(const DoDuDoRound& round) const;
    bool isEmpty() const { return placeIdsByTerm.isEmpty() && placeIdsByStrongsKey.isEmpty(); }
};

// The index of the container's map: the pack's places, then those of the maps database; empty
// when there is no map or it cannot be read. Never fails.
QCoro::Task<DoDuDoMapPlaceIndex> loadDoDuDoMapPlaceIndex(ServiceContainer& services);

// "/maps" at the place, centred without its detail panel.
HistoricalMapRouteArgs doDuDoMapRouteArgs(const QString& placeId);

// Tiles per row in the rows' count, the remainder spread from the middle out: 7 in 2 give 4, 3;
// 11 in 3 give 4, 3, 4; 10 in 3 give 3, 4, 3.
std::vector<int> balancedDoDuDoRowLengths(int rows, int tiles);
// The rows of `tiles` tiles in `width` pixels: 54-pixel tiles 8 apart, at most five a row.
std::vector<int> doDuDoTileRows(int tiles, int width);

} // namespace zyv
