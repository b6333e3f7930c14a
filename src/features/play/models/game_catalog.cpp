/*
 * Holds a fixed table of game descriptions and answers lookups on it by id, along with text labels
 * for its enum values. Every row is assembled by one factory, which joins in a contribution
 * profile from a second table of skill-weight groups keyed by the same ids. Both tables are
 * function-local statics, built on first use and only read afterwards, so no set-up call is
 * needed. Callers receive copies and cannot alter the tables. Adding a game with weights takes two
 * edits: a row among the entries and its id in a group.
 */
#include "features/play/models/game_catalog.h"

#include <algorithm>
#include <utility>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

using Skill = LanguageSkill;
using SkillWeights = ProgressionContributionProfile::SkillWeights;

// The skill weights of a group of games; every language a game supports carries the same map.
struct ProfileGroup {
    // Exact, case-sensitive game ids. Each id stands in one group only; a second listing would
    // have no effect, because profileOf stops at the first match.
    std::vector<QString> ids;
    // Where this is not empty its weights add up to 1.0, as 0.7 + 0.2 + 0.1 for "vov-aded", so
    // raising one share means lowering another.
    SkillWeights skills;
    // Either 0.0 beside skill weights or 1.0 beside an empty map, so no group feeds both sides.
    // GameResult::affectsContext tests whether the value is above zero.
    double contextWeight;
};

// The groups do not follow the catalog category: "zadar" is filed under reading yet carries
// comprehension 0.75, and "vov-aded" is filed under comprehension yet leans on morphology with
// 0.7. Moving a game to another category therefore leaves its weights as they are.
const std::vector<ProfileGroup>& profileGroups()
{
    // A local static is built on the first call, and the language guards that step against
    // concurrent callers. The groups are thus ready whenever entries() first needs them, whatever
    // the order of static initialisation.
    static const std::vector<ProfileGroup> groups = {
        {{u"abagada"_s, u"monochrome"_s, u"viri"_s, u"dizo-viz"_s, u"diveve"_s}, {{Skill::reading, 1.0}}, 0.0},
        {{u"zadar"_s, u"zuzedude"_s, u"versus"_s, u"translit"_s, u"ruzod"_s},
         {{Skill::comprehension, 0.75}, {Skill::reading, 0.25}},
         0.0},
        // The context games train no language skill: each language keeps an empty map.
        {{u"zizevo"_s, u"razezu"_s, u"dadadud"_s, u"vevadiv"_s}, {}, 1.0},
        {{u"vov-aded"_s}, {{Skill::morphology, 0.7}, {Skill::comprehension, 0.2}, {Skill::reading, 0.1}}, 0.0},
        {{u"do-du-do"_s}, {{Skill::vocabulary, 0.65}, {Skill::reading, 0.35}}, 0.0},
        {{u"zidiz"_s, u"vodavu"_s, u"zozizo"_s, u"rizuz"_s, u"viv-iva"_s, u"bua-bua"_s, u"rerozari"_s, u"divav"_s},
         {{Skill::vocabulary, 0.85}, {Skill::reading, 0.15}},
         0.0},
        {{u"vivevi"_s, u"vedorar"_s, u"dik-duk"_s, u"ruror"_s, u"veraved"_s},
         {{Skill::morphology, 0.85}, {Skill::vocabulary, 0.15}},
         0.0},
    };
    return groups;
}

// For ids without a catalog row, which bring no language list of their own. The order matches the
// one used in the rows, and the resulting profile keeps it.
const std::vector<BiblicalLanguage> kAllLanguages = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                     BiblicalLanguage::greek};

// Finds the group holding the id and repeats its weights for every language passed in. "versus"
// with hebrew alone gives one pair, hebrew with comprehension 0.75 and reading 0.25, and context
// weight 0.0. "dadadud" with three languages gives three pairs, each with an empty map, and
// context weight 1.0.
ProgressionContributionProfile profileOf(const QString& id, const std::vector<BiblicalLanguage>& languages)
{
    // A linear scan, run once per row while the catalog is built and again only when profileFor
    // meets an id without a row.
    for (const auto& group : profileGroups()) {
        if (std::find(group.ids.begin(), group.ids.end(), id) == group.ids.end())
            continue;
        ProgressionContributionProfile profile;
        // The pairs keep the caller's language order. An empty list leaves languageSkills empty,
        // yet the context weight below is still set.
        for (BiblicalLanguage language : languages)
            profile.languageSkills.emplace_back(language, group.skills);
        // One weight for the whole profile, set outside the language loop: a context game in three
        // languages still has 1.0, not 3.0.
        profile.contextWeight = group.contextWeight;
        return profile;
    }
    // An id that no group lists is no error: the caller gets the empty profile instead of a
    // failure to handle.
    return ProgressionContributionProfile::empty();
}

