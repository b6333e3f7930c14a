/*
 * Shows the lexicon search page: a query field, option chips, a result list with a status message,
 * and a detail pane. The widgets hold little of their own; queries, results, mode and selection
 * live in a LexiconSearchState that the screen owns. User actions call into that state, its
 * changed signal runs rebuild, and rebuild redraws the parts from the state. The list and the
 * detail pane remember a signature of what they last drew, so a change that does not concern them
 * leaves them alone. Callbacks and coroutines that may finish after the screen is gone hold it
 * through a QPointer.
 */
#include "features/lexicon/lexicon_screen.h"

#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "core/links/app_link.h"
#include "core/links/app_link_resolver.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "shared/widgets/lexicon_copy_texts.h"
#include "widgets/word_presentation_text.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "features/lexicon/lexicon_details.h"
#include "utils/lexicon_html.h"
#include "features/lexicon/lexicon_targets.h"
#include "shared/widgets/content_actions_region.h"
#include "features/lexicon/lexicon_scope_dialogs.h"
#include "features/lexicon/lexicon_search_chips.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_html_browser.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_link_text.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/page_arrow_navigation.h"
#include "shared/widgets/tutorial_help_button.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zyv {

namespace {

// Plain text matters because some labels include what the user typed: a query such as <b>love</b>
// has to appear as written instead of being rendered as markup.
QLabel* screenLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString hintFor(LexiconSearchMode mode)
{
    switch (mode) {
    case LexiconSearchMode::lexicon: return QStringLiteral("Search words, phrases, Strong's, lemma, gloss");
    case LexiconSearchMode::bible: return QStringLiteral("Search Bible words, Strong's, translation, context morph");
    case LexiconSearchMode::verses: return QStringLiteral("Search verses by text or Strong's number");
    }
    return {};
}

// What a live region does: a new status is read out by assistive technology.
void announceStatus(QLabel* label)
{
    // The accessible name is set before the events are sent, so that a screen reader reacting to
    // them reads the new text. The events are skipped when no assistive technology is active.
    label->setAccessibleName(label->text());
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent alert(label, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// Empty parts are dropped before joining, so a missing transliteration leaves no stray separator:
// {"", "love"} gives "love", and {"agape", "love"} gives "agape - love".
QString joinPresent(const QStringList& parts, const QString& sep)
{
    QStringList kept;
    for (const auto& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(sep);
}

} // namespace

LexiconScreen::LexiconScreen(ServiceContainer& services, const QVariant& argument, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("lexiconScreen"));
    // Created before the widgets because the chips take a reference to it and the signal
    // connections further down need it too.
    m_state = std::make_unique<LexiconSearchState>(services.getShared<BibleRepository>());

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppNavigationBar(QStringLiteral("Lexicon"), page,
                                           {new TutorialHelpButton(QStringLiteral("lexicon-search-and-notes"))}));

    auto* top = new QWidget(page);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 8, 12, 8);
    topLayout->setSpacing(8);
    auto* fieldRow = new QHBoxLayout;
    m_field = new QLineEdit(top);
    m_field->setObjectName(QStringLiteral("lexiconSearchField"));
    m_field->setAccessibleName(QStringLiteral("Lexicon search"));
    m_field->setClearButtonEnabled(true);
    // Added with an empty icon; styleSearchField on the next line supplies the drawing and needs
    // this action to exist already.
    m_fieldIcon = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    styleSearchField();
    m_field->installEventFilter(this);
    auto* go = new QToolButton(top);
    go->setObjectName(QStringLiteral("lexiconSearchButton"));
    go->setText(QStringLiteral("→"));
    go->setToolTip(QStringLiteral("Search"));
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(go);
    topLayout->addLayout(fieldRow);
    // The chips read the state directly and hand back three actions: choosing a scope, opening the
    // help and undoing a refinement. Each starts a coroutine, so the click handler returns without
    // waiting for it.
    m_chips = new LexiconSearchChips(
        *m_state,
        {[this](BibleScopeMode mode) { spawn(setBibleScopeMode(mode), "lexicon scope"); },
         [this] { spawn(showAdvancedSearchHelp(this), "lexicon help"); },
         [this] { spawn(m_state->undoRefinement(), "lexicon undo"); }},
        top);
    topLayout->addWidget(m_chips);
    column->addWidget(top);

    m_progress = new LabeledLinearProgressIndicator(QStringLiteral("Searching lexicon and Bible text..."), false, 2, page);
    column->addWidget(m_progress);

    auto* panesHost = new QWidget(page);
    m_panes = new QBoxLayout(QBoxLayout::LeftToRight, panesHost);
    m_panes->setContentsMargins(0, 0, 0, 0);
    m_panes->setSpacing(0);

