/*
 * Builds the pages of a placement test as widget trees: the setup choices, a question round, a
 * segment's result, the final summary and two short messages. Each page is a free function that
 * reads its arguments once and returns a new widget without a parent, which the caller must place
 * or delete. Nothing is remembered between calls, so new progress, another question or a changed
 * theme appears only when the page is built again. The user's actions leave through the callbacks
 * passed in. The scrolling pages start from column() and are filled by the small helpers in the
 * anonymous namespace.
 */
#include "features/play/placement/placement_test_views.h"

#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/legacy_score_scale.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv::placementviews {

namespace {

// Makes the wrapped label that the pages use for their wording. The scale multiplies the inherited
// point size, so 1.5 on a 10 pt font gives 15 pt.
QLabel* text(const QString& value, QWidget* parent, double scale = 1.0, bool bold = false,
             Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new QLabel(value, parent);
    // Plain text keeps prompts, answers and error messages literal: a "<" in them is shown and not
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Centred in its row unless told otherwise: a header's labels sit beside taller buttons.
    label->setAlignment((align & Qt::AlignVertical_Mask) ? align : align | Qt::AlignVCenter);
    QFont f = label->font();
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// Qt buttons read a single "&" as the mark of a shortcut letter and hide it. Doubling it keeps the
// character, so "A & B" is passed as "A && B" and shown as "A & B".
QString buttonText(const QString& value) { return QString(value).replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Writes the colour for a style sheet with its alpha as a fraction from 0 to 1, which lets the
// result of faded() keep its transparency.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Replaces the colour's alpha and does not multiply it, so a colour that was already translucent
// also ends at 0.38.
QColor faded(QColor c)
{
    c.setAlphaF(0.38f);
    return c;
}

// Style sheets fix a widget's palette when they are set, before the view joins the window: the
// chips, choices and level circles take their colours from the active theme instead, and the screen
// builds its views again when the theme changes (the buttons paint from their palette).
const ColorScheme& scheme() { return AppTheme::active().scheme; }

// Text on the page in the theme's primary colour, dark enough to read.
QColor primaryText() { return withContrast(scheme().primary, AppTheme::active().palette.color(QPalette::Window), 4.5); }

// Builds an action button whose object name is the given one. A filled button also becomes the
// default button, so a page should hold no more than one of them.
AppButton* button(const QString& label, const QString& icon, QWidget* parent, const char* name,
                  std::function<void()> onClick, AppButton::Style style = AppButton::Style::outlined)
{
    auto* b = new AppButton(label, icon, style, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (style == AppButton::Style::filled)
        b->setDefault(true);
    // The outlined buttons of these pages label themselves in the primary colour, as the text ones do.
    if (style == AppButton::Style::outlined)
        b->setForegroundRole(QPalette::Link);
    b->setMinimumHeight(36);
    // The lambda owns the callback, and the connection ends with the button. An empty callback is
    // allowed here and makes the click do nothing.
    QObject::connect(b, &QPushButton::clicked, b, [onClick = std::move(onClick)] { if (onClick) onClick(); });
    return b;
}

// Builds a checkable button for one language or segment. Unlike button(), it calls its callback
// without testing it, so the callback must not be empty.
QPushButton* chip(const QString& label, bool selected, QWidget* parent, std::function<void(bool)> onToggle)
{
    auto* chipButton = new QPushButton(label, parent);
    chipButton->setObjectName(QStringLiteral("chip") + label);
    chipButton->setCheckable(true);
    // The initial state is set before the signal is connected, so building a chip never reports a
    // toggle to the caller.
    chipButton->setChecked(selected);
    chipButton->setMinimumHeight(32);
    const auto& c = scheme();
    chipButton->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:8px;padding:4px 14px;}"
                                             "QPushButton:checked{background:%3;color:%4;border-color:%3;}")
                                  .arg(css(c.onSurface), css(c.outline), css(c.primary), css(c.onPrimary)));
    // Listens to toggled and not clicked, so the callback receives the new state and also hears of
    // a change made from code.
    QObject::connect(chipButton, &QPushButton::toggled, chipButton,
                     [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
    return chipButton;
}

// A scrolling column centred at a readable width.
std::pair<QScrollArea*, QVBoxLayout*> column(const char* name)
{
    // The scroll area has no parent, and the returned layout belongs to the content widget inside
    // it. Callers use layout->parentWidget() as the parent of what they add.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(name));
    // Lets the inner widget follow the width of the viewport, so that wrapped labels reflow with
    // the window and do not keep their first width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    auto* content = new QWidget(inner);
    content->setMaximumWidth(720);
    outer->addStretch(1);
    // The stretches share the width 1:4:1 until the cap of 720 applies. Leaving margins aside, 900
    // pixels give a column of 600 with 150 on each side, while 1200 would give 800, so the column
    // stops at 720 and each side gets 240.
    outer->addWidget(content, 4);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    scroll->setWidget(inner);
    return {scroll, layout};
}

QLabel* levelCircle(const QString& value, QWidget* parent)
{
    auto* circle = new QLabel(value, parent);
    circle->setObjectName(QStringLiteral("levelCircle"));
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(44, 44);
    // The radius is half of the fixed 44 pixel side, which turns the square into a circle. Change
    // the two numbers together.
    circle->setStyleSheet(QStringLiteral("QLabel{border-radius:22px;background:%1;color:%2;font-weight:700;}")
                              .arg(css(scheme().primary), css(scheme().onPrimary)));
    return circle;
}

// Lays out one result row: an optional widget on the left, then a bold title over a subtitle. With
// a null leading widget the texts start at the left edge. A leading widget becomes a child of the
// row when the layout takes it, whatever parent it was made with.
QWidget* tile(QWidget* leading, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultTile"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    if (leading)
        layout->addWidget(leading);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = text(title, row, 1.1, true);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    auto* subtitleLabel = text(subtitle, row);
    subtitleLabel->setObjectName(QStringLiteral("tileSubtitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The stretch gives the texts all the spare width, so the leading circle stays at the left
    // edge and long subtitles wrap late.
    layout->addLayout(texts, 1);
    return row;
}

// Derives the prompt font from a base font that must have a point size: 10 pt becomes 26 pt at the
// default scale and 16 pt at 1.6.
QFont promptFont(BiblicalLanguage language, const QFont& base, double scale = 2.6)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * scale);
    f.setWeight(QFont::DemiBold);
    // Aramaic takes the Hebrew families too, since the test excludes only Greek, which keeps the
    // family of the base font. The list is in order of preference.
    if (language != BiblicalLanguage::greek)
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    return f;
}

} // namespace

QString fieldTitle(BiblicalLanguage language, LanguageSkill skill) { return label(language) + QLatin1Char(' ') + label(skill); }

// Builds the page where languages and segments are chosen. The sets only give the chips their
// first state; later changes are reported through onLanguage and onSkill, and the caller has to
// keep the selection. Both of these callbacks must be set, because the chips call them unchecked.
QWidget* setupView(const std::set<BiblicalLanguage>& languages, const std::set<LanguageSkill>& skills,
                   bool provisionalScoring, bool comprehensionAvailable,
                   std::function<void(BiblicalLanguage, bool)> onLanguage, std::function<void(LanguageSkill, bool)> onSkill,
                   std::function<void()> onBegin)
{
    auto [scroll, layout] = column("placementSetupView");
    auto* parent = layout->parentWidget();
    layout->addWidget(text(QStringLiteral("Set baseline adaptive levels"), parent, 1.6, true));
    layout->addWidget(text(provisionalScoring
                               ? QStringLiteral("Reading, Vocabulary and Morphology answers update provisional scores as you go. Only eligible, unassisted answers count.")
                               : QStringLiteral("Select the languages and segments to place. Unfinished tests do not change your displayed scores."),
                           parent));
    layout->addSpacing(8);
    layout->addWidget(text(QStringLiteral("Languages"), parent, 1.1, true));
    auto* languageRow = new QHBoxLayout;
    // Every chip gets its own copy of the callback together with its language, so one function
    // serves the whole row and can tell the chips apart.
    for (auto language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek})
        languageRow->addWidget(chip(label(language), languages.count(language) > 0, parent,
                                    [onLanguage, language](bool on) { onLanguage(language, on); }));
    languageRow->addStretch(1);
    layout->addLayout(languageRow);
    layout->addWidget(text(QStringLiteral("Segments"), parent, 1.1, true));
    auto* skillRow = new QHBoxLayout;
    std::vector<LanguageSkill> shown{LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology};
    // Comprehension is offered for Hebrew only. The set is read while the page is built, so
    // switching the Hebrew chip does not add or remove this one until the caller builds the page
    // again.
    if (comprehensionAvailable && languages.count(BiblicalLanguage::hebrew))
        shown.push_back(LanguageSkill::comprehension);
    for (auto skill : shown)
        skillRow->addWidget(chip(label(skill), skills.count(skill) > 0, parent,
                                 [onSkill, skill](bool on) { onSkill(skill, on); }));
    skillRow->addStretch(1);
    layout->addLayout(skillRow);
    // The note depends on availability alone. It is therefore shown even when Hebrew is not
    // selected and its chip is absent.
    if (comprehensionAvailable) {
        auto* note = text(QStringLiteral("Comprehension: optional eight-question Hebrew sentence assessment. Retake it for practice; same-day repeats do not add score. Aramaic and Greek comprehension keep their existing scores."),
                          parent);
        note->setObjectName(QStringLiteral("comprehensionNote"));
        note->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(note);
    }
    layout->addSpacing(8);
    // The button is enabled whatever the chips show, so onBegin also runs when no language or
    // segment is selected.
    auto* begin = button(QStringLiteral("Begin placement"), QStringLiteral("play_arrow"), parent, "beginPlacement",
                         std::move(onBegin), AppButton::Style::filled);
    auto* beginRow = new QHBoxLayout;
    beginRow->addWidget(begin);
    beginRow->addStretch(1);
    layout->addLayout(beginRow);
    layout->addStretch(1);
    return scroll;
}

// Builds the page for one question. The header and the progress bar are present in each state;
// below them comes the loading message, the error with its retry button, or the question. When
// none of these is given, that space stays empty.
QWidget* roundView(const RoundViewInput& input)
{
    auto [scroll, layout] = column("placementRoundView");
    auto* parent = layout->parentWidget();
    auto* header = new QHBoxLayout;
    header->addWidget(text(fieldTitle(input.segment.language, input.segment.skill), parent, 1.5, true), 1);
    auto* position = text(QString::number(input.position) + QStringLiteral(" / ") + QString::number(input.count), parent);
    position->setObjectName(QStringLiteral("segmentPosition"));
    // Wrapping is turned off again for the counter, so that "3 / 12" stays on one line beside a
    // long title.
    position->setWordWrap(false);
    header->addWidget(position);
    header->addWidget(
        button(QStringLiteral("Skip"), QStringLiteral("skip_next"), parent, "skipSegment", input.onSkip,
               AppButton::Style::text));
    auto* quit = new QToolButton(parent);
    quit->setObjectName(QStringLiteral("quitPlacement"));
    quit->setToolTip(QStringLiteral("Quit"));
    quit->setAutoRaise(true);
    quit->setAccessibleName(QStringLiteral("Quit"));
    setThemedIcon(quit, QStringLiteral("close"), 24);
    // The callback is copied, because input is only a reference and may be gone when the button is
    // pressed.
    QObject::connect(quit, &QToolButton::clicked, quit, [onQuit = input.onQuit] { if (onQuit) onQuit(); });
    header->addWidget(quit);
    layout->addLayout(header);

    auto* progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("placementProgress"));
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    // The estimator is read once, during the build. With a maximum of 12 questions and 3 answered,
    // the bar stands at a quarter.
    if (input.estimator) {
        progress->setRange(0, input.estimator->maximumQuestions());
        progress->setValue(input.estimator->answeredCount());
    } else {
        // A range from 0 to 0 makes a QProgressBar show its busy animation, which stands for
        // progress that is not known yet.
        progress->setRange(0, 0);
    }
    layout->addWidget(progress);
    layout->addSpacing(16);

