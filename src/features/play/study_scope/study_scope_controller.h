#pragma once

#include "features/play/study_scope/saved_study_scope.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/async/superseding_requests.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;
class Preferences;
class VocabDeckRepository;

// The learner's active study scope and named saved scopes, stored as JSON text in the
// preferences, with the number of items the active scope matches. Games copy `scope`; only the
// scope screen, the hub and the start-failure panel change it.
class StudyScopeController final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kPlayableThreshold = 10;   // fewer matching items is too small to play
    static inline const QString kActiveKey = QStringLiteral("studyScope.active");
    static inline const QString kSavedKey = QStringLiteral("studyScope.saved");
    static inline const QString kCountFailedText = QStringLiteral("Could not calculate matching terms.");

    StudyScopeController(BibleRepository& corpus, VocabDeckRepository& decks, Preferences& prefs,
                         QObject* parent = nullptr);
    ~StudyScopeController() override;

    // Reads both preferences (unreadable values fall back to the defaults), tells listeners and
    // counts the active scope.
    QCoro::Task<> load();

    const StudyScope& scope() const { return m_scope; }
    std::vector<SavedStudyScope> savedScopes() const { return m_saved; }
    std::optional<int64_t> poolCount() const { return m_poolCount; }
    const std::optional<QString>& poolCountError() const { return m_poolCountError; }
    bool isCountingPool() const { return m_isCountingPool; }
    // A known count under the playable threshold; an unknown count is not too small.
    bool isPoolTooSmall() const { return m_poolCount && *m_poolCount < kPlayableThreshold; }

    // Makes the scope active (at once, before the write), stores it, tells listeners, recounts;
    // completes when the count is done.
    QCoro::Task<> update(StudyScope scope);
    QCoro::Task<> reset();
    // A newer count overtakes an older one: only the newest generation changes what is shown.
    QCoro::Task<> refreshPoolCount();

    // The smallest broadening of the active scope that makes it playable; changes nothing.
    // Counting failures reach the caller.
    QCoro::Task<StudyScope> minimalPlayableBroadening();
    QCoro::Task<StudyScope> applyMinimalPlayableBroadening();

    QCoro::Task<> saveCurrentScope(QString name);
    QCoro::Task<> applySavedScope(SavedStudyScope saved);
    QCoro::Task<> deleteSavedScope(SavedStudyScope saved);

    QString summary() const;

    // The number of items any scope matches (0 for a deck scope without a deck), changing no
    // state and overtaking nothing.
    QCoro::Task<int64_t> poolCountForScope(StudyScope scope);

private:
    QCoro::Task<int64_t> countScope(StudyScope scope, std::optional<SupersedingRequests> group);
    void writeSaved();

    BibleRepository& m_corpus;
    VocabDeckRepository& m_decks;
    Preferences& m_prefs;
    SupersedingRequests m_counts;
    StudyScope m_scope;
    std::vector<SavedStudyScope> m_saved;
    std::optional<int64_t> m_poolCount;
    std::optional<QString> m_poolCountError;
    bool m_isCountingPool = false;
    uint64_t m_poolGeneration = 0;
};

} // namespace zyv