// Builds one row from positional arguments. Four bools stand side by side in the order audio,
// remote pack, download, local SQLite, so two swapped values still compile; "viri" passes true,
// false, true, true, meaning audio, no remote pack, a download and SQLite. The closing strings,
// description, rationale and readiness note, can be mixed up just as silently.
GameMetadata game(QString id, QString title, GameCategory category, std::vector<BiblicalLanguage> languages,
                  StudyScopePolicy scopePolicy, FormSourcePolicy formPolicy, bool usesAudio, bool usesRemotePack,
                  bool requiresDownload, bool usesLocalSqlite, QString description, QString rationale,
                  QString readinessNote)
{
    GameMetadata g;
    // Must come before the moves below: id and languages are read here, and once moved from they
    // could no longer be relied on to name the game or its languages, so the profile could come
    // out empty.
    g.contributionProfile = profileOf(id, languages);
    g.id = std::move(id);
    g.title = std::move(title);
    g.category = category;
    g.description = std::move(description);
    g.rationale = std::move(rationale);
    // Fixed for every row rather than passed in. The readiness note is free text that nothing here
    // reads, so its wording has no influence on the status.
    g.status = GameImplementationStatus::playable;
    g.languages = std::move(languages);
    g.studyScopePolicy = scopePolicy;
    g.formSourcePolicy = formPolicy;
    g.usesAudio = usesAudio;
    g.usesRemotePack = usesRemotePack;
    g.requiresDownload = requiresDownload;
    g.usesLocalSqlite = usesLocalSqlite;
    g.readinessNote = std::move(readinessNote);
    return g;
}

