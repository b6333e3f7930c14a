/*
 * Shows the attested forms of one Strong's key and rebuilds the page as the reader changes its
 * options. load() starts a numbered coroutine, runLoad(), which turns the route arguments into a
 * key, fetches the details and builds the model; finishLoad() or failLoad() then stores the
 * outcome and swaps the content. Changes of axes, helpers or labels reuse the kept details,
 * builder and result without another fetch and go through showBody(), which makes the whole body
 * anew. m_loadGeneration marks the latest load, so an overtaken one leaves the page as it is.
 */
#include "features/forms_explorer/forms_explorer_screen.h"

#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/forms_explorer/forms_explorer_controls.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "features/forms_explorer/forms_explorer_tsv.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/tutorial_help_button.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kOpenFromWord = QStringLiteral("Open Forms Explorer from a word, lexicon entry, or pattern.");
const QString kNoForms = QStringLiteral("No attested forms found.");
const QString kUnableToLoad = QStringLiteral("Unable to load Forms Explorer.");
constexpr int kMaxBodyWidth = 1120;

// Blank text counts as absent and the winner is trimmed: none, "  " and " H1 " give "H1".
std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts)
{
    for (const auto& text : texts) {
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return std::nullopt;
}

QString languageCode(BiblicalLanguage language)
{
    switch (language) {
    case BiblicalLanguage::hebrew: return QStringLiteral("H");
    case BiblicalLanguage::aramaic: return QStringLiteral("A");
    case BiblicalLanguage::greek: return QStringLiteral("G");
    }
    // Reached only by a value outside the enum, which yields a null string.
    return {};
}

// Compares the fields runLoad() reads; when they are equal a new load would ask for the same
// thing.
bool sameSubject(const FormsExplorerRouteArgs& a, const FormsExplorerRouteArgs& b)
{
    return a.wordId == b.wordId && a.strongsKey == b.strongsKey && a.lexiconId == b.lexiconId
        && a.morphology == b.morphology && a.language == b.language;
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// The morphology's first letter wins over the corpus, so a word starting with "A" is Aramaic
// whatever its corpusId. The test is case-sensitive, and any other start leaves the choice to the
// corpus: 2 gives Greek, the rest Hebrew.
BiblicalLanguage FormsExplorerScreen::languageForWord(const VerseWord& word)
{
    const QString morphology = word.morphology.value_or(QString()).trimmed();
    if (morphology.startsWith(u'G'))
        return BiblicalLanguage::greek;
    if (morphology.startsWith(u'A'))
        return BiblicalLanguage::aramaic;
    return word.corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
}

FormsExplorerScreen::FormsExplorerScreen(ServiceContainer& services, FormsExplorerRouteArgs args, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args))
{
    setObjectName(QStringLiteral("formsExplorerScreen"));
    m_options = new FormsDisplayOptions(2, this);
    // The settings service is optional; without it m_glossSize keeps its initial value.
    if (auto* settings = m_services.find<DisplaySettings>())
        m_glossSize = settings->glossSize();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* help = new TutorialHelpButton(QStringLiteral("forms-explorer"), QStringLiteral("Watch tutorial"), this);
    layout->addWidget(new AppNavigationBar(QStringLiteral("Forms Explorer"), this, {help}));
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_area, 1);
    // Comes last because load() shows the progress bar at once and setContent() needs m_area to
    // exist.
    load();
}

FormsExplorerScreen::~FormsExplorerScreen() = default;

// Arguments for the same subject are stored without a reload, so the chosen axes and helpers stay.
// A new subject resets those, while abbreviated labels and forms per cell carry over.
void FormsExplorerScreen::setArguments(FormsExplorerRouteArgs args)
{
    const bool changed = !sameSubject(args, m_args);
    m_args = std::move(args);
    if (!changed)
        return;
    m_selectedAxes.reset();
    m_showArticles = false;
    m_showPronouns = false;
    // With these gone, reloadWithAxes() cannot rebuild the previous subject's forms while the new
    // load is running.
    m_details.reset();
    m_builder.reset();
    load();
}

// Empty while the chart body is shown, and also during loading, because showLoading() clears
// m_message.
QString FormsExplorerScreen::shownMessage() const { return m_content && !m_bodyScroll ? m_message : QString(); }

