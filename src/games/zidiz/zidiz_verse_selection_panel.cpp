/*
 * Lets the user switch verse mode on and choose the start verse, by suggestion or through book,
 * chapter and verse lists. Picks and scope or owner changes end in runSelect, which loads the
 * lists and the verse text, stores them in the members and then calls rebuild and publish. rebuild
 * draws the widgets from those members, and publish tells the owner of the panel the mode and the
 * playable verse, if there is one. Loads may overlap, so a generation counter lets just the latest
 * one write its result.
 */
#include "games/zidiz/zidiz_verse_selection_panel.h"

#include "games/zidiz/zidiz_verse_progress.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString optionalText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// A verse of the loader with a word in the scope's languages that has original-language text.
QCoro::Task<bool> hasPlayableWords(std::shared_ptr<VersePassageLoader> loader, PassageReference reference)
{
    // The search ends at the first playable word, since one is enough to start a verse.
    for (const VerseWord& word : co_await loader->words(reference))
        if (loader->matchesLanguage(word) && !word.originalWord.trimmed().isEmpty())
            co_return true;
    co_return false;
}

} // namespace

// Used to tell whether a changed scope places verses differently. Missing bounds are spelled out,
// so a scope without custom bounds ends in "|null|null|null|null". Unlike the stored progress key,
// the lists are not sorted here: a mere change of their order counts as another scope and causes a
// reload.
QString ZidizVerseSelectionPanel::scopeKey(const StudyScope& scope)
{
    QStringList corpora;
    for (StudyCorpus corpus : scope.effectiveCorpora())
        corpora << toWireId(corpus);
    return QStringList{scope.effectiveLanguageCodes().join(QLatin1Char(',')), corpora.join(QLatin1Char(',')),
                       optionalText(scope.customStartBook), optionalText(scope.customStartChapter),
                       optionalText(scope.customEndBook), optionalText(scope.customEndChapter)}
        .join(QLatin1Char('|'));
}

// The widgets are made once here and afterwards only refilled by rebuild. No load starts in the
// constructor; the owner must be read and the loader made before one can.
ZidizVerseSelectionPanel::ZidizVerseSelectionPanel(ServiceContainer& services, std::shared_ptr<BibleRepository> repository,
                                                   StudyScope scope, int revision, Changed changed, QWidget* parent)
    : GameHomePanel(parent), m_services(services), m_repository(std::move(repository)), m_scope(std::move(scope)),
      m_revision(revision), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("zidizVersePanel"));
    setFrameShape(QFrame::StyledPanel);
    m_owner = ZidizVerseProgress::owner(m_services);
    resetLoader();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    m_switch = new QCheckBox(QStringLiteral("Verse mode"), this);
    m_switch->setObjectName(QStringLiteral("zidizVerseModeSwitch"));
    // rebuild sets the switch itself, which also emits toggled. Without the guard that would lead
    // back into setVerseMode.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_rebuilding)
            setVerseMode(on);
    });
    column->addWidget(m_switch);
    column->addWidget(note(QStringLiteral("Work through a passage word by word with ZIDIZ answers."), this));

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(note(QStringLiteral("Uses the passage’s words, including proper names. Vocabulary frequency and "
                                        "grammar filters do not remove words."),
                         m_body));
    m_deckNote = note(QStringLiteral("Verse mode uses corpus and language selections. Switch to vocabulary mode to "
                                     "practice your deck."),
                      m_body);
    body->addWidget(m_deckNote);
    m_suggest = new AppButton(QStringLiteral("Suggest verse"), QStringLiteral("auto_awesome"), AppButton::Style::outlined,
                              m_body);
    m_suggest->setObjectName(QStringLiteral("zidizSuggestVerse"));
    connect(m_suggest, &QPushButton::clicked, this, [this] { select(std::nullopt, std::nullopt, std::nullopt, true); });
    body->addWidget(m_suggest, 0, Qt::AlignLeft);
    m_progress = new QProgressBar(m_body);
    // An empty range makes the bar a busy indicator, as the load has no measurable progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    body->addWidget(m_progress);
    m_bookList = new QComboBox(m_body);
    m_bookList->setObjectName(QStringLiteral("zidizBookList"));
    m_bookList->setToolTip(QStringLiteral("Book"));
    body->addWidget(m_bookList);
    auto* pair = new QHBoxLayout;
    m_chapterList = new QComboBox(m_body);
    m_chapterList->setObjectName(QStringLiteral("zidizChapterList"));
    m_chapterList->setToolTip(QStringLiteral("Chapter"));
    m_verseList = new QComboBox(m_body);
    m_verseList->setObjectName(QStringLiteral("zidizVerseList"));
    m_verseList->setToolTip(QStringLiteral("Start verse"));
    pair->addWidget(m_chapterList, 1);
    pair->addWidget(m_verseList, 1);
    body->addLayout(pair);
    m_messageLabel = note(QString(), m_body);
    m_messageLabel->setObjectName(QStringLiteral("zidizVerseMessage"));
    body->addWidget(m_messageLabel);
    m_verseLabel = new QLabel(m_body);
    m_verseLabel->setObjectName(QStringLiteral("zidizVerseText"));
    m_verseLabel->setTextFormat(Qt::PlainText);
    body->addWidget(m_verseLabel);
    body->addWidget(note(QStringLiteral("Your next unfinished verse is saved automatically on this device for Play and "
                                        "Study. Choose any start verse to practice elsewhere."),
                         m_body));
    m_modeNote = note(QString(), m_body);
    body->addWidget(m_modeNote);
    column->addWidget(m_body);

    // The activated signal comes from a choice by the user, not from clear or setCurrentIndex, so
    // refilling the lists in rebuild starts no load.
    connect(m_bookList, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_books.size())
            select(m_books[size_t(index)].bookId, std::nullopt, std::nullopt);
    });
    connect(m_chapterList, &QComboBox::activated, this, [this](int index) {
        // The book shown may not be a recorded selection yet; the combo box then stands on its
        // first entry, and so the first book is used.
        if (index >= 0 && size_t(index) < m_chapters.size())
            select(m_selectedBook ? m_selectedBook : (m_books.empty() ? std::nullopt : std::optional(m_books[0].bookId)),
                   m_chapters[size_t(index)], std::nullopt);
    });
    // Book and chapter come from the selected verse, so without one a pick has nothing to build
    // on.
    connect(m_verseList, &QComboBox::activated, this, [this](int index) {
        if (m_selected && index >= 0 && size_t(index) < m_verses.size())
            select(m_selected->bookId, m_selected->chapter, m_verses[size_t(index)]);
    });
    rebuild();
}

