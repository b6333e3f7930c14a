/*
 * Draws the focus part of a study scope and reports edits through a callback. Data goes round in
 * one direction: refresh stores the scope and redraws the controls, a tap or edit builds a new
 * scope from that copy and hands it to m_onUpdate, and the new state shows once the owner calls
 * refresh with it. Chip rows fetch their values asynchronously, so each numbers its requests and
 * ignores answers that are no longer the latest. Detail rows are built from the MorphRow list and
 * are queried only while their section is unfolded.
 */
#include "features/play/study_scope/study_scope_focus_builder.h"

#include "data/bible_repository.h"
#include "features/play/study_scope/study_scope_widgets.h"
#include "platform/async/spawn.h"
#include "shared/widgets/themed_icon.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Stands apart from the widget because a row may be deleted while its query runs: the QPointer is
// null then and the answer is dropped. The repository is a plain pointer and must outlive the
// query. The caller passes apply as a lambda written inside MorphOptionRow, which gives it access
// to the private members.
QCoro::Task<> loadOptions(QPointer<MorphOptionRow> row, BibleRepository* repository, MorphDimension dimension,
                          StudyScopeFilter filter, uint64_t generation,
                          std::function<void(MorphOptionRow&, uint64_t, std::vector<MorphFilterOption>)> apply)
{
    std::vector<MorphFilterOption> options;
    try {
        options = co_await repository->morphFilterOptions(dimension, std::move(filter));
    } catch (const std::exception&) {
        // A failed query shows the row as if the corpus had no values for it.
        options.clear();
    }
    if (row)
        apply(*row, generation, std::move(options));
}

} // namespace

MorphOptionRow::MorphOptionRow(BibleRepository* repository, const QString& label, MorphDimension dimension,
                               std::function<void(QStringList)> onChanged, QWidget* parent)
    : QWidget(parent), m_repository(repository), m_dimension(dimension), m_onChanged(std::move(onChanged)),
      m_chips(new ScopeChipGroup(ScopeChipGroup::Flow::scroll, this))
{
    setObjectName(u"morphRow:"_s + label);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    column->addWidget(scopeRowLabel(label, this));
    column->addWidget(m_chips);
    m_chips->setOnTapped([this](int index, bool selects) { tap(index, selects); });
    // Hidden until a redraw finds a value or a selection to show.
    setVisible(false);
}

void MorphOptionRow::refresh(const QStringList& selected, const StudyScopeFilter& filter)
{
    m_selected = selected;
    // The new selection shows at once over the old values, before the corpus answers.
    redraw();
    if (!m_repository)
        return;
    // Each request carries the number it was started with. If requests 4 and 5 overlap and 4
    // answers last, m_generation is 5 by then and the late answer is ignored.
    spawn(loadOptions(this, m_repository, m_dimension, filter, ++m_generation,
                      [](MorphOptionRow& row, uint64_t generation, std::vector<MorphFilterOption> options) {
                          if (generation != row.m_generation)
                              return;   // a newer refresh asked again meanwhile
                          row.m_options = std::move(options);
                          row.redraw();
                      }),
          "morphology options");
}

void MorphOptionRow::redraw()
{
    // A selected code keeps the row visible even when the corpus offers no values, so that All
    // remains there to clear it.
    if (m_options.empty() && m_selected.isEmpty()) {
        setVisible(false);
        return;
    }
    QStringList labels{u"All"_s};
    QList<bool> selected{m_selected.isEmpty()};
    for (const auto& option : m_options) {
        labels << option.label;
        // A selected code that is not among the options gets no chip; in that case neither a value
        // nor All is marked.
        selected << m_selected.contains(option.code);
    }
    m_chips->setChips(labels, selected);
    setVisible(true);
}

void MorphOptionRow::tap(int index, bool selects)
{
    // Chip 0 is All, so the values start at 1: chip 2 stands for m_options[1]. An empty list asks
    // the owner to clear the selection.
    if (index == 0) {
        m_onChanged({});
        return;
    }
    if (index - 1 < int(m_options.size()))
        m_onChanged(toggledCodes(m_selected, m_options[size_t(index - 1)].code, selects));
}

