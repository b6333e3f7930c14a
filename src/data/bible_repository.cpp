/*
 * Answers the text side of the corpus queries: books, chapter and verse lists, the words of a
 * verse, a chapter or a batch, and the translation of an English-numbered verse into the corpus's
 * own numbering. The queries are lambdas given to runOnCorpus, which awaits the pending connection
 * and runs each as one job on its worker, so arguments are captured by value and finished records
 * come back. The helpers in the anonymous namespace work on the sql::Database of such a job and
 * belong inside it. Single verses and batches share one statement cached on the connection, which
 * is reset before every verse.
 */
#include "data/bible_repository.h"

#include <QMap>

namespace zyv {

namespace {

// The columns a VerseWord reads, those of them this copy has. Reading only these (not the search
// columns beside them) more than halves the cost of a whole chapter; the records are the same.
QString verseWordColumns(sql::Database& db)
{
    static const char* const kColumns[] = {
        "word_id", "corpus_id", "book_id", "chapter", "verse", "word_num", "original_word", "web_fragment",
        "ketiv", "transliteration", "ketiv_transliteration", "notes", "strongs_key", "gloss", "morphology",
        "english_ref"};
    // Naming a column the table lacks would make the whole SELECT fail, so the wanted names are
    // checked against the schema first.
    const auto present = BibleRepository::tableColumns(db, QStringLiteral("verse_words"));
    QStringList kept;
    for (const char* column : kColumns) {
        if (present.contains(QLatin1String(column)))
            kept << sql::quoteIdentifier(QLatin1String(column));
    }
    // An empty list would leave "SELECT  FROM", which is no valid SQL; the star keeps the
    // statement well formed.
    return kept.isEmpty() ? QStringLiteral("*") : kept.join(QLatin1Char(','));
}

// The statements are kept on the connection: a chapter or a batch costs no preparation, and the
// column list is read from the schema only when the statement is prepared.
sql::CachedStatement verseWordsStatement(sql::Database& db)
{
    return db.cached("verse_words.verse", [&db] {
        return QStringLiteral("SELECT %1 FROM verse_words WHERE book_id=? AND chapter=? AND verse=? ORDER BY word_num")
            .arg(verseWordColumns(db));
    });
}

// One verse's words through a statement of verseWordsStatement, which a batch reuses.
std::vector<VerseWord> readVerseWords(sql::Statement& stmt, const VerseWordColumns& columns, int bookId, int chapter,
                                      int verse)
{
    // The statement may still stand on the previous verse of a batch, and SQLite refuses new
    // values until it is reset. A verse without rows gives an empty vector, not an error.
    stmt.reset();
    stmt.bind(1, bookId).bind(2, chapter).bind(3, verse);
    std::vector<VerseWord> out;
    while (stmt.step())
        out.push_back(VerseWord::fromStatement(stmt, columns));
    return out;
}

// Looks up the statement and its column positions for one verse; a batch does both once and calls
// the other overload directly.
std::vector<VerseWord> readVerseWords(sql::Database& db, int bookId, int chapter, int verse)
{
    auto stmt = verseWordsStatement(db);
    return readVerseWords(*stmt, VerseWordColumns::of(*stmt), bookId, chapter, verse);
}

std::optional<Book> bookById(sql::Database& db, int bookId)
{
    if (auto row = db.queryOne(QStringLiteral("SELECT * FROM books WHERE book_id=? LIMIT 1"), {bookId}))
        return Book::fromMap(*row);
    return std::nullopt;
}

// A label that is present wins, even an empty one. Otherwise it is built from the numbers passed
// in, which after a mapping are the corpus's own: abbreviation "Gen", 1 and 2 give "Gen 1:2".
VerseReference referenceOf(const Book& book, int chapter, int verse, const std::optional<QString>& label)
{
    VerseReference ref;
    ref.bookId = book.bookId;
    ref.chapter = chapter;
    ref.verse = verse;
    ref.label = label ? *label : QStringLiteral("%1 %2:%3").arg(book.abbrev).arg(chapter).arg(verse);
    return ref;
}

// Gives none when the table, a matching row or the target book is missing, and the caller then
// falls back to the english_ref column.
std::optional<VerseReference> referenceFromTable(sql::Database& db, const Book& book, int chapter, int verse,
                                                 const std::optional<QString>& label)
{
    if (!db.hasTable(QStringLiteral("versification_mappings")))
        return std::nullopt;
    // An English verse can have several mapped rows; the ordering makes the lowest Hebrew address
    // win each time, so 3:1 is taken before 3:2.
    const auto row = db.queryOne(
        QStringLiteral("SELECT heb_book_id, heb_chapter, heb_verse FROM versification_mappings "
                       "WHERE eng_book_id = ? AND eng_chapter = ? AND eng_verse = ? "
                       "ORDER BY heb_book_id, heb_chapter, heb_verse LIMIT 1"),
        {book.bookId, chapter, verse});
    if (!row)
        return std::nullopt;
    const int hebBook = static_cast<int>(row->integer(QStringLiteral("heb_book_id")));
    const int hebChapter = static_cast<int>(row->integer(QStringLiteral("heb_chapter")));
    const int hebVerse = static_cast<int>(row->integer(QStringLiteral("heb_verse")));
    // Starting from the book in hand saves a query unless the mapping crosses into another book.
    std::optional<Book> target = book;
    if (hebBook != book.bookId)
        target = bookById(db, hebBook);
    if (!target)
        return std::nullopt;
    return referenceOf(*target, hebChapter, hebVerse, label);
}

// Tries three sources in turn: references written with a chapter, references holding a bare verse
// number, and finally the same numbers unchanged.
std::optional<VerseReference> referenceFromEnglishRef(sql::Database& db, const Book& book, int chapter, int verse,
                                                      const std::optional<QString>& label)
{
    const QString v = QString::number(verse);
    // References are tried with the verse padded to two digits and unpadded. Chapter 3, verse 5
    // gives "3:05" and "3:5", while verse 12 gives just "3:12", because both spellings coincide.
    const QString v2 = v.size() >= 2 ? v : v.rightJustified(2, QLatin1Char('0'));
    QStringList withChapter{QStringLiteral("%1:%2").arg(chapter).arg(v2)};
    if (!withChapter.contains(QStringLiteral("%1:%2").arg(chapter).arg(v)))
        withChapter << QStringLiteral("%1:%2").arg(chapter).arg(v);
    QStringList bare{v2};
    if (!bare.contains(v))
        bare << v;

    std::vector<sql::Value> params{book.bookId};
    for (const auto& c : withChapter)
        params.emplace_back(c);
    // The chapter column is deliberately not a condition: the word's own chapter may differ from
    // the English one, as when "4:1" stands on a word of chapter 3. GROUP BY folds the words of a
    // verse into one row.
    auto row = db.queryOne(QStringLiteral("SELECT book_id, chapter, verse FROM verse_words WHERE book_id = ? "
                                          "AND english_ref IN (%1) GROUP BY book_id, chapter, verse "
                                          "ORDER BY chapter, verse LIMIT 1")
                               .arg(sql::placeholders(withChapter.size())),
                           params);
    if (!row) {
        // A bare number does not say which chapter it belongs to, so this search must stay within
        // the chapter asked for; otherwise verse 5 could match in an earlier chapter.
        params = {book.bookId, chapter};
        for (const auto& c : bare)
            params.emplace_back(c);
        row = db.queryOne(QStringLiteral("SELECT book_id, chapter, verse FROM verse_words WHERE book_id = ? "
                                         "AND chapter = ? AND english_ref IN (%1) GROUP BY book_id, chapter, verse "
                                         "ORDER BY chapter, verse LIMIT 1")
                              .arg(sql::placeholders(bare.size())),
                          params);
    }
    if (row)
        return referenceOf(book, static_cast<int>(row->integer(QStringLiteral("chapter"))),
                           static_cast<int>(row->integer(QStringLiteral("verse"))), label);
    // Without any marked reference the two numberings are taken to agree, but only if the corpus
    // has words at that address.
    if (db.queryOne(QStringLiteral("SELECT book_id FROM verse_words WHERE book_id=? AND chapter=? AND verse=? LIMIT 1"),
                    {book.bookId, chapter, verse}))
        return referenceOf(book, chapter, verse, label);
    return std::nullopt;
}

} // namespace

// Writers and readers of the hash must both build keys here. The separators keep chapter 1, verse
// 12 ("1:1:12") apart from chapter 11, verse 2 ("1:11:2").
QString VerseWordsByReference::keyFor(int bookId, int chapter, int verse)
{
    return QStringLiteral("%1:%2:%3").arg(bookId).arg(chapter).arg(verse);
}

// Null means the verse was not asked for; a pointer to an empty vector means it was asked for and
// has no words. The pointer leads into the hash and is valid only while that hash is unchanged.
const std::vector<VerseWord>* VerseWordsByReference::find(int bookId, int chapter, int verse) const
{
    auto it = words.constFind(keyFor(bookId, chapter, verse));
    return it == words.constEnd() ? nullptr : &*it;
}

BibleRepository::BibleRepository(PendingCorpusConnection connection) : m_connection(std::move(connection)) {}

BibleRepository::~BibleRepository() = default;

QCoro::Task<CorpusConnectionGeneration> BibleRepository::connectionGeneration() const
{
    // Copied into the coroutine frame before the wait, so nothing is read from this repository
    // once the coroutine resumes.
    PendingCorpusConnection pending = m_connection;
    CorpusConnection worker = co_await pending.get();
    co_return CorpusConnectionGeneration{worker->id(), worker};
}

QCoro::Task<std::optional<RootEntryDetails>> BibleRepository::rootDetails(int64_t lexiconId)
{
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine frame,
    // whereas captures would die with the temporary lambda at the end of this statement, while the
    // coroutine may still be suspended.
    return [](PendingCorpusConnection pending, int64_t id) -> QCoro::Task<std::optional<RootEntryDetails>> {
        CorpusConnection worker = co_await pending.get();
        auto reg = RootRegister::forDatabase(worker);
        if (!reg)
            co_return std::nullopt;
        co_return co_await reg->details(id);
    }(m_connection, lexiconId);
}

QCoro::Task<std::vector<Book>> BibleRepository::books()
{
    return runOnCorpus([](sql::Database& db) {
        std::vector<Book> out;
        auto stmt = db.prepare(QStringLiteral("SELECT * FROM books ORDER BY sort_order"));
        while (auto row = stmt.next())
            out.push_back(Book::fromMap(*row));
        return out;
    });
}

QCoro::Task<std::vector<int>> BibleRepository::chapters(int bookId)
{
    // Chapters are taken from the words themselves, so one without words is not listed and an
    // unknown book gives an empty list.
    return runOnCorpus([bookId](sql::Database& db) {
        std::vector<int> out;
        auto stmt = db.prepare(QStringLiteral("SELECT DISTINCT chapter FROM verse_words WHERE book_id=? ORDER BY chapter"));
        stmt.bind(1, bookId);
        while (auto row = stmt.next())
            out.push_back(static_cast<int>(row->at(0).toLongLong()));
        return out;
    });
}

QCoro::Task<std::vector<int>> BibleRepository::verses(int bookId, int chapter)
{
    return runOnCorpus([bookId, chapter](sql::Database& db) {
        std::vector<int> out;
        auto stmt = db.prepare(
            QStringLiteral("SELECT DISTINCT verse FROM verse_words WHERE book_id=? AND chapter=? ORDER BY verse"));
        stmt.bind(1, bookId).bind(2, chapter);
        while (auto row = stmt.next())
            out.push_back(static_cast<int>(row->at(0).toLongLong()));
        return out;
    });
}

QCoro::Task<std::vector<VerseWord>> BibleRepository::verseWords(int bookId, int chapter, int verse)
{
    return runOnCorpus([bookId, chapter, verse](sql::Database& db) { return readVerseWords(db, bookId, chapter, verse); });
}

QCoro::Task<std::vector<ChapterVerseWords>> BibleRepository::chapterVerseWords(int bookId, int chapter)
{
    return runOnCorpus([bookId, chapter](sql::Database& db) {
        auto stmt = db.cached("verse_words.chapter", [&db] {
            return QStringLiteral("SELECT %1 FROM verse_words WHERE book_id=? AND chapter=? ORDER BY verse, word_num")
                .arg(verseWordColumns(db));
        });
        stmt->bind(1, bookId).bind(2, chapter);
        // Column positions are resolved once for the statement rather than for each row.
        const VerseWordColumns columns = VerseWordColumns::of(*stmt);
        std::vector<ChapterVerseWords> out;
        while (stmt->step()) {
            VerseWord word = VerseWord::fromStatement(*stmt, columns);
            // Grouping relies on the rows being ordered by verse: rows of verses 1, 1, 2 open two
            // groups. Unordered rows would split a verse over several groups.
            if (out.empty() || out.back().verse != word.verse)
                out.push_back(ChapterVerseWords{bookId, chapter, word.verse, {}});
            out.back().words.push_back(std::move(word));
        }
        return out;
    });
}

QCoro::Task<VerseWordsByReference> BibleRepository::verseWordsForReferences(std::vector<VerseCoordinates> references)
{
    return runOnCorpus([references = std::move(references)](sql::Database& db) {
        VerseWordsByReference out;
        if (references.empty())
            return out;
        // One statement for the whole batch: hundreds of verses cost one preparation.
        auto stmt = verseWordsStatement(db);
        const VerseWordColumns columns = VerseWordColumns::of(*stmt);
        for (const auto& r : references) {
            const QString key = VerseWordsByReference::keyFor(r.bookId, r.chapter, r.verse);
            // A repeated reference is read again and replaces its own entry, but its key is listed
            // once. Verses without words also get a key and an empty entry.
            if (!out.words.contains(key))
                out.keys.push_back(key);
            out.words.insert(key, readVerseWords(*stmt, columns, r.bookId, r.chapter, r.verse));
        }
        return out;
    });
}

QCoro::Task<std::optional<VerseWord>> BibleRepository::verseWordById(int64_t wordId)
{
    // An id of zero or less is answered at once, without waiting for the connection, so this path
    // does not report a failed opening either.
    if (wordId <= 0)
        return []() -> QCoro::Task<std::optional<VerseWord>> { co_return std::nullopt; }();
    return runOnCorpus([wordId](sql::Database& db) -> std::optional<VerseWord> {
        if (!db.hasTable(QStringLiteral("verse_words")))
            return std::nullopt;
        if (auto row = db.queryOne(QStringLiteral("SELECT %1 FROM verse_words WHERE word_id=? LIMIT 1").arg(verseWordColumns(db)),
                                   {QVariant::fromValue<qlonglong>(wordId)}))
            return VerseWord::fromMap(*row);
        return std::nullopt;
    });
}

QCoro::Task<std::optional<VerseReference>> BibleRepository::internalReferenceForEnglishReference(
    int bookId, int chapter, int verse, std::optional<QString> label)
{
    return runOnCorpus([bookId, chapter, verse, label = std::move(label)](sql::Database& db) -> std::optional<VerseReference> {
        const auto book = bookById(db, bookId);
        if (!book)
            return std::nullopt;
        // Only the Old Testament is numbered differently in English Bibles.
        if (book->corpusId != 1)
            return referenceOf(*book, chapter, verse, label);
        // The explicit mapping takes precedence; the english_ref search runs only when it yields
        // nothing. For other corpora the return above hands the numbers back without looking the
        // verse up.
        if (auto mapped = referenceFromTable(db, *book, chapter, verse, label))
            return mapped;
        return referenceFromEnglishRef(db, *book, chapter, verse, label);
    });
}

} // namespace zyv