    // The order of these tests sets the priority: loading hides an error or a round that is still
    // set, and an error hides the round.
    if (input.loading) {
        layout->addWidget(new LoadingMessage(QStringLiteral("Scoring placement test..."), true, parent));
    } else if (input.error) {
        auto* message = text(*input.error, parent, 1.0, false, Qt::AlignCenter);
        message->setObjectName(QStringLiteral("placementError"));
        layout->addWidget(message);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("Retry"), QStringLiteral("refresh"), parent, "retryRound", input.onRetry));
        row->addStretch(1);
        layout->addLayout(row);
    } else if (input.round) {
        const auto& round = *input.round;
        if (round.reference) {
            auto* reference = text(*round.reference, parent, 0.9, false, Qt::AlignCenter);
            reference->setObjectName(QStringLiteral("roundReference"));
            layout->addWidget(reference);
        }
        auto* prompt = text(round.prompt, parent, 1.0, false, Qt::AlignCenter);
        prompt->setObjectName(QStringLiteral("roundPrompt"));
        // The label was made at scale 1.0, so its own font serves as the unscaled base. Another
        // scale in the text() call above would multiply with the one in promptFont().
        prompt->setFont(promptFont(input.segment.language, prompt->font()));
        // Hebrew and Aramaic prompts run right to left whatever the direction of the application,
        // and Greek runs left to right.
        prompt->setLayoutDirection(input.segment.language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft);
        layout->addWidget(prompt);
        auto* instruction = text(round.instruction, parent, 1.0, false, Qt::AlignCenter);
        instruction->setObjectName(QStringLiteral("roundInstruction"));
        layout->addWidget(instruction);
        layout->addSpacing(8);
        for (const auto& choice : round.choices) {
            auto* option = new QPushButton(buttonText(choice), parent);
            option->setObjectName(QStringLiteral("placementChoice"));
            // Keeps the choice as it came, since the button's text may hold doubled ampersands and
            // cannot be compared with the answer.
            option->setProperty("choice", choice);
            option->setMinimumHeight(52);
            // Choices are matched by their text, so two equal strings in one round would both be
            // marked as selected.
            const bool selected = input.selectedChoice && *input.selectedChoice == choice;
            // As soon as one choice is set, all options are disabled, so a page built with a
            // selection accepts no second answer.
            option->setEnabled(!input.selectedChoice);
            // The rule for the selected option names the disabled state as well and is appended
            // last. The button is already disabled when it is highlighted, and without that the
            // faded colours would win.
            const auto& c = scheme();
            // Disabled once an option is chosen; the chosen one keeps the primary colour.
            option->setStyleSheet(
                QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:10px;padding:8px;}"
                               "QPushButton:disabled{color:%3;border-color:%4;}")
                    .arg(css(c.onSurface), css(c.outline), css(faded(c.onSurface)), css(faded(c.outline)))
                + (selected ? QStringLiteral("QPushButton,QPushButton:disabled{color:%1;border:2px solid %1;font-weight:600;}")
                                  .arg(css(primaryText()))
                            : QString()));
            // The callback and the choice are both copied into the lambda, because the round is
            // only borrowed for the build while the button lives on.
            QObject::connect(option, &QPushButton::clicked, option,
                             [onAnswer = input.onAnswer, choice] { if (onAnswer) onAnswer(choice); });
            layout->addWidget(option);
        }
    }
    layout->addStretch(1);
    return scroll;
}