    m_resultsPane = new QWidget(panesHost);
    auto* results = new QVBoxLayout(m_resultsPane);
    results->setContentsMargins(8, 8, 8, 8);
    auto* countRow = new QHBoxLayout;
    m_countLabel = screenLabel({}, m_resultsPane);
    m_countLabel->setObjectName(QStringLiteral("lexiconCountLine"));
    m_loadMore = new QPushButton(QStringLiteral("Load more"), m_resultsPane);
    m_loadMore->setFlat(true);
    countRow->addWidget(m_countLabel, 1);
    countRow->addWidget(m_loadMore);
    results->addLayout(countRow);
    m_summaryLabel = screenLabel({}, m_resultsPane);
    m_summaryLabel->setAlignment(Qt::AlignCenter);
    results->addWidget(m_summaryLabel);
    // The status message: title and body scroll together; its buttons sit under them while rows
    // share the pane, and inside the centred message when there are none.
    m_statusBox = new QWidget(m_resultsPane);
    m_statusBox->setObjectName(QStringLiteral("lexiconStatusBox"));
    auto* statusBox = new QVBoxLayout(m_statusBox);
    statusBox->setContentsMargins(0, 0, 0, 0);
    statusBox->setSpacing(8);
    auto* statusScroll = new QScrollArea(m_statusBox);
    statusScroll->setWidgetResizable(true);
    statusScroll->setFrameShape(QFrame::NoFrame);
    statusScroll->viewport()->setAutoFillBackground(false);
    auto* message = new QWidget;
    message->setAutoFillBackground(false);
    m_statusMessage = new QVBoxLayout(message);
    m_statusMessage->setContentsMargins(0, 0, 0, 0);
    m_statusMessage->setSpacing(0);
    m_statusTitle = screenLabel({}, message);
    m_statusTitle->setObjectName(QStringLiteral("lexiconStatusTitle"));
    m_statusTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_statusTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    m_statusTitle->setFont(titleFont);
    m_statusBody = screenLabel({}, message);
    m_statusBody->setObjectName(QStringLiteral("lexiconStatusBody"));
    m_statusBody->setAlignment(Qt::AlignCenter);
    m_statusButtons = new QWidget(m_statusBox);
    m_statusButtons->setObjectName(QStringLiteral("lexiconStatusButtons"));
    auto* buttons = new FlowLayout(m_statusButtons, 8, 6);
    buttons->setAlignment(Qt::AlignHCenter);
    // The equal stretches above and below centre the message vertically. placeStatusButtons relies
    // on the last item being a stretch when it inserts the buttons before it.
    m_statusMessage->addStretch(1);
    m_statusMessage->addWidget(m_statusTitle);
    m_statusMessage->addSpacing(8);
    m_statusMessage->addWidget(m_statusBody);
    m_statusMessage->addStretch(1);
    statusScroll->setWidget(message);
    statusBox->addWidget(statusScroll, 1);
    statusBox->addWidget(m_statusButtons);
    results->addWidget(m_statusBox, 1);
    m_list = new LexiconResultsView(m_resultsPane);
    // A view does not take ownership of its delegate, so the delegate is given the list as its
    // parent and is deleted with it.
    m_delegate = new LexiconResultDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(&m_model);
    // The list has the same stretch factor as the status box, so the two share the height when
    // both are visible, and either one fills the pane when the other is hidden.
    results->addWidget(m_list, 1);

