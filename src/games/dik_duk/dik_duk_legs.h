#pragma once

#include "features/play/parse_steps/dik_duk_morphology_proposal.h"
#include "features/play/parse_steps/dik_duk_response_allocation.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "models/verse_word.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ServiceContainer;
class StudyScopePoolBuilder;

// One built leg: its round set (the rounds are the leg's, in play order), and what the answers
// of its steps are judged against.
struct DikDukLeg {
    DikDukRoundSet roundSet;
    std::optional<ScoringSelectionSnapshot> selectionSnapshot;
    StudyFormSource formSource = StudyFormSource::context;
    std::shared_ptr<const DikDukMorphologyProposal> proposal;
    std::shared_ptr<const DikDukAnswerableSupport> support;   // none without an evidence service
};

// Builds DIK-DUK's legs for one screen: draws the morphology pool (or the forms of one Strong's
// entry), makes rounds, orders them by the learner's practice level and keeps at most eight, or
// lets the deck planner pick them. The pinned proposal loads once, with the first leg built while
// an evidence service is registered, and serves every later leg.
class DikDukLegs {
public:
    static constexpr int kPoolSize = 240;
    static constexpr int kDeckItemsPerLeg = 8;

    using ProposalLoader = std::function<QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>>()>;

    struct Options {
        ProposalLoader loadProposal;      // default: the installed assets
        std::optional<uint32_t> seed;     // each leg's draws from seed + leg number
    };

    explicit DikDukLegs(ServiceContainer& services, Options options = {});

    // `exclusions`: round ids to leave out (ignored with word focus). Throws what the pool
    // builder, the round builder, the deck planner and the score consumer throw; StaleScoreSnapshot
    // when the screen left the page before deck scheduling.
    QCoro::Task<DikDukLeg> build(GameHookContext context, std::optional<QString> focusKey, StudyScope scope,
                                 QSet<QString> exclusions) const;

    // Whether the proposal's loading was started (with the first leg built with evidence).
    bool proposalRequested() const { return m_state->proposal.isValid(); }
    int legsBuilt() const { return m_state->legs; }

    // The word-focus pool: the context forms of one Strong's entry within the scope, one item per
    // consonantal text and code, their codes alternating.
    static QCoro::Task<StudyScopePoolResult> focusedMorphologyPool(const StudyScopePoolBuilder& pools,
                                                                   StudyScope scope, QString strongsKey);
    static std::vector<VerseWord> wordFocusOrder(const std::vector<VerseWord>& words);
    // The bare consonantal (or Greek letter) text: points, accents, punctuation and blanks dropped.
    static QString normalizedWordFocusPrompt(const QString& text);
    static std::map<MorphLabelDimension, QSet<QString>> prefilledCodesByDimension(const StudyScope& scope);
    static QSet<QString> singleScopedCodes(const QStringList& codes);
    static std::optional<QString> singleLanguageCode(const StudyScope& scope);

    // The smallest |weight − target| over the round's measurable weighted steps; infinity when
    // none counts.
    static double practiceDistance(const DikDukRound& round, double target, StudyFormSource formSource,
                                   const DikDukMorphologyProposal* proposal);
    static double practiceDistance(const std::vector<DikDukMorphologyDiagnostic>& diagnostics, double target);

private:
    struct State {
        SharedTask<std::shared_ptr<const DikDukMorphologyProposal>> proposal;
        // By form source: the interpreter rows' resolver, kept with what it resolved for the next legs.
        std::shared_ptr<const MorphLabelResolver> resolvers[2];
        int legs = 0;
    };

    static QCoro::Task<DikDukLeg> run(ServiceContainer& services, Options options, std::shared_ptr<State> state,
                                      GameHookContext context, std::optional<QString> focusKey, StudyScope scope,
                                      QSet<QString> exclusions);

    ServiceContainer& m_services;
    Options m_options;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zyv