// The rows in the order games() returns them. Categories do not form unbroken runs: "vov-aded", a
// comprehension game, follows the context games, so code that shows sections has to go by the
// category field. Ids must stay unique, since byId stops at the first match, and stable, since
// they are the key of what is stored per game.
const std::vector<GameMetadata>& entries()
{
    // Language lists are written in the order H, A, G, leaving out what a game lacks, as {H, G}
    // for "abagada". The profile's pairs and a session's default active languages inherit that
    // order.
    constexpr auto H = BiblicalLanguage::hebrew;
    constexpr auto A = BiblicalLanguage::aramaic;
    constexpr auto G = BiblicalLanguage::greek;
    // Id and title are separate data: "dizo-viz" is titled DI'ZO VIZ, so neither can be derived
    // from the other. The two policies are independent as well: "vevadiv" ignores the study scope
    // yet requires context forms, while "zizevo" ignores the scope and has no applicable form
    // source.
    static const std::vector<GameMetadata> all = {
        game(u"abagada"_s, u"ABAGADA"_s, GameCategory::reading, {H, G},
             StudyScopePolicy::supported, FormSourcePolicy::notApplicable, true, true, true, false,
             u"Learn Hebrew letters, vowels, and sounds before advancing into syllables and lexical forms."_s,
             u"This builds the foundation for original-language reading by connecting Hebrew display forms, transliteration, and audio from the first lessons onward."_s,
             u"ABAGADA learn and challenge modes use generated Hebrew and Greek card/audio packs."_s),
        game(u"zozidivadi"_s, u"ZOZIDIVADI"_s, GameCategory::reading, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Choose the transliteration that correctly matches the original-language prompt."_s,
             u"This trains quick visual recognition of Hebrew, Aramaic, and Greek forms while forcing close attention to look-alike letters and vowels."_s,
             u"Playable local-first transliteration slice."_s),
        game(u"viri"_s, u"VIRI"_s, GameCategory::reading, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOnly, true, false, true, true,
             u"Listen to the audio and choose the matching lexical form."_s,
             u"This builds ear training for original-language vocabulary. Distractors stay in the same language, and installed lexicon audio packs supply the prompts."_s,
             u"Playable when an audio pack is installed."_s),
        game(u"zadar"_s, u"ZADAR"_s, GameCategory::reading, {H},
             StudyScopePolicy::ignored, FormSourcePolicy::notApplicable, true, true, true, false,
             u"Follow synchronized Hebrew song lyrics with audio, then practice missing-word challenge rounds."_s,
             u"This builds fluent reading through liturgy and biblical songs, connecting sight, sound, timing, and memory."_s,
             u"Scaffolded with local generated ZADAR song-pack loading."_s),
        game(u"zuzedude"_s, u"ZUZEDUDE"_s, GameCategory::reading, {H},
             StudyScopePolicy::supported, FormSourcePolicy::contextOnly, true, true, true, true,
             u"Listen, repeat, and record short Bible audio sections."_s,
             u"This guides calm Hebrew listening and speaking practice from ZYV Bible audio, with short replay segments and local self-recording."_s,
             u"Entry flow scaffolded; passage selection, segment replay, and recording are staged next."_s),
        game(u"dizo-viz"_s, u"DI'ZO VIZ"_s, GameCategory::reading, {H},
             StudyScopePolicy::supported, FormSourcePolicy::contextOnly, false, false, false, true,
             u"Find the cantillation name or mark that does not match its pair."_s,
             u"This studies Hebrew trope recognition by comparing sign shapes with their traditional names and catching the one mismatched pair."_s,
             u"Playable local-first cantillation pairing slice."_s),
        game(u"diveve"_s, u"DIVEVE"_s, GameCategory::reading, {H},
             StudyScopePolicy::supported, FormSourcePolicy::requiredContext, false, false, false, true,
             u"Select the verse words whose cantillation marks match the current prompt."_s,
             u"This uses real Hebrew verse text to strengthen cantillation-mark recognition under light time pressure."_s,
             u"Playable local-first cantillation level slice."_s),
        game(u"translit"_s, u"TRANSLIT"_s, GameCategory::comprehension, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::requiredContext, false, false, false, true,
             u"Complete the verse by choosing the missing original-language word."_s,
             u"This studies contextual reading: the surrounding verse gives clues, and the answer must fit the actual Bible wording."_s,
             u"Playable local-first verse-completion slice."_s),
        game(u"versus"_s, u"VERSUS"_s, GameCategory::comprehension, {H},
             StudyScopePolicy::supported, FormSourcePolicy::contextOnly, false, false, false, true,
             u"Match Bible references across Hebrew and English reference styles."_s,
             u"This reinforces book/chapter/verse navigation and helps with places where reference conventions differ between traditions."_s,
             u"Playable local-first Hebrew reference slice."_s),
        game(u"ruzod"_s, u"RUZOD"_s, GameCategory::comprehension, {H, A, G},
             StudyScopePolicy::supported, FormSourcePolicy::contextOnly, false, false, false, true,
             u"Read the passage excerpt and choose the correct Bible reference."_s,
             u"This trains passage recognition, book familiarity, and contextual memory from the selected Study Scope."_s,
             u"Playable local-first passage-reference slice."_s),
        game(u"zizevo"_s, u"ZIZEVO"_s, GameCategory::context, {H},
             StudyScopePolicy::ignored, FormSourcePolicy::notApplicable, false, false, false, false,
             u"Solve a sudoku-style board using Hebrew letters as numbers."_s,
             u"This studies Hebrew letter-number values from aleph through tet while keeping the familiar row, column, and box logic of sudoku."_s,
             u"Playable local-first generated sudoku slice."_s),
        game(u"razezu"_s, u"RAZEZU"_s, GameCategory::context, {H},
             StudyScopePolicy::optional, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Decide which Hebrew expression has the greater gematria value."_s,
             u"This reinforces Hebrew letter values and encourages mental arithmetic with real or scoped Hebrew expressions."_s,
             u"Playable local-first gematria comparison slice."_s),
        game(u"dadadud"_s, u"DADADUD"_s, GameCategory::context, {H, A, G},
             StudyScopePolicy::ignored, FormSourcePolicy::notApplicable, false, false, false, true,
             u"Arrange Bible book-name tiles into canonical order."_s,
             u"This studies the shape and sequence of the biblical canon, including Hebrew and Greek book-name forms where available."_s,
             u"Playable local-first canonical book-order slice."_s),
        game(u"vevadiv"_s, u"VEVADIV"_s, GameCategory::context, {H, A, G},
             StudyScopePolicy::ignored, FormSourcePolicy::requiredContext, false, false, false, true,
             u"Memorize selected verses or chapters by restoring hidden words from a word bank."_s,
             u"Use Single Passage for one text or Passage Pool for rotating review. Pool play favors passages with fewer plays so neglected texts come up sooner."_s,
             u"Playable local-first passage memorization with persisted named pools."_s),
        game(u"vov-aded"_s, u"VOV-ADED"_s, GameCategory::comprehension, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::requiredContext, false, false, false, true,
             u"Parse every parsable word in a selected verse from first to last."_s,
             u"This daily-style parsing drill connects whole-verse reading with compact morphology decisions for Hebrew, Aramaic, and Greek."_s,
             u"Playable verse-level morphology comprehension drill."_s),
        game(u"do-du-do"_s, u"DO-DU-DO"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::supported, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Build book, person, and location names from floating letter tiles."_s,
             u"This focuses on proper nouns and Bible-context vocabulary, especially names that connect people, places, and books."_s,
             u"Playable local-first proper-name tile slice."_s),
        game(u"zidiz"_s, u"ZIDIZ"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOnly, false, false, false, true,
             u"Choose the correct gloss for the original-language vocabulary word."_s,
             u"This is direct vocabulary recall from lexical forms. Study Scope controls which Hebrew, Aramaic, or Greek words appear."_s,
             u"Playable local-first vocabulary slice."_s),
        game(u"vodavu"_s, u"VODAVU"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOnly, false, true, true, true,
             u"Match Bible words with simple visual prompts."_s,
             u"This builds direct visual association with Hebrew, Aramaic, and Greek lexical entries. Study Scope controls the language, range, and frequency band."_s,
             u"Playable with reviewed picture-prompt image packs."_s),
        game(u"zozizo"_s, u"ZOZIZO"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::optional, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Flip cards and match each prompt with its correct pair."_s,
             u"Depending on the deck, this reviews vocabulary, numbers, colors, or Septuagint-Hebrew pairings through memory-card matching."_s,
             u"Playable local-first memory-card slice."_s),
        game(u"rizuz"_s, u"RIZUZ"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::optional, FormSourcePolicy::lexicalOnly, false, false, false, true,
             u"Decide whether the original-language color word matches the displayed color."_s,
             u"This isolates color vocabulary and rewards quick recognition without needing a full sentence context."_s,
             u"Playable local-first color vocabulary slice."_s),
        game(u"viv-iva"_s, u"VIV-IVA"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Place each preposition tile onto the matching location in the diagram."_s,
             u"This studies spatial prepositions by connecting meaning to position, not just to an English gloss."_s,
             u"Playable local-first spatial-preposition slice."_s),
        game(u"bua-bua"_s, u"BUA-BUA"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::supported, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Pop bubbles by selecting matching vocabulary or LXX-Hebrew pairs."_s,
             u"This is a fast visual matching game for vocabulary links. The moving bubbles encourage recognition before overthinking."_s,
             u"Playable local-first vocabulary bubble-pair slice."_s),
        game(u"rerozari"_s, u"REROZARI"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::optional, FormSourcePolicy::lexicalOnly, false, true, false, true,
             u"Solve an original-language crossword from gloss and vocabulary clues."_s,
             u"This reviews spelling, lexical recall, and word shape. Crossword intersections help confirm or correct uncertain answers."_s,
             u"Playable local-first crossword seed slice."_s),
        game(u"divav"_s, u"DIVAV"_s, GameCategory::vocabulary, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Steer into the lane that answers the original-language prompt."_s,
             u"This turns vocabulary recall into a reflex exercise: read the prompt, identify the answer, and move before the road closes in."_s,
             u"Playable local-first lane-driving vocabulary slice."_s),
        game(u"vivevi"_s, u"VIVEVI"_s, GameCategory::morphology, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Choose the form that does not belong with the others."_s,
             u"This trains morphology comparison by grouping similar forms and spotting the one with a different pattern, feature, or family."_s,
             u"Playable local-first form-family odd-one-out slice."_s),
        game(u"veraved"_s, u"VERAVED"_s, GameCategory::morphology, {H},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Use related Hebrew forms to identify or build the root."_s,
             u"This focuses on Hebrew root awareness, connecting surface forms back to the shared consonantal root."_s,
             u"Playable local-first Strong-root slice."_s),
        game(u"vedorar"_s, u"VEDORAR"_s, GameCategory::morphology, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Choose the mishqal or binyan pattern for an original-language word."_s,
             u"This studies Hebrew and Aramaic pattern recognition from lexical or contextual forms, using DiaPattern and SynPattern as the answer target."_s,
             u"Playable local-first mishqal pattern-identification slice."_s),
        game(u"dik-duk"_s, u"DIK-DUK"_s, GameCategory::morphology, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Parse the word step by step from broad category to narrow morphology."_s,
             u"This teaches grammatical parsing as a sequence of decisions, moving from part of speech toward stem, voice, mood, person, gender, number, and related features."_s,
             u"Playable progressive morphology parsing slice."_s),
        game(u"ruror"_s, u"ZOZ'OR"_s, GameCategory::morphology, {H, A, G},
             StudyScopePolicy::required, FormSourcePolicy::lexicalOrContext, false, false, false, true,
             u"Find the word whose morphology does not match the others."_s,
             u"This reviews agreement and form features by asking which item breaks the pattern shared by the surrounding choices."_s,
             u"Playable morphology agreement mismatch slice."_s),
    };
    return all;
}

} // namespace

