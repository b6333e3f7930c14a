#pragma once

#include "core/audio/zuzedude_practice_state.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "games/zuzedude/zuzedude_passage_store.h"
#include "games/zuzedude/zuzedude_practice_screen.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/pressable_row.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace zyv {

class BibleAudioService;
class BibleRepository;
class GameLoadGuard;
class LabeledLinearProgressIndicator;
class ServiceContainer;
class ZuzedudePassageBuilder;
class ZuzedudePracticeSummaryCard;

// A passage that the session's deck or installed audio cannot serve; its text is for the learner.
class ZuzedudePassageSelectionException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One way to a passage on the entry screen: icon, bold title, subtitle and a chevron.
class ZuzedudeEntryTile final : public PressableRow {
    Q_OBJECT
public:
    ZuzedudeEntryTile(const QString& icon, const QString& title, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    QString m_icon;
    QLabel* m_glyph = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chevron = nullptr;
};

// ZUZEDUDE's entry: what the game is, three ways to a passage of Hebrew Bible audio (recommended,
// chosen, the last one) and the stored totals. Nothing plays here; the practice page opens above it.
class ZuzedudeGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    explicit ZuzedudeGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~ZuzedudeGamePlayScreen() override;

    // The tiles as the learner taps them.
    void recommendPassage();
    void choosePassage();
    void resumeLastPassage();

    bool checkingSavedPractice() const { return m_checking; }
    bool busy() const { return m_busy; }
    const std::optional<ZuzedudePassage>& lastPassage() const { return m_lastPassage; }
    const std::optional<ZuzedudePracticeState>& practiceState() const { return m_practiceState; }
    ZuzedudeEntryTile* recommendTile() const { return m_recommend; }
    ZuzedudeEntryTile* chooseTile() const { return m_choose; }
    ZuzedudeEntryTile* continueTile() const { return m_continue; }
    ZuzedudePracticeSummaryCard* summaryCard() const { return m_summary; }
    // Which passages have audio on this device; empty until read, or when the device cannot tell.
    QString coverageText() const;
    // The practice page this screen has open, or null.
    ZuzedudePracticeScreen* practicePage() const { return m_practice; }

    // What a practice page is made with beyond its passage (tests script the audio and the clock).
    using PracticeSetup = std::function<void(ZuzedudePracticeArgs&)>;
    void setPracticeSetup(PracticeSetup setup) { m_practiceSetup = std::move(setup); }

    // A practice as seen from outside: nothing is chosen or scored. The recommended passage opens
    // it; its prompt is the verse the practice page is on; leaving the page saves the practice.
    Answers probeAnswers() const override { return Answers::notChosen; }
    const GameSession* probeSession() const override;
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override { return {}; }
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

protected:
    void changeEvent(QEvent* event) override;

signals:
    // After each read of the stored passage and totals.
    void savedPracticeLoaded();

private:
    using Action = std::function<QCoro::Task<>(GameLoadGuard)>;

    bool mounted() const;
    void refresh();
    QWidget* buildNote(QWidget* parent) const;
    void rebuildCards();
    void loadLastPassage();
    void showSnackBar(const QString& text) const;
    StudyScope activeScope() const;
    void withBusy(Action action);
    static QCoro::Task<> runBusy(QPointer<ZuzedudeGamePlayScreen> self, Action action);
    static QCoro::Task<> showCoverage(QPointer<ZuzedudeGamePlayScreen> self);
    static QCoro::Task<> recommend(QPointer<ZuzedudeGamePlayScreen> self, StudyScope scope, GameLoadGuard guard);
    static QCoro::Task<> choose(QPointer<ZuzedudeGamePlayScreen> self, GameLoadGuard guard);
    static QCoro::Task<> resume(QPointer<ZuzedudeGamePlayScreen> self, GameLoadGuard guard);
    static QCoro::Task<> openPassage(QPointer<ZuzedudeGamePlayScreen> self, ZuzedudePassage passage,
                                     GameLoadGuard guard, std::optional<VerseWord> selectedAnchor);
    static QCoro::Task<ZuzedudeNextPassage> nextScopedPassage(QPointer<ZuzedudeGamePlayScreen> self, StudyScope scope);
    QCoro::Task<int> targetVerseCount(StudyScope scope) const;
    ZuzedudePassageBuilder builder() const;
    QString lastPassageKey() const;
    QString practiceStateKey() const;

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    std::shared_ptr<BibleRepository> m_bible;
    PracticeSetup m_practiceSetup;

    std::optional<ZuzedudePassage> m_lastPassage;
    std::optional<ZuzedudePracticeState> m_practiceState;
    bool m_checking = true;
    bool m_busy = false;

    LabeledLinearProgressIndicator* m_progress = nullptr;
    ZuzedudeEntryTile* m_recommend = nullptr;
    ZuzedudeEntryTile* m_choose = nullptr;
    ZuzedudeEntryTile* m_continue = nullptr;
    QLabel* m_coverage = nullptr;
    QVBoxLayout* m_column = nullptr;
    ZuzedudePracticeSummaryCard* m_summary = nullptr;
    QWidget* m_note = nullptr;
    QColor m_builtScheme;
    QTimer* m_restyle = nullptr;
    QPointer<ZuzedudePracticeScreen> m_practice;
    bool m_probeRecommended = false;
    // The last message this screen showed, taken down when the practice page opens over it.
    mutable QString m_shownSnack;
};

// Whether a study scope can be served from Hebrew Bible audio: a deck, all languages or Hebrew.
bool zuzedudeScopeAllowsHebrewAudio(const StudyScope& scope);

// The lines of the game home's statistics card: the stored practice totals of the current learner.
QStringList zuzedudeHomeStatLines(ServiceContainer& services);

} // namespace zyv
