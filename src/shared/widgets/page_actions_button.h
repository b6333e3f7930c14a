#pragma once

#include "core/suggestions/user_suggestion.h"
#include "shared/widgets/content_action_target.h"

#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

// Page actions copy exactly as the content menu does.
using PageActionCopyOption = ContentActionCopyOption;

// One thing a page is about (the lesson, a topic, a map entity, a lexicon entry, a word pool).
struct PageActionTarget {
    QString label;
    QString appLink;   // may be empty
    // The link now, when it changes while the page is shown (a lesson at the video's moment).
    std::function<std::optional<QString>()> appLinkResolver;
    std::vector<PageActionCopyOption> copyOptions;
    std::function<void()> onOpen;
    QString openLabel = QStringLiteral("Open");
    SuggestionType suggestionType = SuggestionType::other;
    QString icon = QStringLiteral("link");

    // The resolver's link when it gives one, else `appLink`.
    QString resolveAppLink() const;
};

// The header button that acts on the page as a whole: a sheet with one tile per target that has a
// link, offering copy, open, discuss and (when allowed) suggest. Takes no space while no target
// has a link.
class PageActionsButton : public QToolButton {
    Q_OBJECT
public:
    explicit PageActionsButton(std::vector<PageActionTarget> targets, std::optional<QString> tooltip = std::nullopt,
                               bool allowSuggestions = false, std::function<void()> onBeforeAction = {},
                               QWidget* parent = nullptr);

    void setTargets(std::vector<PageActionTarget> targets);
    const std::vector<PageActionTarget>& targets() const { return m_targets; }
    // The targets listed now: those whose link is not blank, in order.
    std::vector<PageActionTarget> visibleTargets() const;

    // Opens the sheet for the visible targets (what a press does).
    void showActions();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshIcon();

    std::vector<PageActionTarget> m_targets;
    bool m_allowSuggestions;
    std::function<void()> m_onBeforeAction;
};

// Paints `button` as a header's tonal round button: a tint of the accent behind its icon, stronger
// under the pointer and while pressed, ringed while it has the focus.
void paintTonalRoundButton(QToolButton& button);

// The texts a stored suggestion's status is confirmed with.
QString suggestionSavedMessage(SuggestionStatus status);

} // namespace zyv