// Each call copies the whole table. Qt shares the string data between copies, but the vectors
// inside every row are duplicated, so code that needs a single game does less work through byId.
std::vector<GameMetadata> GameCatalog::games()
{
    return entries();
}

// Scans the rows and copies the match into the optional, so the result does not depend on the
// table. No row has an empty id, so an empty argument gives nullopt.
std::optional<GameMetadata> GameCatalog::byId(const QString& id)
{
    for (const auto& entry : entries())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

// The row's stored profile comes first because it is limited to the game's own languages: "versus"
// yields a hebrew pair alone, where the fallback would add aramaic and greek. For "monochrome" the
// fallback gives reading 1.0 in each of the three languages, and an id unknown to both tables
// passes through it to the empty profile.
ProgressionContributionProfile GameCatalog::profileFor(const QString& id)
{
    if (auto entry = byId(id))
        return entry->contributionProfile;
    // "monochrome" has a profile but no entry of its own; it trains all three languages.
    return profileOf(id, kAllLanguages);
}

QString gameCategoryTitle(GameCategory category)
{
    // There is no default case, so a compiler with switch warnings enabled can point out a
    // category that was added to the enum but not here.
    switch (category) {
    case GameCategory::reading: return u"Reading"_s;
    case GameCategory::vocabulary: return u"Vocabulary"_s;
    case GameCategory::morphology: return u"Morphology"_s;
    case GameCategory::comprehension: return u"Comprehension"_s;
    case GameCategory::context: return u"Context"_s;
    }
    // Reached only by a value outside the enum, such as one cast from an integer. The null string
    // keeps that case defined, where running off the end would not be.
    return {};
}

// Works like gameCategoryTitle: one case per policy, and a null string for a value outside the
// enum.
QString studyScopePolicyLabel(StudyScopePolicy policy)
{
    switch (policy) {
    case StudyScopePolicy::required: return u"Required"_s;
    case StudyScopePolicy::supported: return u"Supported"_s;
    case StudyScopePolicy::optional: return u"Optional"_s;
    case StudyScopePolicy::ignored: return u"Ignored"_s;
    }
    return {};
}

// contextOnly and requiredContext keep distinct labels here, although formSourcePolicyNeedsContext
// treats them alike.
QString formSourcePolicyLabel(FormSourcePolicy policy)
{
    switch (policy) {
    case FormSourcePolicy::lexicalOnly: return u"Lexical only"_s;
    case FormSourcePolicy::contextOnly: return u"Context only"_s;
    case FormSourcePolicy::lexicalOrContext: return u"Lexical or context"_s;
    case FormSourcePolicy::requiredContext: return u"Context required"_s;
    case FormSourcePolicy::notApplicable: return u"Not applicable"_s;
    }
    return {};
}

// lexicalOrContext gives false because it also admits lexical forms, so verse forms are not a
// must. In the catalog "versus" (contextOnly) and "translit" (requiredContext) answer true,
// "razezu" (lexicalOrContext) and "zizevo" (notApplicable) false. A policy added to the enum
// answers false until it is named in this test.
bool formSourcePolicyNeedsContext(FormSourcePolicy policy)
{
    return policy == FormSourcePolicy::contextOnly || policy == FormSourcePolicy::requiredContext;
}

} // namespace zyv