// A running load holds its own shared pointer to the former loader, so replacing this one does not
// pull it away.
void ZidizVerseSelectionPanel::resetLoader()
{
    m_loader = std::make_shared<VersePassageLoader>(m_repository, m_scope);
}

// Takes over a new scope or revision. A scope that places verses differently drops the lists and
// the selection. With the same verse scope, a new revision merely asks for a fresh suggestion, and
// just in verse mode.
void ZidizVerseSelectionPanel::update(StudyScope scope, int revision)
{
    const bool otherScope = scopeKey(scope) != scopeKey(m_scope);
    const bool newRevision = revision != m_revision;
    m_scope = std::move(scope);
    m_revision = revision;
    if (otherScope) {
        ++m_requestGeneration;   // a load in flight is dropped
        resetLoader();
        m_books.clear();
        m_chapters.clear();
        m_verses.clear();
        m_selected.reset();
        m_selectedBook.reset();
        m_selectedChapter.reset();
        m_verseText.clear();
        m_message.reset();
        // In verse mode the panel counts as loading from now on, so the publish queued below
        // reports no verse until the new one is found. Out of verse mode no load follows that
        // would clear the flag.
        m_loading = m_verseMode;
        rebuild();
    }
    if (otherScope || (newRevision && m_verseMode)) {
        QPointer<ZidizVerseSelectionPanel> self(this);
        // The work waits for the event loop, so the callback does not run while the caller is
        // still inside update. The mode is read when the timer fires, as it may have been switched
        // in between.
        QTimer::singleShot(0, this, [self, otherScope] {
            if (!self)
                return;
            if (otherScope)
                self->publish();
            if (self->m_verseMode)
                self->select(std::nullopt, std::nullopt, std::nullopt, true);
        });
    }
}

// The stored cursor belongs to an owner, so a change of account while verse mode is on calls for a
// new suggestion. Out of verse mode the new owner is just remembered for the next load.
void ZidizVerseSelectionPanel::ownerMayHaveChanged()
{
    const QString owner = ZidizVerseProgress::owner(m_services);
    if (owner == m_owner)
        return;
    m_owner = owner;
    if (!m_verseMode)
        return;
    QPointer<ZidizVerseSelectionPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->select(std::nullopt, std::nullopt, std::nullopt, true);
    });
}

void ZidizVerseSelectionPanel::setVerseMode(bool on)
{
    m_verseMode = on;
    rebuild();
    publish();
    // A verse selected earlier is kept and was published just above. Otherwise the load publishes
    // again when it ends.
    if (on && !m_selected)
        select(std::nullopt, std::nullopt, std::nullopt, true);
}