// Raising the generation disowns any load still running; it is not cancelled, but its result will
// no longer be accepted.
void FormsExplorerScreen::load()
{
    const int generation = ++m_loadGeneration;
    m_status = LoadStatus::running;
    // Without a model, copying does nothing and the switches only remember their state until a
    // load finishes.
    m_result = {};
    showLoading();
    if (!m_repository) {
        m_repository = m_services.getShared<BibleRepository>();
    }
    if (!m_dataSource) {
        if (m_services.isRegistered<FormsExplorerDataSource>())
            m_dataSource = m_services.getShared<FormsExplorerDataSource>();
        else
            m_dataSource = std::make_shared<FormsExplorerDataSource>(m_repository);
    }
    spawn(runLoad(QPointer<FormsExplorerScreen>(this), generation, m_args, m_repository, m_dataSource),
          "forms explorer load");
}

// The screen may be destroyed at any co_await, so it is reached only through the guarded pointer,
// and everything else the load needs is passed by value.
QCoro::Task<> FormsExplorerScreen::runLoad(QPointer<FormsExplorerScreen> self, int generation,
                                           FormsExplorerRouteArgs args, std::shared_ptr<BibleRepository> repository,
                                           std::shared_ptr<FormsExplorerDataSource> dataSource)
{
    // Has to be asked again after each co_await before `self` is used; the null test comes first,
    // so a destroyed screen is never dereferenced.
    auto current = [&self, generation] { return self && self->m_loadGeneration == generation; };
    try {
        std::optional<VerseWord> word;
        if (args.wordId)
            word = co_await repository->verseWordById(*args.wordId);
        if (!current())
            co_return;
        std::optional<LexiconEntry> entry;
        // The lexicon entry is a last resort, read only when no word was found and no usable key
        // was given.
        if (!word && !firstNonEmpty({args.strongsKey}) && args.lexiconId) {
            entry = co_await repository->lexiconEntryById(*args.lexiconId);
            if (!current())
                co_return;
        }
        // The word's own key comes before the one in the arguments, and the lexicon entry's after
        // both.
        const auto key = firstNonEmpty({word ? word->strongsKey : std::nullopt, args.strongsKey,
                                        entry ? std::optional<QString>(entry->dstr) : std::nullopt});
        if (!key) {
            self->finishLoad(generation, FormsExplorerLoadResult{{}, {}, kOpenFromWord, false}, nullptr, std::nullopt);
            co_return;
        }
        // The word's language overrides the one in the arguments; if neither is known the filter's
        // language code is left untouched.
        const std::optional<BiblicalLanguage> language =
            word ? std::optional<BiblicalLanguage>(languageForWord(*word)) : args.language;
        StudyScopeFilter filter;
        if (language)
            filter.languageCode = languageCode(*language);
        filter.strongsKeys = {*key};
        auto data = co_await dataSource->load(std::move(filter));
        if (!current()) {
            if (self)
                emit self->loadSettled();
            co_return;   // overtaken or closed: "Selection changed.", and nothing is touched
        }
        if (!data) {
            self->finishLoad(generation, FormsExplorerLoadResult{{}, {}, kNoForms, false}, nullptr, std::nullopt);
            co_return;
        }
        auto builder = std::make_shared<FormsExplorerBuilder>(std::move(data->resolver));
        // Shared because the screen keeps the details, from which reloadWithAxes() builds further
        // models.
        auto details = std::make_shared<FormsExplorerDetails>(std::move(data->details));
        const auto morphology = firstNonEmpty({word ? word->morphology : std::nullopt, args.morphology});
        // Nothing suspends between the last current() check and finishLoad(), so `self` stays
        // valid through the build.
        auto model = std::make_shared<const FormsExplorerModel>(
            builder->buildForDetails(*details, morphology, self->m_selectedAxes));
        self->finishLoad(generation, FormsExplorerLoadResult{builder, model, std::nullopt, details->truncated}, details,
                         morphology);
    } catch (...) {
        // A failure of an overtaken load must not replace what the newer one shows, so it only
        // reports that it has settled.
        if (current())
            self->failLoad(generation);
        else if (self)
            emit self->loadSettled();
    }
}

// A result with both builder and model becomes the page body; any other shows its message.
// m_builder is set before showBody(), which reads it for the helper switches.
void FormsExplorerScreen::finishLoad(int generation, FormsExplorerLoadResult result,
                                     std::shared_ptr<FormsExplorerDetails> details, std::optional<QString> morphology)
{
    if (generation != m_loadGeneration)
        return;
    m_status = LoadStatus::finished;
    if (result.builder && result.model) {
        m_builder = result.builder;
        m_details = std::move(details);
        m_morphologyFilter = std::move(morphology);
        m_result = std::move(result);
        showBody();
    } else {
        m_result = std::move(result);
        showMessage(m_result.message.value_or(QString()));
    }
    emit loadSettled();
}

