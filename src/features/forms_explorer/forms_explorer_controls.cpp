/*
 * Builds the widgets that surround the forms chart: the title with its word data, a notice for
 * broad patterns, chips for fixed dimensions, the axis pickers and the helper switches. The
 * functions keep no state between calls; each reads the model or settings it is given and returns
 * a new widget. User choices leave through the callbacks passed in. An axis choice first goes
 * through axesAfterChoice, which works out the complete new axis list before the reload callback
 * gets it. The pickers and the label choice remember the values they were built with, so they have
 * to be built again after a change.
 */
#include "features/forms_explorer/forms_explorer_controls.h"

#include "ui/app_theme.h"
#include "features/forms_explorer/forms_explorer_chart.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv::forms_controls {

using D = MorphLabelDimension;

namespace {

QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A chip that only shows text: it takes no keyboard focus and keeps the arrow cursor, so it does
// not look like something to press.
ChipButton* infoChip(const QString& text, QWidget* parent)
{
    auto* chip = new ChipButton(text, false, parent);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setCursor(Qt::ArrowCursor);
    return chip;
}

// A count of 1234 becomes "1234x", without digit grouping, because QString::number ignores the
// locale.
QString frequencyText(int64_t frequency) { return QString::number(frequency) + u'x'; }

} // namespace

// The title is the trimmed lemma, or the Strong's key if the lemma is absent or blank. Below it
// stand chips for a single word, or one line per member when the family has several.
QWidget* header(const FormsExplorerModel& model, double glossSize, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("formsHeader"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString lemma = model.summary.lemma.value_or(QString()).trimmed();
    auto* title = plain(lemma.isEmpty() ? model.summary.strongsKey : lemma, box);
    title->setObjectName(QStringLiteral("formsHeaderTitle"));
    // Without a gloss size this gives 14 * 1.7 = 23.8 pixels. originalLanguageFont then rounds it
    // to 24 for Greek, or enlarges it to 35.7 and rounds to 36 for the right-to-left languages.
    const double headline = (glossSize > 0 ? glossSize : 14) * 1.7;   // a small headline
    title->setFont(forms_chart::originalLanguageFont(model.language, headline, title->font()));
    const bool rtl = forms_chart::isRightToLeft(model.language);
    title->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Right to left within the line; the title itself stands at the page's start like the rest.
    title->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    layout->addWidget(title);

    if (model.familySummaries.size() <= 1) {
        // A lone family member takes precedence over the model's own summary, which serves only
        // when the family list is empty.
        const auto& s = model.familySummaries.empty() ? model.summary : model.familySummaries.front();
        auto* chips = new QWidget(box);
        chips->setObjectName(QStringLiteral("formsHeaderChips"));
        auto* flow = new FlowLayout(chips, 6, 6);
        flow->addWidget(infoChip(s.strongsKey, chips));
        flow->addWidget(infoChip(frequencyText(s.totalFrequency), chips));
        const QString gloss = s.gloss.value_or(QString()).trimmed();
        if (!gloss.isEmpty())
            flow->addWidget(infoChip(gloss, chips));
        layout->addWidget(chips);
        return box;
    }
    auto* lines = new QWidget(box);
    lines->setObjectName(QStringLiteral("formsHeaderFamily"));
    auto* grid = new QGridLayout(lines);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    // The key and count columns have fixed widths, matched by the labels below, so they line up
    // over the rows; the gloss takes the remaining width and wraps.
    grid->setColumnMinimumWidth(0, 88);
    grid->setColumnMinimumWidth(1, 72);
    grid->setColumnStretch(2, 1);
    int row = 0;
    for (const auto& s : model.familySummaries) {
        auto* key = plain(s.strongsKey, lines);
        key->setFixedWidth(88);
        auto* count = plain(frequencyText(s.totalFrequency), lines);
        count->setFixedWidth(72);
        auto* gloss = plain(s.gloss.value_or(QString()).trimmed(), lines);
        gloss->setWordWrap(true);
        grid->addWidget(key, row, 0);
        grid->addWidget(count, row, 1);
        grid->addWidget(gloss, row, 2);
        ++row;
    }
    layout->addWidget(lines);
    return box;
}

QWidget* tooBroadNotice(QWidget* parent)
{
    auto* notice =
        plain(QStringLiteral("This pattern has many matching forms. Showing the most frequent groups first."), parent);
    notice->setObjectName(QStringLiteral("formsTooBroadNotice"));
    notice->setWordWrap(true);
    const ColorScheme& scheme = AppTheme::active().scheme;
    // A theme colour that is not set falls back to the palette's highlight pair. Fill and text are
    // checked separately, so a theme that sets only one of them gets the other from the palette.
    const QColor fill = scheme.secondary.isValid() ? scheme.secondary : notice->palette().color(QPalette::Highlight);
    const QColor text = scheme.onSecondary.isValid() ? scheme.onSecondary
                                                     : notice->palette().color(QPalette::HighlightedText);
    // The selector matches the object name set above, so renaming one without the other would lose
    // the styling.
    notice->setStyleSheet(QStringLiteral("QLabel#formsTooBroadNotice { background: %1; color: %2; border-radius: 8px;"
                                         " padding: 10px 12px; }")
                              .arg(fill.name(), text.name()));
    return notice;
}

// Returns null when the model has no fixed dimensions, so the caller must check before adding it
// to a layout.
QWidget* fixedDimensionSummary(const FormsExplorerModel& model, bool abbreviated, QWidget* parent)
{
    if (model.fixedDimensions.empty())
        return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("formsFixedDimensions"));
    auto* flow = new FlowLayout(box, 6, 6);
    for (const auto& value : model.fixedDimensions) {
        // A dimension that is also an axis already shows its values in the chart and gets no chip.
        // If this skips every value, the box comes back empty, not null.
        if (std::find(model.axes.begin(), model.axes.end(), value.dimension) != model.axes.end())
            continue;
        auto* chip = infoChip(label(value.dimension) + QStringLiteral(": ")
                                  + forms_chart::valueText(value, abbreviated),
                              box);
        chip->setObjectName(QStringLiteral("formsFixedChip"));
        flow->addWidget(chip);
    }
    return box;
}

