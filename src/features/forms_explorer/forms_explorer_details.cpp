// "Form Details": everything about one cell, as a dialog of the app's navigator.
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "core/links/app_link_resolver.h"
#include "features/forms_explorer/forms_explorer_chart.h"
#include "platform/async/spawn.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The width at which the content's height is measured; the scroll area is 16 pixels wider.
constexpr int kContentWidth = 520;
// How many references of one group show at first; the others wait behind the "Show more" chip.
constexpr int kMaxReferenceChips = 12;

// Plain text is forced so that corpus text containing markup characters is shown literally instead
// of being taken for rich text.
QLabel* plainLabel(const QString& text, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Puts the optional helper word and the form side by side. The helper is added first and the row
// takes the language's direction, so in a right-to-left language it stands to the right of the
// form and is still read before it.
QWidget* composedForm(const FormsExplorerLoadResult& result, const FormsExplorerFormGroup& group,
                      FormsChartFlags flags, QWidget* parent)
{
    const auto language = result.model->language;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("formsDetailForm"));
    row->setLayoutDirection(forms_chart::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A gloss size of zero or less counts as unset and falls back to 14, which gives 14 * 1.6 =
    // 22.4.
    const double base = (flags.glossSize > 0 ? flags.glossSize : 14) * 1.6;   // a large title
    const QFont font = forms_chart::originalLanguageFont(language, base, row->font());
    if (auto helper = forms_chart::helperText(result, group, flags)) {
        auto* helperLabel = plainLabel(*helper, row, true);
        helperLabel->setObjectName(QStringLiteral("formsDetailHelper"));
        QFont italic = font;
        italic.setItalic(true);
        helperLabel->setFont(italic);
        helperLabel->setForegroundRole(QPalette::PlaceholderText);
        helperLabel->setWordWrap(false);
        layout->addWidget(helperLabel);
    }
    auto* formLabel = plainLabel(group.displayForm, row, true);
    formLabel->setObjectName(QStringLiteral("formsDetailText"));
    formLabel->setFont(font);
    formLabel->setWordWrap(false);
    layout->addWidget(formLabel);
    layout->addStretch(1);
    return row;
}

// Builds one block per form group: form, morphology, practice notes, reference chips and a
// divider. The dialog is passed separately because the chips look up the navigator through it, and
// the content has no parent yet while it is being built.
QWidget* detailsContent(QWidget* dialog, FormsChartFlags flags, const FormsExplorerCell& cell,
                        const FormsExplorerLoadResult& result)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("formsDetailsContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);
    // An empty cell has no groups to describe, so its axis values are listed to tell the reader
    // which slot was pressed.
    if (cell.groups.empty()) {
        layout->addWidget(plainLabel(QStringLiteral("No attested form found for this slot."), content));
        for (const auto& value : cell.values) {
            auto* line = plainLabel(label(value.dimension) + QStringLiteral(": ")
                                        + forms_chart::valueText(value, flags.abbreviated),
                                    content);
            line->setObjectName(QStringLiteral("formsDetailValue"));
            layout->addWidget(line);
        }
    }
    for (const auto& group : cell.groups) {
        layout->addWidget(composedForm(result, *group, flags, content));
        auto* morphology = plainLabel(group->morphology, content, true);
        morphology->setObjectName(QStringLiteral("formsDetailMorphology"));
        morphology->setToolTip(group->morphologyDescription);
        layout->addWidget(morphology);
        // Asked for each group, since the switch can be on while this particular form has no
        // article; the note must not appear without the word it explains. The pronoun note below
        // follows the same rule.
        if (flags.articles && result.builder->greekArticleFor(*group))
            layout->addWidget(
                plainLabel(QStringLiteral("Article added for practice; this phrase is not necessarily attested."), content));
        if (flags.pronouns && result.builder->pronounFor(result.model->language, *group))
            layout->addWidget(plainLabel(
                QStringLiteral("Pronoun added for practice; explicit pronoun usage may differ in the biblical text."),
                content));
        auto* chips = new QWidget(content);
        chips->setObjectName(QStringLiteral("formsDetailReferences"));
        auto* flow = new FlowLayout(chips, 6, 6);
        // Adds the references from `from` up to but not including `to`. They are copied into the
        // lambda because the "more" chip may call it long after the cell and its group have gone.
        const auto addChips = [dialog, chips, flow, refs = group->references](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                const auto& ref = refs[i];
                QString text = ref.refText;
                // The count is written only from two upwards: a verse holding the form three times
                // gets " (3)", a single occurrence gets the bare reference.
                if (ref.occurrenceCountInVerse >= 2)
                    text += QStringLiteral(" (%1)").arg(ref.occurrenceCountInVerse);
                auto* chip = new ChipButton(text, false, chips);
                chip->setObjectName(QStringLiteral("formsReferenceChip"));
                // The reference is captured by value and the navigator is looked up at the press,
                // so the handler keeps no pointer into the model.
                QObject::connect(chip, &QAbstractButton::clicked, dialog, [dialog, reference = ref.reference()] {
                    if (auto* navigator = Navigator::of(dialog))
                        spawn(navigator->pushNamed(routes::read, QVariant::fromValue(reference)), "form reference");
                });
                flow->addWidget(chip);
            }
        };
        const size_t total = group->references.size();
        // With 30 references 12 are shown and the chip offers "Show 18 more"; with 12 or fewer no
        // such chip is made.
        const size_t shown = std::min<size_t>(kMaxReferenceChips, total);
        addChips(0, shown);
        // The rest a press away, rather than left out without a word.
        if (total > shown) {
            auto* more = new ChipButton(QStringLiteral("Show %1 more").arg(total - shown), false, chips);
            more->setObjectName(QStringLiteral("formsReferenceMore"));
            flow->addWidget(more);
            // Hidden at once so that a second press cannot add the same chips again, and deleted
            // later because the chip is still emitting the signal being handled here.
            QObject::connect(more, &QAbstractButton::clicked, chips, [more, addChips, shown, total] {
                more->hide();
                more->deleteLater();
                addChips(shown, total);
            });
        }
        if (shown > 0)
            layout->addWidget(chips);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        layout->addWidget(divider);
    }
    layout->addStretch(1);
    return content;
}

} // namespace

