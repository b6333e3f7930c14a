/*
 * Builds the page on which the learner edits the active study scope, saves it under a name, adds
 * its words to a deck or opens the placement test. The controller owns the scope and the page
 * keeps a copy in m_scope: a tap makes a changed scope from that copy, apply sends it to the
 * controller, and the controller's changed signal queues one refresh that copies the scope back
 * and redraws. Work that waits runs in coroutines holding a QPointer to the page, tested again
 * after each wait because the page may be gone. Deck mode and focus mode show different sections.
 */
#include "features/play/study_scope/study_scope_screen.h"

#include "core/access/user_access_profile.h"
#include "core/links/app_link_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/scrolling_page.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_choices.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "features/play/study_scope/study_scope_focus_builder.h"
#include "features/play/study_scope/study_scope_widgets.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/tutorial_help_button.h"
#include "shared/widgets/account_server.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Shown under the count when fewer than kPlayableThreshold items match, that is 9 or less.
const QString kNarrowLine =
    u"This focus is too narrow for a good game. Broaden the scope by expanding the corpus, commonness, or morphology."_s;
// Deck mode hides the corpus, commonness and morphology rows: its way out is the deck itself.
const QString kNarrowDeckLine = u"This deck has too few cards for a good game. Add cards to the deck or choose another deck."_s;
const QString kPlacementNote =
    u"Placement is optional. Unassessed skills start with easy Adaptive practice; no estimated score is added just "
    "for starting. Deck practice follows deck mastery and does not change general proficiency."_s;

// The single-choice rows of the lower half: value, label and tooltip of each chip.
template <typename T>
struct Choice {
    // Written to the scope when the chip is tapped, and compared with the scope to decide which
    // chip is marked.
    T value;
    QString label;
    QString tooltip;
};

// The tap handlers keep references to these three lists, so the lists must live as long as the
// page; at namespace scope they do. Their order is the chip order.
const std::vector<Choice<StudyFormSource>> kFormChoices{
    {StudyFormSource::lexical, u"Lexical forms"_s, u"Beginner-friendly lemma/Strong based terms"_s},
    {StudyFormSource::context, u"Biblical context forms"_s, u"Actual word forms as they appear in verses"_s},
};
const std::vector<Choice<StudyPlayMode>> kModeChoices{
    {StudyPlayMode::play, u"Play"_s, u"Normal scored rounds"_s},
    {StudyPlayMode::study, u"Study Mode"_s, u"Lower points, no game-over, exit with Back"_s},
};
const std::vector<Choice<StudyDifficulty>> kDifficultyChoices{
    {StudyDifficulty::adaptive, u"Adaptive"_s, {}}, {StudyDifficulty::easy, u"Level 1"_s, {}},
    {StudyDifficulty::level2, u"Level 2"_s, {}},    {StudyDifficulty::medium, u"Level 3"_s, {}},
    {StudyDifficulty::hard, u"Level 4"_s, {}},      {StudyDifficulty::expert, u"Level 5"_s, {}},
};

// Draws one chip per choice and marks the one equal to the current value. Chip index and list
// index are the same here, with no All chip in front, and the tap handlers count on that.
template <typename T>
void showChoices(ScopeChipGroup* group, const std::vector<Choice<T>>& choices, T current)
{
    QStringList labels, tooltips;
    QList<bool> selected;
    for (const auto& choice : choices) {
        labels << choice.label;
        tooltips << choice.tooltip;
        selected << (choice.value == current);
    }
    group->setChips(labels, selected, tooltips);
}

// Puts a small caption above a field. The field moves into the returned box, which owns it from
// then on.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(scopeNote(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace

