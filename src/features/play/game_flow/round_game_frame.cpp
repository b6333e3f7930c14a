#include "features/play/game_flow/round_game_frame.h"

#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/models/game_session.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/service_container.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

constexpr double kMinimumFitScale = 0.4;
constexpr int kMaximumFitPasses = 6;
// No fitted text gets smaller than this (a page that still does not fit scrolls instead); text
// a game set smaller keeps its own size.
constexpr int kMinimumReadablePx = 12;

int fittedPixelSize(int base, double scale)
{
    return std::max(std::min(base, kMinimumReadablePx), int(std::lround(base * scale)));
}
// The pixel size a game gave a prompt label, and the size the fit last set on it.
constexpr const char* kFitBaseSize = "zyvFitBaseSize";
constexpr const char* kFitAppliedSize = "zyvFitAppliedSize";

QVBoxLayout* slotLayout(QVBoxLayout* column)
{
    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(12);
    column->addLayout(slot);
    return slot;
}

} // namespace

RoundGameFrame::RoundGameFrame(ServiceContainer& services, RoundGameController& controller, const QString& title,
                               QWidget* parent)
    : QWidget(parent), m_services(services), m_controller(controller)
{
    setObjectName(QStringLiteral("roundGameFrame"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const bool study = controller.mode() == GamePlayMode::study;
    m_appBar = new GameAppBar(gameScreenTitle(title, controller.mode()), {}, this);
    m_layout->addWidget(m_appBar);

    m_loadingMessage = new LoadingMessage(QStringLiteral("Loading game..."), false, this);
    m_layout->addWidget(m_loadingMessage, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("roundGameBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("roundGameColumn"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(24, 16, 24, 24);
    m_column->setSpacing(16);

    GameStatusBar::Values initial;
    initial.compact = true;
    m_status = new GameStatusBar(initial, m_content);
    m_statusRow = new QHBoxLayout;
    m_statusRow->setContentsMargins(0, 0, 0, 0);
    m_statusRow->setSpacing(12);
    m_statusRow->addStretch(1);
    m_statusRow->addWidget(m_status, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_column->addLayout(m_statusRow);
    m_studyLabel = styledLabel(QString(), GameTextStyle::bodyMedium, m_content);
    m_studyLabel->setObjectName(QStringLiteral("roundGameStudyLabel"));
    m_studyLabel->setAlignment(Qt::AlignRight);
    QFont small = m_studyLabel->font();
    small.setPixelSize(12);
    m_studyLabel->setFont(small);
    m_studyLabel->setVisible(study);
    m_column->addWidget(m_studyLabel);
    m_legProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, m_content);
    m_legProgress->setObjectName(QStringLiteral("roundGameLegProgress"));
    m_legProgress->hide();
    m_column->addWidget(m_legProgress);

    m_promptSlot = slotLayout(m_column);
    m_choices = new QWidget(m_content);
    m_choices->setObjectName(QStringLiteral("roundGameChoices"));
    m_choiceColumn = new QVBoxLayout(m_choices);
    m_choiceColumn->setContentsMargins(0, 0, 0, 0);
    m_choiceColumn->setSpacing(12);
    m_column->addWidget(m_choices);
    m_explanationSlot = slotLayout(m_column);
    m_controls = slotLayout(m_column);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    // See-through down to the observer: it learns from its own paints that the prompt was drawn.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);

    watchTaps(m_scroll->viewport());
    // The page's height decides how large the round's text may be.
    m_viewport = m_scroll->viewport();
    m_viewport->installEventFilter(this);

    m_observer = new ScoringPromptObserver(m_scroll, {}, this);
    m_layout->addWidget(m_observer, 1);

    // Owned here, so the timings its sessions hand the observer outlive the observer.
    controller.setParent(this);
    connect(&controller, &RoundGameController::changed, this, &RoundGameFrame::refresh);
    onScopeChanged(this, [this] {
        auto* scope = GamePauseScope::of(this);
        if (scope)
            connect(scope, &GamePauseScope::pausedChanged, this, &RoundGameFrame::pausedChanged, Qt::UniqueConnection);
        updateObserver();
    });
    refresh();
}

RoundGameFrame::~RoundGameFrame()
{
    // The observer marks its timing on the way out, while the controller's session still holds it.
    delete m_observer;
    m_observer = nullptr;
}

RoundGameFrame* RoundGameFrame::fillScreen(QWidget* screen, ServiceContainer& services, const GameMetadata& game,
                                           GamePlayMode mode, RoundGamePolicy policy,
                                           RoundGameController::LegBuilder buildLeg, RoundGameController::Hooks hooks)
{
    auto* controller = new RoundGameController(services, screen, game, mode, std::move(policy), std::move(buildLeg),
                                               std::move(hooks));
    auto* frame = new RoundGameFrame(services, *controller, game.title, screen);
    QLayout* layout = screen->layout();
    if (!layout) {
        auto* column = new QVBoxLayout(screen);
        column->setContentsMargins(0, 0, 0, 0);
        layout = column;
    }
    layout->addWidget(frame);
    return frame;
}

QWidget* RoundGameFrame::body() const
{
    return m_content;
}

void RoundGameFrame::replaceSlot(QPointer<QWidget>& slot, QWidget* widget, QVBoxLayout* layout)
{
    if (slot == widget)
        return;
    if (slot) {
        layout->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    if (widget) {
        widget->setParent(m_content);
        layout->addWidget(widget);
        widget->show();
    }
}

void RoundGameFrame::setPrompt(QWidget* prompt)
{
    replaceSlot(m_prompt, prompt, m_promptSlot);
}

void RoundGameFrame::setExplanation(QWidget* explanation)
{
    replaceSlot(m_explanation, explanation, m_explanationSlot);
}

void RoundGameFrame::setHeader(QWidget* header)
{
    if (m_header && m_header != header)
        delete m_header.data();
    m_header = header;
    if (!header)
        return;
    header->setParent(this);
    m_layout->insertWidget(1, header);   // right under the app bar
    header->show();
}

void RoundGameFrame::setStatusLeading(QWidget* leading)
{
    if (m_statusLeading == leading)
        return;
    if (m_statusLeading) {
        m_statusRow->removeWidget(m_statusLeading);
        m_statusLeading->deleteLater();
    } else {
        delete m_statusRow->takeAt(0);   // the stretch the leading control takes the place of
    }
    m_statusLeading = leading;
    if (leading) {
        leading->setParent(m_content);
        m_statusRow->insertWidget(0, leading, 1);
        leading->show();
    } else {
        m_statusRow->insertStretch(0, 1);
    }
}

void RoundGameFrame::addControl(QWidget* control, Qt::Alignment alignment)
{
    control->setParent(m_content);
    m_controls->addWidget(control, 0, alignment);
    control->show();
}

void RoundGameFrame::setLoadingPanel(QWidget* panel)
{
    if (m_loadingPanel == panel)
        return;
    if (m_loadingPanel) {
        m_layout->removeWidget(m_loadingPanel);
        m_loadingPanel->deleteLater();
    }
    m_loadingPanel = panel;
    if (panel) {
        panel->setParent(this);
        m_layout->insertWidget(m_layout->indexOf(m_loadingMessage), panel, 1);
    }
    refresh();
}

void RoundGameFrame::setChoicesVisible(bool visible)
{
    m_choices->setVisible(visible);
}

void RoundGameFrame::setChoicesEnabled(bool enabled)
{
    if (enabled == m_choicesEnabled)
        return;
    m_choicesEnabled = enabled;
    refreshChoices();
}

void RoundGameFrame::setChoiceDecorator(ChoiceDecorator decorator)
{
    m_decorator = std::move(decorator);
    refreshChoices();
}

void RoundGameFrame::setChoicesInRow(bool on)
{
    m_choiceColumn->setDirection(on ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void RoundGameFrame::setOriginalLanguageChoices(bool on)
{
    m_originalLanguageChoices = on;
    refreshChoices();
}

void RoundGameFrame::setTimerText(std::optional<QString> text)
{
    if (text == m_timerText)
        return;
    m_timerText = std::move(text);
    GameStatusBar::Values values = m_status->values();
    values.timer = m_timerText;
    m_status->setValues(values);
}

AnswerChoiceButton* RoundGameFrame::choiceButton(const QString& text) const
{
    for (AnswerChoiceButton* button : m_buttons)
        if (!button->isHidden() && button->choice().comparedValue() == text)
            return button;
    return nullptr;
}

QFont RoundGameFrame::choiceFont(BiblicalLanguage language, const QFont& base)
{
    QFont f = base;
    double size = 22.0 * 2 / 1.5;
    if (language == BiblicalLanguage::greek) {
        f.setFamilies({QStringLiteral("Noto Serif")});
    } else {
        // "SBL Hebrew" where the learner installed it; the packaged Hebrew face otherwise.
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        size *= 2;
    }
    f.setPixelSize(int(size + 0.5));
    return f;
}

Qt::LayoutDirection RoundGameFrame::choiceDirection(BiblicalLanguage language)
{
    return language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft;
}

void RoundGameFrame::bringIntoView(QWidget* widget)
{
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, this, [this, target] {
        if (target && target->isVisible())
            m_scroll->ensureWidgetVisible(target, 0, 16);
    });
}

void RoundGameFrame::refresh()
{
    const std::optional<QString>& error = m_controller.loadError();
    // Also before the game starts the load.
    const bool loading = m_controller.loading() || (!error && !m_controller.loaded());
    const bool playing = !loading && !error && m_controller.loaded();
    m_loadingMessage->setVisible(loading && !m_loadingPanel);
    if (m_loadingPanel)
        m_loadingPanel->setVisible(loading);
    if (error && !m_startError) {
        m_startError = new GameStartError(m_services, *error, this);
        m_layout->addWidget(m_startError, 1);
    }
    if (m_startError)
        m_startError->setVisible(bool(error));
    // A game that could not start has nothing to pause: its bar leads back.
    m_appBar->setPlaying(!error);
    m_observer->setVisible(playing);

    if (const GameSession* session = m_controller.session()) {
        GameStatusBar::Values values;
        values.score = session->displayScore();
        values.level = session->difficulty();
        values.progress = QStringLiteral("%1/%2").arg(m_controller.roundIndex() + 1).arg(m_controller.roundCount());
        values.timer = m_timerText;
        values.compact = true;
        m_status->setValues(values);
    }
    m_studyLabel->setText(m_controller.loadingNextLeg() ? QStringLiteral("Loading next study prompts...")
                                                        : QStringLiteral("Study mode"));
    m_legProgress->setVisible(m_controller.loadingNextLeg());
    refreshChoices();
    updateObserver();
    emit refreshed();
    applyFitToPrompt();
    scheduleFit();
}

void RoundGameFrame::applyFitToPrompt()
{
    if (!m_prompt)
        return;
    // The game sets its prompt's fonts on every refresh; the fit scales what it set. A size that is
    // not the one the fit left is the game's own, new base.
    QList<QLabel*> labels = m_prompt->findChildren<QLabel*>();
    if (auto* own = qobject_cast<QLabel*>(m_prompt.data()))
        labels.prepend(own);
    const QMargins margins = m_column->contentsMargins();
    const int width = m_scroll->viewport()->width() - margins.left() - margins.right();
    for (QLabel* label : labels) {
        QFont font = label->font();
        if (font.pixelSize() <= 0)
            continue;
        const QVariant applied = label->property(kFitAppliedSize);
        if (!applied.isValid() || applied.toInt() != font.pixelSize())
            label->setProperty(kFitBaseSize, font.pixelSize());
        const int base = label->property(kFitBaseSize).toInt();
        int size = fittedPixelSize(base, m_fitScale);
        // A line that cannot wrap (one long word) is also fitted to the page's width, so that the
        // page never scrolls sideways; it too stays readable.
        if (!label->wordWrap() && !label->text().isEmpty() && width > 0) {
            QFont sized = font;
            sized.setPixelSize(size);
            const int lineWidth = QFontMetrics(sized).boundingRect(QRect(), 0, label->text()).width()
                                  + 2 * (label->margin() + std::max(0, label->indent())) + 8;
            if (lineWidth > width)
                size = std::max(std::min(base, kMinimumReadablePx), int(size * double(width) / lineWidth));
        }
        label->setProperty(kFitAppliedSize, size);
        if (size != font.pixelSize()) {
            font.setPixelSize(size);
            label->setFont(font);
        }
    }
}

void RoundGameFrame::scheduleFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        fitToPage();
    });
}

void RoundGameFrame::scheduleRefit()
{
    // A new page size (a resize, a return to the page) fits again from full size, once the
    // resizes of one layout pass are over.
    if (m_refitQueued)
        return;
    m_refitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refitQueued = false;
        m_fitPasses = 0;
        if (m_fitScale < 1.0) {
            m_fitScale = 1.0;
            refresh();
        } else {
            applyFitToPrompt();   // a long word fitted to the old width
            scheduleFit();
        }
    });
}

int RoundGameFrame::heightThroughChoices() const
{
    const QMargins margins = m_column->contentsMargins();
    const int width = std::max(1, m_scroll->viewport()->width() - margins.left() - margins.right());
    int height = margins.top();
    bool first = true;
    for (int i = 0; i < m_column->count(); ++i) {
        QLayoutItem* item = m_column->itemAt(i);
        if (item->isEmpty())
            continue;
        if (!first)
            height += m_column->spacing();
        first = false;
        height += item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (item->widget() == m_choices)
            break;
    }
    return height + margins.bottom();
}

void RoundGameFrame::fitToPage()
{
    if (!m_controller.round() || !m_choices->isVisibleTo(this) || m_fitPasses >= kMaximumFitPasses)
        return;
    const int available = m_scroll->viewport()->height();
    const int needed = heightThroughChoices();
    if (available <= 0 || needed <= 0)
        return;
    double scale = m_fitScale;
    if (needed > available)
        scale = std::max(kMinimumFitScale, m_fitScale * double(available) / needed * 0.97);
    else if (m_fitScale < 1.0 && needed < available * 0.85)
        scale = std::min(1.0, m_fitScale * double(available) / needed * 0.95);
    if (std::abs(scale - m_fitScale) < 0.01)
        return;
    ++m_fitPasses;
    m_fitScale = scale;
    refresh();
}

void RoundGameFrame::refreshChoices()
{
    const RoundGameRound* round = m_controller.round();
    const int count = round ? int(round->choices.size()) : 0;
    while (int(m_buttons.size()) < count) {
        auto* button = new AnswerChoiceButton({}, m_choices);
        button->setObjectName(QStringLiteral("roundGameChoice%1").arg(m_buttons.size()));
        m_choiceColumn->addWidget(button);
        m_buttons.push_back(button);
    }
    QSet<QString> wrong;
    for (const QString& text : m_controller.wrongAnswers())
        wrong.insert(text);
    const std::optional<QString>& resolved = m_controller.resolvedAnswer();

    // A new round opens with no choice focused or highlighted: focus on a choice would mark the
    // one in the same place as the last answer. And a focused choice about to turn disabled (a
    // wrong pick, a settled round) hands focus to the round, not on to the next choice.
    const bool opened = round && (round != m_shownRound || m_controller.roundIndex() != m_shownRoundIndex);
    if (opened) {
        // Each round fits afresh from full size: a long round's scale must not shrink the next.
        m_shownRound = round;
        m_shownRoundIndex = m_controller.roundIndex();
        m_fitPasses = 0;
        m_fitScale = 1.0;
    }
    QWidget* focusWidget = window() ? window()->focusWidget() : nullptr;
    const auto focused = std::find(m_buttons.begin(), m_buttons.end(), focusWidget);
    if (focused != m_buttons.end()) {
        const int index = int(focused - m_buttons.begin());
        const bool staysEnabled = index < count && m_choicesEnabled && !m_controller.roundResolved()
                                  && !wrong.contains(round->choices[index]);
        if (opened || !staysEnabled)
            m_content->setFocus(Qt::OtherFocusReason);
    }
    if (opened)
        for (AnswerChoiceButton* button : m_buttons)
            button->resetHover();
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        AnswerChoiceButton* button = m_buttons[size_t(i)];
        if (i >= count) {
            button->hide();
            continue;
        }
        const QString text = round->choices[i];
        AnswerChoice choice;
        choice.label = text;
        choice.value = text;
        choice.wrongChoices = wrong;
        choice.correctValue = round->correctText;
        choice.resolved = resolved.has_value();
        if (m_choicesEnabled && !m_controller.roundResolved() && !wrong.contains(text)) {
            QPointer<RoundGameController> controller(&m_controller);
            choice.onPressed = [controller, text] {
                if (controller)
                    controller->answer(text);
            };
        }
        if (m_originalLanguageChoices) {
            choice.labelFont = choiceFont(round->language, button->font());
            choice.labelDirection = choiceDirection(round->language);
        }
        if (m_decorator)
            m_decorator(i, choice);
        if (m_fitScale < 1.0) {
            QFont font = choice.labelFont.value_or(button->font());
            if (!choice.labelFont)
                font.setPixelSize(14);   // the button's own label size
            if (font.pixelSize() > 0)
                font.setPixelSize(fittedPixelSize(font.pixelSize(), m_fitScale));
            choice.labelFont = font;
            if (choice.sizingFont && choice.sizingFont->pixelSize() > 0) {
                QFont sizing = *choice.sizingFont;
                sizing.setPixelSize(fittedPixelSize(sizing.pixelSize(), m_fitScale));
                choice.sizingFont = sizing;
            }
        }
        // A trailing widget the game keeps for the button stays; the button takes it over.
        button->setChoice(std::move(choice));
        button->show();
    }
}