    auto* divider = new QFrame(panesHost);
    divider->setObjectName(QStringLiteral("lexiconPaneDivider"));
    divider->setFrameShape(QFrame::VLine);
    m_detailScroll = new QScrollArea(panesHost);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_panes->addWidget(m_resultsPane);
    m_panes->addWidget(divider);
    m_panes->addWidget(m_detailScroll, 1);
    column->addWidget(panesHost, 1);
    // updatePaneDirection depends on the size of this host, and its resize events reach the screen
    // through eventFilter.
    panesHost->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageArrowNavigation(
        page, [self = QPointer(this)](int step) -> QCoro::Task<> {
            if (self)
                co_await self->navigateResult(step);
        },
        [self = QPointer(this)](int step) -> QCoro::Task<> {
            if (self)
                self->stepMode(step);
            co_return;
        }));

    // textEdited fires for the user's typing but not for setText, so when rebuild writes the
    // state's text into the field, the change does not come back as an edit.
    connect(m_field, &QLineEdit::textEdited, m_state.get(), &LexiconSearchState::editText);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawn(m_state->search(), "lexicon search"); });
    connect(go, &QToolButton::clicked, this, [this] { spawn(m_state->search(), "lexicon search"); });
    connect(m_loadMore, &QPushButton::clicked, this, [this] { spawn(m_state->loadMore(), "lexicon page"); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { m_state->select(index.row()); });
    connect(m_list, &LexiconResultsView::rowMenuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { showRowActions(index, at); });
    // From here on a change in the state can trigger a full rebuild, so the widgets that rebuild
    // touches must all have been created above.
    connect(m_state.get(), &LexiconSearchState::changed, this, &LexiconScreen::rebuild);
    if (auto* settings = services.find<DisplaySettings>())
        connect(settings, &ChangeNotifier::changed, this, [this] {
            // Colours and sizes of the panes come from the settings: build them again.
            m_detailScroll->setProperty("signature", QString());
            // The signatures do not include colours, so both are blanked to force a redraw. An
            // empty string cannot match a real signature, since those contain slashes.
            m_listSignature.clear();
            rebuild();
        });

    // While the screen waits for its first search, not when the learner moves to a result.
    QTimer::singleShot(0, this, [this] { prepareDetailFonts(glossFont()); });
    m_state->loadTextVersions();
    // A verse reference supplies the passage behind Current Book and Current Chapter. A non-blank
    // string is opened as a Strong's entry, and other arguments leave the search empty. The exact
    // type is tested so that values merely convertible to a string are not taken for one.
    if (auto reference = routeArgumentAs<VerseReference>(argument)) {
        m_state->setRouteReference(*reference);
    } else if (argument.metaType() == QMetaType::fromType<QString>() && !argument.toString().trimmed().isEmpty()) {
        // setText does not emit textEdited, so the state is handed the same trimmed text
        // separately on the next line.
        m_field->setText(argument.toString().trimmed());
        m_state->openStrong(argument.toString().trimmed());
    }
    // Draws the screen once even if nothing above made the state emit changed, as can happen when
    // it opens without an argument.
    rebuild();
}

LexiconScreen::~LexiconScreen() { m_state->close(); }

// Starts from the widget's own font and replaces its pixel size when display settings exist. Sizes
// below 8 are raised to 8, so 5 becomes 8 while 16 stays 16.
QFont LexiconScreen::glossFont() const
{
    QFont f = font();
    if (auto* settings = m_services.find<DisplaySettings>())
        f.setPixelSize(qMax(8, int(settings->glossSize())));
    return f;
}

bool LexiconScreen::panesSideBySide() const { return m_panes->direction() == QBoxLayout::LeftToRight; }

void LexiconScreen::styleSearchField()
{
    // A scheme may leave colours unset, so validity is checked first: the icon falls back to the
    // placeholder colour, and the field keeps its default look if the container or outline colour
    // is missing.
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor iconColour = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant
                                                                 : m_field->palette().color(QPalette::PlaceholderText);
    m_fieldIcon->setIcon(AppIcon::icon(QStringLiteral("search"), iconColour, 20));
    // A filled, outlined container in both themes (the dark palette's base is the window colour).
    if (scheme.surfaceContainerHighest.isValid() && scheme.outline.isValid()) {
        // The focused border is one pixel thicker and the padding one pixel smaller, so the text
        // does not shift: vertically 1 + 6 equals 2 + 5, and horizontally 1 + 4 equals 2 + 3.
        // Change these numbers together.
        const QString sheet = QStringLiteral("QLineEdit#lexiconSearchField { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 8px; padding: 6px 4px; }"
                                             "QLineEdit#lexiconSearchField:focus { border: 2px solid %4; padding: 5px 3px; }")
                                  .arg(scheme.surfaceContainerHighest.name(), scheme.onSurface.name(), scheme.outline.name(),
                                       scheme.primary.name());
        // Assigning a style sheet makes Qt style the widget again even if the text is identical,
        // so an unchanged sheet is skipped.
        if (m_field->styleSheet() != sheet)
            m_field->setStyleSheet(sheet);
    }
}

void LexiconScreen::changeEvent(QEvent* event)
{
    // The field's style sheet keeps it from hearing the theme's palette: follow it from here.
    if (event->type() == QEvent::PaletteChange)
        styleSearchField();
    QWidget::changeEvent(event);
}