// The controller is taken as a reference and is required. The corpus repository may be null; the
// page then still opens, but reads no books and its morphology rows ask for nothing.
StudyScopeScreen::StudyScopeScreen(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_controller(services.get<StudyScopeController>()),
      m_repository(services.find<BibleRepository>())
{
    setObjectName(u"studyScopeScreen"_s);
    auto* help = new TutorialHelpButton(u"focus-settings"_s, u"Watch tutorial"_s);
    help->setObjectName(u"studyScopeTutorialButton"_s);
    auto* reset = new AppButton(u"Reset"_s, QString(), AppButton::Style::text);
    reset->setObjectName(u"resetStudyScope"_s);
    connect(reset, &QPushButton::clicked, this, [this] { spawn(m_controller.reset(), "study scope reset"); });
    const ScrollingColumn page = scrollingPage(this, u"Study Scope"_s, {800, QMargins(24, 16, 24, 32), 8}, {help, reset});
    page.scroll->setObjectName(u"studyScopeList"_s);
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    // Registers each chip group under its title. The refresh methods look the groups up by the
    // same text, so a title changed here has to be changed there too.
    const auto group = [&](const QString& title, ScopeChipGroup::Flow flow = ScopeChipGroup::Flow::wrap) {
        auto* chips = new ScopeChipGroup(flow, content);
        chips->setObjectName(u"chips:"_s + title);
        m_groups.insert(title, chips);
        return chips;
    };
    // Registers the section by title for section() and returns it, so that a caller can also put
    // it among those hidden in deck mode.
    const auto addSection = [&](const QString& title, QWidget* body) {
        auto* section = scopeSection(title, body, content);
        m_sections.insert(title, section);
        column->addWidget(section);
        return section;
    };

    // The card gets a callback that starts a recount, so a failed count can be tried again without
    // changing the scope.
    m_summary = new ScopeSummaryCard([this] { spawn(m_controller.refreshPoolCount(), "pool recount"); }, content);
    column->addWidget(m_summary);

    auto* source = group(u"Source"_s);
    source->setOnTapped([this](int index, bool) {
        StudyScopeChanges c;
        // Chip 0 is Focus and chip 1 is Deck, in the order refresh gives them.
        c.source = index == 0 ? StudyScopeSource::focus : StudyScopeSource::deck;
        c.clearDeck = index == 0;   // a focus drops the deck; a deck keeps an earlier choice
        apply(m_scope.copyWith(c));
    });
    addSection(u"Source"_s, source);

    // Deck: the learner's decks, the way to the deck library, and a line on what the choice does.
    auto* deckBody = new QWidget(content);
    auto* deckColumn = new QVBoxLayout(deckBody);
    deckColumn->setContentsMargins(0, 0, 0, 0);
    deckColumn->setSpacing(8);
    auto* decks = new ScopeChipGroup(ScopeChipGroup::Flow::wrap, deckBody);
    decks->setObjectName(u"chips:Deck"_s);
    m_groups.insert(u"Deck"_s, decks);
    decks->setOnTapped([this](int index, bool) {
        // Taps that do not match an entry of m_decks are ignored; loadDecks can replace the list
        // after the chips were drawn.
        if (index < 0 || index >= int(m_decks.size()))
            return;
        StudyScopeChanges c;
        c.source = StudyScopeSource::deck;
        c.deckId = m_decks[size_t(index)].deckId;
        apply(m_scope.copyWith(c));
    });
    deckColumn->addWidget(decks);
    auto* manage = new AppButton(u"Manage Decks"_s, u"edit"_s, AppButton::Style::outlined, deckBody);
    manage->setObjectName(u"manageDecks"_s);
    connect(manage, &QPushButton::clicked, this, [this] { spawn(openDeckLibrary(this), "deck library"); });
    deckColumn->addWidget(manage, 0, Qt::AlignLeft);
    m_deckNote = scopeNote(QString(), deckBody);
    m_deckNote->setObjectName(u"deckNote"_s);
    deckColumn->addWidget(m_deckNote);
    m_deckSection = addSection(u"Deck"_s, deckBody);

    // The builder never changes the scope itself: each edit arrives here as a complete new scope
    // and takes the same way through apply as the other rows.
    m_focus = new StudyScopeFocusBuilder(m_repository, [this](StudyScope scope) { apply(std::move(scope)); }, content);
    m_focusSections << addSection(u"Focus"_s, m_focus);

    auto* commonness = group(u"Commonness"_s);
    commonness->setOnTapped([this](int index, bool selects) {
        // The index is used without an offset or a check, since refresh makes one chip per
        // frequency preset in the same order.
        apply(withFrequencyPresetTapped(m_scope, frequencyPresets()[size_t(index)], selects));
    });
    m_focusSections << addSection(u"Commonness"_s, commonness);

    auto* corpusBody = new QWidget(content);
    auto* corpusColumn = new QVBoxLayout(corpusBody);
    corpusColumn->setContentsMargins(0, 0, 0, 0);
    corpusColumn->setSpacing(12);
    auto* corpus = new ScopeChipGroup(ScopeChipGroup::Flow::wrap, corpusBody);
    corpus->setObjectName(u"chips:Corpus"_s);
    m_groups.insert(u"Corpus"_s, corpus);
    corpus->setOnTapped([this](int index, bool selects) {
        // Same mapping as for commonness: refresh draws the chips straight from corpusChoices, so
        // the index fits that list.
        apply(withCorpusTapped(m_scope, corpusChoices()[size_t(index)], selects));
    });
    corpusColumn->addWidget(corpus);
    corpusColumn->addWidget(buildCustomFields());
    m_focusSections << addSection(u"Corpus"_s, corpusBody);

    // A row of fixed choices, each setting one field of the scope.
    const auto choiceSection = [&](const QString& title, auto field, const auto& choices) {
        auto* chips = group(title);
        // The member pointer is copied, but choices is held by reference, so only lists that
        // outlive the page may be passed in.
        chips->setOnTapped([this, field, &choices](int index, bool) {
            StudyScopeChanges c;
            c.*field = choices[size_t(index)].value;
            apply(m_scope.copyWith(c));
        });
        addSection(title, chips);
    };
    choiceSection(u"Forms"_s, &StudyScopeChanges::formSource, kFormChoices);
    choiceSection(u"Mode"_s, &StudyScopeChanges::playMode, kModeChoices);
    choiceSection(u"Difficulty"_s, &StudyScopeChanges::difficulty, kDifficultyChoices);
    addSection(u"Saved Scopes"_s, buildSavedScopes());

    // Without the pool builder there is nothing to turn into deck candidates.
    if (m_services.find<StudyScopePoolBuilder>()) {
        auto* addRow = new QWidget(content);
        auto* addLayout = new QHBoxLayout(addRow);
        addLayout->setContentsMargins(0, 16, 0, 0);
        // m_addToDeck and its spinner exist only in this branch; code outside it has to test
        // m_addToDeck before using either.
        m_addToDeck = new AppButton(u"Add Scope to Deck"_s, u"playlist_add"_s, AppButton::Style::outlined, addRow);
        m_addToDeck->setObjectName(u"addScopeToDeck"_s);
        connect(m_addToDeck, &QPushButton::clicked, this, &StudyScopeScreen::addCurrentScopeToDeck);
        addLayout->addWidget(m_addToDeck);
        m_addingSpinner = new ProgressSpinner(/*compact=*/true, addRow);
        m_addingSpinner->setVisible(false);
        addLayout->addWidget(m_addingSpinner);
        addLayout->addStretch(1);
        // The row counts as a focus section, so deck mode hides it: a scope that already draws
        // from a deck is not offered for adding to one.
        m_focusSections << addRow;
        column->addWidget(addRow);
    }

    // The placement test belongs to an account: a build without a server says so in its place.
    if (accountServerConfigured(m_services)) {
        auto* placementRow = new QHBoxLayout;
        placementRow->setContentsMargins(0, 16, 0, 0);
        auto* placementButton = new AppButton(u"Placement Test"_s, u"tune"_s, AppButton::Style::filled, content);
        placementButton->setObjectName(u"study-scope-placement-test-button"_s);
        connect(placementButton, &QPushButton::clicked, this, &StudyScopeScreen::openPlacementTest);
        placementRow->addWidget(placementButton);
        placementRow->addStretch(1);
        column->addLayout(placementRow);
        auto* note = scopeNote(kPlacementNote, content);
        note->setObjectName(u"placementNote"_s);
        column->addWidget(note);
    } else {
        auto* note = scopeNote(u"Placement Test: "_s + noAccountServerText(), content);
        note->setObjectName(u"placementNoServer"_s);
        note->setContentsMargins(0, 16, 0, 0);
        column->addWidget(note);
    }
    column->addStretch(1);

    // Connected before the first drawing, so a change the controller announces from here on leads
    // to a refresh.
    connect(&m_controller, &ChangeNotifier::changed, this, &StudyScopeScreen::scheduleRefresh);
    // The decks must be read before refresh, which draws their chips when the active scope is a
    // deck scope.
    loadDecks();
    // The first drawing is done directly, since the controller may already hold its scope and have
    // nothing new to announce.
    refresh();
    // Read once per visit of the page.
    if (m_repository)
        spawn(loadBooks(this, m_repository), "study scope books");
}

// An unknown title gives null, here and in section().
ScopeChipGroup* StudyScopeScreen::chipGroup(const QString& section) const { return m_groups.value(section); }

QWidget* StudyScopeScreen::section(const QString& title) const { return m_sections.value(title); }

// Null when the services hold no pool builder.
QPushButton* StudyScopeScreen::addToDeckButton() const { return m_addToDeck; }

// The page's own copy is not touched here. It follows when the controller announces the change and
// the queued refresh runs.
void StudyScopeScreen::apply(StudyScope scope) { spawn(m_controller.update(std::move(scope)), "study scope update"); }

// An update announces itself and the start of its count in one go: the page is drawn once for both.
void StudyScopeScreen::scheduleRefresh()
{
    // Several announcements before the event loop runs again share the one refresh already queued.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // With the page as context object, Qt drops the queued call if the page is destroyed first.
    // Queuing also lets a tap handler return before refresh deletes or redraws the chips it came
    // from.
    QMetaObject::invokeMethod(this, [this] {
        // Reset before drawing, so that a change announced during refresh queues another one and
        // is not lost.
        m_refreshQueued = false;
        refresh();
    }, Qt::QueuedConnection);
}

void StudyScopeScreen::refresh()
{
    // Copied first, because the methods called below, and later the tap handlers, work from
    // m_scope and not from the controller.
    m_scope = m_controller.scope();
    refreshSummary();
    const bool deck = m_scope.source == StudyScopeSource::deck;
    m_groups[u"Source"_s]->setChips({u"Focus"_s, u"Deck"_s}, {!deck, deck});
    m_deckSection->setVisible(deck);
    // Covers Focus, Commonness, Corpus and, where it exists, the row for adding the scope to a
    // deck.
    for (auto* section : std::as_const(m_focusSections))
        section->setVisible(!deck);
    if (deck) {
        refreshDecks();
    } else {
        // Only a shown focus asks the corpus for its rows.
        m_focus->refresh(m_scope, activeMorphRows(m_scope));
        QStringList labels;
        QList<bool> selected;
        for (const auto& preset : frequencyPresets()) {
            labels << preset.label;
            selected << isFrequencyPresetSelected(m_scope, preset);
        }
        m_groups[u"Commonness"_s]->setChips(labels, selected);
        // Both lists are used again for the corpus chips; without clearing them the presets would
        // show up in that row as well.
        labels.clear();
        selected.clear();
        for (StudyCorpus corpus : corpusChoices()) {
            labels << studyCorpusLabel(corpus);
            selected << isCorpusChipSelected(m_scope, corpus);
        }
        m_groups[u"Corpus"_s]->setChips(labels, selected);
    }
    // Runs in deck mode too: the fields are marked as not shown there, so they are filled afresh
    // when a custom focus comes back.
    refreshCustomFields();
    showChoices(m_groups[u"Forms"_s], kFormChoices, m_scope.formSource);
    showChoices(m_groups[u"Mode"_s], kModeChoices, m_scope.playMode);
    showChoices(m_groups[u"Difficulty"_s], kDifficultyChoices, m_scope.difficulty);
    // Saved scopes are shown in both modes, since a saved one can switch the source as well.
    refreshSavedScopes();
    if (m_addToDeck) {
        // The adding state is applied on every refresh, so a redraw during a running export does
        // not enable the button again.
        m_addToDeck->setEnabled(!m_adding);
        m_addingSpinner->setVisible(m_adding);
    }
}

void StudyScopeScreen::refreshSummary()
{
    const bool narrow = m_controller.isPoolTooSmall();
    QString subtitle;
    // While a count is running, an older count or error is not shown, as it may belong to the
    // previous scope.
    if (m_controller.isCountingPool()) {
        subtitle = u"Calculating available pool..."_s;
    } else {
        // Up to three lines: the error, the count and the hint. A count of 7 gives "7 matching
        // terms" and the hint below it; with neither error nor count a single line says that
        // nothing has been calculated yet.
        QStringList lines;
        if (m_controller.poolCountError())
            lines << *m_controller.poolCountError();
        if (m_controller.poolCount())
            lines << QString::number(*m_controller.poolCount()) + u" matching terms"_s;
        if (lines.isEmpty())
            lines << u"Matching terms not calculated yet."_s;
        if (narrow)
            lines << (m_scope.source == StudyScopeSource::deck ? kNarrowDeckLine : kNarrowLine);
        subtitle = lines.join(u'\n');
    }
    // The last argument is true for a pool that is too small as well as for a failed count.
    m_summary->setState(m_controller.summary(), subtitle, narrow || m_controller.poolCountError().has_value());
}

void StudyScopeScreen::loadDecks()
{
    // Emptied first, so that without a deck repository the page has no decks and not those of an
    // earlier read.
    m_decks.clear();
    if (auto* repository = m_services.find<VocabDeckRepository>()) {
        try {
            m_decks = repository->decks();
        } catch (const std::exception&) {
            // An unreadable deck list shows as no decks.
            m_decks.clear();
        }
    }
}

void StudyScopeScreen::refreshDecks()
{
    QStringList labels;
    QList<bool> selected;
    for (const auto& deck : m_decks) {
        labels << deck.name;
        // When the scope has no deck, or one that is no longer in the list, no chip is marked.
        selected << (m_scope.deckId == deck.deckId);
    }
    m_groups[u"Deck"_s]->setChips(labels, selected);
    // Depends on whether decks exist and not on whether one is chosen.
    m_deckNote->setText(m_decks.empty() ? u"Create a vocabulary deck, then select it here."_s
                                        : u"Games will draw vocabulary from the selected deck."_s);
}

QWidget* StudyScopeScreen::buildCustomFields()
{
    // Made without a parent; the layout of the corpus section adopts it when the constructor adds
    // it.
    m_customFields = new QWidget;
    m_customFields->setObjectName(u"customRangeFields"_s);
    auto* flow = new FlowLayout(m_customFields, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto bookList = [this](CustomCorpusBound bound) {
        auto* list = new QComboBox;
        list->setMinimumWidth(120);
        // activated is emitted for a choice by the user and not when refreshCustomFields sets the
        // index.
        connect(list, &QComboBox::activated, this, [this, bound](int index) {
            std::optional<int> book;
            // Entry 0 is Any and leaves the bound empty, so entry 3 is the book at index 2. Until
            // the books are read the bound stays empty as well.
            if (index > 0 && m_books && index - 1 < int(m_books->size()))
                book = (*m_books)[size_t(index - 1)].bookId;
            apply(withCustomCorpusBound(m_scope, bound, book));
        });
        return list;
    };
    const auto chapterField = [this](CustomCorpusBound bound) {
        auto* field = new QLineEdit;
        field->setMaximumWidth(110);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        // Takes the text as it is at each edit, so the scope follows the typing and a recount
        // starts without Enter. The field is captured by pointer, and the connection ends with it.
        const auto take = [this, bound, field] { apply(withCustomCorpusBound(m_scope, bound, parseChapterText(field->text()))); };
        connect(field, &QLineEdit::textEdited, this, take);
        // Enter applies the same text once more, which also starts a new count.
        connect(field, &QLineEdit::returnPressed, this, take);
        return field;
    };
    m_startBook = bookList(CustomCorpusBound::startBook);
    m_startBook->setObjectName(u"startBook"_s);
    m_startChapter = chapterField(CustomCorpusBound::startChapter);
    m_startChapter->setObjectName(u"startChapter"_s);
    m_endBook = bookList(CustomCorpusBound::endBook);
    m_endBook->setObjectName(u"endBook"_s);
    m_endChapter = chapterField(CustomCorpusBound::endChapter);
    m_endChapter->setObjectName(u"endChapter"_s);
    flow->addWidget(labelled(u"Start book"_s, m_startBook, m_customFields));
    flow->addWidget(labelled(u"Start chapter"_s, m_startChapter, m_customFields));
    flow->addWidget(labelled(u"End book"_s, m_endBook, m_customFields));
    flow->addWidget(labelled(u"End chapter"_s, m_endChapter, m_customFields));
    // Hidden until refreshCustomFields finds a custom corpus and a list of books.
    m_customFields->setVisible(false);
    return m_customFields;
}

void StudyScopeScreen::refreshCustomFields()
{
    // The fields need all of these: a focus scope, the custom corpus, and books that were read and
    // are not empty. loadBooks therefore calls this method again when the books arrive.
    const bool shown = m_scope.source == StudyScopeSource::focus && m_scope.corpus == StudyCorpus::custom && m_books
                       && !m_books->empty();
    // Has to be worked out before m_customFieldsShown takes the new value; it is true only on the
    // step from hidden to shown.
    const bool appearing = shown && !m_customFieldsShown;
    m_customFieldsShown = shown;
    m_customFields->setVisible(shown);
    if (!shown)
        return;
    // The start and end lists go through the same steps, each paired with its own bound from the
    // scope.
    for (auto [list, value] : {std::pair{m_startBook, m_scope.customStartBook}, std::pair{m_endBook, m_scope.customEndBook}}) {
        const QSignalBlocker block(list);
        // Filled only when the number of entries does not fit: 66 books need 67 entries because of
        // Any. Otherwise a refresh leaves the list alone and only moves the selection.
        if (list->count() != int(m_books->size()) + 1) {
            list->clear();
            list->addItem(u"Any"_s);
            for (const auto& book : *m_books)
                list->addItem(book.abbrev, book.bookId);
        }
        // findData gives -1 for a book that is not in the list; the next line turns that into 0,
        // so the list shows Any.
        const int index = value ? list->findData(*value) : 0;
        list->setCurrentIndex(std::max(index, 0));
    }
    // A field shows the scope's chapter when it appears, and later whenever the learner is not
    // typing in it and it reads otherwise.
    for (auto [field, value] : {std::pair{m_startChapter, m_scope.customStartChapter},
                                std::pair{m_endChapter, m_scope.customEndChapter}}) {
        // The values are compared after parsing, so text that already means the scope's chapter is
        // left as written. setText does not emit textEdited, so filling the field does not call
        // apply.
        if (appearing || (!field->hasFocus() && parseChapterText(field->text()) != value))
            field->setText(value ? QString::number(*value) : QString());
    }
}

QWidget* StudyScopeScreen::buildSavedScopes()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_savedName = new QLineEdit(body);
    m_savedName->setObjectName(u"savedScopeName"_s);
    m_savedName->setPlaceholderText(u"Scope name"_s);
    m_savedName->setAccessibleName(u"Scope name"_s);
    m_savedName->setMinimumHeight(40);
    // Enter in the name field and the Save button do the same thing.
    connect(m_savedName, &QLineEdit::returnPressed, this, [this] { save(m_savedName->text()); });
    row->addWidget(m_savedName, 1);
    auto* saveButton = new AppButton(u"Save"_s, u"save"_s, AppButton::Style::filled, body);
    saveButton->setObjectName(u"saveScope"_s);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(m_savedName->text()); });
    row->addWidget(saveButton);
    column->addLayout(row);
    m_savedChips = new QWidget(body);
    m_savedChips->setObjectName(u"savedScopeChips"_s);
    auto* flow = new FlowLayout(m_savedChips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until there is at least one saved scope.
    m_savedChips->setVisible(false);
    column->addWidget(m_savedChips);
    return body;
}