// Does nothing without a navigator, model or builder; the functions above dereference the last two
// unchecked. Labels and chips take copies of what they show, so the cell and result need to live
// only until this returns.
void showFormsCellDetails(QWidget* context, FormsChartFlags flags, const FormsExplorerCell& cell,
                          const FormsExplorerLoadResult& result)
{
    auto* navigator = Navigator::of(context);
    if (!navigator || !result.model || !result.builder)
        return;
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("formsDetailsDialog"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = plainLabel(QStringLiteral("Form Details"), box);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("formsDetailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes the chips wrap; the horizontal scroll
    // bar can therefore stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = detailsContent(box, flags, cell, result);
    scroll->setWidget(content);
    scroll->setFixedWidth(kContentWidth + 16);
    // Chips wrap: the height follows the content's width, up to a comfortable dialog.
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(kContentWidth)
                                                     : content->sizeHint().height();
    // Short content gets its own height plus 8, so 200 gives 208, while content of 900 is held to
    // 460 and scrolls.
    scroll->setMinimumHeight(std::min(natural + 8, 460));
    // The upper limit follows the window: a navigator 900 high allows 700.
    scroll->setMaximumHeight(std::max(420, navigator->height() - 200));
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), box);
    close->setObjectName(QStringLiteral("dialogAction"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("formDetails"), {}}, RouteKind::dialog, box);
    // Taken before the unique_ptr is moved into push(), after which `route` is empty. The Close
    // handler needs it to tell popRoute() which route is meant.
    const Route* routePtr = route.get();
    QObject::connect(close, &QPushButton::clicked, navigator,
                     [navigator, routePtr] { navigator->popRoute(routePtr); });
    spawn(navigator->push(std::move(route)), "form details");
}

} // namespace zyv
