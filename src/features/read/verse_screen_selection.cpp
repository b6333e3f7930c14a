// Word selection, the learner's notes, the pane's context and the reference of the Read screen.
#include "features/read/verse_screen.h"

#include "features/read/english_chapter_dialog.h"

#include "ui/snack_bar.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/read/view/reading_blocks.h"
#include "platform/async/spawn.h"
#include "utils/resource_notes.h"

#include <QRegularExpression>

namespace zyv {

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
        if (ref.isEmpty() || ref == QLatin1String("0") || ref == verseText)
            continue;
        if (const auto m = chapterVerse.match(ref);
            m.hasMatch() && m.captured(1).toInt() == *chapter && m.captured(2).toInt() == *verse)
            continue;
        QString shown = ref;
        if (shown.endsWith(QLatin1String(":00")))
            shown.chop(3);
        return shown.isEmpty() ? reference : reference + QStringLiteral(" (") + shown + QLatin1Char(')');
    }
    return reference;
}

QString VerseScreen::referenceText() const { return readerReferenceText(currentBook(), m_chapter, m_verse, m_verseWords); }

std::optional<VerseReference> VerseScreen::currentVerseReference() const
{
    if (!currentBook() || !m_chapter || !m_verse)
        return std::nullopt;
    return VerseReference{*m_bookId, *m_chapter, *m_verse, referenceText(), std::nullopt, std::nullopt};
}

std::vector<ReadingBlock> VerseScreen::readingBlocks() const { return readingBlocksForWords(m_verseWords); }

std::optional<ContentActionTarget> VerseScreen::currentVerseActionTarget() const
{
    const Book* book = currentBook();
    if (!book || !m_chapter || !m_verse)
        return std::nullopt;
    return verseActionTargetForWords(book->abbrev, book->bookId, *m_chapter, *m_verse, m_verseWords);
}

ReaderWordPresentation VerseScreen::presentation() const
{
    ReaderWordPresentation p;
    if (m_bookId && m_chapter && m_verse)
        p.currentVerse = ReaderVerseKey{*m_bookId, *m_chapter, *m_verse};
    if (m_selected)
        p.selectedWordId = m_selected->wordId;
    p.revealWordId = m_wordToActivate;
    QPointer<VerseScreen> self(const_cast<VerseScreen*>(this));
    p.onRevealComplete = [self](int64_t wordId) {
        if (self && self->m_wordToActivate == wordId) {
            self->m_wordToActivate.reset();
            self->rebuild();
        }
    };
    p.vocabulary = m_vocabulary;
    return p;
}

// ---- selection ----

QCoro::Task<> VerseScreen::activateChapterVerseForWord(VerseWord word)
{
    if (!chapterView())
        co_return;
    suppressChapterScrollSyncBriefly();
    if (m_verse != word.verse)
        selectLoadedChapterVerse(word.verse, false);
}

QCoro::Task<> VerseScreen::selectWord(VerseWord word, bool activate)
{
    QPointer<VerseScreen> self(this);
    co_await activateChapterVerseForWord(word);
    if (!self)
        co_return;
    m_selected = word;
    m_wordToActivate = activate ? std::optional<int64_t>(word.wordId) : std::nullopt;
    m_lookup.reset();
    m_lookupPending = word.strongsKey && !word.strongsKey->trimmed().isEmpty();
    m_paneMode = ReaderPaneMode::lexicon;
    rebuild();
    if (m_lookupPending)
        co_await lookUp(self, word.wordId, *word.strongsKey);
}

QCoro::Task<> VerseScreen::lookUp(QPointer<VerseScreen> self, int64_t wordId, QString key)
{
    auto repository = self->m_repository;
    std::optional<LexiconLookup> lookup;
    try {
        lookup = co_await repository->lexiconByDstr(key);
    } catch (const std::exception& e) {
        qWarning("Reader lexicon lookup failed: %s", e.what());
    }
    // A lookup for a word that is no longer selected is dropped. A failed one leaves the lookup
    // empty: the pane shows its own empty state.
    if (!self || !self->m_selected || self->m_selected->wordId != wordId)
        co_return;
    self->m_lookup = std::move(lookup);
    self->m_lookupPending = false;
    self->rebuild();
}

QCoro::Task<> VerseScreen::selectWordNote(VerseWord word)
{
    QPointer<VerseScreen> self(this);
    co_await activateChapterVerseForWord(word);
    if (!self)
        co_return;
    m_selected = word;
    m_paneMode = ReaderPaneMode::notes;
    rebuild();
}

void VerseScreen::selectCurrentVerseEnglish()
{
    m_selected.reset();
    m_lookup.reset();
    m_paneMode = ReaderPaneMode::english;
    rebuild();
}

QCoro::Task<> VerseScreen::selectChapterVerseEnglish(int verse)
{
    suppressChapterScrollSyncBriefly();
    if (selectLoadedChapterVerse(verse, false))
        selectCurrentVerseEnglish();
    co_return;
}

void VerseScreen::setPaneMode(std::optional<ReaderPaneMode> mode)
{
    m_paneMode = mode;
    rebuild();
}

void VerseScreen::closePane()
{
    m_paneMode.reset();
    m_selected.reset();
    m_lookup.reset();
    rebuild();
}

// ---- notes ----

std::optional<QString> VerseScreen::userNoteForWord(const VerseWord& word) const
{
    if (const auto it = m_chapterNotes.constFind(word.wordId); it != m_chapterNotes.constEnd())
        return *it;
    if (const auto it = m_verseNotes.constFind(word.wordId); it != m_verseNotes.constEnd())
        return *it;
    return std::nullopt;
}

bool VerseScreen::saveSelectedWordNote(const QString& text)
{
    if (!m_selected)
        return false;
    const VerseWord word = *m_selected;
    try {
        m_userDb->saveWordNote(word, text);
    } catch (const std::exception& e) {
        // Both maps stay as they were; the learner's text is still in the pane to try again.
        qWarning("Saving a word note failed: %s", e.what());
        SnackBarHost::show(this, QStringLiteral("Unable to save the note. Please try again."));
        return false;
    }
    const QString trimmed = text.trimmed();
    auto apply = [&](QHash<int64_t, QString>& map) {
        if (trimmed.isEmpty())
            map.remove(word.wordId);
        else
            map.insert(word.wordId, trimmed);
    };
    apply(m_verseNotes);
    apply(m_chapterNotes);
    ++m_contentRevision;
    rebuild();
    return true;
}

// ---- pane context ----

std::vector<VerseWord> VerseScreen::paneContextWords() const
{
    if (m_selected) {
        for (const auto& g : m_groups)
            if (g.bookId == m_selected->bookId && g.chapter == m_selected->chapter && g.verse == m_selected->verse)
                return g.words;
    }
    return m_verseWords;
}

QString VerseScreen::english() const
{
    QStringList parts;
    for (const auto& w : paneContextWords())
        if (w.webFragment && !w.webFragment->trimmed().isEmpty())
            parts << *w.webFragment;
    return parts.join(QLatin1Char(' '));
}

QString VerseScreen::notes() const
{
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

QString VerseScreen::resourceNotes() const
{
    std::vector<std::optional<QString>> all;
    for (const auto& w : paneContextWords())
        all.push_back(w.notes);
    return verseResourceNotesIn(all);
}

std::vector<ContentActionMenuEntry> VerseScreen::chapterTextActions(int verse) const
{
    const Book* book = currentBook();
    if (!book || !m_chapter)
        return {};
    return {englishChapterAction(*book, *m_chapter, m_repository.get(), verse)};
}

} // namespace zyv