void StudyScopeScreen::save(const QString& name)
{
    // The field is cleared as soon as the save has been started, without waiting for its result.
    spawn(m_controller.saveCurrentScope(name), "save study scope");
    m_savedName->clear();
}

void StudyScopeScreen::refreshSavedScopes()
{
    const auto saved = m_controller.savedScopes();
    QStringList keys;
    // The key holds the scope as well as the name. The chips carry copies of their scopes, so a
    // scope saved again under the same name must lead to new chips, or a tap would apply the old
    // one.
    for (const auto& s : saved)
        keys << s.name + u'\n' + s.scope.toJsonText();
    // Most changes of the active scope do not touch the saved ones, and the chips then stay as
    // they are.
    if (keys == m_savedNames)
        return;
    m_savedNames = keys;
    // Deletes the chips at once, which is possible because refresh is queued and so does not run
    // inside a tap on one of them.
    for (auto* chip : m_savedChips->findChildren<DeletableChip*>(Qt::FindDirectChildrenOnly))
        delete chip;
    for (const auto& s : saved) {
        // Each handler has its own copy of the saved scope, so it does not depend on the local
        // list or on later changes in the controller.
        auto* chip = new DeletableChip(
            s.name, [this, s] { spawn(m_controller.applySavedScope(s), "apply saved scope"); },
            [this, s] { spawn(m_controller.deleteSavedScope(s), "delete saved scope"); }, m_savedChips);
        chip->setObjectName(u"savedScope:"_s + s.name);
        m_savedChips->layout()->addWidget(chip);
    }
    m_savedChips->setVisible(!saved.empty());
}

