#pragma once

#include "features/play/game_flow/game_result_screen.h"
#include "ui/navigator.h"

#include <QColor>
#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;

namespace zyv {

std::unique_ptr<Route> makeGameReviewRoute(ServiceContainer& services, GameResultArgs args,
                                           std::vector<GameReviewEntry> entries);

// A label colour kept legible on the surface (contrast at least 3): unchanged when it already is,
// else moved in lightness (and saturation) towards legibility, else white on a dark surface and
// black at 87 % opacity on a light one.
QColor legibleReviewColor(const QColor& color, const QColor& surface);

// The deck candidates of the selected entries: one per trimmed lexicon key, the later entry's
// candidate standing where the key came first.
std::vector<VocabDeckCandidate> selectedReviewCandidates(const std::vector<GameReviewEntry>& entries,
                                                         const QSet<QString>& selection);

// The words of a finished game, missed ones first, to open in the lexicon or add to a deck. It
// cannot be popped: every way back leads on to the result screen.
class GameReviewScreen final : public QWidget, public PopGuard {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("gameReview");

    GameReviewScreen(ServiceContainer& services, GameResultArgs args, std::vector<GameReviewEntry> entries,
                     QWidget* parent = nullptr);

    QCoro::Task<bool> willPop() override;

    const std::optional<PlayResultSave>& save() const { return m_args.save; }
    const QSet<QString>& selection() const { return m_selection; }
    void setSelected(const QString& key, bool selected);
    void continueToResults();

private:
    void refreshDeckButton();
    QWidget* section(const QString& title, const QString& icon, bool correct);
    QWidget* tile(const GameReviewEntry& entry);

    ServiceContainer& m_services;
    GameResultArgs m_args;
    std::vector<GameReviewEntry> m_entries;
    QSet<QString> m_selection;
    QPushButton* m_deckButton = nullptr;
    bool m_continued = false;
};

} // namespace zyv
