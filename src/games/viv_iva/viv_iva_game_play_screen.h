#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_policy.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "games/viv_iva/viv_iva_game.h"
#include "games/viv_iva/viv_iva_visual_data.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace zyv {

struct AnswerChoice;
class RoundGameFrame;
class VivIvaDiagram;

// One study leg of VIV-IVA: its rounds, the visual data they are drawn with, and the selection
// each language's rounds were drawn under.
struct VivIvaLeg {
    std::vector<std::shared_ptr<const VivIvaRound>> rounds;
    std::shared_ptr<const VivIvaVisualData> visualData;
    QString visualDataId;
    std::map<BiblicalLanguage, ScoringSelectionSnapshot> selectionSnapshots;
    std::map<BiblicalLanguage, int> difficultyForLanguage;
};

// VIV-IVA: the English gloss of a preposition and a diagram of its meaning; the learner picks the
// preposition among three of one language, trying until right. The first pick is the evidence.
class VivIvaGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kAdvanceDelay = std::chrono::milliseconds(900);
    static constexpr auto kWrongResetDelay = std::chrono::milliseconds(360);
    static constexpr auto kInstructionDelay = std::chrono::milliseconds(4000);
    static constexpr int kInstructionFadeMs = 180;
    static inline const QString kTaskKind = QStringLiteral("viv-iva.cued-spatial-recognition");
    static inline const QString kInstructionText = QStringLiteral("Choose the preposition that matches the scene.");

    explicit VivIvaGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks = {},
                                  QWidget* parent = nullptr);

    static RoundGamePolicy policy();

    RoundGameController& controller() const;
    RoundGameFrame* frame() const { return m_frame; }
    VivIvaDiagram* diagram() const { return m_diagram; }
    const VivIvaLeg* leg() const;
    const VivIvaRound* round() const;
    bool instructionShown() const { return m_showInstruction; }
    // The answer under the buttons, shown once the round is right.
    bool revealShown() const { return m_revealShown; }
    const std::optional<QString>& wrongMappingId() const { return m_wrongMappingId; }

    // The answer buttons call this with a mapping id.
    void answerMapping(const QString& mappingId);

    // Each language's curriculum level for a leg: the Study Scope's chosen level, else the
    // session's, raised past every level whose mappings left after `excluded` make no round.
    static std::map<BiblicalLanguage, int> levelsFor(const StudyScope& scope, int sessionDifficulty,
                                                     const QSet<QString>& excluded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void scheduleDiagramFit();
    void fitDiagram();
    void decorate(int index, AnswerChoice& choice);
    void answered(bool correct, bool resolved);
    void scheduleInstruction();
    void markActivity();
    void setInstructionShown(bool shown, bool animate);

    RoundGameFrame* m_frame = nullptr;
    QPointer<RoundGameController> m_controller;
    QLabel* m_gloss = nullptr;
    QWidget* m_instructionBox = nullptr;
    QGraphicsOpacityEffect* m_instructionOpacity = nullptr;
    QVariantAnimation* m_instructionFade = nullptr;
    VivIvaDiagram* m_diagram = nullptr;
    QWidget* m_reveal = nullptr;
    QLabel* m_revealForm = nullptr;
    QLabel* m_revealCase = nullptr;
    QLabel* m_revealGloss = nullptr;
    QTimer* m_instructionTimer = nullptr;
    std::optional<QString> m_instructionRoundId;
    bool m_showInstruction = false;
    std::optional<QString> m_wrongMappingId;   // marked red until the reset
    int m_wrongResets = 0;                     // a later wrong pick outlives an earlier reset
    // The meaning of the round shown last, which the next leg does not open with.
    bool m_diagramFitQueued = false;
    bool m_revealShown = false;
    std::shared_ptr<QString> m_lastSemanticId = std::make_shared<QString>();
};

} // namespace zyv
