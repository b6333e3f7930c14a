#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/round_game_controller.h"
#include "games/zidiz/zidiz_game.h"
#include "games/zidiz/zidiz_practice_selection.h"
#include "games/zidiz/zidiz_verse_game.h"
#include "platform/json/json.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace zyv {

class AppButton;
class BibleRepository;
class CatalogAssignmentPrompt;
class ScoringEvidenceSyncService;
class ScoringSessionBuffer;
class VersePassageLoader;
class VerseWordStrip;
class RoundGameFrame;
class SeeExampleButton;
class ZidizReviewCard;
class ZidizReviewLoads;

// One vocabulary leg of Zidiz: its questions in asking order (kept in place, the practice
// selection knows them by identity) and the practice draws they answer.
struct ZidizLeg {
    std::vector<ZidizRound> rounds;
    std::optional<ZidizPracticeSelection> practiceSelection;
};

// Zidiz's departures from the round skeleton: first tries only, a busy guard, tries until right,
// timed points on a right first try and the fixed ones after a miss, "I don't know" as a give-up.
RoundGamePolicy zidizPolicy(GamePlayMode mode);

// The Zidiz screen: one original-language word, four English glosses, "I don't know", the word's
// lexicon, and after a miss or "I don't know" a review card in place of the choices.
class ZidizGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAdvanceDelay{1000};
    static constexpr int kRoundsPerLeg = 10;
    static constexpr int kPoolSize = 240;
    static inline const QString kDontKnowText = QStringLiteral("I don't know");
    static inline const QString kVerseFailedText =
        QStringLiteral("Unable to save the completed verse. Your answers are retained. Retry to continue.");
    static inline const QString kNextVerseFailedText =
        QStringLiteral("Unable to continue to the next verse. Your completed answers are retained. Retry to continue.");
    static inline const QString kStaleNextLegText =
        QStringLiteral("Your score or account data changed while preparing the next session. Retry to continue.");
    static inline const QString kNextLegFailedText =
        QStringLiteral("This session was saved, but the next session could not load. Retry to continue.");
    static inline const QString kLegNotSavedText =
        QStringLiteral("This session could not be saved. Your pending answers are retained. Retry to continue.");
    static inline const QString kOwnerChangedText = QStringLiteral("The account changed while preparing the passage.");
    static inline const QString kOwnerChangedBeforeSaveText =
        QStringLiteral("The account changed before passage progress could be saved.");

    // The scoring sync service the probe hooks ask; by default the container's, when registered.
    using SyncServiceSource = std::function<ScoringEvidenceSyncService*()>;

    explicit ZidizGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks = {},
                                 SyncServiceSource syncService = {});
    ~ZidizGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    // The shown question, or null.
    const ZidizRound* round() const;
    const ZidizLeg* leg() const;
    bool revealedByDontKnow() const { return m_revealedByDontKnow; }
    bool showsReview() const;
    std::vector<GameReviewEntry> reviewEntries() const;
    ZidizReviewLoads* reviewLoads() const { return m_reviewLoads; }
    QLabel* promptLabel() const { return m_prompt; }
    ZidizReviewCard* reviewCard() const { return m_review; }
    SeeExampleButton* exampleButton() const { return m_example; }

    // A server-chosen question shown before the first round of a study leg, while it lasts.
    const std::optional<json>& catalogAssignment() const { return m_catalogAssignment; }
    CatalogAssignmentPrompt* catalogPrompt() const { return m_catalogPrompt; }

    bool verseMode() const { return m_verseSelection.has_value(); }
    const std::optional<ZidizVerse>& currentVerse() const { return m_currentVerse; }
    bool passageComplete() const { return m_passageComplete; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    // "I don't know" (or a tap on the word).
    void revealDontKnow();
    // "Continue" under a verse word that has no fair alternatives: on without points.
    void skipUnassessedWord();
    // A tap on the settled choice: on at once.
    void skipAdvanceDelay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<RoundGameRounds> buildLeg(QPointer<ZidizGamePlayScreen> self, RoundGameLegRequest request);
    static QCoro::Task<RoundGameRounds> buildVerseLeg(QPointer<ZidizGamePlayScreen> self, StudyScope scope);
    static QCoro::Task<bool> nextStudyVerse(QPointer<ZidizGamePlayScreen> self);
    static QCoro::Task<> completePlayVerse(QPointer<ZidizGamePlayScreen> self);
    static QCoro::Task<> prepareProbeContext(QPointer<ZidizGamePlayScreen> self,
                                             std::shared_ptr<ScoringSessionBuffer> buffer, bool deckPractice);
    static QCoro::Task<> reportProbeReady(QPointer<ZidizGamePlayScreen> self,
                                          std::shared_ptr<ScoringSessionBuffer> buffer, QString presentation,
                                          QString prompt, QStringList choices);
    ScoringEvidenceSyncService* syncService() const;
    void promptRendered();
    void refreshCatalogPrompt();
    void studyLegFailed(std::exception_ptr error, const GameSession& previous, std::function<void()> retry);
    void saveVerseProgress(const std::optional<PassageReference>& verse);
    bool mounted() const;
    void refreshVerse(const ZidizRound& shown);
    QCoro::Task<std::vector<ZidizRound>> withReferencesAndContext(std::vector<ZidizRound> rounds) const;
    std::optional<RoundGameCapture> captureFor(size_t index, std::optional<bool> correct);
    void onAnswered(bool correct, bool resolved);
    void onGaveUp();
    void recordReviewEntry(const ZidizRound& round, bool correct);
    void recordStudyQuestion(bool correct, bool assisted = false);
    std::optional<VocabDeckCandidate> vocabCandidate(const ZidizRound& round, const QString& key) const;
    void continueFromReview();
    void openLexicon(const QString& key);
    void markAssisted();
    void exampleOpened();
    void exampleClosed(std::chrono::milliseconds spent);
    void holdStudyHelp();
    void syncRound();
    void refresh();

    ServiceContainer& m_services;
    GameMetadata m_game;
    GamePlayMode m_mode;
    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    std::shared_ptr<BibleRepository> m_repository;
    SyncServiceSource m_syncService;
    std::optional<json> m_catalogAssignment;
    CatalogAssignmentPrompt* m_catalogPrompt = nullptr;   // a child, gone with its continue
    ZidizReviewLoads* m_reviewLoads = nullptr;

    // Verse mode.
    std::optional<ZidizVerseSelection> m_verseSelection;
    std::shared_ptr<VersePassageLoader> m_loader;
    StudyScope m_passageScope;
    std::optional<ZidizVerse> m_currentVerse;
    std::optional<PassageReference> m_verseCursor;
    std::optional<QString> m_cursorOwner;
    bool m_cursorResolved = false;
    bool m_passageComplete = false;
    std::optional<PlayResultSave> m_playSaveResult;
    std::shared_ptr<const GameResult> m_playResult;
    std::optional<QString> m_errorText;
    // Repeats the failed move to the next study leg or verse; none: the controller's own advance.
    std::function<void()> m_retryMove;
    VerseWordStrip* m_strip = nullptr;
    QString m_stripVerse;
    QWidget* m_unassessed = nullptr;
    QLabel* m_meaning = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_complete = nullptr;

    QWidget* m_promptBox = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_reference = nullptr;
    ZidizReviewCard* m_review = nullptr;
    AppButton* m_dontKnow = nullptr;
    AppButton* m_lexicon = nullptr;
    SeeExampleButton* m_example = nullptr;
    // The leg (its session) and question an example visit started from: its time goes back to them only.
    const void* m_exampleLeg = nullptr;
    int m_exampleIndex = -1;

    // The round the per-round fields below belong to.
    const void* m_shownLeg = nullptr;
    int m_shownIndex = -1;
    bool m_revealedByDontKnow = false;
    QSet<QString> m_assessedRoundIds;
    QStringList m_reviewOrder;
    QHash<QString, GameReviewEntry> m_reviewEntries;
};

} // namespace zyv