// Works out the axis list after a choice in one picker, without repeating a dimension. No choice
// cuts the list at the slot: A, B, C with none in slot 1 leaves A, because later axes cannot stand
// after a gap. `slot` must not be negative, as it is cast to an unsigned index.
std::vector<D> axesAfterChoice(std::vector<D> axes, int slot, std::optional<D> choice)
{
    const auto at = static_cast<size_t>(slot);
    if (!choice) {
        if (at < axes.size())
            axes.resize(at);
    } else if (at >= axes.size()) {
        // A slot past the end appends, whatever its number, so the list stays without gaps. A
        // dimension already in use changes nothing here.
        if (std::find(axes.begin(), axes.end(), *choice) == axes.end())
            axes.push_back(*choice);
    } else {
        // Choosing a dimension that another slot holds swaps the two: A, B, C with C chosen for
        // slot 1 becomes A, C, B. The other slot must be written first, while axes[at] still holds
        // its old value. Choosing the slot's own dimension leaves the list as it was.
        auto other = std::find(axes.begin(), axes.end(), *choice);
        if (other != axes.end())
            *other = axes[at];
        axes[at] = *choice;
    }
    if (axes.size() > 4)
        axes.resize(4);
    return axes;
}

QWidget* axisControls(const std::vector<D>& offered, const std::vector<D>& axes, AxesAction reload, QWidget* parent)
{
    // The order is the one addChart reads the axes in, and the loop below stops at 4 to stay
    // within this list.
    static const QStringList slotLabels{"Rows", "Columns", "Tables", "Table groups"};
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("formsAxisControls"));
    auto* flow = new FlowLayout(box, 12, 8);
    // Shows one picker more than there are axes, so that the next can be added, but no more than
    // the dimensions on offer. Two axes and five offered dimensions give three pickers, the last
    // one blank.
    for (int slot = 0; slot < 4 && slot < static_cast<int>(offered.size()) && slot <= static_cast<int>(axes.size());
         ++slot) {
        auto* field = new QWidget(box);
        auto* column = new QVBoxLayout(field);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* caption = plain(slotLabels[slot], field);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        caption->setFont(small);
        caption->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(caption);
        auto* combo = new QComboBox(field);
        combo->setObjectName(QStringLiteral("formsAxis%1").arg(slot));
        combo->setAccessibleName(slotLabels[slot]);
        combo->setFixedWidth(240);
        // The first slot has no "None", since the rows cannot be removed through the pickers. The
        // invalid QVariant is what the handler below reads as no choice.
        if (slot > 0)
            combo->addItem(QStringLiteral("None"), QVariant());
        for (auto d : offered)
            combo->addItem(label(d), QVariant::fromValue(static_cast<int>(d)));
        // Index -1 shows the picker blank. It stands for the extra slot, and findData also returns
        // it for an axis that is not among the offered ones.
        int current = -1;
        if (static_cast<size_t>(slot) < axes.size())
            current = combo->findData(QVariant::fromValue(static_cast<int>(axes[static_cast<size_t>(slot)])));
        combo->setCurrentIndex(current);
        // The activated signal comes only from the user, so setting the index above starts no
        // reload; it also comes when the same entry is picked again. The handler holds its own
        // copy of the axes as they were at build time.
        QObject::connect(combo, &QComboBox::activated, combo, [combo, slot, axes, reload](int index) {
            const QVariant data = combo->itemData(index);
            const std::optional<D> choice =
                data.isValid() ? std::optional<D>(static_cast<D>(data.toInt())) : std::nullopt;
            reload(axesAfterChoice(axes, slot, choice));
        });
        column->addWidget(combo);
        flow->addWidget(field);
    }
    return box;
}

