#include "features/lexicon/lexicon_screen.h"

#include "app/navigator.h"
#include "app/service_container.h"
#include "core/links/app_link.h"
#include "core/links/app_link_resolver.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/lexicon/lexicon_copy_texts.h"
#include "widgets/word_presentation_text.h"
#include "features/lexicon/lexicon_html.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_html_browser.h"
#include "shared/widgets/app_link_text.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/page_arrow_navigation.h"
#include "shared/widgets/tutorial_help_button.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace zyv {

namespace {

bool darkPalette(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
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

QString joinPresent(const QStringList& parts, const QString& sep)
{
    QStringList kept;
    for (const auto& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(sep);
}

QFont originalFont(const QFont& base, int corpusId)
{
    QFont f = base;
    if (corpusId == 1) {
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        f.setPointSizeF((base.pointSizeF() > 0 ? base.pointSizeF() : 16) * 1.5);
    } else {
        f.setFamilies({QStringLiteral("Noto Serif")});
    }
    return f;
}

} // namespace

CorpusBadge::CorpusBadge(int corpusId, std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse,
                         std::optional<QString> morphology, std::optional<TextVersion> version, QWidget* parent)
    : QLabel(parent), m_tag(LanguageTag::from(corpusId, morphology, bookId, chapter, verse, version))
{
    setObjectName(QStringLiteral("corpusBadge"));
    setTextFormat(Qt::PlainText);
    setText(m_tag.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CorpusBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_tag.label) + 14, fm.height() + 4);
}

void CorpusBadge::paintEvent(QPaintEvent*)
{
    // Painted rather than styled: a style sheet set while the palette changes recurses.
    const bool dark = darkPalette(this);
    const QColor c = colorFor(m_tag, dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = c;
    bg.setAlphaF(0.13);
    p.setPen(QPen(c, 1));
    p.setBrush(dark ? QBrush(bg) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.drawText(rect(), Qt::AlignCenter, m_tag.label);
}

LexiconScreen::LexiconScreen(ServiceContainer& services, const QVariant& argument, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("lexiconScreen"));
    std::shared_ptr<BibleRepository> repository = services.isRegistered<BibleRepository>()
        ? services.getShared<BibleRepository>()
        : std::make_shared<BibleRepository>(AppDatabase::instance().pendingDatabase());
    m_state = std::make_unique<LexiconSearchState>(repository);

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
    m_field->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    auto* go = new QToolButton(top);
    go->setObjectName(QStringLiteral("lexiconSearchButton"));
    go->setText(QStringLiteral("→"));
    go->setToolTip(QStringLiteral("Search"));
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(go);
    topLayout->addLayout(fieldRow);
    m_chipArea = new QWidget(top);
    auto* chipColumn = new QVBoxLayout(m_chipArea);
    chipColumn->setContentsMargins(0, 0, 0, 0);
    chipColumn->setSpacing(8);
    auto* modeHost = new QWidget(m_chipArea);
    m_modeRow = new FlowLayout(modeHost, 8, 6);
    auto* fieldHost = new QWidget(m_chipArea);
    m_fieldRow = new FlowLayout(fieldHost, 6, 6);
    chipColumn->addWidget(modeHost);
    chipColumn->addWidget(fieldHost);
    topLayout->addWidget(m_chipArea);
    column->addWidget(top);

    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(2);
    bar->setAccessibleName(QStringLiteral("Searching lexicon and Bible text..."));
    m_progress = bar;
    column->addWidget(m_progress);

    auto* panesHost = new QWidget(page);
    m_panes = new QBoxLayout(QBoxLayout::LeftToRight, panesHost);
    m_panes->setContentsMargins(0, 0, 0, 0);
    m_panes->setSpacing(0);

    m_resultsPane = new QWidget(panesHost);
    auto* results = new QVBoxLayout(m_resultsPane);
    results->setContentsMargins(8, 8, 8, 8);
    auto* countRow = new QHBoxLayout;
    m_countLabel = plainLabel({}, m_resultsPane);
    m_countLabel->setObjectName(QStringLiteral("lexiconCountLine"));
    m_loadMore = new QPushButton(QStringLiteral("Load more"), m_resultsPane);
    m_loadMore->setFlat(true);
    countRow->addWidget(m_countLabel, 1);
    countRow->addWidget(m_loadMore);
    results->addLayout(countRow);
    m_summaryLabel = plainLabel({}, m_resultsPane);
    m_summaryLabel->setAlignment(Qt::AlignCenter);
    results->addWidget(m_summaryLabel);
    m_statusTitle = plainLabel({}, m_resultsPane);
    m_statusTitle->setObjectName(QStringLiteral("lexiconStatusTitle"));
    m_statusTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_statusTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    m_statusTitle->setFont(titleFont);
    m_statusBody = plainLabel({}, m_resultsPane);
    m_statusBody->setAlignment(Qt::AlignCenter);
    m_statusButtons = new QWidget(m_resultsPane);
    new QHBoxLayout(m_statusButtons);
    results->addWidget(m_statusTitle);
    results->addWidget(m_statusBody);
    results->addWidget(m_statusButtons);
    m_list = new QListView(m_resultsPane);
    m_list->setObjectName(QStringLiteral("lexiconResults"));
    m_list->setModel(&m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(false);
    m_list->setWordWrap(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    results->addWidget(m_list, 1);
    // Without rows the status message sits together at the top instead of spreading out.
    for (QWidget* w : {static_cast<QWidget*>(m_statusTitle), static_cast<QWidget*>(m_statusBody), m_statusButtons})
        w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    results->addStretch(0);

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

    connect(m_field, &QLineEdit::textEdited, m_state.get(), &LexiconSearchState::editText);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawn(m_state->search(), "lexicon search"); });
    connect(go, &QToolButton::clicked, this, [this] { spawn(m_state->search(), "lexicon search"); });
    connect(m_loadMore, &QPushButton::clicked, this, [this] { spawn(m_state->loadMore(), "lexicon page"); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { m_state->select(index.row()); });
    connect(m_list, &QListView::customContextMenuRequested, this,
            [this](const QPoint& pos) { showRowActions(m_list->indexAt(pos), m_list->viewport()->mapToGlobal(pos)); });
    connect(m_state.get(), &LexiconSearchState::changed, this, &LexiconScreen::rebuild);
    if (auto* settings = services.find<DisplaySettings>())
        connect(settings, &ChangeNotifier::changed, this, &LexiconScreen::rebuild);

    m_state->loadTextVersions();
    if (auto reference = routeArgumentAs<VerseReference>(argument)) {
        m_state->setRouteReference(*reference);
    } else if (argument.metaType() == QMetaType::fromType<QString>() && !argument.toString().trimmed().isEmpty()) {
        m_field->setText(argument.toString().trimmed());
        m_state->openStrong(argument.toString().trimmed());
    }
    rebuild();
}

LexiconScreen::~LexiconScreen() { m_state->close(); }

QFont LexiconScreen::glossFont() const
{
    QFont f = font();
    if (auto* settings = m_services.find<DisplaySettings>())
        f.setPixelSize(qMax(8, int(settings->glossSize())));
    return f;
}

bool LexiconScreen::panesSideBySide() const { return m_panes->direction() == QBoxLayout::LeftToRight; }

bool LexiconScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The panes go by their own width, not the window's.
    if (watched == m_panes->parentWidget() && event->type() == QEvent::Resize)
        updatePaneDirection();
    return QWidget::eventFilter(watched, event);
}

void LexiconScreen::updatePaneDirection()
{
    const QWidget* host = m_panes->parentWidget();
    const bool wide = host->width() >= 720;
    m_panes->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        m_resultsPane->setFixedWidth(320);
        m_resultsPane->setMaximumHeight(QWIDGETSIZE_MAX);
        m_detailScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_resultsPane->setMinimumWidth(0);
        m_resultsPane->setMaximumWidth(QWIDGETSIZE_MAX);
        m_detailScroll->setMaximumHeight(qMax(120, host->height() / 2));
    }
    if (auto* divider = host->findChild<QFrame*>(QStringLiteral("lexiconPaneDivider")))
        divider->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
}

void LexiconScreen::rebuild()
{
    m_field->setPlaceholderText(hintFor(m_state->mode()));
    if (m_field->text() != m_state->text())
        m_field->setText(m_state->text());
    m_progress->setVisible(m_state->searching());
    rebuildChips();
    rebuildStatus();
    rebuildList();
    rebuildDetail();
}

void LexiconScreen::rebuildChips()
{
    auto clear = [](QLayout* layout) {
        while (auto* item = layout->takeAt(0)) {
            if (auto* w = item->widget())
                w->deleteLater();
            delete item;
        }
    };
    clear(m_modeRow);
    clear(m_fieldRow);
    auto chip = [this](QLayout* row, const QString& label, bool selected, auto&& action) {
        auto* c = new ChipButton(label, true);
        c->setChecked(selected);
        row->addWidget(c);
        connect(c, &ChipButton::clicked, this, action);
        return c;
    };
    const auto mode = m_state->mode();
    for (auto m : {LexiconSearchMode::verses, LexiconSearchMode::bible, LexiconSearchMode::lexicon})
        chip(m_modeRow, modeLabel(m), m == mode, [this, m] { m_state->setMode(m); });
    if (auto current = m_state->currentSnapshot()) {
        chip(m_modeRow, QStringLiteral("Within results \u00B7 %1 %2").arg(current->total()).arg(snapshotUnit(*current)),
             m_state->within(), [this] { m_state->setWithin(!m_state->within()); });
        if (m_state->refinementDepth() > 0) {
            auto* undo = new QToolButton;
            undo->setText(QStringLiteral("↶"));
            undo->setToolTip(QStringLiteral("Undo refinement"));
            undo->setEnabled(!m_state->searching());
            connect(undo, &QToolButton::clicked, this, [this] { spawn(m_state->undoRefinement(), "lexicon undo"); });
            m_modeRow->addWidget(undo);
        }
    }
    const auto& s = m_state->settings();
    auto setField = [this](auto update) { return [this, update] { m_state->changeSettings(update); }; };
    switch (mode) {
    case LexiconSearchMode::lexicon: {
        const std::pair<LexiconSearchField, const char*> fields[] = {
            {LexiconSearchField::all, "All"}, {LexiconSearchField::strongs, "Strong's"}, {LexiconSearchField::lemma, "Lemma"},
            {LexiconSearchField::gloss, "Gloss"}, {LexiconSearchField::morphology, "Lexical Morph"},
            {LexiconSearchField::definition, "Definition"}, {LexiconSearchField::contains, "Contains"}};
        for (const auto& [f, label] : fields)
            chip(m_fieldRow, QString::fromUtf8(label), s.lexiconField == f,
                 setField([f](LexiconSearchSettings& x) { x.lexiconField = f; }));
        break;
    }
    case LexiconSearchMode::bible: {
        const std::pair<BibleSearchField, const char*> fields[] = {
            {BibleSearchField::all, "All"}, {BibleSearchField::strongs, "Strong's"}, {BibleSearchField::original, "Hebrew/Greek"},
            {BibleSearchField::translation, "Translation"}, {BibleSearchField::morphology, "Context Morph"}};
        for (const auto& [f, label] : fields)
            chip(m_fieldRow, QString::fromUtf8(label), s.bibleField == f,
                 setField([f](LexiconSearchSettings& x) { x.bibleField = f; }));
        if (auto value = s.onePerStrongsChipValue())
            chip(m_fieldRow, QStringLiteral("One per Strong's"), *value, setField([v = !*value](LexiconSearchSettings& x) {
                     (x.bibleField == BibleSearchField::strongs ? x.distinctStrongsForStrongs : x.distinctStrongs) = v;
                 }));
        break;
    }
    case LexiconSearchMode::verses: {
        const std::pair<VerseSearchField, const char*> fields[] = {
            {VerseSearchField::all, "All"}, {VerseSearchField::english, "English"}, {VerseSearchField::hebrew, "Hebrew"},
            {VerseSearchField::greek, "Greek"}, {VerseSearchField::strongs, "Strong's"}};
        for (const auto& [f, label] : fields)
            chip(m_fieldRow, QString::fromUtf8(label), s.verseField == f,
                 setField([f](LexiconSearchSettings& x) { x.verseField = f; }));
        break;
    }
    }
    chip(m_fieldRow, QStringLiteral("Advanced"), s.advanced, setField([](LexiconSearchSettings& x) { x.advanced = !x.advanced; }));
    if (s.advanced) {
        const std::pair<BibleScopeMode, const char*> scopes[] = {
            {BibleScopeMode::all, "All"}, {BibleScopeMode::oldTestament, "OT"}, {BibleScopeMode::newTestament, "NT"}};
        for (const auto& [scope, label] : scopes)
            chip(m_fieldRow, QString::fromUtf8(label), s.scopeMode == scope,
                 setField([scope](LexiconSearchSettings& x) { x.scopeMode = scope; }));
        const std::pair<BibleSearchMatchMode, const char*> matches[] = {
            {BibleSearchMatchMode::partial, "Partial"}, {BibleSearchMatchMode::wholeWord, "Whole word"},
            {BibleSearchMatchMode::everyWord, "Every word"}, {BibleSearchMatchMode::exact, "Exact"}};
        for (const auto& [m, label] : matches)
            chip(m_fieldRow, QString::fromUtf8(label), s.matchMode == m, setField([m](LexiconSearchSettings& x) { x.matchMode = m; }));
        const std::pair<BibleSearchPatternMode, const char*> patterns[] = {
            {BibleSearchPatternMode::plain, "Plain"}, {BibleSearchPatternMode::wildcard, "Wildcards ? *"},
            {BibleSearchPatternMode::regex, "Regex"}};
        for (const auto& [p, label] : patterns)
            chip(m_fieldRow, QString::fromUtf8(label), s.patternMode == p, setField([p](LexiconSearchSettings& x) { x.patternMode = p; }));
    }
}

void LexiconScreen::rebuildStatus()
{
    auto& st = *m_state;
    auto snapshot = st.modeSnapshot();
    const int rows = st.rowCount();
    const bool needsSearch = st.settingsChanged() || !snapshot;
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
        if (body.contains(u"pattern") || body.contains(u"too long"))
            buttons.emplace_back(QStringLiteral("Simplify pattern"), [this] {
                m_field->setFocus();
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
        title = QStringLiteral("No results for \"%1\"").arg(snapshot->query());
        body = QStringLiteral("Try fewer terms or broaden your search scope.\n") + st.snapshotSummary(*snapshot);
        if (st.within())
            buttons.emplace_back(QStringLiteral("Search all"), [this] { m_state->searchAll(); });
        if (st.refinementDepth() > 0)
            buttons.emplace_back(QStringLiteral("Undo refinement"), [this] { spawn(m_state->undoRefinement(), "lexicon undo"); });
    }
    m_statusTitle->setText(title);
    m_statusBody->setText(body);
    m_statusTitle->setVisible(!title.isEmpty());
    m_statusBody->setVisible(!title.isEmpty());
    auto* layout = m_statusButtons->layout();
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

    if (snapshot) {
        m_countLabel->setText((previous ? QStringLiteral("Previous results \u00B7 ") : QString())
                              + QStringLiteral("Showing %1 of %2 %3").arg(rows).arg(snapshot->total()).arg(snapshotUnit(*snapshot)));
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
    m_list->setVisible(rows > 0);
}

void LexiconScreen::rebuildList()
{
    auto& st = *m_state;
    const int rows = st.rowCount();
    // Rows are replaced as a whole when a page arrives: rebuild only when the rows changed.
    const QString signature = QStringLiteral("%1/%2/%3").arg(int(st.mode())).arg(rows).arg(qintptr(st.modeSnapshot().get()));
    if (m_model.property("signature").toString() != signature) {
        m_model.clear();
        const QFont base = glossFont();
        for (int i = 0; i < rows; ++i) {
            QString title;
            QString subtitle;
            int corpus = 1;
            switch (st.mode()) {
            case LexiconSearchMode::lexicon: {
                const auto& e = st.entries()[i];
                corpus = e.corpusId;
                title = e.dstr + u' ' + e.lemma.value_or(QString());
                subtitle = joinPresent({e.transliteration.value_or(QString()), e.gloss.value_or(QString())}, QStringLiteral(" - "));
                break;
            }
            case LexiconSearchMode::bible: {
                const auto& r = st.words()[i];
                corpus = r.word.corpusId;
                title = r.referenceText() + QStringLiteral("  ") + r.word.originalWord;
                subtitle = joinPresent({r.word.transliteration.value_or(QString()), r.word.gloss.value_or(QString()),
                                        r.word.morphology.value_or(QString())},
                                       QStringLiteral(" - "));
                break;
            }
            case LexiconSearchMode::verses: title = st.verses()[i].referenceText(); corpus = st.verses()[i].corpusId; break;
            }
            auto* item = new QStandardItem(subtitle.isEmpty() ? title : title + u'\n' + subtitle);
            QFont f = base;
            f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL"), QStringLiteral("Noto Serif")});
            item->setFont(f);
            item->setData(corpus, Qt::UserRole + 1);
            m_model.appendRow(item);
        }
        m_model.setProperty("signature", signature);
    }
    if (auto selected = st.selectedIndex()) {
        const QModelIndex index = m_model.index(*selected, 0);
        if (m_list->currentIndex() != index)
            m_list->setCurrentIndex(index);
    }
}

QString LexiconScreen::detailPlaceholder() const
{
    return m_detailTitle ? m_detailTitle->text() + u'\n' + m_detailBody->text() : QString();
}

void LexiconScreen::rebuildDetail()
{
    auto& st = *m_state;
    const auto selected = st.selectedIndex();
    const int key = selected ? *selected : -1;
    const QString signature = QStringLiteral("%1/%2/%3/%4/%5").arg(int(st.mode())).arg(key).arg(qintptr(st.modeSnapshot().get()))
                                  .arg(st.versionsByCorpus().size()).arg(st.searching());
    if (m_detailScroll->property("signature").toString() == signature && m_detail)
        return;
    m_detailScroll->setProperty("signature", signature);
    m_detailTitle = nullptr;
    m_detailBody = nullptr;
    if (selected) {
        switch (st.mode()) {
        case LexiconSearchMode::lexicon: m_detail = buildEntryDetail(st.entries()[*selected]); break;
        case LexiconSearchMode::bible: m_detail = buildWordDetail(st.words()[*selected]); break;
        case LexiconSearchMode::verses: m_detail = buildVerseDetail(st.verses()[*selected]); break;
        }
    } else {
        m_detail = new QWidget;
        auto* layout = new QVBoxLayout(m_detail);
        layout->addStretch();
        m_detailTitle = plainLabel(st.searching() ? QStringLiteral("Waiting for results") : QStringLiteral("No result selected"));
        QFont f = m_detailTitle->font();
        f.setBold(true);
        m_detailTitle->setFont(f);
        const bool anyRows = st.rowCount() > 0;
        m_detailBody = plainLabel(st.searching()   ? QStringLiteral("Select a result when the search finishes to view its details.")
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
    m_detailScroll->setWidget(m_detail);
}

QWidget* LexiconScreen::buildEntryDetail(const LexiconEntry& entry)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 12, 16, 12);
    const QFont base = glossFont();
    auto* header = new QHBoxLayout;
    header->addWidget(new CorpusBadge(entry.corpusId, {}, {}, {}, entry.morphology,
                                      m_state->versionsByCorpus().contains(entry.corpusId)
                                          ? std::optional(m_state->versionsByCorpus().value(entry.corpusId))
                                          : std::nullopt));
    auto* title = plainLabel(entry.lemma.value_or(QString()).trimmed());
    title->setObjectName(QStringLiteral("lexiconEntryTitle"));
    QFont tf = originalFont(base, entry.corpusId);
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    title->setFont(tf);
    header->addWidget(title, 1);
    layout->addLayout(header);
    auto line = [&](const QString& label, const std::optional<QString>& value) {
        if (value && !value->isEmpty()) {
            auto* l = plainLabel(label + *value);
            l->setFont(base);
            layout->addWidget(l);
        }
    };
    line(QStringLiteral("Base: "), entry.eStrong);
    if (hasText(entry.root)) {
        auto* root = plainLabel(QStringLiteral("Root: ") + *entry.root);
        root->setFont(originalFont(base, entry.corpusId));
        layout->addWidget(root);
    }
    line(QStringLiteral("Transliteration: "), entry.transliteration);
    line(QStringLiteral("Morphology: "), entry.morphology);
    line(QStringLiteral("Gloss: "), entry.gloss);
    layout->addWidget(new FormsExplorerButton(FormsExplorerRouteArgs{entry.dstr, entry.lexiconId, {}, {}, {}, {}}));
    auto* html = new AppHtmlBrowser();
    html->setObjectName(QStringLiteral("lexiconEntryHtml"));
    html->setAppHtml(sanitizeLexiconHtml(entry.entryHtml));
    layout->addWidget(html);
    auto* forms = new QWidget;
    forms->setObjectName(QStringLiteral("lexiconFormsSection"));
    auto* formsLayout = new QVBoxLayout(forms);
    formsLayout->setContentsMargins(0, 0, 0, 0);
    auto* loading = plainLabel(QStringLiteral("Loading Strong's details..."));
    formsLayout->addWidget(loading);
    layout->addWidget(forms);
    layout->addStretch();
    auto job = [](QPointer<QWidget> host, std::shared_ptr<BibleRepository> repository, LexiconEntry e, QFont font) -> QCoro::Task<> {
        std::optional<StrongsDetails> details;
        try {
            details = co_await repository->strongsDetails(e.dstr);
        } catch (...) {
        }
        if (!host)
            co_return;
        auto* layout = host->layout();
        while (auto* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!details)
            co_return;
        auto* heading = plainLabel(QStringLiteral("Forms and Frequency"));
        QFont bold = font;
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        layout->addWidget(plainLabel(QStringLiteral("Total Frequency: %1").arg(details->summary.totalFrequency)));
        for (const auto& form : pooledStrongsForms(details->forms)) {
            auto* tile = new QToolButton;
            tile->setObjectName(QStringLiteral("lexiconFormTile"));
            tile->setToolButtonStyle(Qt::ToolButtonTextOnly);
            tile->setCheckable(true);
            tile->setText((e.corpusId == 2 ? displayGreekForm(form.formText) : form.formText) + u'\n'
                          + joinPresent({form.transliteration.value_or(QString()), form.morphology.value_or(QString()),
                                         QStringLiteral("%1 refs").arg(form.refs.size())},
                                        QStringLiteral(" - ")));
            tile->setFont(originalFont(font, e.corpusId));
            auto* refs = plainLabel(formReferencesText(form));
            refs->setObjectName(QStringLiteral("lexiconFormRefs"));
            refs->hide();
            QObject::connect(tile, &QToolButton::toggled, refs, &QWidget::setVisible);
            layout->addWidget(tile);
            layout->addWidget(refs);
        }
    };
    spawn(job(QPointer<QWidget>(forms), m_state->repository(), entry, base), "lexicon forms");
    return pane;
}

QWidget* LexiconScreen::buildWordDetail(const BibleSearchResult& result)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 12, 16, 12);
    const VerseWord& w = result.word;
    auto* header = new QHBoxLayout;
    header->addWidget(new CorpusBadge(w.corpusId, w.bookId, w.chapter, w.verse, w.morphology));
    QFont heading = glossFont();
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    header->addWidget(new AppLinkText(QStringLiteral("zyv://verse/%1/%2/%3").arg(w.bookId).arg(w.chapter).arg(w.verse),
                                      result.referenceText(), heading),
                      1);
    FormsExplorerRouteArgs args;
    args.strongsKey = w.strongsKey;
    args.wordId = w.wordId;
    args.reference = result.referenceText();
    args.morphology = w.morphology;
    header->addWidget(new FormsExplorerButton(args, QStringLiteral("Forms Explorer")));
    layout->addLayout(header);
    auto line = [&](const QString& label, const std::optional<QString>& value) {
        if (hasText(value)) {
            auto* l = plainLabel(label + QStringLiteral(": ") + value->trimmed());
            l->setFont(originalFont(glossFont(), w.corpusId));
            layout->addWidget(l);
        }
    };
    line(QStringLiteral("Original"), w.originalWord);
    line(QStringLiteral("Ketiv"), w.ketiv);
    line(QStringLiteral("Transliteration"), w.transliteration);
    line(QStringLiteral("Translation"), w.gloss);
    if (hasText(w.strongsKey)) {
        const QString key = w.strongsKey->trimmed();
        layout->addWidget(new AppLinkText(buildStrongsAppLink(key), QStringLiteral("Strong's: ") + key, glossFont()));
    }
    line(QStringLiteral("Morphology"), w.morphology);
    if (hasText(w.notes)) {
        layout->addWidget(plainLabel(QStringLiteral("Notes")));
        layout->addWidget(plainLabel(w.notes->trimmed()));
    }
    layout->addStretch();
    return pane;
}

QWidget* LexiconScreen::buildVerseDetail(const VerseSearchResult& result)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(new CorpusBadge(result.corpusId, result.bookId, result.chapter, result.verse));
    QFont heading = glossFont();
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    header->addWidget(new AppLinkText(QStringLiteral("zyv://verse/%1/%2/%3").arg(result.bookId).arg(result.chapter).arg(result.verse),
                                      result.referenceText(), heading),
                      1);
    auto* open = new QToolButton;
    open->setObjectName(QStringLiteral("lexiconOpenInRead"));
    open->setText(QStringLiteral("📖"));
    open->setToolTip(QStringLiteral("Open in Read"));
    connect(open, &QToolButton::clicked, this, [this, reference = result.reference()] {
        if (auto* navigator = Navigator::of(this))
            spawn(navigator->pushNamed(routes::read, QVariant::fromValue(reference)), "open in read");
    });
    header->addWidget(open);
    layout->addLayout(header);
    if (!result.originalText.trimmed().isEmpty()) {
        auto* original = plainLabel(result.originalText);
        original->setFont(originalFont(glossFont(), result.corpusId));
        layout->addWidget(original);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
    }
    auto* web = plainLabel(result.webText);
    web->setFont(glossFont());
    layout->addWidget(web);
    layout->addStretch();
    return pane;
}

void LexiconScreen::showRowActions(const QModelIndex&, const QPoint&) {}

QCoro::Task<> LexiconScreen::navigateResult(int step)
{
    QPointer self(this);
    auto& st = *m_state;
    if (st.searching() || st.loadingMore())
        co_return;
    const int generation = st.generation();
    const auto mode = st.mode();
    const auto selected = st.selectedIndex();
    const int target = selected ? *selected + step : 0;
    if (target < 0)
        co_return;
    auto snapshot = st.modeSnapshot();
    if (target >= st.rowCount() && snapshot && snapshot->total() > st.rowCount())
        co_await st.loadMore();
    if (!self || self->m_state->mode() != mode || self->m_state->generation() != generation
        || target >= self->m_state->rowCount())
        co_return;
    self->m_state->select(target);
    self->m_list->scrollTo(self->m_model.index(target, 0), QAbstractItemView::PositionAtCenter);
}

void LexiconScreen::stepMode(int step)
{
    const int next = 2 - int(m_state->mode()) + step;   // chips read Verses, Words, Lexicon
    if (next < 0 || next > 2)
        return;
    m_state->setMode(static_cast<LexiconSearchMode>(2 - next));
}

} // namespace zyv