// Watches the search field and the host of the panes without consuming anything: events go on to
// the base class, so normal handling still takes place.
bool LexiconScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // A click that gives focus selects on its release (the press would undo it); other
            // ways in select at once, after the field's own handling.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
                m_selectAllOnRelease = true;
            else
                QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
            break;
        // Drops a pending select-all if focus leaves before the button is released, so that a
        // later release does not act on it.
        case QEvent::FocusOut: m_selectAllOnRelease = false; break;
        case QEvent::MouseButtonRelease:
            // The flag is set by the click that brought focus and used up by its release. A second
            // click in the focused field causes no FocusIn, so it places the cursor normally.
            if (m_selectAllOnRelease) {
                m_selectAllOnRelease = false;
                // Unless the press dragged a selection of its own.
                QTimer::singleShot(0, m_field, [field = m_field] {
                    // Runs from a zero timer, after the field has finished its own handling of the
                    // release. Passing the field as context cancels the call if the field is
                    // destroyed first.
                    if (!field->hasSelectedText())
                        field->selectAll();
                });
            }
            break;
        default: break;
        }
    }
    // The panes go by their own width, not the window's.
    if (watched == m_panes->parentWidget() && event->type() == QEvent::Resize)
        updatePaneDirection();
    return QWidget::eventFilter(watched, event);
}

void LexiconScreen::updatePaneDirection()
{
    const QWidget* host = m_panes->parentWidget();
    // A host 720 pixels wide shows the panes side by side, while 719 stacks the results above the
    // details.
    const bool wide = host->width() >= 720;
    m_panes->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // Fixing the width sets both the minimum and the maximum, which is why the stacked branch
        // has to reset both. The height limits lifted here are those the other layout may have
        // left behind.
        m_resultsPane->setFixedWidth(320);
        m_resultsPane->setMaximumHeight(QWIDGETSIZE_MAX);
        m_detailScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_resultsPane->setMinimumWidth(0);
        m_resultsPane->setMaximumWidth(QWIDGETSIZE_MAX);
        // When stacked, the details take at most half the height, but the limit does not go below
        // 120: a host 600 high allows 300, and one 200 high allows 120.
        m_detailScroll->setMaximumHeight(qMax(120, host->height() / 2));
    }
    if (auto* divider = host->findChild<QFrame*>(QStringLiteral("lexiconPaneDivider")))
        divider->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
}

// Runs on each change of the state, so its steps must be cheap when nothing relevant changed and
// must not change the state themselves, or the signal would start another rebuild.
void LexiconScreen::rebuild()
{
    m_field->setPlaceholderText(hintFor(m_state->mode()));
    // Setting the text moves the cursor to the end, so it is done only when the state holds
    // something different. Otherwise typing in the middle of a query would be disturbed.
    if (m_field->text() != m_state->text())
        m_field->setText(m_state->text());
    m_progress->setVisible(m_state->searching());
    m_chips->rebuild();
    rebuildStatus();
    rebuildList();
    rebuildDetail();
}