StudyScopeFocusBuilder::StudyScopeFocusBuilder(BibleRepository* repository, std::function<void(StudyScope)> onUpdate,
                                               QWidget* parent)
    : QWidget(parent), m_repository(repository), m_onUpdate(std::move(onUpdate))
{
    setObjectName(u"studyScopeFocusBuilder"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The callback reads m_scope when a chip is tapped, so the change builds on the scope of the
    // latest refresh.
    m_language = new MorphOptionRow(repository, u"Language"_s, MorphDimension::language,
                                    [this](QStringList codes) { m_onUpdate(withLanguages(m_scope, codes)); }, this);
    column->addWidget(m_language);

    auto* partsOfSpeech = new QWidget(this);
    partsOfSpeech->setObjectName(u"partOfSpeechRow"_s);
    auto* partsColumn = new QVBoxLayout(partsOfSpeech);
    partsColumn->setContentsMargins(0, 4, 0, 0);
    partsColumn->setSpacing(6);
    partsColumn->addWidget(scopeRowLabel(u"Part of speech"_s, partsOfSpeech));
    m_partsOfSpeech = new ScopeChipGroup(ScopeChipGroup::Flow::wrap, partsOfSpeech);
    m_partsOfSpeech->setOnTapped([this](int index, bool selects) {
        if (index == 0) {
            m_onUpdate(withPartsOfSpeech(m_scope, {}));
            return;
        }
        // Index 0 has been handled, so chip 3 is entry 2, Verbs. The chips are made from the same
        // list in refresh, which keeps the index in range.
        const QString& code = partOfSpeechChoices()[size_t(index - 1)].code;
        m_onUpdate(withPartsOfSpeech(m_scope, toggledCodes(partOfSpeechSelection(m_scope), code, selects)));
    });
    partsColumn->addWidget(m_partsOfSpeech);
    column->addWidget(partsOfSpeech);

    auto* excludeRow = new QWidget(this);
    auto* excludeColumn = new QVBoxLayout(excludeRow);
    excludeColumn->setContentsMargins(0, 4, 0, 0);
    excludeColumn->setSpacing(2);
    m_exclude = new QCheckBox(u"Exclude proper nouns"_s, excludeRow);
    m_exclude->setObjectName(u"excludeProperNouns"_s);
    // clicked is emitted for the user's action and not by setChecked, so a refresh does not come
    // back as an edit.
    connect(m_exclude, &QCheckBox::clicked, this, [this](bool on) { m_onUpdate(withExcludeProperNouns(m_scope, on)); });
    excludeColumn->addWidget(m_exclude);
    excludeColumn->addWidget(scopeNote(u"Names of people, places, gentilic, geography"_s, excludeRow));
    column->addWidget(excludeRow);

    m_detailHeader = new QToolButton(this);
    m_detailHeader->setObjectName(u"detailedMorphologyHeader"_s);
    m_detailHeader->setText(u"Detailed morphology"_s);
    m_detailHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_detailHeader->setAutoRaise(true);
    QFont headerFont = m_detailHeader->font();
    headerFont.setPixelSize(14);
    headerFont.setWeight(QFont::Medium);
    m_detailHeader->setFont(headerFont);
    setThemedIcon(m_detailHeader, u"expand_more"_s, 20);
    column->addWidget(m_detailHeader);
    m_detailSummary = scopeNote(QString(), this);
    m_detailSummary->setObjectName(u"detailedMorphologySummary"_s);
    column->addWidget(m_detailSummary);

    m_detailBody = new QWidget(this);
    m_detailBody->setObjectName(u"detailedMorphologyBody"_s);
    auto* body = new QVBoxLayout(m_detailBody);
    body->setContentsMargins(12, 0, 0, 0);
    body->setSpacing(10);
    // The rows have a layout of their own, so that rebuilding them leaves the pattern field below
    // in place.
    m_detailRowsLayout = new QVBoxLayout;
    m_detailRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailRowsLayout->setSpacing(10);
    body->addLayout(m_detailRowsLayout);
    body->addWidget(scopeRowLabel(u"Morph pattern"_s, m_detailBody));
    m_pattern = new QLineEdit(m_detailBody);
    m_pattern->setObjectName(u"morphPatternField"_s);
    m_pattern->setAccessibleName(u"Morph pattern"_s);
    m_pattern->setPlaceholderText(u"HN*, HVq*, HV?i3ms"_s);
    m_pattern->setMaximumWidth(360);
    // Only the learner's own edits change the scope; text set from the scope does not.
    connect(m_pattern, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_onUpdate(withMorphologyPattern(m_scope, text)); });
    body->addWidget(m_pattern);
    body->addWidget(scopeNote(u"Use * for any ending and ? for one character."_s, m_detailBody));
    m_detailBody->setVisible(false);
    column->addWidget(m_detailBody);
    connect(m_detailHeader, &QToolButton::clicked, this, [this] { setDetailExpanded(!isDetailExpanded()); });
}

