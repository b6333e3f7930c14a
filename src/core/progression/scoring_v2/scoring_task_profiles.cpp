/*
 * Holds the table of task templates and checks scoring records against it. validate reads the
 * profile version, decides whether it admits the template, then fetches the profile and compares
 * the record's template version, game, language, knowledge units, choice count and demand with it.
 * The table is parsed once and shared, so profile hands out references into it. A member found
 * missing raises a json exception, as do several wrong types, while a record that disagrees with
 * its profile goes to failScoringFormat. Row order in the table is part of the rules, since older
 * versions admit only its leading rows.
 */
#include "core/progression/scoring_v2/scoring_task_profiles.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <QSet>
#include <QStringList>

namespace zyv {

namespace {

// Template order matters: each older profile version admits a prefix of it.
const char* const kTable = R"JSON({
  "profileVersion": "audited-task-profiles-v10",
  "status": "local-shadow-only",
  "demandPolicy": "uncalibrated-task-prior-v1",
  "calibrationReady": false,
  "templates": {
    "zidiz.gloss-recognition": {
      "game": "zidiz",
      "field": "vocabulary",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 4,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "exact language-specific lexical ID",
      "fixedCues": "original-language form; gloss choices",
      "demandFeatures": [
        "lexical identity",
        "context or lexical form",
        "distractor plausibility"
      ],
      "auditSources": [
        "src/features/games/zidiz",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "zozidivadi.decoding-recognition": {
      "game": "zozidivadi",
      "field": "reading",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 2,
      "maxChoices": 2,
      "demandPrior": 0.5,
      "unitPolicy": "provisional decoding item ID; no aggregate inventory",
      "fixedCues": "original-language form; transliteration choices",
      "demandFeatures": [
        "required form",
        "token and character count",
        "transliteration distractor"
      ],
      "auditSources": [
        "src/features/games/zozidivadi",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": true
    },
    "dik-duk.feature-recognition": {
      "game": "dik-duk",
      "field": "morphology",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 2,
      "maxChoices": 32,
      "demandPrior": 0.5,
      "unitPolicy": "one graded dimension/code per component; no prefilled evidence",
      "fixedCues": "word, gloss and completed earlier components",
      "demandFeatures": [
        "dimension and code",
        "graded component index",
        "actual choice count",
        "prefilled dimensions"
      ],
      "auditSources": [
        "src/features/games/dik_duk",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "veraved.root-recognition": {
      "game": "veraved",
      "field": "morphology",
      "languages": [
        "H"
      ],
      "minChoices": 2,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional lexical root-family ID; no cross-family root aggregation",
      "fixedCues": "two or three consonantally distinct forms and lexical gloss",
      "demandFeatures": [
        "lexical family",
        "displayed forms",
        "root distractors",
        "actual choice count"
      ],
      "auditSources": [
        "src/features/games/veraved",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "translit.cued-word-recognition": {
      "game": "translit",
      "field": "reading",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 4,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional occurrence-based cued decoding ID; no aggregate inventory",
      "fixedCues": "target transliteration is always visible; surrounding phrase; original-language choices",
      "demandFeatures": [
        "target occurrence",
        "displayed phrase span",
        "choice forms",
        "fixed transliteration cue"
      ],
      "auditSources": [
        "src/features/games/translit",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "placement.decoding-recognition": {
      "game": "placement",
      "field": "reading",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 3,
      "maxChoices": 3,
      "demandPrior": 0.5,
      "unitPolicy": "provisional decoding item ID; no aggregate inventory",
      "fixedCues": "original-language word and plain reference; three substantive answers plus a separate abstention option",
      "demandFeatures": [
        "required form",
        "transliteration distractors",
        "ranked content band"
      ],
      "auditSources": [
        "src/features/games/placement",
        "src/core/progression/placement",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": true
    },
    "placement.gloss-recognition": {
      "game": "placement",
      "field": "vocabulary",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 3,
      "maxChoices": 3,
      "demandPrior": 0.5,
      "unitPolicy": "exact lexical ID where available; unresolved identity cannot enter authoritative ingestion",
      "fixedCues": "original-language word and plain reference; three substantive answers plus a separate abstention option",
      "demandFeatures": [
        "lexical identity",
        "same-part-of-speech gloss distractors",
        "ranked content band"
      ],
      "auditSources": [
        "src/features/games/placement",
        "src/core/progression/placement",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "placement.parse-recognition": {
      "game": "placement",
      "field": "morphology",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 3,
      "maxChoices": 3,
      "demandPrior": 0.5,
      "unitPolicy": "provisional whole-parse hash; never expand into invented component successes",
      "fixedCues": "original-language word and plain reference; three substantive answers plus a separate abstention option",
      "demandFeatures": [
        "whole morphology code",
        "competing parse labels",
        "ranked content band"
      ],
      "auditSources": [
        "src/features/games/placement",
        "src/core/progression/placement",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "vedorar.pattern-recognition": {
      "game": "vedorar",
      "field": "morphology",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 2,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional complete SynPattern/DiaPattern answer hash; no aggregate inventory",
      "fixedCues": "original-language form; morphology and form-source chips; optional Lexicon or Reader help marks assistance",
      "demandFeatures": [
        "whole pattern pair",
        "same-language pattern distractors",
        "context or lexical form"
      ],
      "auditSources": [
        "src/features/games/vedorar",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "vivevi.family-discrimination": {
      "game": "vivevi",
      "field": "morphology",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 4,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional ordered family-contrast hash; no component-level or vocabulary mastery claims",
      "fixedCues": "four original-language forms; instruction that three share a Strong family; explanations appear after the first answer",
      "demandFeatures": [
        "family contrast",
        "four displayed forms",
        "competing morphology"
      ],
      "auditSources": [
        "src/features/games/vivevi",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "ruror.morphology-discrimination": {
      "game": "ruror",
      "field": "morphology",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 4,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional ordered morphology-code contrast hash; no separate component or reading successes",
      "fixedCues": "four original-language forms; automatic dimension hint after three seconds marks assistance; parsed explanations appear after completion",
      "demandFeatures": [
        "four displayed forms",
        "single differing morphology dimension",
        "matching and odd parse codes",
        "automatic hint exposure"
      ],
      "auditSources": [
        "src/features/games/ruror",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "versus.reference-numerals": {
      "game": "versus",
      "field": "reading",
      "languages": [
        "H"
      ],
      "minChoices": 2,
      "maxChoices": 2,
      "demandPrior": 0.5,
      "unitPolicy": "provisional Hebrew chapter/verse numeral pair; no book-name, verse-reading or comprehension mastery",
      "fixedCues": "Hebrew book label and numerals; two same-book English references; translated verse appears only after answering",
      "demandFeatures": [
        "chapter and verse numerals",
        "same-book reference distractor",
        "displayed reference length"
      ],
      "auditSources": [
        "src/features/games/versus",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "dizo-viz.mark-pair-discrimination": {
      "game": "dizo-viz",
      "field": "reading",
      "languages": [
        "H"
      ],
      "minChoices": 4,
      "maxChoices": 4,
      "demandPrior": 0.5,
      "unitPolicy": "provisional ordered cantillation name/mark contrast; no melody, prosody or separate mark successes",
      "fixedCues": "four marked Hebrew cantillation names; identify the mismatched pair; corrected pairing appears after answering",
      "demandFeatures": [
        "target name and replacement mark",
        "four displayed pairings",
        "fixed registry difficulty level"
      ],
      "auditSources": [
        "src/features/games/dizo_viz",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "rizuz.color-meaning-verification": {
      "game": "rizuz",
      "field": "vocabulary",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 2,
      "maxChoices": 2,
      "demandPrior": 0.5,
      "unitPolicy": "provisional color-meaning item; no complete lexical mastery or Reading credit; repeat key excludes displayed color",
      "fixedCues": "original-language color word rendered in a color; yes/no choices; automatic gloss after three seconds marks assistance",
      "demandFeatures": [
        "actual word and language",
        "color mismatch or equivalence",
        "automatic gloss assistance"
      ],
      "auditSources": [
        "src/features/games/rizuz",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "viv-iva.cued-spatial-recognition": {
      "game": "viv-iva",
      "field": "vocabulary",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 3,
      "maxChoices": 3,
      "demandPrior": 0.5,
      "unitPolicy": "provisional language-specific spatial mapping ID; no complete lexical aggregate",
      "fixedCues": "spatial diagram and English definition; original-language choices with supplied case labels",
      "demandFeatures": [
        "registry mapping and sense",
        "visual assignment",
        "displayed candidate mappings",
        "curriculum level"
      ],
      "auditSources": [
        "src/features/games/viv_iva",
        "src/features/game_flow/scoring_hooks.cpp"
      ],
      "singleWordTimingEligible": false
    },
    "bua-bua.prompt-first-gloss-matching": {
      "game": "bua-bua",
      "field": "vocabulary",
      "languages": [
        "H",
        "A",
        "G"
      ],
      "minChoices": 2,
      "maxChoices": 32,
      "demandPrior": 0.5,
      "unitPolicy": "exact pinned language-specific target lexical ID; prompt-first gloss matching only; no LXX or cross-language pairs",
      "fixedCues": "moving original-language prompt selected first; frozen rendered opposite-side gloss alternatives; counterpart and distinct distractor required",
      "demandFeatures": [
        "target lexical identity",
        "actual rendered answer count",
        "irreversible alternative stability",
        "rendered-copy exposure",
        "final conditional fair-pair pool",
        "post-selection answer-choice duration excludes earlier search"
      ],
      "auditSources": [
        "src/features/games/bua_bua",
        "src/features/game_flow/scoring_hooks.cpp",
        "docs/audits/bua_bua_scoring_audit.md"
      ],
      "singleWordTimingEligible": false
    }
  }
})JSON";

// The position in this list is the version number less one: v1 is 0 and v10 is 9. validate uses it
// to index kAdmittedRows and to relax rules for v1, so the order must stay ascending without gaps.
// A new version needs the loop bound raised, a row count for v10 in kAdmittedRows and a higher
// limit in validate, where position 9 now admits the whole table.
const QStringList& profileVersions()
{
    static const QStringList versions = [] {
        QStringList v;
        for (int i = 1; i <= 10; ++i)
            v << QStringLiteral("audited-task-profiles-v%1").arg(i);
        return v;
    }();
    return versions;
}

// Number of leading table rows each version v1..v9 admits; v10 admits everything.
constexpr int kAdmittedRows[] = {3, 5, 8, 10, 11, 12, 13, 14, 15};

// A key the record must have. Unlike jsonutil::member, a null value is taken as it stands (the
// shape checks compare it); only a missing key fails, with json::out_of_range.
const json& requiredMember(const json& object, const char* key)
{
    // Calling at on a value that is not an object would throw type_error 304; testing first gives
    // the failure the same ID, 302, as the other type checks here.
    if (!object.is_object())
        throw json::type_error::create(302, "scoring record member is not an object", &object);
    return object.at(key);
}

QString textMember(const json& object, const char* key)
{
    const json& value = requiredMember(object, key);
    // A null member gets through requiredMember but is stopped here, with an error that names the
    // key.
    if (!value.is_string())
        throw json::type_error::create(302, std::string("scoring record member is not text: ") + key, &value);
    return textOf(value);
}

} // namespace

// Tells whether a game is kept out of proficiency scoring; profile refuses a template whose game
// is listed. The lookup takes the whole ID and minds case and hyphens, so vov-aded matches but
// vovaded does not. No row of the table names a game from this set, and the two must stay apart,
// since a game in both would have its table templates refused.
bool isActivityOnlyScoringGame(const QString& gameId)
{
    static const QSet<QString> games = {
        QStringLiteral("zizevo"),   QStringLiteral("dadadud"), QStringLiteral("razezu"),  QStringLiteral("vevadiv"),
        QStringLiteral("zozizo"),   QStringLiteral("rerozari"), QStringLiteral("viri"),   QStringLiteral("zadar"),
        QStringLiteral("zuzedude"), QStringLiteral("diveve"),  QStringLiteral("ruzod"),   QStringLiteral("vov-aded"),
        QStringLiteral("do-du-do"), QStringLiteral("vodavu"),  QStringLiteral("divav")};
    return games.contains(gameId);
}

// Parses the text on the first call and keeps the result until the program ends, so references
// into it stay valid for callers. The static is initialised once even when several threads arrive
// together. A mistake in the JSON text does not show at compile time but as a parse error on first
// use.
const json& ScoringTaskProfiles::table()
{
    static const json t = json::parse(kTable);
    return t;
}

// Finds a template's profile, and fails for an ID that is unknown or belongs to an activity-only
// game. It does not look at the profile version, so a caller checking an older record must test
// admission itself, as validate does beforehand.
const json& ScoringTaskProfiles::profile(const QString& templateId)
{
    // This template is built here and is not a row of the table. For v1 to v9 validate searches
    // the table alone, so a record with this template can pass only as v10. The object carries
    // just the six members that validate and demand read; a check that reads another must add it
    // here too, or at throws out_of_range.
    if (templateId == QLatin1String("placement.sentence-meaning")) {
        static const json placement{{"game", "placement"}, {"field", "comprehension"}, {"languages", json::array({"H"})},
                                    {"demandPrior", 0.5},  {"minChoices", 3},          {"maxChoices", 3}};
        return placement;
    }
    const json& templates = table().at("templates");
    const auto it = templates.find(templateId.toStdString());
    // failScoringFormat must not return, because the lines below dereference the iterator.
    if (it == templates.end())
        failScoringFormat("Unsupported task profile");
    if (isActivityOnlyScoringGame(textOf(it->at("game"))))
        failScoringFormat("Activity-only game has no proficiency profile");
    return *it;
}

// Fails for an unknown template just as profile does. The table rows and the built-in template all
// hold 0.5, and validate requires records from v2 on to state exactly the profile's value, so
// changing a prior makes records that carry the old one fail.
double ScoringTaskProfiles::demand(const QString& templateId)
{
    return profile(templateId).at("demandPrior").get<double>();
}

// Accepts a record by returning and rejects it by throwing. The order of the checks settles which
// error a bad record gets: version and admission, then profile, template version, member types,
// task shape and demand. An unknown template therefore fails as an incompatible version under v1
// to v9, but as an unsupported profile under v10.
void ScoringTaskProfiles::validate(const json& record)
{
    const json& versions = requiredMember(record, "versions");
    const json& content = requiredMember(record, "content");
    const QString templateId = textMember(content, "templateId");

    const QString profileVersion = textMember(versions, "contributionProfileVersion");
    // indexOf compares whole strings, so audited-task-profiles-v01 gives -1. That has to be
    // refused before the value serves as an array index.
    const int versionIndex = static_cast<int>(profileVersions().indexOf(profileVersion));
    if (versionIndex < 0)
        failScoringFormat("Incompatible task profile version");
    // Position 9, which is v10, skips the walk; kAdmittedRows has nine entries, so this test also
    // keeps the index in range.
    if (versionIndex < 9) {
        const json& templates = table().at("templates");
        int row = 0;
        bool admitted = false;
        // The walk ends after the rows the version admits, and relies on json objects iterating in
        // the order of the text. With v4 the limit is 10: vivevi.family-discrimination, the tenth
        // row, is found with row at 9, while ruror.morphology-discrimination, the eleventh, is not
        // reached and needs v5. New templates therefore go at the end; one inserted among the
        // first three would push dik-duk.feature-recognition out of v1.
        for (auto it = templates.begin(); it != templates.end() && row < kAdmittedRows[versionIndex]; ++it, ++row) {
            if (QString::fromStdString(it.key()) == templateId) {
                admitted = true;
                break;
            }
        }
        if (!admitted)
            failScoringFormat("Incompatible task profile version");
    }

    const json& profileObject = profile(templateId);

    const QString templateVersion = textMember(versions, "templateVersion");
    // replace changes a string in place, so it works on a copy of the const ID. For
    // zidiz.gloss-recognition the accepted versions are zidiz-gloss-recognition-v1 and
    // zidiz-gloss-recognition-v2, whichever profile version the record has.
    const QString stem = QString(templateId).replace(QLatin1Char('.'), QLatin1Char('-'));
    if (templateVersion != stem + QLatin1String("-v1") && templateVersion != stem + QLatin1String("-v2"))
        failScoringFormat("Incompatible template version");

    const json& languages = requiredMember(content, "languages");
    const json& units = requiredMember(content, "knowledgeUnits");
    const json& choiceValue = requiredMember(content, "choiceCount");
    if (!languages.is_array() || !units.is_array())
        throw json::type_error::create(302, "scoring record lists are not arrays", &content);
    // A count written as 4.0 is a floating-point json number and fails here, although its value is
    // whole.
    if (!choiceValue.is_number_integer())
        throw json::type_error::create(302, "scoring record choice count is not an integer", &choiceValue);
    const int64_t choices = choiceValue.get<int64_t>();

    const json& field = profileObject.at("field");
    // Json values are compared directly, so a gameId that is null or a number counts as a mismatch
    // and ends in the shape failure, not a type error. Requiring exactly one language makes the
    // front call below valid, since front on an empty array is undefined.
    bool shaped = requiredMember(content, "gameId") == profileObject.at("game") && languages.size() == 1;
    json language;
    if (shaped) {
        language = languages.front();
        const json& allowed = profileObject.at("languages");
        // veraved.root-recognition lists H alone, so a record in G fails here. An empty unit list
        // is refused too, because the loop below would pass it without comparing anything.
        shaped = std::find(allowed.begin(), allowed.end(), language) != allowed.end() && !units.empty();
    }
    // Each unit must agree with the profile's field and the record's one language. The loop stops
    // at the first mismatch, so later units are not read and a missing member in them raises
    // nothing. When an earlier test has failed, language may still be null, and the loop is
    // skipped.
    for (auto it = units.begin(); shaped && it != units.end(); ++it)
        shaped = requiredMember(*it, "field") == field && requiredMember(*it, "language") == language;
    shaped = shaped && choices >= 2;
    // For v1 the floor of two above is the only limit; later versions apply the template's own
    // range, both ends included. A zidiz.gloss-recognition record with 3 choices passes this step
    // as v1 but fails as v2, where the profile asks for exactly 4.
    if (shaped && versionIndex > 0) {
        shaped = choices >= profileObject.at("minChoices").get<int64_t>() &&
                 choices <= profileObject.at("maxChoices").get<int64_t>();
    }
    if (!shaped)
        failScoringFormat("Unsupported task shape");

    // The list must be present and an array even for v1, which returns below with the entries
    // unread.
    const json& actualDemand = requiredMember(content, "actualDemand");
    if (!actualDemand.is_array())
        throw json::type_error::create(302, "scoring record demand is not a list", &actualDemand);
    if (versionIndex == 0)
        return;
    const json& demandPrior = profileObject.at("demandPrior");
    // The order of the tests matters: size comes before front, and is_number before get, so an
    // empty list or a demand given as text ends in the failure below and not in undefined
    // behaviour or a type error. The demand must equal the prior with no tolerance: against 0.5, a
    // value of 0.51 fails.
    const bool published = actualDemand.size() == 1 && requiredMember(actualDemand.front(), "language") == language &&
                           requiredMember(actualDemand.front(), "field") == field &&
                           requiredMember(actualDemand.front(), "demand").is_number() &&
                           requiredMember(actualDemand.front(), "demand").get<double>() == demandPrior.get<double>();
    if (!published)
        failScoringFormat("Unpublished task demand");
}

} // namespace zyv