// Chooses one message by priority: a running search, then an error, a cancelled search, a query
// still to be run, and finally an empty result. When none applies the title stays empty, which
// hides the status box and shows the summary line instead.
void LexiconScreen::rebuildStatus()
{
    auto& st = *m_state;
    auto snapshot = st.modeSnapshot();
    const int rows = st.rowCount();
    const bool needsSearch = st.settingsChanged() || !snapshot;
    // True when rows are on display that do not belong to a finished, current search, for example
    // 50 old rows while a new query runs. The count line then starts with "Previous results".
    const bool previous = rows > 0 && (st.searching() || st.errorText() || needsSearch || st.cancelled());
    QString title;
    QString body;
    std::vector<std::pair<QString, std::function<void()>>> buttons;
    if (st.searching()) {
        title = st.progressTitle();
        body = st.progressDetail();
        buttons.emplace_back(QStringLiteral("Cancel"), [this] { m_state->cancelSearch(); });
    } else if (st.errorText()) {
        title = QStringLiteral("Search couldn't finish");
        body = *st.errorText();
        buttons.emplace_back(QStringLiteral("Retry"), [this] { m_state->retry(); });
        // The extra button depends on the wording of the error text. Rewording an error about
        // patterns or length so that it lacks both phrases would make the button disappear.
        if (body.contains(u"pattern") || body.contains(u"too long"))
            buttons.emplace_back(QStringLiteral("Simplify pattern"), [this] {
                m_field->setFocus(Qt::OtherFocusReason);
                m_field->selectAll();
            });
        if (st.within())
            buttons.emplace_back(QStringLiteral("Search all"), [this] { m_state->searchAll(); });
    } else if (st.cancelled()) {
        title = QStringLiteral("Search cancelled");
        body = rows > 0 ? QStringLiteral("Your previous results are still available. Edit the query or search again.")
                        : QStringLiteral("Edit the query or search again when you are ready.");
    } else if (needsSearch) {
        title = st.settingsChanged() ? QStringLiteral("Ready to search") : QStringLiteral("Search ") + modeLabel(st.mode()).toLower();
        body = (st.text().trimmed().isEmpty() ? QStringLiteral("Enter a word, phrase, or Strong's number.")
                                               : QStringLiteral("Press Search to run this query."))
            + u'\n' + st.summary();
    } else if (rows == 0) {
        // The snapshot cannot be null here, because a missing one sets needsSearch and is caught
        // by the branch above. Its query is used because it is the one that produced the empty
        // result.
        title = QStringLiteral("No results for \"%1\"").arg(snapshot->query());
        body = QStringLiteral("Try fewer terms or broaden your search scope.\n") + st.snapshotSummary(*snapshot);
        if (st.within())
            buttons.emplace_back(QStringLiteral("Search all"), [this] { m_state->searchAll(); });
        if (st.refinementDepth() > 0)
            buttons.emplace_back(QStringLiteral("Undo refinement"), [this] { spawn(m_state->undoRefinement(), "lexicon undo"); });
    }
    // Rebuilds are frequent, so the title is announced when it differs from the one shown;
    // otherwise a screen reader would repeat the same status.
    if (m_statusTitle->text() != title) {
        m_statusTitle->setText(title);
        announceStatus(m_statusTitle);
    }
    m_statusBody->setText(body);
    auto* layout = m_statusButtons->layout();
    // The old buttons are removed with deleteLater because this code may be running inside the
    // click of one of them: Cancel, for instance, changes the state, which can lead straight back
    // here. The layout item belongs to the caller after takeAt and is deleted at once.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (auto& [label, action] : buttons) {
        auto* b = new QPushButton(label, m_statusButtons);
        connect(b, &QPushButton::clicked, this, action);
        layout->addWidget(b);
    }
    m_statusButtons->setVisible(!buttons.empty());
    placeStatusButtons(rows > 0);
    m_statusBox->setVisible(!title.isEmpty());

    if (snapshot) {
        // With 50 rows loaded out of 210 the line reads "Showing 50 of 210" and the unit, with the
        // "Previous results" prefix in front if the rows are out of date.
        m_countLabel->setText((previous ? QStringLiteral("Previous results \u00B7 ") : QString())
                              + QStringLiteral("Showing %1 of %2 %3").arg(rows).arg(snapshot->total()).arg(snapshotTotalUnit(*snapshot)));
        // Offered while the snapshot's total exceeds the loaded rows: visible at 50 of 210, hidden
        // at 210 of 210. It is disabled during a search or while a page is loading, so that a
        // second request cannot be started from it.
        m_loadMore->setVisible(rows < snapshot->total());
        m_loadMore->setText(st.loadingMore() ? QStringLiteral("Loading...") : QStringLiteral("Load more"));
        m_loadMore->setEnabled(!st.searching() && !st.loadingMore());
        m_summaryLabel->setText(st.snapshotSummary(*snapshot));
        m_summaryLabel->setVisible(title.isEmpty());
    } else {
        m_countLabel->clear();
        m_loadMore->hide();
        m_summaryLabel->hide();
    }
    m_countLabel->setVisible(snapshot != nullptr);
    // With no rows the list is hidden, leaving the whole pane to the centred message.
    m_list->setVisible(rows > 0);
}

void LexiconScreen::placeStatusButtons(bool withRows)
{
    // With rows the buttons stay in view under the scrolling message; without, they belong to it.
    auto* box = static_cast<QVBoxLayout*>(m_statusBox->layout());
    // The buttons' present place is read from the layout instead of a separate flag. As this is
    // called on every status rebuild, it returns early when they are already where they belong.
    const bool underMessage = box->indexOf(m_statusButtons) >= 0;
    if (withRows == underMessage)
        return;
    if (withRows) {
        m_statusMessage->removeWidget(m_statusButtons);
        box->addWidget(m_statusButtons);
    } else {
        box->removeWidget(m_statusButtons);
        // Inserted just before the closing stretch: the message holds stretch, title, gap, body
        // and stretch, which is 5 items, so the buttons go in at index 4 and stay centred with the
        // text.
        m_statusMessage->insertWidget(m_statusMessage->count() - 1, m_statusButtons);
    }
}