// Takes the page as a QPointer because the learner may leave while the books are being read. The
// repository is a plain pointer and has to outlive the read.
QCoro::Task<> StudyScopeScreen::loadBooks(QPointer<StudyScopeScreen> self, BibleRepository* repository)
{
    std::optional<std::vector<Book>> books;
    try {
        books = co_await repository->books();
    } catch (const std::exception&) {
        // Without the books the custom range has no fields; the corpus chips still work.
        books.reset();
    }
    if (!self)
        co_return;
    // An empty optional means that the books could not be read; refreshCustomFields then keeps the
    // fields hidden.
    self->m_books = std::move(books);
    self->refreshCustomFields();
}

QCoro::Task<> StudyScopeScreen::openDeckLibrary(QPointer<StudyScopeScreen> self)
{
    // Without a navigator around the page there is nowhere to go, and the button does nothing.
    auto* navigator = Navigator::of(self);
    if (!navigator)
        co_return;
    co_await navigator->pushNamed(routes::vocabDecks);
    if (!self)
        co_return;
    // Decks made or changed there show up here.
    self->loadDecks();
    // Only the deck chips and their note are drawn again; the active scope has not been changed
    // here.
    self->refreshDecks();
}

void StudyScopeScreen::addCurrentScopeToDeck()
{
    // Keeps a second export from starting while one is running, so addToDeck can rely on having a
    // button.
    if (m_adding || !m_addToDeck)
        return;
    // Passes a copy of the scope, so edits made during the export do not change what is being
    // added.
    spawn(addToDeck(this, m_scope), "add scope to deck");
}