// Shows a switch for each helper that is available, followed by the choice between full and short
// labels, which is always there.
QWidget* helperToggles(const HelperToggleState& state, SwitchAction setArticles, SwitchAction setPronouns,
                       SwitchAction setAbbreviated, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("formsHelperToggles"));
    auto* flow = new FlowLayout(box, 8, 8);
    auto addSwitch = [&](const FormsExplorerHelperState& helper, const QString& text, bool on, SwitchAction action,
                         const QString& name) {
        if (!helper.available)
            return;
        auto* chip = new ChipButton(text, true, box);
        chip->setObjectName(name);
        // The state is set before the signal is connected, so building the chip does not call the
        // action.
        chip->setChecked(on);
        chip->setToolTip(helper.message);
        QObject::connect(chip, &QAbstractButton::toggled, chip, [action](bool checked) { action(checked); });
        flow->addWidget(chip);
    };
    addSwitch(state.article, QStringLiteral("Add Article"), state.articles, setArticles,
              QStringLiteral("formsAddArticle"));
    addSwitch(state.pronoun, QStringLiteral("Add Pronoun"), state.pronouns, setPronouns,
              QStringLiteral("formsAddPronoun"));

    auto* segments = new QWidget(box);
    segments->setObjectName(QStringLiteral("formsLabelChoice"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    // With an exclusive group, clicking the active chip leaves it checked, so one of the two is on
    // at any time.
    group->setExclusive(true);
    for (const auto& [text, value] : {std::pair{QStringLiteral("Explicit"), false},
                                      std::pair{QStringLiteral("Abbrev."), true}}) {
        auto* chip = new ChipButton(text, true, segments);
        chip->setObjectName(value ? QStringLiteral("formsAbbreviated") : QStringLiteral("formsExplicit"));
        chip->setShowsCheckMark(false);
        chip->setChecked(state.abbreviated == value);
        group->addButton(chip);
        // Uses clicked rather than toggled, because a switch toggles both chips and would reach
        // two handlers. A click on the value that was current at build time does nothing, which
        // avoids a needless update.
        QObject::connect(chip, &QAbstractButton::clicked, chip, [setAbbreviated, value, current = state.abbreviated] {
            if (value != current)
                setAbbreviated(value);
        });
        row->addWidget(chip);
    }
    flow->addWidget(segments);
    return box;
}

} // namespace zyv::forms_controls
