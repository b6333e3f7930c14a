#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/services/zidiz_answerable_support.h"
#include "features/play/study_scope/study_scope.h"
#include "models/morph_code_interpretation.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;
class LanguageSkillRepository;
class ScoreConsumerPolicy;
class ScoreSnapshotRepository;
class VocabDeckRepository;
class VocabDeckStudyPlanner;

// What the builder draws with. Only the corpus is required; each other source switches on the
// part of selection that needs it (decks, skills, scores).
struct StudyScopePoolDependencies {
    using PracticeTargetsReader = std::function<QCoro::Task<std::optional<PracticeTargetVector>>(ScoreSnapshot)>;
    using AnswerableSupport = std::function<ZidizAnswerableSupport(const StudyScopePoolResult&, const QSet<QString>&)>;
    using BaselineLoader = std::function<QCoro::Task<ScoringBaseline>()>;

    std::shared_ptr<BibleRepository> repository;
    std::shared_ptr<LanguageSkillRepository> languageSkills;
    std::shared_ptr<ScoreSnapshotRepository> scoreSnapshots;
    std::shared_ptr<const ScoreConsumerPolicy> scoreConsumerPolicy;
    std::shared_ptr<VocabDeckRepository> deckRepository;
    std::shared_ptr<VocabDeckStudyPlanner> deckPlanner;
    PracticeTargetsReader practiceTargets;
    // Which items of a pool the four-choice gloss game can ask; without it the score-driven draw of
    // that game considers every item.
    AnswerableSupport answerableSupport;
    // ScoringBaseline::load when empty, once per builder.
    BaselineLoader loadBaseline;
    // Fixes every random choice of a call (tests); otherwise each call seeds its own generators.
    std::optional<uint32_t> seed;
};

// How many deck cards a session of a game practises, and for which skill.
struct PoolSessionContract {
    int count = 0;
    LanguageSkill skill = LanguageSkill::vocabulary;
};

// The one service every game draws its items from: corpus words, lexicon entries or deck cards
// under the learner's study scope, turned into pool items and narrowed to the learner's level.
// Keeps no state between calls but the installed scoring baseline; each pool call runs under a
// score lease and fails with StaleScoreSnapshot when the scores changed meanwhile.
class StudyScopePoolBuilder {
public:
    explicit StudyScopePoolBuilder(StudyScopePoolDependencies dependencies);

    QCoro::Task<StudyScopePoolResult> vocabularyStrongPool(StudyScope scope, int limit, QSet<QString> excludedIds = {},
                                                           bool forZidiz = false) const;
    // 220 items from a builder that knows only the corpus.
    QCoro::Task<StudyScopePoolResult> placementVocabularyPool(StudyScope scope) const;
    QCoro::Task<StudyScopePoolResult> transliterationPool(StudyScope scope, int limit) const;
    QCoro::Task<StudyScopePoolResult> morphologyPool(StudyScope scope, int limit) const;
    // The interpreter rows of the lexicon's or the verses' codes; no lease.
    QCoro::Task<std::vector<MorphCodeInterpretation>> morphologyInterpretations(
        StudyFormSource formSource = StudyFormSource::context) const;
    QCoro::Task<StudyScopePoolResult> contextPool(StudyScope scope) const;
    QCoro::Task<StudyScopePoolResult> contextFormPool(StudyScope scope, int limit) const;
    QCoro::Task<StudyScopePoolResult> properNamePool(StudyScope scope) const;
    QCoro::Task<StudyScopePoolResult> vedorarPatternPool(StudyScope scope) const;
    QCoro::Task<StudyScopePoolResult> colorVocabularyPool(StudyScope scope) const;
    QCoro::Task<StudyScopePoolResult> comprehensionVersePool(StudyScope scope, int limit, bool randomize = false) const;
    // Gloss and root of each Strong key of the pool's source words; no lease.
    QCoro::Task<QHash<QString, QString>> strongGlossesFor(StudyScopePoolResult result) const;
    QCoro::Task<QHash<QString, QString>> strongRootsFor(StudyScopePoolResult result) const;
    // Ten tasks of a pool a game built itself, chosen as the scoped pools choose theirs.
    QCoro::Task<StudyScopePoolResult> selectAnswerableTasks(StudyScope scope, StudyScopePoolResult result) const;
    // The scope with its deck keys filled in, planned for the session game's contract; no lease.
    StudyScope resolveDeckScope(const StudyScope& scope) const;
    // Whether vocabulary pools of the scope are drawn from score-driven practice targets.
    bool usesIndependentVocabularyTargets(const StudyScope& scope) const;

    // Rows asked of the corpus for `limit` items: more when the scope will select adaptively.
    static int fetchSize(const StudyScope& resolved, int limit);
    static std::optional<PoolSessionContract> sessionContract(const std::optional<QString>& sessionGame);
    // The vocabulary items of lexicon entries before any selection: lemma and gloss trimmed, both
    // required, one item per trimmed dstr (else "lexicon:" and its id), the first entry winning.
    static StudyScopePoolResult lexiconVocabularyPool(const std::vector<LexiconEntry>& entries);

    const StudyScopePoolDependencies& dependencies() const { return *m_deps; }

private:
    std::shared_ptr<const StudyScopePoolDependencies> m_deps;
};

} // namespace zyv