QCoro::Task<> StudyScopeScreen::addToDeck(QPointer<StudyScopeScreen> self, StudyScope scope)
{
    // The page is used unchecked up to the first wait: a QCoro task starts at once, so this part
    // still runs within the click. Setting the flag here closes the way for a second click before
    // control returns.
    self->m_adding = true;
    self->m_addToDeck->setEnabled(false);
    self->m_addingSpinner->setVisible(true);
    // A copy: the service's builder is replaced when the score policy changes during the await.
    const StudyScopePoolBuilder builder = self->m_services.get<StudyScopePoolBuilder>();
    try {
        const auto pool = co_await builder.vocabularyStrongPool(std::move(scope), 500);
        // With the page gone there is no button or spinner left to restore, so the coroutine just
        // ends.
        if (!self)
            co_return;
        auto candidates = vocabCandidatesForPool(pool);
        // A pool can hold items and still give no candidates; the learner is told so and no empty
        // sheet is opened.
        if (candidates.empty())
            SnackBarHost::show(self, u"No deck-ready Strong entries in this Study Scope."_s);
        else
            co_await showAddToVocabDeckSheet(self.data(), std::move(candidates));
    } catch (const std::exception& error) {
        // The failure may come after the page was closed, and then there is nowhere to show the
        // message.
        if (self)
            SnackBarHost::show(self, u"Unable to build deck list: "_s + errorText(error));
    }
    // Reached after success, an empty result and a reported error alike. The sheet is awaited
    // before this, so the page has to be tested again before the button is given back.
    if (!self)
        co_return;
    self->m_adding = false;
    self->m_addToDeck->setEnabled(true);
    self->m_addingSpinner->setVisible(false);
}

