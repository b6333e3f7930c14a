/*
 * Shows the search options as rows of chips and turns clicks into requests to the search state or
 * to the callbacks passed in. The constructor builds the fixed frame once: a wrapping mode row, a
 * scrolling field row and a panel with three more scrolling rows. After that, rebuild() compares a
 * copy of the displayed values with the last one, and on a difference it empties the rows and
 * fills them again from the state. A click therefore does not alter a chip directly: the new look
 * comes with the next rebuild, which has to be called after the state changes.
 */
#include "features/lexicon/lexicon_search_chips.h"

#include "features/lexicon/lexicon_scope_dialogs.h"
#include "features/lexicon/lexicon_search_state.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Total gap in pixels before the "Within results" chip; the part that the row's own spacing does
// not cover becomes a margin.
constexpr int kWithinGap = 12;

// One line of chips that scrolls sideways when it does not fit; its height follows the chips
// (and the scroll bar while one is needed).
class ChipScrollRow : public QScrollArea {
public:
    // `row` is an output: the caller's pointer is set to the layout created here, and the scroll
    // area owns that layout through its content widget.
    explicit ChipScrollRow(QHBoxLayout*& row, QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // With a fixed vertical policy the height is exactly what sizeHint() reports, so the row
        // takes no spare height from the column.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* content = new QWidget(this);
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // This stretch pushes the chips to the left and must stay the last item: addToRow()
        // inserts before it and clearRow() leaves it in place.
        row->addStretch(1);
        setWidget(content);
        // sizeHint() depends on whether the bar has a range, so the parent layout must ask again
        // when that range changes; otherwise an appearing bar would cover part of the chips.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override
    {
        // A maximum above 0 means the content is wider than the viewport. Chips 30 high with a bar
        // 12 high then give 42, and without overflow just 30.
        const int bar = horizontalScrollBar()->maximum() > 0 ? horizontalScrollBar()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), widget()->sizeHint().height() + bar};
    }
    // A minimum width of 0 lets the window become narrower than the chips, which is when scrolling
    // starts.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};

// One line, cut with an ellipsis, right-aligned.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel would ask for room for its whole unwrapped text; a width of 0 lets the layout squeeze
    // the label so that the ellipsis can appear.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's own drawing. The cut text exists only on screen, while text() keeps the
    // full string for the tooltip and customScopeLine().
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// Removes items from the front until only the trailing stretch, or nothing, is left. That works
// because the stretch is always the last item of a row that has one.
void clearRow(QLayout* layout, bool keepTrailingStretch)
{
    const int keep = keepTrailingStretch ? 1 : 0;
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (auto* w = item->widget()) {
            // A click on a chip can lead to the rebuild that removes it, so the widget is hidden
            // at once but deleted only from the event loop, after its signal handler has returned.
            w->hide();
            w->deleteLater();
        }
        // Deletes only the layout's item; the widget it pointed to is a separate object, handled
        // above.
        delete item;
    }
}

// In a box layout the chip goes before the last item: a row holding only its stretch has count 1,
// so the first chip gets index 0 and the next index 1. An empty box gives index -1, which Qt
// treats as append; the holder of the "Within results" chip relies on this. Other layouts simply
// append.
void addToRow(QLayout* row, QWidget* chip)
{
    if (auto* box = qobject_cast<QBoxLayout*>(row))
        box->insertWidget(box->count() - 1, chip);
    else
        row->addWidget(chip);
    // Shown now rather than on the next pass, so a rebuild never leaves a row blank for a frame.
    chip->show();
}

} // namespace

