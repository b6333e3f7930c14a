#pragma once

#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What the morphology source itself says about its pinned codes: the constant knowledge the
// DikDuk step audits judge a step against. Built once into the program; every lookup is an exact,
// case-sensitive key. Source keys join the source system and the code: "NT_WORD|G:A-APF".
namespace zyv::dik_duk_tables {

// One row of the notation rule table.
struct NotationRule {
    QString gradedCode;       // the choice code a step must grade as correct under this rule
    QString kind;
    QStringList notations;    // "Case=Accusative"
    QStringList acceptedLabels;   // labels that name the notation literally; may be empty
};

// The literal roles of one Greek code, with the source's full definition.
struct GreekLiteralRole {
    int classifierId = 0;
    QString definition;
    std::vector<std::pair<QString, QString>> encodedRoles;   // dimension name -> letter, in order
    QStringList conflictingDimensions;
    std::vector<std::pair<QString, QString>> cues;            // "source_qualifier", "original_language_cue"
};

std::optional<int> classifierId(const QString& sourceKey);
// Feature keys add the feature name: "NT_WORD|G:A-APF|case".
std::optional<int> featureRuleRow(const QString& featureKey);
const NotationRule* notationRule(int row);
bool isConflictingDefinitionCode(const QString& sourceKey);
// Choice keys: "NT_WORD|G|A|case|A" (part of speech "*" for the feature part_of_speech).
const QStringList* choiceNotations(const QString& choiceKey);
const QStringList* choiceLabels(const QString& choiceKey);
const GreekLiteralRole* greekLiteralRole(const QString& sourceKey);
// The label the installed interpreter gives a choice code, keyed "NT_WORD|G|*|partOfSpeech|V":
// the label resolver's own qualified table, so the audits judge by what the learner was shown.
std::optional<QString> installedChoiceLabel(const QString& key);

// The whole tables, for counting and hashing.
const std::vector<NotationRule>& notationRules();
const QHash<QString, int>& featureRuleIndex();
const QStringList& conflictingDefinitionCodes();   // byte order
QStringList choiceKeys();                          // byte order
std::vector<QString> greekLiteralRoleKeys();       // byte order
const std::vector<std::pair<QString, QString>>& installedChoiceLabels();

// The digests that stand for the tables in the audits' fingerprints: the SHA-256 of the scoring
// JSON text of `featureNotationTablesJson` and of `greekRoleTableJson`.
inline constexpr const char* kFeatureNotationTableDigest =
    "91dbf0a1fd62e508cccc83813f0783da37cf64c6edfcba1b97ef5e3b2ee04807";
inline constexpr const char* kGreekRoleTableDigest =
    "a979ec7c0dd6da0890a8d47dfdb126bd263700bae1e5fd28429dba2a89e75738";
json featureNotationTablesJson();
json greekRoleTableJson();

} // namespace zyv::dik_duk_tables