// Reports the mode in every case, but a verse only when it can be played: none while a load runs,
// after a failed one, or when the passage is complete. Picking a verse by hand clears the complete
// state and so offers a verse again.
void ZidizVerseSelectionPanel::publish()
{
    std::optional<ZidizVerseSelection> selection;
    if (!m_loading && !m_passageComplete && m_selected)
        selection = ZidizVerseSelection{*m_selected, false};
    if (m_changed)
        m_changed(m_verseMode, selection);
}

// Starts a load without waiting for it. Values left out are filled in by runSelect, and `suggest`
// lets the suggestion and the stored cursor decide them.
void ZidizVerseSelectionPanel::select(std::optional<int> book, std::optional<int> chapter, std::optional<int> verse,
                                      bool suggest)
{
    spawn(runSelect(this, book, chapter, verse, suggest), "zidiz verse selection");
}

// Finds book, chapter and verse in turn, as the list of chapters needs the book and the list of
// verses needs the chapter. Results stay in local variables until the last wait is over, so the
// members never hold a mix of two loads.
QCoro::Task<> ZidizVerseSelectionPanel::runSelect(QPointer<ZidizVerseSelectionPanel> self, std::optional<int> book,
                                                  std::optional<int> chapter, std::optional<int> verse, bool suggest)
{
    // If a first load gets number 5 and a second pick raises the counter to 6, the first finds 6
    // instead of 5 when it is done and leaves without touching the panel.
    const int generation = ++self->m_requestGeneration;
    self->m_loading = true;
    self->m_message.reset();
    self->rebuild();
    self->publish();
    // These copies are taken before the first wait. Later the panel may be gone or hold another
    // scope, owner or loader, and the load must go on with the values it began with.
    std::shared_ptr<VersePassageLoader> loader = self->m_loader;
    const StudyScope scope = self->m_scope;
    const QString owner = self->m_owner;
    const std::optional<PassageReference> chosen = self->m_selected;
    const std::optional<int> previousBook = self->m_selectedBook;
    // The pointer is tested first because the panel may have been destroyed during a wait.
    auto current = [&] { return self && self->m_requestGeneration == generation; };
    try {
        std::vector<Book> books = co_await loader->books();
        std::optional<PassageReference> suggestion;
        bool complete = false;
        if (suggest) {
            suggestion = co_await loader->suggest();
            if (suggestion) {
                // The start verse matters just for the former key: the verse selected before this
                // load is tried, or else the plain suggestion.
                const auto stored =
                    ZidizVerseProgress::read(Preferences::shared(), scope, owner, chosen.value_or(*suggestion));
                complete = stored == ZidizVerseProgress::kComplete;
                // A stored verse of this scope with words to play wins over the plain suggestion.
                if (auto cursor = PassageReference::parse(stored); cursor && loader->contains(*cursor)
                    && std::any_of(books.begin(), books.end(), [&](const Book& b) { return b.bookId == cursor->bookId; })
                    && co_await hasPlayableWords(loader, *cursor))
                    suggestion = cursor;
            }
        }
        // The book is settled in order: the one asked for, the suggested one, the one shown
        // before, then the first in the list.
        std::optional<int> bookId = book;
        if (!bookId && suggestion)
            bookId = suggestion->bookId;
        if (!bookId)
            bookId = previousBook;
        if (!bookId && !books.empty())
            bookId = books.front().bookId;
        // A suggestion that was asked for but not found is an error, even when an earlier book
        // could have filled the gap.
        if (!bookId || (suggest && !suggestion))
            throw UserFacingError(kNoPassageText);
        const std::vector<int> chapters = co_await loader->chapters(*bookId);
        std::optional<int> chapterNumber = chapter;
        // After a book is picked by hand there is no suggestion, so its first chapter is taken,
        // and likewise the first verse further down.
        if (!chapterNumber && suggestion)
            chapterNumber = suggestion->chapter;
        if (!chapterNumber && !chapters.empty())
            chapterNumber = chapters.front();
        if (!chapterNumber)
            throw UserFacingError(kNoChaptersText);
        const std::vector<int> verses = co_await loader->verses(*bookId, *chapterNumber);
        std::optional<int> verseNumber = verse;
        if (!verseNumber && suggestion)
            verseNumber = suggestion->verse;
        if (!verseNumber && !verses.empty())
            verseNumber = verses.front();
        QString text;
        std::optional<PassageReference> selected;
        // With no verses in the chapter the selection stays empty, which leads to the message
        // about missing words below instead of an error.
        if (verseNumber && !verses.empty()) {
            selected = PassageReference{*bookId, *chapterNumber, *verseNumber};
            QStringList texts;
            for (const VerseWord& word : co_await loader->words(*selected))
                if (!word.originalWord.trimmed().isEmpty())
                    texts << word.originalWord.trimmed();
            text = texts.join(QLatin1Char(' '));
        }
        // No wait follows this test, so the panel can neither vanish nor start another load while
        // the members are set.
        if (!current())
            co_return;
        self->m_books = std::move(books);
        self->m_chapters = chapters;
        self->m_verses = verses;
        self->m_selectedBook = bookId;
        self->m_selectedChapter = chapterNumber;
        self->m_selected = selected;
        self->m_passageComplete = complete;
        self->m_verseText = text;
        self->m_loading = false;
        if (!selected)
            self->m_message = kNoWordsText;
        else if (complete)
            self->m_message = kCompleteText;
    } catch (const std::exception& error) {
        // A load that was overtaken must not show its error over the newer result. Otherwise the
        // selection is cleared, but the lists stay filled so that the user can pick another book
        // or chapter.
        if (!current())
            co_return;
        self->m_loading = false;
        self->m_selected.reset();
        self->m_passageComplete = false;
        self->m_verseText.clear();
        self->m_message = errorText(error);
    }
    self->rebuild();
    self->publish();
}