// The order matters: each ChipScrollRow fills in its row pointer while it is constructed, and
// rebuild() uses all of those pointers, so it has to come last.
LexiconSearchChips::LexiconSearchChips(LexiconSearchState& state, Actions actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("lexiconSearchChips"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* modeHost = new QWidget(this);
    m_modeRow = new FlowLayout(modeHost, 8, 6);
    column->addWidget(modeHost);
    column->addWidget(new ChipScrollRow(m_fieldRow, this));

    m_advanced = new QWidget(this);
    m_advanced->setObjectName(QStringLiteral("lexiconAdvancedPanel"));
    auto* panel = new QVBoxLayout(m_advanced);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(6);
    auto* titleLine = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Advanced"), m_advanced);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* help = new QToolButton(m_advanced);
    help->setObjectName(QStringLiteral("lexiconAdvancedHelp"));
    help->setText(QStringLiteral("?"));
    help->setAutoRaise(true);
    help->setToolTip(advancedSearchTooltip());
    help->setAccessibleName(advancedSearchTooltip());
    // The callbacks are optional. Calling an empty std::function throws, hence the check here and
    // before the other actions.
    connect(help, &QToolButton::clicked, this, [this] {
        if (m_actions.showHelp)
            m_actions.showHelp();
    });
    m_customLine = new ElidedLabel(m_advanced);
    m_customLine->setObjectName(QStringLiteral("lexiconCustomScopeLine"));
    m_customLine->setTextFormat(Qt::PlainText);
    titleLine->addWidget(title);
    titleLine->addWidget(help);
    titleLine->addWidget(m_customLine, 1);
    panel->addLayout(titleLine);
    panel->addWidget(new ChipScrollRow(m_scopeRow, m_advanced));
    panel->addWidget(new ChipScrollRow(m_matchRow, m_advanced));
    panel->addWidget(new ChipScrollRow(m_patternRow, m_advanced));
    column->addWidget(m_advanced);
    rebuild();
}

// isVisible() is also false while a parent is hidden, so the result is empty when the panel is
// closed or the screen is not shown, even if the label still holds text.
QString LexiconSearchChips::customScopeLine() const { return m_customLine->isVisible() ? m_customLine->text() : QString(); }

// Whatever the rebuild methods read from the state must be part of this value; a change to
// anything left out would not refresh the chips.
LexiconSearchChips::Shown LexiconSearchChips::shownNow() const
{
    return {m_state.mode(), m_state.settings(), m_state.within(), withinLabel(), m_state.refinementDepth(),
            m_state.searching()};
}

// A current snapshot with a total of 42 gives "Within results · 42" followed by the unit for that
// snapshot.
QString LexiconSearchChips::withinLabel() const
{
    auto current = m_state.currentSnapshot();
    return current ? QStringLiteral("Within results \u00B7 %1 %2").arg(current->total()).arg(snapshotTotalUnit(*current))
                   : QString();
}

// Before the first build m_shown is empty, and an empty optional never equals a value, so the
// constructor's call always builds.
void LexiconSearchChips::rebuild()
{
    const Shown now = shownNow();
    if (m_shown == now)
        return;
    m_shown = now;
    rebuildModeRow();
    rebuildFieldRow();
    rebuildAdvanced();
}

namespace {

// Creates a chip, adds it to the row and returns it so that the caller can set an icon or object
// name. The pointer is good only until the next rebuild. `owner` is the connection's context, so
// the action is not called after the owner is gone.
template <typename Action>
ChipButton* addChip(QObject* owner, QLayout* row, const QString& label, bool selected, Action action)
{
    auto* chip = new ChipButton(label, true);
    chip->setChecked(selected);
    addToRow(row, chip);
    // The chip shows the state's value; a click only reports the choice.
    QObject::connect(chip, &ChipButton::clicked, owner, [chip, selected, action] {
        // Takes back any toggle made by the click before the action runs. If the action changes
        // nothing, for example when the current mode is clicked again, the chip still shows the
        // true value.
        chip->setChecked(selected);
        action();
    });
    return chip;
}

QString modeIcon(LexiconSearchMode mode)
{
    switch (mode) {
    case LexiconSearchMode::verses: return QStringLiteral("format_quote");
    case LexiconSearchMode::bible: return QStringLiteral("menu_book");
    case LexiconSearchMode::lexicon: return QStringLiteral("article");
    }
    // Reached only by a value outside the enumerators; the chip then gets an empty icon name.
    return {};
}

} // namespace

// The mode chips are always present. The "Within results" chip needs a current snapshot to search
// in, and the undo button also needs at least one refinement.
void LexiconSearchChips::rebuildModeRow()
{
    clearRow(m_modeRow, false);
    const auto mode = m_state.mode();
    for (auto m : {LexiconSearchMode::verses, LexiconSearchMode::bible, LexiconSearchMode::lexicon})
        addChip(this, m_modeRow, modeLabel(m), m == mode, [this, m] { m_state.setMode(m); })->setIconName(modeIcon(m));
    auto current = m_state.currentSnapshot();
    if (!current)
        return;
    // The row's spacing is 8; the holder's margin makes the gap before this chip 12.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("lexiconWithinHolder"));
    auto* holderLayout = new QHBoxLayout(holder);
    // With a row spacing of 8 the left margin is 12 - 8 = 4, so the visible gap is 8 + 4 = 12.
    holderLayout->setContentsMargins(kWithinGap - m_modeRow->horizontalSpacing(), 0, 0, 0);
    // The action reads within() at the time of the click. Turning it off also clears the state's
    // stack of earlier results.
    auto* within = addChip(this, holderLayout, withinLabel(), m_state.within(), [this] { m_state.setWithin(!m_state.within()); });
    within->setObjectName(QStringLiteral("lexiconWithinChip"));
    addToRow(m_modeRow, holder);
    if (m_state.refinementDepth() > 0) {
        auto* undo = new QToolButton;
        undo->setObjectName(QStringLiteral("lexiconUndoRefinement"));
        undo->setIcon(AppIcon::icon(QStringLiteral("undo"), undo->palette().color(QPalette::ButtonText), 20));
        undo->setIconSize(QSize(20, 20));
        undo->setAutoRaise(true);
        undo->setToolTip(QStringLiteral("Undo refinement"));
        undo->setAccessibleName(QStringLiteral("Undo refinement"));
        // `searching` is part of Shown, so the start and end of a run rebuild this row and update
        // the button.
        undo->setEnabled(!m_state.searching());
        connect(undo, &QToolButton::clicked, this, [this] {
            if (m_actions.undoRefinement)
                m_actions.undoRefinement();
        });
        addToRow(m_modeRow, undo);
    }
}

// The chips depend on the mode, and the state keeps a separate field choice for each mode, so
// switching modes and back restores the earlier choice.
void LexiconSearchChips::rebuildFieldRow()
{
    clearRow(m_fieldRow, true);
    const auto& s = m_state.settings();
    // Wraps a settings update as a click action without arguments. The updates capture plain
    // values such as `f`, not the reference `s`, which is gone once this method returns.
    auto setField = [this](auto update) { return [this, update] { m_state.changeSettings(update); }; };
    switch (m_state.mode()) {
    case LexiconSearchMode::lexicon: {
        const std::pair<LexiconSearchField, const char*> fields[] = {
            {LexiconSearchField::all, "All"}, {LexiconSearchField::strongs, "Strong's"}, {LexiconSearchField::lemma, "Lemma"},
            {LexiconSearchField::gloss, "Gloss"}, {LexiconSearchField::morphology, "Lexical Morph"},
            {LexiconSearchField::definition, "Definition"}, {LexiconSearchField::contains, "Contains"}};
        for (const auto& [f, label] : fields)
            addChip(this, m_fieldRow, QString::fromUtf8(label), s.lexiconField == f,
                    setField([f](LexiconSearchSettings& x) { x.lexiconField = f; }));
        break;
    }
    case LexiconSearchMode::bible: {
        const std::pair<BibleSearchField, const char*> fields[] = {
            {BibleSearchField::all, "All"}, {BibleSearchField::strongs, "Strong's"}, {BibleSearchField::original, "Hebrew/Greek"},
            {BibleSearchField::translation, "Translation"}, {BibleSearchField::morphology, "Context Morph"}};
        for (const auto& [f, label] : fields)
            addChip(this, m_fieldRow, QString::fromUtf8(label), s.bibleField == f,
                    setField([f](LexiconSearchSettings& x) { x.bibleField = f; }));
        // No value means that the chip does not apply and is left out. The click stores the
        // opposite of the value shown; under the Strong's field it goes to
        // distinctStrongsForStrongs, under other fields to distinctStrongs, so the two choices are
        // remembered separately.
        if (auto value = s.onePerStrongsChipValue())
            addChip(this, m_fieldRow, QStringLiteral("One per Strong's"), *value,
                    setField([v = !*value](LexiconSearchSettings& x) {
                        (x.bibleField == BibleSearchField::strongs ? x.distinctStrongsForStrongs : x.distinctStrongs) = v;
                    }))
                ->setIconName(QStringLiteral("looks_one"));
        break;
    }
    case LexiconSearchMode::verses: {
        const std::pair<VerseSearchField, const char*> fields[] = {
            {VerseSearchField::all, "All"}, {VerseSearchField::english, "English"}, {VerseSearchField::hebrew, "Hebrew"},
            {VerseSearchField::greek, "Greek"}, {VerseSearchField::strongs, "Strong's"}};
        for (const auto& [f, label] : fields)
            addChip(this, m_fieldRow, QString::fromUtf8(label), s.verseField == f,
                    setField([f](LexiconSearchSettings& x) { x.verseField = f; }));
        break;
    }
    }
    // Added after the switch, so it ends the row in all three modes.
    auto* advanced = addChip(this, m_fieldRow, QStringLiteral("Advanced"), s.advanced,
                             setField([](LexiconSearchSettings& x) { x.advanced = !x.advanced; }));
    advanced->setObjectName(QStringLiteral("lexiconAdvancedChip"));
    advanced->setIconName(QStringLiteral("tune"));
}

// The rows are emptied even when the panel is being closed, and filled again from the settings
// when it opens.
void LexiconSearchChips::rebuildAdvanced()
{
    const auto& s = m_state.settings();
    m_advanced->setVisible(s.advanced);
    clearRow(m_scopeRow, true);
    clearRow(m_matchRow, true);
    clearRow(m_patternRow, true);
    if (!s.advanced)
        return;
    // The stored passage is shown whenever there is one, even if another scope chip is selected,
    // so the learner can see what Custom last held.
    const bool hasCustom = s.customScope && !s.customScope->isEmpty();
    m_customLine->setText(hasCustom ? *s.customScope : QString());
    m_customLine->setToolTip(m_customLine->text());
    m_customLine->setVisible(hasCustom);

    const std::pair<BibleScopeMode, const char*> scopes[] = {
        {BibleScopeMode::all, "All"}, {BibleScopeMode::oldTestament, "OT"}, {BibleScopeMode::newTestament, "NT"},
        {BibleScopeMode::currentBook, "Current Book"}, {BibleScopeMode::currentChapter, "Current Chapter"},
        {BibleScopeMode::custom, "Custom"}};
    // Scope choices go through the callback rather than changeSettings(), because some of them
    // need a passage or a verse before they can take effect.
    for (const auto& [scope, label] : scopes)
        addChip(this, m_scopeRow, QString::fromUtf8(label), s.scopeMode == scope, [this, scope] {
            if (m_actions.setScope)
                m_actions.setScope(scope);
        });
    // Match and pattern choices need nothing more, so they change the settings directly.
    auto setField = [this](auto update) { return [this, update] { m_state.changeSettings(update); }; };
    const std::pair<BibleSearchMatchMode, const char*> matches[] = {
        {BibleSearchMatchMode::partial, "Partial"}, {BibleSearchMatchMode::wholeWord, "Whole word"},
        {BibleSearchMatchMode::everyWord, "Every word"}, {BibleSearchMatchMode::exact, "Exact"}};
    for (const auto& [m, label] : matches)
        addChip(this, m_matchRow, QString::fromUtf8(label), s.matchMode == m,
                setField([m](LexiconSearchSettings& x) { x.matchMode = m; }));
    const std::pair<BibleSearchPatternMode, const char*> patterns[] = {
        {BibleSearchPatternMode::plain, "Plain"}, {BibleSearchPatternMode::wildcard, "Wildcards ? *"},
        {BibleSearchPatternMode::regex, "Regex"}};
    for (const auto& [p, label] : patterns)
        addChip(this, m_patternRow, QString::fromUtf8(label), s.patternMode == p,
                setField([p](LexiconSearchSettings& x) { x.patternMode = p; }));
}

} // namespace zyv

#include "moc_lexicon_search_chips.cpp"
