/*
 * Runs the lexicon, word and verse searches and holds their text, settings, rows, selection and
 * result snapshots. Changes to the query or settings go mostly through changeSettings(), which
 * cancels the running task and raises m_generation; a coroutine that resumes with an older number
 * drops its result. A successful search becomes m_current and its mode's snapshot, and a search
 * within results first puts the previous snapshot on m_stack, from which undoRefinement() restores
 * it. m_live holds the adopted snapshots, and releaseUnused() disposes those that nothing refers
 * to any more. Listeners learn of new state through changed().
 */
#include "features/lexicon/lexicon_search_state.h"

#include "data/bible_repository.h"
#include "data/search/search_worker.h"
#include "platform/async/spawn.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace zyv {

namespace {

// The snapshot is taken by value, so the coroutine keeps it alive until the dispose has finished,
// even if the state object is destroyed meanwhile.
QCoro::Task<> disposeJob(std::shared_ptr<SearchSnapshot> snapshot)
{
    try {
        co_await snapshot->dispose();
    } catch (...) {
        // A failed dispose is not reported: the table goes with the connection.
    }
}

} // namespace

LexiconSearchState::LexiconSearchState(std::shared_ptr<BibleRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

LexiconSearchState::~LexiconSearchState() { close(); }

// May be called more than once; the destructor calls it too. Raising the generation and setting
// m_closed make suspended coroutines stop when they resume.
void LexiconSearchState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    if (m_task)
        m_task->cancel();
    m_task.reset();
    // Moved out first, so m_live is already empty while the dispose jobs start.
    auto live = std::move(m_live);
    m_live.clear();
    for (auto& snapshot : live)
        spawn(disposeJob(snapshot), "lexicon snapshot dispose");
}

void LexiconSearchState::disposeLater(std::shared_ptr<SearchSnapshot> snapshot)
{
    spawn(disposeJob(std::move(snapshot)), "lexicon snapshot dispose");
}

// Typing counts as a change of the query, so the empty update is there for its side effects: it
// cancels the run and marks the results as out of date.
void LexiconSearchState::editText(const QString& text)
{
    m_text = text;
    changeSettings([](LexiconSearchSettings&) {});
}

// Replaces the text without cancelling a run or marking the settings as changed, unlike
// editText().
void LexiconSearchState::setText(const QString& text)
{
    m_text = text;
    emit changed();
}

// The gate for changes. Cancelling alone is not enough, because a result may already be on its
// way; the new generation makes the old run discard it. Rows and snapshots stay, and
// m_settingsChanged records that they no longer match the input.
void LexiconSearchState::changeSettings(const std::function<void(LexiconSearchSettings&)>& update)
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
    ++m_generation;
    update(m_settings);
    m_settingsChanged = true;
    m_cancelled = false;
    m_searching = false;
    m_loadingMore = false;
    m_error.reset();
    emit changed();
}

void LexiconSearchState::setMode(LexiconSearchMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    changeSettings([](LexiconSearchSettings&) {});
}

// Turning it off gives up the undo history. The snapshots from the stack stay in m_live until the
// next releaseUnused() or close().
void LexiconSearchState::setWithin(bool on)
{
    m_within = on;
    if (!on)
        m_stack.clear();
    changeSettings([](LexiconSearchSettings&) {});
}

// The settings update must come before search(), which copies the text, mode and settings as it
// starts and would be cancelled by a later change.
void LexiconSearchState::openStrong(const QString& key)
{
    m_text = key;
    m_mode = LexiconSearchMode::lexicon;
    m_within = false;
    changeSettings([](LexiconSearchSettings& s) { s.lexiconField = LexiconSearchField::strongs; });
    spawn(search(), "lexicon search");
}

// The flag is set after changeSettings(), which clears it. The second signal is needed because the
// first one went out with the flag still false.
void LexiconSearchState::cancelSearch()
{
    changeSettings([](LexiconSearchSettings&) {});
    m_cancelled = true;
    emit changed();
}

void LexiconSearchState::searchAll()
{
    m_within = false;
    m_stack.clear();
    changeSettings([](LexiconSearchSettings&) {});
    spawn(search(), "lexicon search");
}

// Repeats the kind of step that last failed, with the text and settings as they are now rather
// than as they were then.
void LexiconSearchState::retry()
{
    switch (m_retry) {
    case RetryKind::search: spawn(search(), "lexicon search"); break;
    case RetryKind::loadMore: spawn(loadMore(), "lexicon page"); break;
    case RetryKind::undo: spawn(undoRefinement(), "lexicon undo"); break;
    }
}