void RoundGameFrame::pausedChanged(bool)
{
    updateObserver();
}

void RoundGameFrame::updateObserver()
{
    if (!m_observer)
        return;
    ScoringPromptObserver::Configuration config;
    config.timing = m_controller.promptTiming();
    config.paused = GamePauseScope::isPaused(this);
    config.loading = m_controller.loadingNextLeg();
    config.onRendered = m_promptRendered;
    m_observer->setConfiguration(std::move(config));
}

void RoundGameFrame::setPromptRendered(std::function<void()> onRendered)
{
    m_promptRendered = std::move(onRendered);
    updateObserver();
}

void RoundGameFrame::watchTaps(QWidget* widget)
{
    widget->installEventFilter(this);
    for (auto* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool RoundGameFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept at construction: the filter also sees events while the
    // scroll area is being torn down, when it can no longer be asked for its viewport.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        scheduleRefit();
    if (event->type() == QEvent::ChildAdded) {
        if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watchTaps(added);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Seen once, at the widget that got it first: a release passed on to a parent was seen below.
        // Disabled buttons keep their releases, so the filter is on every widget of the body.
        if (widget && !widget->childAt(at) && !takenByControl(widget))
            emit bodyTapped();
    }
    return QWidget::eventFilter(watched, event);
}

bool RoundGameFrame::takenByControl(const QWidget* widget) const
{
    for (const QWidget* w = widget; w && w != m_scroll; w = w->parentWidget())
        if (qobject_cast<const QAbstractButton*>(w) && w->isEnabled())
            return true;
    return false;
}

} // namespace zyv

#include "moc_round_game_frame.cpp"