// The reader gets one fixed text whatever the cause; the exception itself goes no further than
// runLoad().
void FormsExplorerScreen::failLoad(int generation)
{
    if (generation != m_loadGeneration)
        return;
    m_status = LoadStatus::failed;
    m_result = {};
    showMessage(kUnableToLoad);
    emit loadSettled();
}

// Builds in place from the kept details with the same morphology filter, so no loading state
// appears. An empty list is stored as a choice of its own, unlike the unset value that
// setArguments() leaves.
void FormsExplorerScreen::reloadWithAxes(std::vector<MorphLabelDimension> axes)
{
    if (!m_details || !m_builder || m_status != LoadStatus::finished)
        return;
    m_selectedAxes = axes;
    auto model = std::make_shared<const FormsExplorerModel>(
        m_builder->buildForDetails(*m_details, m_morphologyFilter, m_selectedAxes));
    m_result = FormsExplorerLoadResult{m_builder, model, std::nullopt, m_details->truncated};
    showBody();
}

// Articles and pronouns exclude each other. The other flag is cleared directly instead of through
// its setter, which would rebuild the body a second time.
void FormsExplorerScreen::setShowArticles(bool on)
{
    if (on == m_showArticles)
        return;
    m_showArticles = on;
    if (on)
        m_showPronouns = false;
    if (m_result.model)
        showBody();
}

void FormsExplorerScreen::setShowPronouns(bool on)
{
    if (on == m_showPronouns)
        return;
    m_showPronouns = on;
    if (on)
        m_showArticles = false;
    if (m_result.model)
        showBody();
}

void FormsExplorerScreen::setAbbreviatedLabels(bool on)
{
    if (on == m_abbreviatedLabels)
        return;
    m_abbreviatedLabels = on;
    if (m_result.model)
        showBody();
}

// No showBody() here: the chart was handed this same m_options object, and the rest of the page
// does not depend on the count.
void FormsExplorerScreen::setFormsPerCell(int count) { m_options->setFormsPerCell(count); }

void FormsExplorerScreen::copyTable()
{
    if (!m_result.model)
        return;
    QGuiApplication::clipboard()->setText(formsExplorerTsv(*m_result.model));
    // The text is copied in any case, but the notice appears only while the body is visible.
    if (m_bodyScroll && m_bodyScroll->isVisible())
        SnackBarHost::show(this, QStringLiteral("Table copied for pasting into a spreadsheet."));
}

// A helper is passed on only if the current model can use it. The wish itself stays in
// m_showArticles or m_showPronouns, so a helper unavailable under one choice of axes returns with
// another that supports it.
FormsChartFlags FormsExplorerScreen::chartFlags() const
{
    FormsChartFlags flags;
    if (m_result.model && m_result.builder) {
        flags.articles = m_showArticles && m_result.builder->articleState(*m_result.model).available;
        flags.pronouns = m_showPronouns && m_result.builder->pronounState(*m_result.model).available;
    }
    flags.abbreviated = m_abbreviatedLabels;
    flags.glossSize = m_glossSize;
    return flags;
}

