#pragma once

#include "features/play/study_scope/study_scope_focus.h"
#include "models/morph_code_interpretation.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class ScopeChipGroup;

// A row of morphology values that occur in the corpus under the rest of the scope: "All", then one
// chip per value, most frequent first. It asks the corpus again each time it is refreshed; the
// values of the last answer stay shown until the newest answer comes, older answers are dropped.
// Hidden while it has no values and nothing is selected.
class MorphOptionRow final : public QWidget {
public:
    MorphOptionRow(BibleRepository* repository, const QString& label, MorphDimension dimension,
                   std::function<void(QStringList)> onChanged, QWidget* parent = nullptr);

    void refresh(const QStringList& selected, const StudyScopeFilter& filter);

    MorphDimension dimension() const { return m_dimension; }
    const std::vector<MorphFilterOption>& options() const { return m_options; }
    ScopeChipGroup* chips() const { return m_chips; }

private:
    void redraw();
    void tap(int index, bool selects);

    BibleRepository* m_repository;
    MorphDimension m_dimension;
    std::function<void(QStringList)> m_onChanged;
    ScopeChipGroup* m_chips;
    QStringList m_selected;
    std::vector<MorphFilterOption> m_options;
    uint64_t m_generation = 0;
};

// The focus section: language, part of speech, the proper-noun switch and, folded away at first,
// the detailed morphology rows and the pattern field. Holds no scope: it shows the one it is given
// and hands every change to `onUpdate` as a new scope made from it.
class StudyScopeFocusBuilder final : public QWidget {
public:
    StudyScopeFocusBuilder(BibleRepository* repository, std::function<void(StudyScope)> onUpdate,
                           QWidget* parent = nullptr);

    void refresh(const StudyScope& scope, std::vector<MorphRow> rows);

    MorphOptionRow* languageRow() const { return m_language; }
    ScopeChipGroup* partOfSpeechChips() const { return m_partsOfSpeech; }
    QCheckBox* excludeProperNouns() const { return m_exclude; }
    const std::vector<MorphOptionRow*>& detailRows() const { return m_detailRows; }
    QLineEdit* patternField() const { return m_pattern; }
    QString detailSummary() const;
    bool isDetailExpanded() const;
    void setDetailExpanded(bool expanded);

private:
    void rebuildDetailRows();

    BibleRepository* m_repository;
    std::function<void(StudyScope)> m_onUpdate;
    StudyScope m_scope;
    std::vector<MorphRow> m_rows;
    QStringList m_rowLabels;
    MorphOptionRow* m_language = nullptr;
    ScopeChipGroup* m_partsOfSpeech = nullptr;
    QCheckBox* m_exclude = nullptr;
    QToolButton* m_detailHeader = nullptr;
    QLabel* m_detailSummary = nullptr;
    QWidget* m_detailBody = nullptr;
    QVBoxLayout* m_detailRowsLayout = nullptr;
    std::vector<MorphOptionRow*> m_detailRows;
    QLineEdit* m_pattern = nullptr;
    std::optional<QString> m_lastPattern;
};

} // namespace zyv