int LexiconSearchState::rowCount(LexiconSearchMode mode) const
{
    switch (mode) {
    case LexiconSearchMode::lexicon: return static_cast<int>(m_entries.size());
    case LexiconSearchMode::bible: return static_cast<int>(m_words.size());
    case LexiconSearchMode::verses: return static_cast<int>(m_verses.size());
    }
    return 0;
}

// The stored index can outlive its rows, so it is checked against the current count: index 5 with
// 3 rows counts as no selection.
std::optional<int> LexiconSearchState::selectedIndex(LexiconSearchMode mode) const
{
    const auto it = m_selected.find(mode);
    if (it == m_selected.end() || it->second >= rowCount(mode))
        return std::nullopt;
    return it->second;
}

// An index outside the current mode's rows is ignored and sends no signal.
void LexiconSearchState::select(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    m_selected[m_mode] = index;
    emit changed();
}

// Null when the mode has no results yet.
std::shared_ptr<SearchSnapshot> LexiconSearchState::modeSnapshot(LexiconSearchMode mode) const
{
    const auto it = m_perMode.find(mode);
    return it == m_perMode.end() ? nullptr : it->second;
}

// Gives the summary recorded when the snapshot was made; the current options serve only as a
// fallback.
QString LexiconSearchState::snapshotSummary(const SearchSnapshot& snapshot) const
{
    const auto it = m_summaries.find(&snapshot);
    return it == m_summaries.end() ? summary() : it->second;
}

QString LexiconSearchState::summary() const { return optionsSummary(m_mode, m_settings, m_within, m_current.get()); }

// The selected verse comes first, then the selected word, whichever mode is active; the reference
// from the route is used when neither exists.
std::optional<VerseReference> LexiconSearchState::scopeReference() const
{
    if (auto i = selectedIndex(LexiconSearchMode::verses))
        return m_verses[*i].reference();
    if (auto i = selectedIndex(LexiconSearchMode::bible))
        return m_words[*i].reference();
    return m_routeReference;
}

// Writes to the rows of m_mode, so callers must make sure that the page belongs to that mode.
// Appending keeps the selection; a new list selects row 0, or nothing if it is empty.
void LexiconSearchState::showPage(const SearchPage& page, bool append)
{
    auto apply = [&](auto& rows, const auto& pageRows) {
        auto next = append ? rows : std::remove_cvref_t<decltype(rows)>{};
        next.insert(next.end(), pageRows.begin(), pageRows.end());
        rows = std::move(next);
    };
    switch (m_mode) {
    case LexiconSearchMode::lexicon: apply(m_entries, page.lexicon); break;
    case LexiconSearchMode::bible: apply(m_words, page.words); break;
    case LexiconSearchMode::verses: apply(m_verses, page.verses); break;
    }
    if (!append) {
        if (rowCount() > 0)
            m_selected[m_mode] = 0;
        else
            m_selected.erase(m_mode);
    }
}

// Ends both busy states and remembers which step retry() has to repeat. The rows and snapshots
// stay as they were.
void LexiconSearchState::fail(std::exception_ptr error, RetryKind retry)
{
    m_searching = false;
    m_loadingMore = false;
    m_error = friendlyFailure(error);
    m_retry = retry;
    emit changed();
}

// A snapshot is in use while it is on the stack, belongs to a mode or is current. It can be in
// several of these places at once, so the set is collected first.
void LexiconSearchState::releaseUnused()
{
    std::set<std::shared_ptr<SearchSnapshot>> inUse(m_stack.begin(), m_stack.end());
    for (const auto& [mode, snapshot] : m_perMode)
        inUse.insert(snapshot);
    if (m_current)
        inUse.insert(m_current);
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (inUse.contains(*it)) {
            ++it;
            continue;
        }
        auto snapshot = *it;
        it = m_live.erase(it);
        // These maps use the address as key. The entries go with the snapshot, since a later one
        // could be created at the same address.
        m_restore.erase(snapshot.get());
        m_summaries.erase(snapshot.get());
        disposeLater(std::move(snapshot));
    }
}

