/*
 * Lets the learner pick a book, a chapter and a verse range in a dialog, and returns the choice to
 * the caller of open() as a draft. Choices run downwards: a book clears and reloads the chapters,
 * a chapter does the same for the verses, and each load preselects its first entry. The members
 * hold the selection, and refresh() writes it to the boxes, with m_filling keeping the boxes' own
 * signals from coming back as choices. After each wait a load checks that the picker is still
 * active, and the chapter and verse loads also that their selection still stands.
 */
#include "games/zuzedude/zuzedude_passage_picker.h"

#include "games/zuzedude/zuzedude_passage_builder.h"

#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_route_lease.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/loading_message.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {


QComboBox* zuzedudePickerBox(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(name);
    // Keeps a long book name from widening the box, since the dialog has a fixed width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QWidget* zuzedudeLabelled(const QString& label, QComboBox* box, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* text = new QLabel(label, holder);
    text->setTextFormat(Qt::PlainText);
    text->setBuddy(box);
    // Replaces the object name set by zuzedudePickerBox(), so assistive tools read the visible
    // label. Adding the box to the column below also moves it from the form into holder.
    box->setAccessibleName(label);
    column->addWidget(text);
    column->addWidget(box);
    return holder;
}

} // namespace

// All widgets must exist before refresh() runs, as it touches each box, the progress bar and the
// Continue button. The book load is started last.
ZuzedudePassagePickerDialog::ZuzedudePassagePickerDialog(std::shared_ptr<BibleRepository> bible, QWidget* parent)
    : QFrame(parent), m_bible(std::move(bible))
{
    QVBoxLayout* column = dialogFrame(this, QStringLiteral("zuzedudePassagePicker"), QStringLiteral("Choose passage"));
    setFixedWidth(kWidth);
    m_stack = new QStackedLayout;
    m_loadingView = new LoadingMessage(QStringLiteral("Loading game..."), true, this);
    m_stack->addWidget(m_loadingView);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_bookBox = zuzedudePickerBox(QStringLiteral("zuzedudePickerBook"), m_form);
    m_chapterBox = zuzedudePickerBox(QStringLiteral("zuzedudePickerChapter"), m_form);
    m_startBox = zuzedudePickerBox(QStringLiteral("zuzedudePickerStart"), m_form);
    m_endBox = zuzedudePickerBox(QStringLiteral("zuzedudePickerEnd"), m_form);
    form->addWidget(zuzedudeLabelled(QStringLiteral("Book"), m_bookBox, m_form));
    form->addWidget(zuzedudeLabelled(QStringLiteral("Chapter"), m_chapterBox, m_form));
    auto* range = new QHBoxLayout;
    range->setSpacing(12);
    range->addWidget(zuzedudeLabelled(QStringLiteral("Start verse"), m_startBox, m_form), 1);
    range->addWidget(zuzedudeLabelled(QStringLiteral("End verse"), m_endBox, m_form), 1);
    form->addLayout(range);
    m_progress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, m_form);
    form->addWidget(m_progress);
    m_stack->addWidget(m_form);
    column->addLayout(m_stack);

    m_cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("zuzedudePickerCancel"));
    m_continue = dialogActionButton(QStringLiteral("Continue"), this, true, QStringLiteral("zuzedudePickerContinue"));
    column->addLayout(dialogActionRow({m_cancel, m_continue}));
    connect(m_cancel, &QPushButton::clicked, this, &ZuzedudePassagePickerDialog::cancelled);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // refresh() enables the button from draft() alone. The picker can stop being active
        // without a refresh, so that is asked again at the click.
        if (isActive() && draft())
            emit submitted();
    });

    // The index is a position in m_books, because refresh() fills the box in that order. It is -1
    // when nothing is selected, which the range check turns away.
    connect(m_bookBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0 && size_t(index) < m_books.size())
            selectBook(m_books[size_t(index)]);
    });
    connect(m_chapterBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0 && size_t(index) < m_chapters.size())
            selectChapter(m_chapters[size_t(index)]);
    });
    // Both verse boxes list the whole chapter, so both index m_verses. A start beyond the end is
    // settled in selectStartVerse() rather than by shortening a list.
    connect(m_startBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0 && size_t(index) < m_verses.size())
            selectStartVerse(m_verses[size_t(index)]);
    });
    connect(m_endBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0 && size_t(index) < m_verses.size())
            selectEndVerse(m_verses[size_t(index)]);
    });
    refresh();
    spawn(loadBooks(this), "zuzedude picker books");
}