namespace {

// An entry has no verse, so the passage arguments are left empty and the language comes from
// morphology, version or corpus. A missing version is passed as none, since value() alone would
// return a default-constructed one.
LexiconResultRow rowFor(const LexiconEntry& e, const QHash<int, TextVersion>& versions)
{
    LexiconResultRow row;
    row.tag = LanguageTag::from(e.corpusId, e.morphology, {}, {}, {},
                                versions.contains(e.corpusId) ? std::optional(versions.value(e.corpusId)) : std::nullopt);
    row.lead = e.dstr;
    row.original = e.lemma.value_or(QString());
    row.corpusId = e.corpusId;
    row.subtitle = joinPresent({e.transliteration.value_or(QString()), e.gloss.value_or(QString())}, QStringLiteral(" - "));
    return row;
}

// Unlike a lexicon entry, a word passes its book, chapter and verse, which lets the tag recognise
// the Aramaic passages when morphology does not settle the language.
LexiconResultRow rowFor(const BibleSearchResult& r, const QHash<int, TextVersion>& versions)
{
    const VerseWord& w = r.word;
    LexiconResultRow row;
    row.tag = LanguageTag::from(w.corpusId, w.morphology, w.bookId, w.chapter, w.verse,
                                versions.contains(w.corpusId) ? std::optional(versions.value(w.corpusId)) : std::nullopt);
    row.lead = r.referenceText();
    row.original = w.originalWord;
    row.corpusId = w.corpusId;
    row.subtitle = joinPresent({w.transliteration.value_or(QString()), w.gloss.value_or(QString()), w.morphology.value_or(QString())},
                               QStringLiteral(" - "));
    return row;
}

// A verse result carries no single word, so morphology is passed as none and the row's original
// and subtitle keep their defaults.
LexiconResultRow rowFor(const VerseSearchResult& v, const QHash<int, TextVersion>& versions)
{
    LexiconResultRow row;
    row.tag = LanguageTag::from(v.corpusId, std::nullopt, v.bookId, v.chapter, v.verse,
                                versions.contains(v.corpusId) ? std::optional(versions.value(v.corpusId)) : std::nullopt);
    row.lead = v.referenceText();
    row.corpusId = v.corpusId;
    return row;
}

// Converts the records from a given index onwards, choosing the rowFor overload by record type. An
// index of 0 gives the whole list, and the number of rows already shown gives the newly loaded
// page.
template <typename Records>
std::vector<LexiconResultRow> rowsFor(const Records& records, size_t from, const QHash<int, TextVersion>& versions)
{
    std::vector<LexiconResultRow> rows;
    // The min guards an unsigned subtraction: with 50 records and a start of 60 it reserves 0,
    // where 50 - 60 would wrap round to a huge number.
    rows.reserve(records.size() - std::min(from, records.size()));
    for (size_t i = from; i < records.size(); ++i)
        rows.push_back(rowFor(records[i], versions));
    return rows;
}

} // namespace

// Prefers the query behind the displayed results to the text in the field, which may have been
// edited since that search ran.
QString LexiconScreen::queryText() const
{
    auto snapshot = m_state->modeSnapshot();
    return snapshot ? snapshot->query() : m_state->text();
}

void LexiconScreen::rebuildList()
{
    auto& st = *m_state;
    const int rows = st.rowCount();
    m_delegate->setBaseFont(glossFont());
    // A page that only adds rows keeps the drawn ones; anything else replaces the list.
    const QString signature = QStringLiteral("%1/%2/%3").arg(int(st.mode())).arg(qintptr(st.modeSnapshot().get()))
                                  .arg(st.versionsByCorpus().size());
    const int shown = m_model.rowCount();
    // With an unchanged signature and font, going from 50 shown to 100 rows appends indexes 50 to
    // 99 in the branch below. A fall to 20 rows, another search or another font size replaces
    // everything.
    if (m_listSignature != signature || rows < shown || m_listFont != glossFont()) {
        switch (st.mode()) {
        case LexiconSearchMode::lexicon: m_model.setRows(rowsFor(st.entries(), 0, st.versionsByCorpus())); break;
        case LexiconSearchMode::bible: m_model.setRows(rowsFor(st.words(), 0, st.versionsByCorpus())); break;
        case LexiconSearchMode::verses: m_model.setRows(rowsFor(st.verses(), 0, st.versionsByCorpus())); break;
        }
        m_listSignature = signature;
        m_listFont = glossFont();
        // The cached copy text covers all loaded rows, so it is dropped whenever rows are replaced
        // or added and is built again on demand.
        m_allResultsCopy.reset();
    } else if (rows > shown) {
        switch (st.mode()) {
        case LexiconSearchMode::lexicon: m_model.appendRows(rowsFor(st.entries(), size_t(shown), st.versionsByCorpus())); break;
        case LexiconSearchMode::bible: m_model.appendRows(rowsFor(st.words(), size_t(shown), st.versionsByCorpus())); break;
        case LexiconSearchMode::verses: m_model.appendRows(rowsFor(st.verses(), size_t(shown), st.versionsByCorpus())); break;
        }
        m_allResultsCopy.reset();
    }
    m_list->setPlaceholderText(resultListPlaceholder(st.mode(), queryText()));
    // The list reports clicks to the state, not changes of the current index, so moving the
    // highlight here does not cause another selection.
    if (auto selected = st.selectedIndex()) {
        const QModelIndex index = m_model.index(*selected, 0);
        if (m_list->currentIndex() != index)
            m_list->setCurrentIndex(index);
    } else {
        m_list->clearSelection();
    }
}