// Turns the settings into engine options. The arguments are copies because the coroutine can
// suspend while the live settings change; m_mode is read before the first suspension.
QCoro::Task<BibleSearchOptions> LexiconSearchState::searchOptions(LexiconSearchSettings s,
                                                                 std::optional<VerseReference> reference)
{
    BibleSearchOptions options;
    options.limit = 100;
    if (m_mode == LexiconSearchMode::bible)
        options.distinctStrongs = s.onePerStrongs();
    // With Advanced off, the match, pattern and scope choices stay stored but have no effect.
    if (!s.advanced)
        co_return options;
    options.matchMode = s.matchMode;
    options.patternMode = s.patternMode;
    if (s.scopeMode == BibleScopeMode::oldTestament)
        options.corpusId = 1;
    if (s.scopeMode == BibleScopeMode::newTestament)
        options.corpusId = 2;
    QString rangeText;
    // A local copy, so nothing after a suspension touches the state object, which may be gone by
    // then.
    auto repository = m_repository;
    if (s.scopeMode == BibleScopeMode::currentBook || s.scopeMode == BibleScopeMode::currentChapter) {
        // Without a reference there is no book to limit to: the range stays unset, while the match
        // and pattern options still apply.
        if (!reference)
            co_return options;
        const auto books = co_await repository->books();
        const auto book = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.bookId == reference->bookId; });
        if (book == books.end())
            throw SearchStateError(QStringLiteral("The current book is not in this corpus."));
        // For a book abbreviated "Gen" and chapter 3 the text is "Gen" or "Gen 3"; the range
        // parser then supplies the first and last verse.
        rangeText = s.scopeMode == BibleScopeMode::currentBook ? book->abbrev
                                                              : book->abbrev + u' ' + QString::number(reference->chapter);
        const auto range = BibleReferenceRange::parse(rangeText, books);
        options.startBookId = range.start.bookId;
        options.startChapter = range.start.chapter;
        options.startVerse = range.start.verse;
        options.endBookId = range.end.bookId;
        options.endChapter = range.end.chapter;
        options.endVerse = range.end.verse;
    } else if (s.scopeMode == BibleScopeMode::custom && s.customScope && !s.customScope->trimmed().isEmpty()) {
        const auto books = co_await repository->books();
        const auto range = BibleReferenceRange::parse(s.customScope->trimmed(), books);
        options.startBookId = range.start.bookId;
        options.startChapter = range.start.chapter;
        options.startVerse = range.start.verse;
        options.endBookId = range.end.bookId;
        options.endChapter = range.end.chapter;
        options.endVerse = range.end.verse;
    }
    co_return options;
}

// Replaces the running search: the old task is cancelled, and the new run gets its own task and
// the next generation number.
QCoro::Task<> LexiconSearchState::search()
{
    if (m_task)
        m_task->cancel();
    m_task = std::make_shared<SearchTask>();
    return performSearch(QPointer(this), ++m_generation, m_task);
}

// Works through `self` instead of `this`, because the object can be destroyed at any suspension;
// the pointer then becomes null.
QCoro::Task<> LexiconSearchState::performSearch(QPointer<LexiconSearchState> self, int generation,
                                                std::shared_ptr<SearchTask> task)
{
    // Empty text is not an error: search() has already cancelled the previous run, so only the
    // busy flags and the error are cleared and the old rows remain.
    if (self->m_text.trimmed().isEmpty()) {
        self->m_searching = false;
        self->m_loadingMore = false;
        self->m_error.reset();
        emit self->changed();
        co_return;
    }
    // Copied before the first suspension, so the query, the stored summary and the settings for
    // undo all describe the same run.
    const LexiconSearchMode mode = self->m_mode;
    const LexiconSearchSettings settings = self->m_settings;
    const QString text = self->m_text;
    auto within = self->m_within ? self->m_current : nullptr;
    const QString summary = self->summary();
    const auto reference = self->scopeReference();
    auto repository = self->m_repository;
    if (auto* focused = QApplication::focusWidget())
        focused->clearFocus();
    self->m_searching = true;
    self->m_cancelled = false;
    self->m_progressTitle = QStringLiteral("Searching...");
    self->m_progressDetail = summary;
    self->m_loadingMore = false;
    self->m_error.reset();
    emit self->runStarted();
    emit self->changed();

    std::shared_ptr<SearchSnapshot> snapshot;
    // True when this run's result is no longer wanted. If run 5 is waiting and the learner edits
    // the text, the generation becomes 6 and run 5 ends without touching the state.
    auto gone = [&] { return !self || self->m_closed || self->m_generation != generation; };
    std::exception_ptr error;
    bool lateSnapshot = false;
    try {
        const BibleSearchOptions options = co_await self->searchOptions(settings, reference);
        if (gone())
            co_return;
        SearchQuery query;
        query.query = text;
        query.mode = engineMode(mode);
        query.lexiconField = settings.lexiconField;
        query.bibleField = settings.bibleField;
        query.verseField = settings.verseField;
        query.options = options;
        snapshot = co_await repository->searchResults(query, within, task);
        const SearchPage page = co_await snapshot->page(0);
        // The snapshot already exists at this point, so a plain return would leave it undisposed;
        // the exception leads to the cleanup below.
        if (gone()) {
            lateSnapshot = true;
            throw SearchStateError(searchCancelledMessage());
        }
        // A full search starts a new history, while a refinement saves the set it searched in.
        // Results A refined to B and then C leave the stack as A, B with C current.
        if (!within)
            self->m_stack.clear();
        else
            self->m_stack.push_back(within);
        // From here on the state is responsible for the snapshot, and the cleanup after the catch
        // block tells this by looking in m_live.
        self->m_live.insert(snapshot);
        self->m_restore[snapshot.get()] = Restore{settings};
        self->m_summaries[snapshot.get()] = summary;
        self->m_settingsChanged = false;
        self->m_current = snapshot;
        self->m_perMode[mode] = snapshot;
        self->showPage(page, false);
        self->m_searching = false;
        // Runs after m_current, m_perMode and m_stack are updated; earlier, the new snapshot would
        // look unused.
        self->releaseUnused();
        emit self->changed();
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the error is kept and dealt with
        // after it.
        error = std::current_exception();
    }
    if (!error)
        co_return;
    // A snapshot that was made but not adopted is this run's to dispose.
    if (snapshot && (lateSnapshot || !(self && self->m_live.contains(snapshot))))
        co_await disposeJob(snapshot);
    // Checked again because the dispose may have suspended. An outdated run does not report its
    // failure.
    if (gone())
        co_return;
    self->fail(error, RetryKind::search);
}