// Draws the whole panel from the members and may be called at any stage of a load. The lists are
// cleared and filled again, with the current choice found by value, not by its old index.
void ZidizVerseSelectionPanel::rebuild()
{
    m_rebuilding = true;
    m_switch->setChecked(m_verseMode);
    m_body->setVisible(m_verseMode);
    m_deckNote->setVisible(m_scope.source == StudyScopeSource::deck);
    m_suggest->setEnabled(!m_loading);
    m_progress->setVisible(m_loading);
    const bool known = !m_books.empty();
    // The lists stay hidden until a load has brought books, and again after a change of scope has
    // emptied them.
    m_bookList->setVisible(known);
    m_chapterList->setVisible(known);
    m_verseList->setVisible(known);
    m_bookList->clear();
    for (const Book& book : m_books)
        m_bookList->addItem(book.nameEn);
    for (size_t i = 0; i < m_books.size(); ++i)
        if (m_selectedBook && m_books[i].bookId == *m_selectedBook)
            m_bookList->setCurrentIndex(int(i));
    m_chapterList->clear();
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        m_chapterList->addItem(QString::number(m_chapters[i]));
        if (m_selectedChapter && m_chapters[i] == *m_selectedChapter)
            m_chapterList->setCurrentIndex(int(i));
    }
    m_verseList->clear();
    for (size_t i = 0; i < m_verses.size(); ++i) {
        m_verseList->addItem(QString::number(m_verses[i]));
        if (m_selected && m_verses[i] == m_selected->verse)
            m_verseList->setCurrentIndex(int(i));
    }
    m_bookList->setEnabled(!m_loading);
    m_chapterList->setEnabled(!m_loading);
    // The verse list also needs a selected verse, since its handler takes book and chapter from
    // it.
    m_verseList->setEnabled(!m_loading && m_selected.has_value());
    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    bool greek = false;
    for (const Book& book : m_books)
        if (m_selectedBook && book.bookId == *m_selectedBook)
            greek = book.corpusId == 2;
    m_verseLabel->setLayoutDirection(greek ? Qt::LeftToRight : Qt::RightToLeft);
    // The leading edge: the right one for Hebrew and Aramaic.
    m_verseLabel->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The font must be set before the text is shortened below, because the shortening measures
    // with the label's own metrics.
    QFont verseFont = m_verseLabel->font();
    verseFont.setFamilies(greek ? QStringList{QStringLiteral("Noto Serif")}
                                : QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    verseFont.setPixelSize(greek ? 18 : 22);
    m_verseLabel->setFont(verseFont);
    // The lower limit serves a body that is still very narrow or not laid out: a width of 600
    // leaves 592 pixels, while a width of 100 gives 120 and not 92. The tooltip keeps the full
    // text.
    const int width = std::max(120, m_body->width() - 8);
    m_verseLabel->setText(m_verseLabel->fontMetrics().elidedText(m_verseText, Qt::ElideRight, width));
    m_verseLabel->setToolTip(m_verseText);
    m_verseLabel->setVisible(!m_verseText.isEmpty());
    m_modeNote->setText(m_scope.playMode == StudyPlayMode::study
                            ? QStringLiteral("Study continues through subsequent matching verses to the end of the "
                                             "selected corpus.")
                            : QStringLiteral("Play covers the selected verse."));
    // Cleared last, so that the guard covers the whole redraw.
    m_rebuilding = false;
}

} // namespace zyv

#include "moc_zidiz_verse_selection_panel.cpp"
