#pragma once

#include "features/lexicon/lexicon_scope.h"
#include "features/lexicon/lexicon_search_texts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zyv {

class FlowLayout;
class LexiconSearchState;

// The chip area above the results: the wrapping mode row with "Within results" and the undo
// button, the mode's field chips ending with "Advanced", and while Advanced is on the panel with
// the passage scope, match and pattern chips. It keeps no state: every choice goes to the search
// state's settings gate, or to the screen's actions for the scope and the help dialog.
class LexiconSearchChips : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(BibleScopeMode)> setScope;
        std::function<void()> showHelp;
        std::function<void()> undoRefinement;
    };

    LexiconSearchChips(LexiconSearchState& state, Actions actions, QWidget* parent = nullptr);

    // Rebuilds every chip from the state, when what the chips show has changed.
    void rebuild();
    QWidget* advancedPanel() const { return m_advanced; }
    // The stored custom scope text shown on the panel's title line (empty when hidden).
    QString customScopeLine() const;

private:
    void rebuildModeRow();
    void rebuildFieldRow();
    void rebuildAdvanced();

    // What the chips were last built from: selecting a row or paging leaves them as they are.
    struct Shown {
        LexiconSearchMode mode;
        LexiconSearchSettings settings;
        bool within;
        QString withinLabel;   // empty without a current snapshot
        int refinementDepth;
        bool searching;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    QString withinLabel() const;

    LexiconSearchState& m_state;
    Actions m_actions;
    std::optional<Shown> m_shown;
    FlowLayout* m_modeRow = nullptr;
    QHBoxLayout* m_fieldRow = nullptr;
    QWidget* m_advanced = nullptr;
    QLabel* m_customLine = nullptr;
    QHBoxLayout* m_scopeRow = nullptr;
    QHBoxLayout* m_matchRow = nullptr;
    QHBoxLayout* m_patternRow = nullptr;
};

} // namespace zyv