// Does nothing without a snapshot or while another load or search is running, so a page is not
// appended twice. The row count is the offset: with 100 rows loaded it asks for the page starting
// at 100.
QCoro::Task<> LexiconSearchState::loadMore()
{
    auto snapshot = modeSnapshot();
    if (!snapshot || m_searching || m_loadingMore)
        co_return;
    QPointer self(this);
    const int generation = m_generation;
    const int offset = rowCount();
    m_loadingMore = true;
    emit changed();
    try {
        const SearchPage page = co_await snapshot->page(offset);
        // Changing the mode raises the generation too, so a page that passes this check belongs to
        // the rows still in m_mode.
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        self->showPage(page, true);
        self->m_loadingMore = false;
        if (self->m_retry == RetryKind::loadMore)
            self->m_error.reset();   // the retried page arrived
        emit self->changed();
    } catch (...) {
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        self->fail(std::current_exception(), RetryKind::loadMore);
    }
}

// Goes back to the snapshot on top of the stack, with the mode, text and settings it was made
// with. With A, B on the stack and C current, B becomes current and A stays on the stack.
QCoro::Task<> LexiconSearchState::undoRefinement()
{
    if (m_stack.empty())
        co_return;
    if (m_task)
        m_task->cancel();
    m_task.reset();
    QPointer self(this);
    const int generation = ++m_generation;
    auto snapshot = m_stack.back();
    m_searching = true;
    m_progressTitle = QStringLiteral("Restoring results...");
    m_progressDetail = snapshotSummary(*snapshot);
    m_loadingMore = false;
    m_error.reset();
    emit changed();
    try {
        const SearchPage page = co_await snapshot->page(0);
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        // Popped only once the page has arrived, so a failed undo leaves the stack whole and
        // retry() can try the same step again.
        self->m_stack.pop_back();
        self->m_mode = screenMode(snapshot->mode());
        self->m_text = snapshot->query();
        if (const auto it = self->m_restore.find(snapshot.get()); it != self->m_restore.end())
            self->m_settings = it->second.settings;
        self->m_settingsChanged = false;
        self->m_cancelled = false;
        self->m_current = snapshot;
        self->m_perMode[self->m_mode] = snapshot;
        self->showPage(page, false);
        self->m_searching = false;
        // The refinement just left is disposed here, unless it is still the latest result of
        // another mode.
        self->releaseUnused();
        emit self->changed();
    } catch (...) {
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        self->fail(std::current_exception(), RetryKind::undo);
    }
}

// The flag is set before the job starts and stays set if loading fails, so later calls do not ask
// again.
void LexiconSearchState::loadTextVersions()
{
    if (m_versionsStarted)
        return;
    m_versionsStarted = true;
    spawn(versionsJob(QPointer(this), m_repository), "lexicon text versions");
}

QCoro::Task<> LexiconSearchState::versionsJob(QPointer<LexiconSearchState> self, std::shared_ptr<BibleRepository> repository)
{
    std::vector<TextVersion> versions;
    try {
        versions = co_await repository->availableTextVersions();
    } catch (...) {
        co_return;   // badges fall back to the corpus languages
    }
    if (!self)
        co_return;
    // Versions without a corpus id cannot be looked up by corpus and are skipped.
    for (const auto& version : versions)
        if (version.corpusId)
            self->m_versions.insert(*version.corpusId, version);
    emit self->changed();
}

} // namespace zyv

#include "moc_lexicon_search_state.cpp"