// Gives no draft when there is no navigator above context, on cancel, and whenever the route
// closes with a result other than "submit".
QCoro::Task<std::optional<ZuzedudePassageDraft>> ZuzedudePassagePickerDialog::open(QWidget* context,
                                                                                    ServiceContainer& services,
                                                                                    std::shared_ptr<BibleRepository> bible)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* picker = new ZuzedudePassagePickerDialog(std::move(bible));
    // The boundary wraps the picker so that isActive() can find a route lease through it.
    auto* boundary = new GameRouteBoundary(services, picker);
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("zuzedudePassagePicker"), {}}, RouteKind::dialog,
                                         boundary);
    // Taken before the route is moved into push(); the handlers use it to name the route they
    // close.
    const Route* routePtr = route.get();
    QPointer<Navigator> nav(navigator);
    QPointer<ZuzedudePassagePickerDialog> guard(picker);
    // Pops without a result, so the answer below does not read "submit" and no draft is returned.
    connect(picker, &ZuzedudePassagePickerDialog::cancelled, navigator, [nav, routePtr] {
        if (nav)
            nav->popRoute(routePtr);
    });
    // The draft is read before the route goes: the picker goes with it.
    std::optional<ZuzedudePassageDraft> chosen;
    // The route's result carries just the marker "submit"; the draft itself travels through
    // chosen, a local of this coroutine, which is waiting in push() when the handler writes to it.
    connect(picker, &ZuzedudePassagePickerDialog::submitted, navigator, [nav, routePtr, guard, &chosen] {
        if (!nav || !guard)
            return;
        chosen = guard->draft();
        nav->popRoute(routePtr, QStringLiteral("submit"));
    });
    const QVariant answer = co_await navigator->push(std::move(route));
    if (answer.toString() != QStringLiteral("submit"))
        co_return std::nullopt;
    co_return chosen;
}

// A picker without a lease counts as active once mounted. A lease check that throws counts as
// inactive, so late results are dropped rather than applied.
bool ZuzedudePassagePickerDialog::isActive() const
{
    if (!isGameWidgetMounted(this))
        return false;
    GameRouteLease* lease = GameRouteBoundary::leaseOf(this);
    try {
        return !lease || lease->isCurrent();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "zuzedude picker lease check failed:" << errorText(error);
        return false;
    }
}

QCoro::Task<> ZuzedudePassagePickerDialog::loadBooks(QPointer<ZuzedudePassagePickerDialog> self)
{
    // self must be alive on entry, as it is read before any check. The local pointer keeps the
    // repository alive if the picker goes during the wait.
    std::shared_ptr<BibleRepository> bible = self->m_bible;
    std::vector<Book> all = co_await bible->books();
    if (!self || !self->isActive())
        co_return;
    std::vector<Book> hebrew;
    std::copy_if(all.begin(), all.end(), std::back_inserter(hebrew),
                 [](const Book& b) { return b.bookId < kZuzedudeFirstNewTestamentBook; });
    self->m_books = std::move(hebrew);
    // Cleared before the refresh so that an empty book list shows the empty form instead of the
    // loading message; with books present, selectBook() sets it again.
    self->m_loading = false;
    self->refresh();
    if (!self->m_books.empty())
        self->selectBook(self->m_books.front());
}

// Everything below the book is cleared before the refresh, so draft() has no value and Continue
// stays disabled until the new verses arrive.
void ZuzedudePassagePickerDialog::selectBook(const Book& book)
{
    if (!isActive())
        return;
    m_book = book;
    m_chapters.clear();
    m_verses.clear();
    m_chapter.reset();
    m_start.reset();
    m_end.reset();
    m_loading = true;
    refresh();
    spawn(loadChapters(this, book.bookId), "zuzedude picker chapters");
}

QCoro::Task<> ZuzedudePassagePickerDialog::loadChapters(QPointer<ZuzedudePassagePickerDialog> self, int bookId)
{
    std::shared_ptr<BibleRepository> bible = self->m_bible;
    std::vector<int> chapters = co_await bible->chapters(bookId);
    // Another book chosen meanwhile keeps its own chapters.
    if (!self || !self->isActive() || !self->m_book || self->m_book->bookId != bookId)
        co_return;
    self->m_chapters = std::move(chapters);
    // The first chapter is preselected. m_loading stays set, because selectChapter() goes straight
    // on to the verses.
    self->m_chapter = self->m_chapters.empty() ? std::nullopt : std::optional<int>(self->m_chapters.front());
    self->refresh();
    // Without a chapter no verse load follows to end the loading state, so it is ended here.
    if (!self->m_chapter) {
        self->m_loading = false;
        self->refresh();
        co_return;
    }
    self->selectChapter(*self->m_chapter);
}

// Needs a chosen book, whose id goes along with the chapter so that loadVerses() can recognise an
// outdated answer.
void ZuzedudePassagePickerDialog::selectChapter(int chapter)
{
    if (!isActive() || !m_book)
        return;
    m_chapter = chapter;
    m_verses.clear();
    m_start.reset();
    m_end.reset();
    m_loading = true;
    refresh();
    spawn(loadVerses(this, m_book->bookId, chapter), "zuzedude picker verses");
}

