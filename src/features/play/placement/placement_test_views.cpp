#include "features/play/placement/placement_test_views.h"

#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/legacy_score_scale.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv::placementviews {

namespace {

QLabel* text(const QString& value, QWidget* parent, double scale = 1.0, bool bold = false,
             Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align);
    QFont f = label->font();
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

QString buttonText(const QString& value) { return QString(value).replace(QLatin1Char('&'), QStringLiteral("&&")); }

QPushButton* button(const QString& label, const QString& icon, QWidget* parent, const char* name,
                    std::function<void()> onClick, bool filled = false)
{
    auto* b = new QPushButton(buttonText(label), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty() && AppIcon::has(icon))
        b->setIcon(AppIcon::icon(icon, filled ? b->palette().color(QPalette::HighlightedText)
                                              : b->palette().color(QPalette::ButtonText)));
    if (!filled)
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:18px;padding:8px 18px;}"
                                        "QPushButton:flat{border:none;}"));
    if (filled) {
        b->setDefault(true);
        b->setStyleSheet(QStringLiteral("QPushButton{background:palette(highlight);color:palette(highlighted-text);"
                                        "border-radius:18px;padding:8px 20px;font-weight:600;}"));
    }
    b->setMinimumHeight(36);
    QObject::connect(b, &QPushButton::clicked, b, [onClick = std::move(onClick)] { if (onClick) onClick(); });
    return b;
}

QPushButton* chip(const QString& label, bool selected, QWidget* parent, std::function<void(bool)> onToggle)
{
    auto* c = new QPushButton(label, parent);
    c->setObjectName(QStringLiteral("chip") + label);
    c->setCheckable(true);
    c->setChecked(selected);
    c->setMinimumHeight(32);
    c->setStyleSheet(QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:8px;padding:4px 14px;}"
                                    "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);"
                                    "border-color:palette(highlight);}"));
    QObject::connect(c, &QPushButton::toggled, c, [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
    return c;
}

// A scrolling column centred at a readable width.
std::pair<QScrollArea*, QVBoxLayout*> column(const char* name)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* outer = new QHBoxLayout(inner);
    auto* content = new QWidget(inner);
    content->setMaximumWidth(720);
    outer->addStretch(1);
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
    circle->setStyleSheet(QStringLiteral("QLabel{border-radius:22px;background:palette(highlight);"
                                         "color:palette(highlighted-text);font-weight:700;}"));
    return circle;
}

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
    layout->addLayout(texts, 1);
    return row;
}

QFont promptFont(BiblicalLanguage language, const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 2.6);
    f.setWeight(QFont::DemiBold);
    if (language != BiblicalLanguage::greek)
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    return f;
}

} // namespace

QString fieldTitle(BiblicalLanguage language, LanguageSkill skill) { return label(language) + QLatin1Char(' ') + label(skill); }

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
    for (auto language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek})
        languageRow->addWidget(chip(label(language), languages.count(language) > 0, parent,
                                    [onLanguage, language](bool on) { onLanguage(language, on); }));
    languageRow->addStretch(1);
    layout->addLayout(languageRow);
    layout->addWidget(text(QStringLiteral("Segments"), parent, 1.1, true));
    auto* skillRow = new QHBoxLayout;
    std::vector<LanguageSkill> shown{LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology};
    if (comprehensionAvailable && languages.count(BiblicalLanguage::hebrew))
        shown.push_back(LanguageSkill::comprehension);
    for (auto skill : shown)
        skillRow->addWidget(chip(label(skill), skills.count(skill) > 0, parent,
                                 [onSkill, skill](bool on) { onSkill(skill, on); }));
    skillRow->addStretch(1);
    layout->addLayout(skillRow);
    if (comprehensionAvailable) {
        auto* note = text(QStringLiteral("Comprehension: optional eight-question Hebrew sentence assessment. Retake it for practice; same-day repeats do not add score. Aramaic and Greek comprehension keep their existing scores."),
                          parent);
        note->setObjectName(QStringLiteral("comprehensionNote"));
        note->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(note);
    }
    layout->addSpacing(8);
    auto* begin = button(QStringLiteral("Begin placement"), QStringLiteral("play_arrow"), parent, "beginPlacement",
                         std::move(onBegin), true);
    auto* beginRow = new QHBoxLayout;
    beginRow->addWidget(begin);
    beginRow->addStretch(1);
    layout->addLayout(beginRow);
    layout->addStretch(1);
    return scroll;
}