void FormsExplorerScreen::setContent(QWidget* content)
{
    if (m_content) {
        // Out of the tree at once (lookups and focus no longer see it), deleted once its own
        // events are done.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    // Null for the loading box and the message label, which are no scroll areas; shownMessage()
    // and the scroll position kept by showBody() depend on this.
    m_bodyScroll = qobject_cast<QScrollArea*>(content);
    m_area->addWidget(content, 1);
    content->show();
}

void FormsExplorerScreen::showLoading()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("formsExplorerLoading"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* bar = new QProgressBar(box);
    // An empty range makes the bar a busy indicator, since the load reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_message.clear();
    setContent(box);
}

void FormsExplorerScreen::showMessage(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("formsExplorerMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    m_message = text;
    setContent(label);
}

// Needs a model in m_result and a builder in m_builder; callers make sure of the model, and
// finishLoad() stores both together.
void FormsExplorerScreen::showBody()
{
    const auto& model = *m_result.model;
    // Read before setContent() removes the old body. After a load there is no old body, so a new
    // subject starts at the top.
    const int keptScroll = m_bodyScroll ? m_bodyScroll->verticalScrollBar()->value() : 0;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formsExplorerBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 16, 24, 32);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("formsExplorerColumn"));
    column->setMaximumWidth(kMaxBodyWidth);
    centre->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum; then
    // the side stretches share the rest. A page 1500 wide has 1452 inside its margins, so the
    // column takes 1120 and about 166 stays on each side.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(forms_controls::header(model, m_glossSize, column));
    if (m_result.truncated)
        layout->addWidget(forms_controls::tooBroadNotice(column));
    if (auto* fixed = forms_controls::fixedDimensionSummary(model, m_abbreviatedLabels, column))
        layout->addWidget(fixed);
    auto* caption = captionLabel(model.axes.empty() ? QStringLiteral("Automatic layout") : QStringLiteral("Layout"), column);
    caption->setObjectName(QStringLiteral("formsLayoutCaption"));
    layout->addWidget(caption);
    // With fewer than two dimensions there is no arrangement to choose, so the drop-downs are left
    // out.
    if (model.availableDimensions.size() >= 2) {
        QPointer<FormsExplorerScreen> self(this);
        layout->addWidget(forms_controls::axisControls(
            model.availableDimensions, model.axes,
            [self](std::vector<MorphLabelDimension> axes) {
                // Deferred: the drop-down that asked is replaced by the rebuild.
                QTimer::singleShot(0, self, [self, axes] {
                    if (self)
                        self->reloadWithAxes(axes);
                });
            },
            column));
    }

    auto* perCellRow = new QWidget(column);
    auto* row = new QHBoxLayout(perCellRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* perCellCaption = new QLabel(QStringLiteral("Forms per cell"), perCellRow);
    row->addWidget(perCellCaption);
    auto* perCell = new QComboBox(perCellRow);
    perCell->setObjectName(QStringLiteral("formsPerCell"));
    perCell->setAccessibleName(QStringLiteral("Forms per cell"));
    for (int n : {1, 2, 3, 5, 10})
        perCell->addItem(QString::number(n), n);
    perCell->addItem(QStringLiteral("All"), kAllForms);
    // A count that is not on offer gives index -1, which leaves the box without a selection.
    perCell->setCurrentIndex(perCell->findData(m_options->formsPerCell()));
    // activated comes only from the reader's own choice, so setting the index from code does not
    // call back.
    connect(perCell, &QComboBox::activated, this,
            [this, perCell](int index) { setFormsPerCell(perCell->itemData(index).toInt()); });
    row->addWidget(perCell);
    auto* copy = new QPushButton(QStringLiteral("Copy table (TSV)"), perCellRow);
    copy->setObjectName(QStringLiteral("formsCopyTable"));
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(AppIcon::icon(QStringLiteral("content_copy"), palette().color(QPalette::ButtonText), 18));
    connect(copy, &QPushButton::clicked, this, &FormsExplorerScreen::copyTable);
    row->addWidget(copy);
    row->addStretch(1);
    layout->addWidget(perCellRow);

    // Worked out once for both the switches and the chart, so a switch shows as on only when the
    // chart really applies it.
    const FormsChartFlags flags = chartFlags();
    forms_controls::HelperToggleState toggles{m_builder->articleState(model), m_builder->pronounState(model),
                                              flags.articles, flags.pronouns, m_abbreviatedLabels};
    QPointer<FormsExplorerScreen> self(this);
    // Wraps a setter so that it runs from the event loop: the setter rebuilds the body and takes
    // away the very switch whose signal is being handled. The lambda is generic because each
    // action passed in has a type of its own.
    auto later = [self](auto apply) {
        return [self, apply](bool on) {
            QTimer::singleShot(0, self, [self, apply, on] {
                if (self)
                    apply(*self, on);
            });
        };
    };
    layout->addWidget(forms_controls::helperToggles(
        toggles, later([](FormsExplorerScreen& s, bool on) { s.setShowArticles(on); }),
        later([](FormsExplorerScreen& s, bool on) { s.setShowPronouns(on); }),
        later([](FormsExplorerScreen& s, bool on) { s.setAbbreviatedLabels(on); }), column));

    if (model.hasForms()) {
        layout->addWidget(buildFormsChart(m_result, flags, m_options, column));
    } else {
        auto* none = new QLabel(QStringLiteral("No attested forms."), column);
        none->setObjectName(QStringLiteral("formsNoForms"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    }
    layout->addStretch(1);
    scroll->setWidget(page);
    m_message.clear();
    setContent(scroll);
    if (keptScroll > 0) {
        QPointer<QScrollArea> kept(scroll);
        // The new scroll bar has no proper range before the layout has run, and an earlier
        // setValue() would be clamped. With `scroll` as context, the timer is dropped if the body
        // is replaced and deleted first.
        QTimer::singleShot(0, scroll, [kept, keptScroll] {
            if (kept)
                kept->verticalScrollBar()->setValue(keptScroll);
        });
    }
}

} // namespace zyv

#include "moc_forms_explorer_screen.cpp"