QCoro::Task<> ZuzedudePassagePickerDialog::loadVerses(QPointer<ZuzedudePassagePickerDialog> self, int bookId,
                                                      int chapter)
{
    std::shared_ptr<BibleRepository> bible = self->m_bible;
    std::vector<int> verses = co_await bible->verses(bookId, chapter);
    // Book and chapter are both compared: after a move from chapter 1 of one book to chapter 1 of
    // another, the chapter alone would let the first book's verses in.
    if (!self || !self->isActive() || !self->m_book || self->m_book->bookId != bookId || self->m_chapter != chapter)
        co_return;
    self->m_verses = std::move(verses);
    // Start and end both take the first verse, so a one-verse draft is ready at once. A chapter
    // without verses leaves both unset and Continue disabled.
    self->m_start = self->m_end =
        self->m_verses.empty() ? std::nullopt : std::optional<int>(self->m_verses.front());
    self->m_loading = false;
    self->refresh();
}

// Moves the end along only when the new start passes it: from 3 to 5, a start of 4 gives 4 to 5
// and a start of 8 gives 8 to 8.
void ZuzedudePassagePickerDialog::selectStartVerse(int verse)
{
    m_start = verse;
    m_end = m_end ? std::max(*m_end, verse) : verse;
    refresh();
}

// The mirror case: from 3 to 5, an end of 9 gives 3 to 9 and an end of 2 pulls the start down to 2
// to 2.
void ZuzedudePassagePickerDialog::selectEndVerse(int verse)
{
    m_end = verse;
    m_start = m_start ? std::min(*m_start, verse) : verse;
    refresh();
}

// The single test of a complete choice: it enables Continue, is asked again at the click, and
// supplies the value open() returns.
std::optional<ZuzedudePassageDraft> ZuzedudePassagePickerDialog::draft() const
{
    if (m_loading || !m_book || !m_chapter || !m_start || !m_end)
        return std::nullopt;
    return ZuzedudePassageDraft{*m_book, *m_chapter, std::min(*m_start, *m_end), std::max(*m_start, *m_end)};
}

// Rebuilds the list only if its texts differ. Refilling changes the current index by itself, so
// the wanted one is set afterwards; -1 shows no selection. Call it with m_filling set, or these
// changes would count as the learner's choices.
void ZuzedudePassagePickerDialog::fill(QComboBox* box, const QStringList& items, int current)
{
    QStringList now;
    for (int i = 0; i < box->count(); ++i)
        now << box->itemText(i);
    if (now != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(current);
}

void ZuzedudePassagePickerDialog::refresh()
{
    m_filling = true;
    // The full loading message is for the first load of books. Later loads keep the form in view
    // and show its progress bar instead.
    m_stack->setCurrentWidget(m_books.empty() && m_loading ? m_loadingView : m_form);
    QStringList names;
    int bookIndex = -1;
    for (size_t i = 0; i < m_books.size(); ++i) {
        names << m_books[i].nameEn;
        if (m_book && m_books[i].bookId == m_book->bookId)
            bookIndex = int(i);
    }
    fill(m_bookBox, names, bookIndex);
    const auto numbers = [](const std::vector<int>& list) {
        QStringList out;
        for (int n : list)
            out << QString::number(n);
        return out;
    };
    // Yields a position in the list, not the number itself: 3 in the list 1, 2, 3 gives 2. An
    // unset or unlisted value gives -1.
    const auto indexOf = [](const std::vector<int>& list, std::optional<int> value) {
        if (!value)
            return -1;
        const auto it = std::find(list.begin(), list.end(), *value);
        return it == list.end() ? -1 : int(it - list.begin());
    };
    fill(m_chapterBox, numbers(m_chapters), indexOf(m_chapters, m_chapter));
    fill(m_startBox, numbers(m_verses), indexOf(m_verses, m_start));
    fill(m_endBox, numbers(m_verses), indexOf(m_verses, m_end));
    // Boxes are locked during a load and while their list is empty, so the learner cannot choose
    // from lists about to be replaced.
    m_bookBox->setEnabled(!m_loading && !m_books.empty());
    m_chapterBox->setEnabled(!m_loading && !m_chapters.empty());
    m_startBox->setEnabled(!m_loading && !m_verses.empty());
    m_endBox->setEnabled(!m_loading && !m_verses.empty());
    m_progress->setVisible(m_loading);
    m_continue->setEnabled(draft().has_value());
    // Lowered before changed() goes out, so a box altered by a listener is handled as a real
    // choice.
    m_filling = false;
    emit changed();
}

} // namespace zyv

#include "moc_zuzedude_passage_picker.cpp"