QWidget* roundView(const RoundViewInput& input)
{
    auto [scroll, layout] = column("placementRoundView");
    auto* parent = layout->parentWidget();
    auto* header = new QHBoxLayout;
    header->addWidget(text(fieldTitle(input.segment.language, input.segment.skill), parent, 1.5, true), 1);
    auto* position = text(QString::number(input.position) + QStringLiteral(" / ") + QString::number(input.count), parent);
    position->setObjectName(QStringLiteral("segmentPosition"));
    position->setWordWrap(false);
    header->addWidget(position);
    auto* skip = button(QStringLiteral("Skip"), QStringLiteral("skip_next"), parent, "skipSegment", input.onSkip);
    skip->setFlat(true);
    header->addWidget(skip);
    auto* quit = new QToolButton(parent);
    quit->setObjectName(QStringLiteral("quitPlacement"));
    quit->setToolTip(QStringLiteral("Quit"));
    quit->setAutoRaise(true);
    if (AppIcon::has(QStringLiteral("close")))
        quit->setIcon(AppIcon::icon(QStringLiteral("close"), quit->palette().color(QPalette::ButtonText)));
    else
        quit->setText(QStringLiteral("Quit"));
    QObject::connect(quit, &QToolButton::clicked, quit, [onQuit = input.onQuit] { if (onQuit) onQuit(); });
    header->addWidget(quit);
    layout->addLayout(header);

    auto* progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("placementProgress"));
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    if (input.estimator) {
        progress->setRange(0, input.estimator->maximumQuestions());
        progress->setValue(input.estimator->answeredCount());
    } else {
        progress->setRange(0, 0);
    }
    layout->addWidget(progress);
    layout->addSpacing(16);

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
        prompt->setFont(promptFont(input.segment.language, prompt->font()));
        prompt->setLayoutDirection(input.segment.language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft);
        layout->addWidget(prompt);
        auto* instruction = text(round.instruction, parent, 1.0, false, Qt::AlignCenter);
        instruction->setObjectName(QStringLiteral("roundInstruction"));
        layout->addWidget(instruction);
        layout->addSpacing(8);
        for (const auto& choice : round.choices) {
            auto* option = new QPushButton(buttonText(choice), parent);
            option->setObjectName(QStringLiteral("placementChoice"));
            option->setProperty("choice", choice);
            option->setMinimumHeight(52);
            const bool selected = input.selectedChoice && *input.selectedChoice == choice;
            option->setEnabled(!input.selectedChoice);
            option->setStyleSheet(QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:10px;padding:8px;}")
                                  + (selected ? QStringLiteral("QPushButton{color:palette(highlight);border-color:palette(highlight);font-weight:600;}")
                                              : QString()));
            QObject::connect(option, &QPushButton::clicked, option,
                             [onAnswer = input.onAnswer, choice] { if (onAnswer) onAnswer(choice); });
            layout->addWidget(option);
        }
    }
    layout->addStretch(1);
    return scroll;
}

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
    if (provisionalField)
        layout->addWidget(tile(nullptr, QStringLiteral("Segment complete"),
                               counts + QStringLiteral(" correct. Scores use your saved answers."), parent));
    else
        layout->addWidget(tile(levelCircle(QString::number(result.level()), parent),
                               QStringLiteral("Placed at Level ") + QString::number(result.level()),
                               counts + QStringLiteral(" correct - score ") + QString::number(result.score), parent));
    auto* row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), parent, "continueSegment",
                          std::move(onContinue), true));
    row->addWidget(button(QStringLiteral("Retake segment"), QStringLiteral("replay"), parent, "retakeSegment",
                          std::move(onRetake)));
    auto* skip = button(QStringLiteral("Skip remaining"), QStringLiteral("skip_next"), parent, "skipRemaining",
                        std::move(onSkipRemaining));
    skip->setFlat(true);
    row->addWidget(skip);
    row->addStretch(1);
    layout->addLayout(row);
    if (!review.empty()) {
        auto* toggle = new QToolButton(parent);
        toggle->setObjectName(QStringLiteral("sentenceReviewToggle"));
        toggle->setText(QStringLiteral("Review sentence meanings"));
        toggle->setCheckable(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
        auto* box = new QWidget(parent);
        auto* boxLayout = new QVBoxLayout(box);
        for (const auto& entry : review) {
            auto* sentence = text(entry.prompt, box, 1.3, false, Qt::AlignRight);
            sentence->setFont(promptFont(BiblicalLanguage::hebrew, box->font()));
            sentence->setLayoutDirection(Qt::RightToLeft);
            boxLayout->addWidget(sentence);
            boxLayout->addWidget(text(QStringLiteral("Meaning: ") + entry.answer + QLatin1Char('\n')
                                          + QStringLiteral("Your answer: ") + entry.chosen,
                                      box));
        }
        box->setVisible(false);
        QObject::connect(toggle, &QToolButton::toggled, box, &QWidget::setVisible);
        layout->addWidget(toggle);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return scroll;
}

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
            QString number = QStringLiteral("-");
            QString labelText = QStringLiteral("Unavailable");
            try {
                view.requireCurrent();
                if (ScoreConsumerPolicy::usesLegacyField(skill, language)) {
                    const auto score = view.snapshot().legacyField(language, skill).score;
                    number = QString::number(score);
                    labelText = QStringLiteral("Legacy ") + QString::number(score);
                } else {
                    const auto field = view.field(language, skill);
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
            if (snapshot)
                score = snapshot->legacyField(change.language, change.updated.skill).score;
            const QString scoreText = change.previous ? QStringLiteral("Score ") + QString::number(change.previous->score)
                                                            + QStringLiteral(" to ") + QString::number(score)
                                                      : QStringLiteral("New score ") + QString::number(score);
            layout->addWidget(tile(levelCircle(QString::number(LegacyScoreScale::difficultyForScore(score)), parent),
                                   fieldTitle(change.language, change.updated.skill),
                                   scoreText + QStringLiteral(" - ") + QString::number(change.correctCount)
                                       + QLatin1Char('/') + QString::number(change.questionCount)
                                       + QStringLiteral(" correct"),
                                   parent));
        }
    }
    auto* row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Done"), QStringLiteral("check"), parent, "placementDone", std::move(onDone), true));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return scroll;
}

QWidget* signedOutMessage()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("placementSignedOut"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    if (AppIcon::has(QStringLiteral("lock_outline")))
        icon->setPixmap(AppIcon::icon(QStringLiteral("lock_outline"), box->palette().color(QPalette::WindowText), 42).pixmap(42, 42));
    layout->addWidget(icon);
    layout->addWidget(text(QStringLiteral("Sign in to use placement tests."), box, 1.3, true, Qt::AlignCenter));
    layout->addWidget(text(QStringLiteral("Placement writes baseline adaptive levels to your profile."), box, 1.0, false,
                           Qt::AlignCenter));
    layout->addStretch(2);
    return box;
}

QWidget* saveFailed(std::function<void()> onRetry)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("placementSaveFailed"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(text(QStringLiteral("Placement could not be saved."), box, 1.0, false, Qt::AlignCenter));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button(QStringLiteral("Retry save"), QString(), box, "retrySave", std::move(onRetry), true));
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(2);
    return box;
}

} // namespace zyv::placementviews