// Builds the page between two segments. The review list is optional: when it is empty the
// expandable section is left out altogether.
QWidget* segmentTransitionView(const PlacementCompletedSegment& completed,
                               const std::vector<PlacementSentenceReview>& review, bool provisionalField, int position,
                               int count, std::function<void()> onContinue, std::function<void()> onRetake,
                               std::function<void()> onSkipRemaining)
{
    auto [scroll, layout] = column("placementSegmentResult");
    auto* parent = layout->parentWidget();
    const auto& result = completed.result;
    layout->addWidget(text(fieldTitle(completed.segment.language, completed.segment.skill), parent, 1.5, true));
    layout->addWidget(text(QStringLiteral("Segment %1 of %2 complete").arg(position).arg(count), parent));
    const QString counts = QString::number(result.correctCount) + QLatin1Char('/') + QString::number(result.questionCount);
    // A provisional field shows only the count, for example "7/10 correct", and names no level or
    // score. Other fields show the level twice, in the circle and in the title, and add the score
    // to the count.
    if (provisionalField)
        layout->addWidget(tile(nullptr, QStringLiteral("Segment complete"),
                               counts + QStringLiteral(" correct. Scores use your saved answers."), parent));
    else
        layout->addWidget(tile(levelCircle(QString::number(result.level()), parent),
                               QStringLiteral("Placed at Level ") + QString::number(result.level()),
                               counts + QStringLiteral(" correct - score ") + QString::number(result.score), parent));
    auto* row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), parent, "continueSegment",
                          std::move(onContinue), AppButton::Style::filled));
    row->addWidget(button(QStringLiteral("Retake segment"), QStringLiteral("replay"), parent, "retakeSegment",
                          std::move(onRetake)));
    row->addWidget(button(QStringLiteral("Skip remaining"), QStringLiteral("skip_next"), parent, "skipRemaining",
                          std::move(onSkipRemaining), AppButton::Style::text));
    row->addStretch(1);
    layout->addLayout(row);
    // The section starts closed. Its sentences are all created now and merely hidden, so opening
    // it needs no further data from the caller.
    if (!review.empty()) {
        // An expandable section: a header that turns its arrow, over the answered sentences.
        auto* toggle = new QToolButton(parent);
        toggle->setObjectName(QStringLiteral("sentenceReviewToggle"));
        toggle->setText(QStringLiteral("Review sentence meanings"));
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-weight:600;border:none;padding:6px 0;}")
                                  .arg(css(scheme().onSurface)));
        // The lambda holds a plain pointer to the toggle. This works because it runs only during
        // the build and from the toggle's own signal.
        const auto arrow = [toggle](bool open) {
            toggle->setIcon(AppIcon::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          scheme().onSurface, 20));
        };
        // The first icon has to be set by hand, since toggled is emitted only when the state
        // changes.
        arrow(false);
        toggle->setIconSize(QSize(20, 20));
        auto* box = new QWidget(parent);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(4);
        for (const auto& entry : review) {
            // Right-aligned as Hebrew is read; AlignAbsolute keeps the right edge under RTL.
            auto* sentence = text(entry.prompt, box, 1.0, false, Qt::AlignRight | Qt::AlignAbsolute);
            // The size is derived from the font of the box and not from the label. The Hebrew font
            // is used for every entry, in line with the right-to-left layout below.
            sentence->setFont(promptFont(BiblicalLanguage::hebrew, box->font(), 1.6));
            sentence->setLayoutDirection(Qt::RightToLeft);
            boxLayout->addSpacing(8);
            boxLayout->addWidget(sentence);
            boxLayout->addWidget(text(QStringLiteral("Meaning: ") + entry.answer + QLatin1Char('\n')
                                          + QStringLiteral("Your answer: ") + entry.chosen,
                                      box));
        }
        // Matches the unchecked toggle. The two must start in agreement, because afterwards the
        // box follows only the changes of the toggle.
        box->setVisible(false);
        // With the box as context the connection ends when either widget is destroyed, so the
        // lambda cannot run with a deleted box.
        QObject::connect(toggle, &QToolButton::toggled, box, [box, arrow](bool open) {
            box->setVisible(open);
            arrow(open);
        });
        layout->addWidget(toggle, 0, Qt::AlignLeft);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return scroll;
}

