// Word selection, the learner's notes, the pane's context, the reference and the chapter view's
// words of the Read screen's state.
#include "features/read/verse_screen_state.h"

#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/read/read_log.h"
#include "models/english_fragments.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "utils/resource_notes.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

// Stops at the first word whose English numbering differs, so one word decides the suffix for the
// whole verse and later words are not looked at.
QString readerReferenceText(const Book* book, std::optional<int> chapter, std::optional<int> verse,
                            const std::vector<VerseWord>& words)
{
    if (!book || !chapter || !verse)
        return QStringLiteral("Select verse");
    const QString reference = QStringLiteral("%1 %2:%3").arg(book->abbrev).arg(*chapter).arg(*verse);
    const QString verseText = QString::number(*verse);
    // The corpus writes "c:v" on every Old Testament word; naming the verse's own chapter and
    // verse is no different numbering.
    static const QRegularExpression chapterVerse(QStringLiteral("^([0-9]+):([0-9]+)$"));
    for (const auto& word : words) {
        if (!word.englishRef)
            continue;
        const QString ref = word.englishRef->trimmed();
        // A bare number is compared with the verse alone. In 32:4 a word marked "4" is skipped,
        // while "5" passes, fails the "c:v" pattern below and ends up as "(5)". A bare "0" is
        // skipped too; only the full form, such as "51:0", leads to the title suffix.
        if (ref.isEmpty() || ref == QLatin1String("0") || ref == verseText)
            continue;
        const auto m = chapterVerse.match(ref);
        if (m.hasMatch() && m.captured(1).toInt() == *chapter && m.captured(2).toInt() == *verse)
            continue;
        // English verse 0 of a psalm is its title, which the Hebrew counts as verses.
        if (m.hasMatch() && m.captured(2).toInt() == 0)
            return reference + QStringLiteral(" (title)");
        return reference + QStringLiteral(" (") + ref + QLatin1Char(')');
    }
    return reference;
}

QString VerseScreenState::referenceText() const
{
    return readerReferenceText(currentBook(), m_chapter, m_verse, m_verseWords);
}

std::optional<VerseReference> VerseScreenState::currentVerseReference() const
{
    if (!currentBook() || !m_chapter || !m_verse)
        return std::nullopt;
    return VerseReference{*m_bookId, *m_chapter, *m_verse, referenceText(), std::nullopt, std::nullopt};
}

// ---- selection ----

void VerseScreenState::activateChapterVerseForWord(const VerseWord& word)
{
    // The verse view shows a single verse, so only the chapter view has a current verse to move to
    // the word's.
    if (!chapterView())
        return;
    suppressScrollFollowBriefly();
    // This call clears the selection and the lookup when the verse is found, so callers set
    // m_selected after it, not before.
    if (m_verse != word.verse)
        selectLoadedChapterVerse(word.verse, false);
}

QCoro::Task<> VerseScreenState::selectWord(VerseWord word, bool activate)
{
    activateChapterVerseForWord(word);
    m_selected = word;
    m_wordToActivate = activate ? std::optional<int64_t>(word.wordId) : std::nullopt;
    m_lookup.reset();
    // A word without a key, or with a blank one, gets no lookup, and the pane never counts as
    // waiting for it.
    m_lookupPending = word.strongsKey && !word.strongsKey->trimmed().isEmpty();
    m_paneMode = ReaderPaneMode::lexicon;
    // Listeners hear of the selection before the lookup is awaited, so the pane can open on the
    // word at once and receive the entry with a second change.
    notifyListeners();
    if (m_lookupPending)
        co_await lookUp(word.wordId, *word.strongsKey);
}

QCoro::Task<> VerseScreenState::lookUp(int64_t wordId, QString key)
{
    // The state may be destroyed while the query runs. The guard is tested before members are
    // touched again, and the local shared pointer keeps the repository alive until the query ends.
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    std::optional<LexiconLookup> lookup;
    try {
        lookup = co_await repository->lexiconByDstr(key);
    } catch (const std::exception& e) {
        qCWarning(lcRead, "Reader lexicon lookup failed: %s", e.what());
    }
    // A lookup for a word that is no longer selected is dropped. A failed one leaves the lookup
    // empty: the pane shows its own empty state.
    if (!self || !m_selected || m_selected->wordId != wordId)
        co_return;
    m_lookup = std::move(lookup);
    m_lookupPending = false;
    notifyListeners();
}

QCoro::Task<> VerseScreenState::selectWordNote(VerseWord word)
{
    activateChapterVerseForWord(word);
    m_selected = word;
    m_paneMode = ReaderPaneMode::notes;
    notifyListeners();
    // Nothing is awaited here; co_return makes the function a coroutine, so that it can return a
    // Task.
    co_return;
}