QString StudyScopeFocusBuilder::detailSummary() const { return m_detailSummary->text(); }

// Visibility relative to this widget gives the folded state even while the page itself is not on
// screen, when isVisible would be false.
bool StudyScopeFocusBuilder::isDetailExpanded() const { return m_detailBody->isVisibleTo(this); }

void StudyScopeFocusBuilder::setDetailExpanded(bool expanded)
{
    setThemedIcon(m_detailHeader, expanded ? u"expand_less"_s : u"expand_more"_s, 20);
    // The body must be made visible before refresh runs, because refresh asks the detail rows for
    // values only when isDetailExpanded is true.
    m_detailBody->setVisible(expanded);
    // The rows go in by value, so refresh works on a copy and can assign to m_rows.
    if (expanded)
        refresh(m_scope, m_rows);
}

void StudyScopeFocusBuilder::refresh(const StudyScope& scope, std::vector<MorphRow> rows)
{
    m_scope = scope;
    const StudyScopeFilter filter = scope.toFilter();
    m_language->refresh(scope.effectiveLanguageCodes(), filter);

    QStringList labels{u"All"_s};
    const QStringList selection = partOfSpeechSelection(scope);
    QList<bool> selected{selection.isEmpty()};
    for (const auto& choice : partOfSpeechChoices()) {
        labels << choice.label;
        selected << selection.contains(choice.code);
    }
    m_partsOfSpeech->setChips(labels, selected);
    {
        const QSignalBlocker block(m_exclude);
        m_exclude->setChecked(scope.excludeProperNouns);
    }

    m_rows = std::move(rows);
    // Has to come after m_rows is set and before the loop below, which relies on m_detailRows[i]
    // belonging to m_rows[i].
    rebuildDetailRows();
    // Folded rows are not shown and ask nothing; unfolding refreshes them.
    if (isDetailExpanded())
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const auto code = m_rows[i].read(scope);
            m_detailRows[i]->refresh(code ? QStringList{*code} : QStringList{}, filter);
        }
    m_detailSummary->setText(focusSummary(scope));

    // The field follows a pattern that changed elsewhere (a reset, a saved scope), never the
    // learner's own typing, which reaches the scope trimmed.
    const QString pattern = scope.morphologyPattern.value_or(QString());
    // While the learner types "HV* ", the scope holds "HV*" and the trimmed field equals it, so
    // the text keeps its trailing blank. After a reset the pattern is empty and differs from both
    // the last one and the field, so the field is emptied.
    if (pattern != m_lastPattern.value_or(QString()) && pattern != m_pattern->text().trimmed())
        m_pattern->setText(pattern);
    m_lastPattern = scope.morphologyPattern;
}

void StudyScopeFocusBuilder::rebuildDetailRows()
{
    // Label and dimension identify a row. As long as this list is unchanged the widgets stay,
    // together with their last values, and only the functions in m_rows are new.
    QStringList labels;
    for (const auto& row : m_rows)
        labels << row.label + QString::number(int(row.dimension));
    if (labels == m_rowLabels)
        return;
    m_rowLabels = labels;
    // Rows are deleted at once, so this must not run inside a tap of one of them; StudyScopeScreen
    // queues its refresh, and the tap has returned by then. A query still under way finds its
    // QPointer null.
    for (auto* row : m_detailRows)
        delete row;
    m_detailRows.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The lambda holds the index and not the MorphRow, so a tap uses whatever m_rows[i] is at
        // that moment, including functions replaced without a rebuild.
        auto* row = new MorphOptionRow(
            m_repository, m_rows[i].label, m_rows[i].dimension,
            [this, i](QStringList codes) { m_onUpdate(withMorphRowCodes(m_scope, m_rows[i], codes)); }, m_detailBody);
        m_detailRowsLayout->addWidget(row);
        m_detailRows.push_back(row);
    }
}

} // namespace zyv
