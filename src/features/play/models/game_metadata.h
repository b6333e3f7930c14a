#pragma once

#include "core/progression/progression_contribution_profile.h"
#include "core/user_data/user_data_enums.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zyv {

// The sections of the play hub, in display order.
enum class GameCategory { reading, vocabulary, morphology, comprehension, context };

// Every catalog game is playable; the earlier values name stages no shipped game is in.
enum class GameImplementationStatus { planned, inProgress, playable };

// How far the learner's study scope governs a game's content.
enum class StudyScopePolicy { required, supported, optional, ignored };

// Which word forms a game draws.
enum class FormSourcePolicy { lexicalOnly, contextOnly, lexicalOrContext, requiredContext, notApplicable };

// Whether a game's resources are ready. Every loader today reports its content local and ready.
enum class GameResourceReadiness { localReady, downloadRequired, unavailable };

// What a game's loader may report beside its content.
struct GameResourceReadinessReport {
    GameResourceReadiness readiness = GameResourceReadiness::localReady;
    QStringList missingResourceIds;
    QStringList messages;
};

QString gameCategoryTitle(GameCategory category);   // "Reading", …
QString studyScopePolicyLabel(StudyScopePolicy policy);   // "Required", …
QString formSourcePolicyLabel(FormSourcePolicy policy);   // "Lexical only", …

// True for the policies under which a game draws verse forms whatever the scope's form source.
bool formSourcePolicyNeedsContext(FormSourcePolicy policy);

// One game of the catalog. An immutable value: the catalog builds them, everyone else copies.
struct GameMetadata {
    QString id;            // "zidiz", "dizo-viz": the key of everything stored per game
    QString title;         // shown in capitals on tiles, the game home and in messages
    GameCategory category = GameCategory::reading;
    QString description;   // what the player does
    QString rationale;     // why it helps
    GameImplementationStatus status = GameImplementationStatus::playable;
    std::vector<BiblicalLanguage> languages;   // in the order hebrew, aramaic, greek
    ProgressionContributionProfile contributionProfile;
    StudyScopePolicy studyScopePolicy = StudyScopePolicy::required;
    FormSourcePolicy formSourcePolicy = FormSourcePolicy::lexicalOnly;
    bool usesAudio = false;
    bool usesRemotePack = false;
    bool requiresDownload = false;
    bool usesLocalSqlite = false;   // false: the content is built in or generated
    QString readinessNote;

    bool operator==(const GameMetadata&) const = default;
};

} // namespace zyv