void VerseScreenState::selectCurrentVerseEnglish()
{
    m_selected.reset();
    m_lookup.reset();
    m_paneMode = ReaderPaneMode::english;
    notifyListeners();
}

void VerseScreenState::selectChapterVerseEnglish(int verse)
{
    suppressScrollFollowBriefly();
    // If the loaded chapter has no such verse, the pane and the selection stay as they are.
    if (selectLoadedChapterVerse(verse, false))
        selectCurrentVerseEnglish();
}

void VerseScreenState::setPaneMode(std::optional<ReaderPaneMode> mode)
{
    m_paneMode = mode;
    notifyListeners();
}

void VerseScreenState::closePane()
{
    m_paneMode.reset();
    // A lookup still running finds no selected word when it returns and is dropped.
    // m_lookupPending may stay set, but lexiconLookupPending() also asks for a selection.
    m_selected.reset();
    m_lookup.reset();
    notifyListeners();
}

void VerseScreenState::wordRevealed(int64_t wordId)
{
    // Also returns when nothing waits to be activated. A late report for an earlier word does not
    // cancel the request for a newer one.
    if (m_wordToActivate != wordId)
        return;
    m_wordToActivate.reset();
    notifyListeners();
}

// ---- notes ----

std::optional<QString> VerseScreenState::userNoteForWord(const VerseWord& word) const
{
    // The chapter's notes win over the verse's; saveSelectedWordNote writes to both maps so that
    // the two agree.
    if (const auto it = m_chapterNotes.constFind(word.wordId); it != m_chapterNotes.constEnd())
        return *it;
    if (const auto it = m_verseNotes.constFind(word.wordId); it != m_verseNotes.constEnd())
        return *it;
    return std::nullopt;
}

bool VerseScreenState::saveSelectedWordNote(const QString& text)
{
    if (!m_selected)
        return false;
    const VerseWord word = *m_selected;
    // The database comes first: if it throws, neither map nor the revision has changed.
    m_userDb.saveWordNote(word, text);
    const QString trimmed = text.trimmed();
    auto apply = [&](QHash<int64_t, QString>& map) {
        if (trimmed.isEmpty())
            map.remove(word.wordId);
        else
            map.insert(word.wordId, trimmed);
    };
    // Both maps need the change. showLoadedVerse refills the verse's notes from the chapter's, so
    // a note put only into m_verseNotes would be lost at the next verse step.
    apply(m_verseNotes);
    apply(m_chapterNotes);
    ++m_textRevision;
    notifyListeners();
    return true;
}

// ---- pane context ----

std::vector<VerseWord> VerseScreenState::paneContextWords() const
{
    // The selected word need not be in the current verse, because followChapterVerse keeps the
    // selection. With a word of verse 3 selected and the view scrolled on to verse 9, the pane
    // still gets verse 3's words. If no loaded group matches, the current verse's words are used.
    if (m_selected) {
        for (const auto& g : m_groups)
            if (g.bookId == m_selected->bookId && g.chapter == m_selected->chapter && g.verse == m_selected->verse)
                return g.words;
    }
    return m_verseWords;
}

QString VerseScreenState::english() const
{
    return joinedWebFragments(paneContextWords());
}

QString VerseScreenState::notes() const
{
    // The notes tab prefers the selected word's own note. If that is missing or blank, the notes
    // of all context words are joined, one after another on new lines.
    if (m_paneMode == ReaderPaneMode::notes && m_selected && m_selected->notes) {
        const QString own = m_selected->notes->trimmed();
        if (!own.isEmpty())
            return own;
    }
    QStringList parts;
    for (const auto& w : paneContextWords())
        if (w.notes && !w.notes->trimmed().isEmpty())
            parts << *w.notes;
    return parts.join(QLatin1Char('\n'));
}

QString VerseScreenState::resourceNotes() const
{
    std::vector<std::optional<QString>> all;
    // Words without notes are passed on as empty values, so the list keeps one entry per word in
    // verse order.
    for (const auto& w : paneContextWords())
        all.push_back(w.notes);
    return verseResourceNotesIn(all);
}

// ---- chapter view ----

bool VerseScreenState::chapterWordsWanted() const
{
    if (!m_bookId || !m_chapter || m_failed || m_chapterLoading)
        return false;
    // Before the first load m_loadedChapter is empty, which compares unequal to every pair, so the
    // words are wanted then too.
    return m_loadedChapter != std::pair{*m_bookId, *m_chapter};
}