void StudyScopeScreen::openPlacementTest() { spawn(placement(this), "placement test"); }

QCoro::Task<> StudyScopeScreen::placement(QPointer<StudyScopeScreen> self)
{
    const auto* profile = self->m_services.find<UserAccessProfile>();
    // A missing profile is treated like an anonymous account: the learner is asked to sign in and
    // nothing is opened.
    if (!profile || profile->accountState() == AccountLifecycleState::anonymous) {
        SnackBarHost::show(self, u"Sign in before taking a placement test."_s);
        co_return;
    }
    std::vector<UserLanguageSkill> skills;
    try {
        // No skill repository ends the attempt without a message, like skills that cannot be read.
        auto* repository = self->m_services.find<LanguageSkillRepository>();
        if (!repository)
            co_return;
        skills = repository->languageSkills();
    } catch (const std::exception&) {
        co_return;   // unreadable skills: the test is not opened, and nothing is said
    }
    // One score other than 0 is enough: 0, 0 and 12 bring up the question, while only zeros, or no
    // skills at all, go straight to the test.
    const bool scored = std::any_of(skills.begin(), skills.end(), [](const UserLanguageSkill& s) { return s.score != 0; });
    if (scored) {
        const QVariant answer = co_await showAppDialog(
            self, u"Retake placement test?"_s,
            u"Placement writes new baseline adaptive scores for reading, vocabulary, and morphology. This can "
            "fundamentally reset existing field score values."_s,
            {{u"Cancel"_s, false}, {u"Continue"_s, true, /*primary=*/true}}, u"retakePlacement"_s);
        // Only a bool that is true goes on. Cancel gives false, and an answer of another type,
        // such as an empty one, is taken as a refusal.
        if (!self || answer.metaType() != QMetaType::fromType<bool>() || !answer.toBool())
            co_return;
    }
    // Started on its own and not awaited, since nothing on this page depends on how the test ends.
    if (auto* navigator = Navigator::of(self))
        spawn(navigator->pushNamed(routes::placementTest), "open placement test");
}

} // namespace zyv

#include "moc_study_scope_screen.cpp"
