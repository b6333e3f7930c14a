#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "games/do_du_do/do_du_do_leg.h"
#include "games/do_du_do/mi_ma_mu_game.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class AppButton;
class FlowLayout;
class GameSession;
class GameStatusBar;
class LabeledLinearProgressIndicator;
class ServiceContainer;

// What a test may set: the clock of the speed bonus, the pools and the draws.
struct DoDuDoScreenOptions {
    std::function<std::chrono::milliseconds()> clock;   // default: a steady clock
    std::optional<DoDuDoPoolSource> pools;              // default: the container's pool builder
    std::optional<uint32_t> seed;
};

// One loaded leg and the session it counts in.
struct DoDuDoLoadResult {
    std::shared_ptr<GameSession> session;
    std::vector<DoDuDoRound> rounds;
};

// A square letter tile: used, refused or open.
class DoDuDoLetterTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 54;
    enum class Mark { none, used, refused };

    DoDuDoLetterTile(DoDuDoTile tile, QWidget* parent = nullptr);
    const DoDuDoTile& tile() const { return m_tile; }
    Mark mark() const { return m_mark; }
    void setMark(Mark mark);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DoDuDoTile m_tile;
    Mark m_mark = Mark::none;
};

// One box of the answer: the letter placed there, or nothing yet.
class DoDuDoAnswerSlot final : public QWidget {
    Q_OBJECT
public:
    explicit DoDuDoAnswerSlot(QWidget* parent = nullptr);
    void setLetter(const QString& letter);
    const QString& letter() const { return m_letter; }
    QSize sizeHint() const override { return {34, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_letter;
};

// The English name once spelled, parentheses and all.
class DoDuDoAnswerReveal final : public QWidget {
    Q_OBJECT
public:
    explicit DoDuDoAnswerReveal(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// DO-DU-DO: a proper name or a book name in its original language, spelled in English from its
// own letters as shuffled tiles; a wrong letter is refused and may cost points. Play mode ends
// after the leg's last name; study mode goes on from leg to leg, leaving out the names solved.
class DoDuDoGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static inline const QString kTapToContinue = QStringLiteral("Tap to continue");
    static inline const QString kStudyLabel = QStringLiteral("Study mode");
    static inline const QString kStudyLoadingLabel = QStringLiteral("Loading next study prompts...");

    explicit DoDuDoGamePlayScreen(const GameBuildArgs& args, DoDuDoScreenOptions options = {});
    ~DoDuDoGamePlayScreen() override;

    // State, for the tests.
    const DoDuDoLoadResult* result() const { return m_result.get(); }
    GameSession* session() const;
    const DoDuDoRound* round() const;
    int roundIndex() const { return m_roundIndex; }
    QString builtAnswer() const { return m_built.join(QString()); }
    const QStringList& usedTiles() const { return m_used; }
    const QSet<QString>& wrongTiles() const { return m_wrong; }
    const QSet<int>& penalisedPositions() const { return m_penalised; }
    const QSet<QString>& solvedRoundIds() const { return *m_solvedIds; }
    bool solved() const { return m_solved; }
    bool finished() const { return m_finished; }
    bool loadingNextLeg() const { return m_loadingNext; }
    bool placeIndexLoaded() const { return m_placeIndex.has_value(); }
    QString startFailure() const;

    AppButton* backspaceButton() const { return m_backspace; }
    QToolButton* mapPin() const { return m_pin; }
    DoDuDoAnswerReveal* reveal() const { return m_reveal; }
    QLabel* studyLabel() const { return m_studyLabel; }
    GameStatusBar* statusBar() const { return m_status; }
    std::vector<DoDuDoLetterTile*> tiles() const { return m_tiles; }
    std::vector<DoDuDoAnswerSlot*> slotBoxes() const { return m_slots; }
    // The tiles of each shown row.
    std::vector<int> tileRowLengths() const { return m_rowLengths; }

    // What the learner does.
    void selectTile(const DoDuDoTile& tile);
    void backspace();
    void advance();
    void openMap();

    // The spelling seen from outside: the name to spell and one open tile of each letter, right
    // when it is the letter the next box takes. A name counts as answered once it is spelled.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<std::shared_ptr<DoDuDoLoadResult>> load(QPointer<DoDuDoGamePlayScreen> self);
    static QCoro::Task<> runFirstLoad(QPointer<DoDuDoGamePlayScreen> self);
    static QCoro::Task<> runPlaceIndex(QPointer<DoDuDoGamePlayScreen> self);
    static QCoro::Task<> loadNextStudyLeg(QPointer<DoDuDoGamePlayScreen> self);

    bool mounted() const;
    GameHookContext context();
    std::chrono::milliseconds now() const;
    // The letter the next box takes; empty once the name is spelled.
    QString nextLetter() const;
    void resetRound();
    void finish();
    QWidget* buildGameView();
    void rebuildRound();
    void layoutTiles();
    void refresh();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    DoDuDoScreenOptions m_options;
    std::mt19937 m_random;

    std::shared_ptr<DoDuDoLoadResult> m_result;
    std::optional<DoDuDoMapPlaceIndex> m_placeIndex;
    int m_roundIndex = 0;
    QStringList m_used;
    QSet<QString> m_wrong;
    QSet<int> m_penalised;
    StudyExclusions m_solvedIds = std::make_shared<QSet<QString>>();
    QStringList m_built;
    bool m_solved = false;
    bool m_finished = false;
    bool m_loadingNext = false;
    std::chrono::milliseconds m_roundStart{0};

    GameScreenFrame m_frame;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    LabeledLinearProgressIndicator* m_legProgress = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_kind = nullptr;
    QHBoxLayout* m_kindRow = nullptr;
    QPointer<QWidget> m_reference;
    QLabel* m_separator = nullptr;
    QToolButton* m_pin = nullptr;
    QWidget* m_slotBox = nullptr;
    FlowLayout* m_slotFlow = nullptr;
    std::vector<DoDuDoAnswerSlot*> m_slots;
    AppButton* m_backspace = nullptr;
    QWidget* m_tileBox = nullptr;
    QVBoxLayout* m_tileRows = nullptr;
    std::vector<DoDuDoLetterTile*> m_tiles;
    std::vector<int> m_rowLengths;
    DoDuDoAnswerReveal* m_reveal = nullptr;
    QLabel* m_tapHint = nullptr;
    QString m_roundShown;   // the round id the widgets were made for
};

} // namespace zyv