QCoro::Task<> VerseScreenState::loadChapterWords()
{
    if (!m_bookId || !m_chapter)
        co_return;
    QPointer<VerseScreenState> self(this);
    // Copies, because the current book and chapter can change while the query is awaited; they are
    // compared again afterwards.
    const int bookId = *m_bookId;
    const int chapter = *m_chapter;
    // Begins a new request, so that an earlier chapter load still on its way finds itself
    // overtaken.
    const StaleCheck overtaken = m_chapterLoads.begin();
    m_chapterLoading = true;
    ++m_textRevision;
    notifyListeners();
    auto repository = m_repository;
    std::vector<ChapterVerseWords> groups;
    QHash<int64_t, QString> notes;
    try {
        // A QCoro task starts when it is called, not when it is awaited, so this query is under
        // way before the vocabulary is requested.
        auto words = repository->chapterVerseWords(bookId, chapter);
        requestVocabulary();   // queued behind the chapter's words
        groups = co_await std::move(words);
        if (!self)
            co_return;
        std::vector<int64_t> ids;
        for (const auto& g : groups)
            for (const auto& w : g.words)
                ids.push_back(w.wordId);
        // The notes are looked up by word id and so have to wait for the words. A failure here
        // ends in the same handler as a failed query.
        notes = m_userDb.notesForWords(ids);
    } catch (const std::exception& e) {
        // Shown with a Retry rather than loading for ever; a newer load has its own outcome.
        if (self && !overtaken())
            fail("Reading the chapter", e);
        co_return;
    }
    // The request check catches a newer chapter load; comparing book and chapter catches a move
    // elsewhere that started none, such as from chapter 3 to 4.
    if (!self || overtaken() || m_bookId != bookId || m_chapter != chapter)
        co_return;   // overtaken by a newer verse or chapter load
    m_groups = std::move(groups);
    m_chapterNotes = std::move(notes);
    // Set together with the groups and notes it describes, before listeners are told, so that none
    // of them sees a mix of two chapters.
    m_loadedChapter = std::pair{bookId, chapter};
    m_chapterLoading = false;
    ++m_textRevision;
    notifyListeners();
    // Emitted after the change, when listeners have already had the chance to take the new rows.
    emit chapterWordsLoaded();
}

// Makes a verse of the loaded chapter current with its words and notes out of the chapter; the
// selection goes unless `keepSelection`. False when the chapter has no such verse.
bool VerseScreenState::showLoadedVerse(int verse, bool keepSelection)
{
    const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                    [verse](const ChapterVerseWords& g) { return g.verse == verse; });
    if (group == m_groups.end())
        return false;
    m_verse = verse;
    m_verseWords = group->words;
    QHash<int64_t, QString> notes;
    for (const auto& w : group->words)
        if (const auto it = m_chapterNotes.constFind(w.wordId); it != m_chapterNotes.constEnd())
            notes.insert(w.wordId, *it);
    // The verse's notes are the part of the chapter's notes that belongs to its words, so a step
    // within the chapter reads nothing from the database.
    m_verseNotes = std::move(notes);
    if (!keepSelection) {
        m_lookup.reset();
        m_selected.reset();
    }
    notifyListeners();
    // Recorded after m_verse has moved, and not as a destination.
    recordVerse(false);
    return true;
}

bool VerseScreenState::selectLoadedChapterVerse(int verse, bool scroll)
{
    // showLoadedVerse stands last because it changes state; it runs only when a book, chapter and
    // verse are already current.
    if (!m_bookId || !m_chapter || !m_verse || !showLoadedVerse(verse, false))
        return false;
    if (scroll)
        emit scrollToVerseRequested(verse);
    return true;
}

// A scroll position that stays within the current verse returns false without a notification or a
// history record.
bool VerseScreenState::followChapterVerse(int verse) { return verse != m_verse && showLoadedVerse(verse, true); }

void VerseScreenState::suppressScrollFollowBriefly()
{
    // Each call starts the full time anew: a second call 800 ms after the first keeps following
    // off until 2000 ms after the first. Before any call the timer counts as expired, so following
    // is on.
    m_scrollFollowSuppressedUntil = QDeadlineTimer(kScrollFollowSuppressMs);
}

bool VerseScreenState::scrollFollowSuppressed() const { return !m_scrollFollowSuppressedUntil.hasExpired(); }

void VerseScreenState::headingScrolled(double delta)
{
    // Without settings the headings do not hide automatically. Listeners are told only when the
    // tracker returns true, not at every scroll step.
    if (m_heading.update(delta, m_settings && m_settings->autoHidePericopeHeadings()))
        notifyListeners();
}

} // namespace zyv
