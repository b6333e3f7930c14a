/*
 * Declares the pages of the placement test as functions that turn the given state into a new
 * widget, which the caller owns. Callbacks report what the user does, and a change of state is
 * shown by building another page.
 */
#pragma once

#include "features/play/placement/placement_test_screen.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QWidget;

namespace zyv::placementviews {

// The field title: "Hebrew Reading".
QString fieldTitle(BiblicalLanguage language, LanguageSkill skill);

QWidget* setupView(const std::set<BiblicalLanguage>& languages, const std::set<LanguageSkill>& skills,
                   bool provisionalScoring, bool comprehensionAvailable,
                   std::function<void(BiblicalLanguage, bool)> onLanguage, std::function<void(LanguageSkill, bool)> onSkill,
                   std::function<void()> onBegin);

// Holds what roundView() needs for one build.
struct RoundViewInput {
    PlacementSegment segment;
    // Both pointers are borrowed and read only during the call; either may be null.
    const PlacementRound* round = nullptr;
    const PlacementEstimator* estimator = nullptr;
    bool loading = false;
    std::optional<QString> error;
    // Once this is set, the choices are disabled and the matching one is highlighted.
    std::optional<QString> selectedChoice;
    int position = 1;
    int count = 1;
    std::function<void(const QString&)> onAnswer;
    std::function<void()> onRetry;
    std::function<void()> onSkip;
    std::function<void()> onQuit;
};
QWidget* roundView(const RoundViewInput& input);

QWidget* segmentTransitionView(const PlacementCompletedSegment& completed,
                               const std::vector<PlacementSentenceReview>& review, bool provisionalField, int position,
                               int count, std::function<void()> onContinue, std::function<void()> onRetake,
                               std::function<void()> onSkipRemaining);

// Uses the outcome if it has a view, and otherwise the changes.
QWidget* completeView(const std::vector<PlacementScoreChange>& changes, const std::optional<ScoreSnapshot>& snapshot,
                      const std::optional<PlacementScoreApplicationOutcome>& outcome, std::function<void()> onDone);

QWidget* signedOutMessage();
QWidget* saveFailed(std::function<void()> onRetry);

} // namespace zyv::placementviews