// Returns text for the rows loaded so far, not for the full total. The cache stays valid because
// rebuildList resets it whenever the rows change.
QString LexiconScreen::allResultsCopyText()
{
    // Built once per list, when a menu first needs it.
    if (!m_allResultsCopy) {
        switch (m_state->mode()) {
        case LexiconSearchMode::lexicon: m_allResultsCopy = lexiconRowsCopyText(m_state->entries()); break;
        case LexiconSearchMode::bible: m_allResultsCopy = bibleRowsCopyText(m_state->words()); break;
        case LexiconSearchMode::verses: m_allResultsCopy = verseRowsCopyText(m_state->verses()); break;
        }
    }
    return *m_allResultsCopy;
}

std::optional<ContentActionTarget> LexiconScreen::rowTarget(int row)
{
    auto& st = *m_state;
    // The row number comes from the view, so it is checked against the state before it indexes a
    // vector; a row outside the range gets no menu.
    if (row < 0 || row >= st.rowCount())
        return std::nullopt;
    switch (st.mode()) {
    case LexiconSearchMode::lexicon:
        return lexiconEntryContextTarget(st.entries()[size_t(row)], allResultsCopyText(),
                                         [self = QPointer(this), row] {
                                             if (self)
                                                 self->m_state->select(row);
                                         },
                                         st.repository());
    case LexiconSearchMode::bible: return bibleResultContextTarget(st.words()[size_t(row)], allResultsCopyText());
    case LexiconSearchMode::verses: return verseSearchResultContextTarget(st.verses()[size_t(row)], allResultsCopyText());
    }
    return std::nullopt;
}

// Returns null when the index is invalid or the row has no target, so a caller has to check the
// menu before using it.
QMenu* LexiconScreen::showRowActions(const QModelIndex& index, const QPoint& globalPos)
{
    auto target = index.isValid() ? rowTarget(index.row()) : std::nullopt;
    return target ? showContentActions(m_list, *target, {}, globalPos) : nullptr;
}

// The two labels exist only while the pane shows its placeholder. With a result on display their
// pointers are null and the text is empty.
QString LexiconScreen::detailPlaceholder() const
{
    return m_detailTitle ? m_detailTitle->text() + u'\n' + m_detailBody->text() : QString();
}

void LexiconScreen::rebuildDetail()
{
    auto& st = *m_state;
    const auto selected = st.selectedIndex();
    // -1 stands for no selection, which keeps that case apart from row 0 in the signature.
    const int key = selected ? *selected : -1;
    const QString signature = QStringLiteral("%1/%2/%3/%4/%5").arg(int(st.mode())).arg(key).arg(qintptr(st.modeSnapshot().get()))
                                  .arg(st.versionsByCorpus().size()).arg(st.searching());
    // Leaving early keeps the existing detail widget, and with it the reader's scroll position,
    // when a change of the state does not concern the pane.
    if (m_detailScroll->property("signature").toString() == signature && m_detail)
        return;
    m_detailScroll->setProperty("signature", signature);
    // These labels are children of the old placeholder, which setWidget deletes below, so the
    // pointers are cleared first and set again only if a new placeholder is built.
    m_detailTitle = nullptr;
    m_detailBody = nullptr;
    if (selected) {
        switch (st.mode()) {
        case LexiconSearchMode::lexicon: m_detail = buildEntryDetail(st.entries()[*selected], detailContext()); break;
        case LexiconSearchMode::bible: m_detail = buildWordDetail(st.words()[*selected], detailContext()); break;
        case LexiconSearchMode::verses: m_detail = buildVerseDetail(st.verses()[*selected], detailContext()); break;
        }
    } else {
        m_detail = new QWidget;
        auto* layout = new QVBoxLayout(m_detail);
        layout->addStretch();
        m_detailTitle = screenLabel(st.searching() ? QStringLiteral("Waiting for results") : QStringLiteral("No result selected"));
        QFont f = m_detailTitle->font();
        f.setBold(true);
        m_detailTitle->setFont(f);
        const bool anyRows = st.rowCount() > 0;
        m_detailBody = screenLabel(st.searching()   ? QStringLiteral("Select a result when the search finishes to view its details.")
                                  : st.errorText() ? QStringLiteral("Retry the search, then select a result to view its details.")
                                  : (!st.modeSnapshot() || st.settingsChanged() || anyRows)
                                      ? QStringLiteral("Run a search, then select a result to view its details here.")
                                      : QStringLiteral("Adjust your search to find a result to explore."));
        m_detailTitle->setAlignment(Qt::AlignCenter);
        m_detailBody->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_detailTitle);
        layout->addWidget(m_detailBody);
        layout->addStretch();
    }
    m_detail->setObjectName(QStringLiteral("lexiconDetail"));
    // The scroll area takes ownership of the new widget and deletes the previous one, so no
    // pointer into the old detail may be used after this line.
    m_detailScroll->setWidget(m_detail);
}