// Builds the summary after saving. An outcome that carries a view is preferred, and changes and
// snapshot are then ignored; otherwise the rows come from changes, with the scores corrected from
// the snapshot where there is one.
QWidget* completeView(const std::vector<PlacementScoreChange>& changes, const std::optional<ScoreSnapshot>& snapshot,
                      const std::optional<PlacementScoreApplicationOutcome>& outcome, std::function<void()> onDone)
{
    auto [scroll, layout] = column("placementCompleteView");
    auto* parent = layout->parentWidget();
    layout->addWidget(text(QStringLiteral("Placement saved"), parent, 1.6, true));
    if (outcome && outcome->view) {
        const auto& view = *outcome->view;
        for (const auto& application : outcome->applications) {
            const auto language = application.language;
            const auto skill = application.result.skill;
            // These placeholders remain in the tile when the view turns out to be stale. The count
            // of correct answers is still shown, as it comes from the application and not from the
            // view.
            QString number = QStringLiteral("-");
            QString labelText = QStringLiteral("Unavailable");
            try {
                // Checked again for each tile, before any score is read. The exception is caught
                // inside the loop, so a stale view costs a tile its score and not the whole page.
                view.requireCurrent();
                if (ScoreConsumerPolicy::usesLegacyField(skill, language)) {
                    const auto score = view.snapshot().legacyField(language, skill).score;
                    number = QString::number(score);
                    labelText = QStringLiteral("Legacy ") + QString::number(score);
                } else {
                    const auto field = view.field(language, skill);
                    // A field may have no score to display. The circle then keeps its dash while
                    // the label still comes from the field.
                    if (const auto shown = field.displayScore())
                        number = QString::number(*shown);
                    labelText = field.label();
                }
            } catch (const StaleScoreSnapshot&) {
            }
            layout->addWidget(tile(levelCircle(number, parent), fieldTitle(language, skill),
                                   labelText + QStringLiteral(" - ") + QString::number(application.result.correctCount)
                                       + QLatin1Char('/') + QString::number(application.result.questionCount)
                                       + QStringLiteral(" correct"),
                                   parent));
        }
    } else {
        for (const auto& change : changes) {
            int64_t score = change.updated.score;
            // The snapshot's score takes precedence over the one in the change. With 400 before,
            // 520 in the change and 530 in the snapshot, the tile reads "Score 400 to 530".
            if (snapshot)
                score = snapshot->legacyField(change.language, change.updated.skill).score;
            const QString scoreText = change.previous ? QStringLiteral("Score ") + QString::number(change.previous->score)
                                                            + QStringLiteral(" to ") + QString::number(score)
                                                      : QStringLiteral("New score ") + QString::number(score);
            // Here the circle holds the difficulty worked out from the score, whereas the tiles
            // built from an outcome put the score itself in it.
            layout->addWidget(tile(levelCircle(QString::number(LegacyScoreScale::difficultyForScore(score)), parent),
                                   fieldTitle(change.language, change.updated.skill),
                                   scoreText + QStringLiteral(" - ") + QString::number(change.correctCount)
                                       + QLatin1Char('/') + QString::number(change.questionCount)
                                       + QStringLiteral(" correct"),
                                   parent));
        }
    }
    auto* row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Done"), QStringLiteral("check"), parent, "placementDone", std::move(onDone),
                          AppButton::Style::filled));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return scroll;
}

// Builds the page shown in place of the test when nobody is signed in. It takes no callback and
// offers no action.
QWidget* signedOutMessage()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("placementSignedOut"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("placementLockIcon"));
    setThemedIcon(icon, QStringLiteral("lock_outline"), 42);
    layout->addWidget(icon);
    layout->addWidget(text(QStringLiteral("Sign in to use placement tests."), box, 1.3, true, Qt::AlignCenter));
    layout->addWidget(text(QStringLiteral("Placement writes baseline adaptive levels to your profile."), box, 1.0, false,
                           Qt::AlignCenter));
    // With a stretch of 1 above and 2 below, the group sits above the middle: of 300 spare pixels,
    // 100 lie over it and 200 under it.
    layout->addStretch(2);
    return box;
}

// Builds the page for a failed save, whose one action is to try again. The page does not change by
// itself after the press, so the caller has to replace it.
QWidget* saveFailed(std::function<void()> onRetry)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("placementSaveFailed"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(text(QStringLiteral("Placement could not be saved."), box, 1.0, false, Qt::AlignCenter));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(
        button(QStringLiteral("Retry save"), QString(), box, "retrySave", std::move(onRetry), AppButton::Style::filled));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(2);
    return box;
}

} // namespace zyv::placementviews