// Collects what the detail builders need, so that they do not have to know the screen. The gloss
// colour is set only when display settings exist.
LexiconDetailContext LexiconScreen::detailContext()
{
    LexiconDetailContext context;
    context.repository = m_state->repository();
    context.versions = m_state->versionsByCorpus();
    context.glossFont = glossFont();
    if (auto* settings = m_services.find<DisplaySettings>())
        context.glossColor = settings->glossColor();
    context.openVerse = [self = QPointer(this)](VerseReference reference) {
        // The guarded pointer is tested before the navigator is looked up. If either is gone, a
        // click on a verse link does nothing.
        if (auto* navigator = self ? Navigator::of(self) : nullptr)
            spawn(navigator->pushNamed(routes::read, QVariant::fromValue(reference)), "open in read");
    };
    return context;
}

// Moves the selection by a step and loads the next page when the target lies beyond the loaded
// rows. With row 49 of 50 selected and a total of 210, a step of 1 aims at 50, loads more and
// selects it. With nothing selected, a step in either direction goes to row 0.
QCoro::Task<> LexiconScreen::navigateResult(int step)
{
    QPointer self(this);
    auto& st = *m_state;
    if (st.searching() || st.loadingMore())
        co_return;
    // Mode and generation are noted before the wait so that they can be compared afterwards.
    // Otherwise the target could be applied to the rows of a different search.
    const int generation = st.generation();
    const auto mode = st.mode();
    const auto selected = st.selectedIndex();
    const int target = selected ? *selected + step : 0;
    // There is no wrapping: stepping back from row 0 ends here, and stepping past the last row is
    // stopped by the count check below.
    if (target < 0)
        co_return;
    auto snapshot = st.modeSnapshot();
    if (target >= st.rowCount() && snapshot && snapshot->total() > st.rowCount())
        co_await st.loadMore();
    // The pointer must be tested first, because the state is destroyed with the screen. The last
    // condition also covers a load that added no rows.
    if (!self || self->m_state->mode() != mode || self->m_state->generation() != generation
        || target >= self->m_state->rowCount())
        co_return;
    self->m_state->select(target);
    self->m_list->scrollTo(self->m_model.index(target, 0), QAbstractItemView::PositionAtCenter);
}

// Applies a scope chosen from the chips. Custom first asks for a passage, starting from the
// previous one, and the current book or chapter needs a reference; if either is lacking, the
// settings stay as they were.
QCoro::Task<> LexiconScreen::setBibleScopeMode(BibleScopeMode mode)
{
    QPointer self(this);
    if (mode == BibleScopeMode::custom) {
        auto text = co_await askForCustomBibleScope(this, m_state->settings().customScope.value_or(QString()));
        if (!self || !text)
            co_return;
        // Mode and passage are set in one call, so the state does not see a custom scope paired
        // with the old passage. The text is copied into the callback.
        self->m_state->changeSettings([t = *text](LexiconSearchSettings& s) {
            s.scopeMode = BibleScopeMode::custom;
            s.customScope = t;
        });
        co_return;
    }
    if ((mode == BibleScopeMode::currentBook || mode == BibleScopeMode::currentChapter) && !m_state->scopeReference()) {
        co_await showNoCurrentPassage(this);
        co_return;
    }
    m_state->changeSettings([mode](LexiconSearchSettings& s) { s.scopeMode = mode; });
}

void LexiconScreen::stepMode(int step)
{
    // Chip positions run opposite to the enum values, so value v sits at position 2 - v. From
    // value 2, at position 0, a step of 1 gives position 1 and therefore value 1, while a step of
    // -1 gives -1 and is ignored.
    const int next = 2 - int(m_state->mode()) + step;   // chips read Verses, Words, Lexicon
    if (next < 0 || next > 2)
        return;
    m_state->setMode(static_cast<LexiconSearchMode>(2 - next));
}

} // namespace zyv

#include "moc_lexicon_screen.cpp"
