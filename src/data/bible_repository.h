#pragma once

#include "data/app_database.h"
#include "data/root_register.h"
#include "data/study_scope_filter.h"
#include "models/book.h"
#include "models/lexicon_entry.h"
#include "models/morph_code_interpretation.h"
#include "models/strongs_records.h"
#include "models/text_version.h"
#include "models/verse_word.h"
#include "platform/async/superseding_requests.h"

#include <QCoroTask>
#include <QHash>

#include <memory>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace zyv {

class SearchSnapshot;
class SearchTask;
struct SearchQuery;

// A verse address by its three numbers (the input of batch word lookups).
struct VerseCoordinates {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
};

// The words of several verses, keyed "book:chapter:verse", in the order the verses were asked.
struct VerseWordsByReference {
    std::vector<QString> keys;
    QHash<QString, std::vector<VerseWord>> words;

    static QString keyFor(int bookId, int chapter, int verse);
    const std::vector<VerseWord>* find(int bookId, int chapter, int verse) const;
};

// The corpus frequency and language letter (H, A or G) of every Strong's key.
struct ReaderLexicalFrequencies {
    QHash<QString, int64_t> counts;
    QHash<QString, QString> languages;
};

// Which corpus connection a repository answers from: the connection's process-wide number (never
// reused, unlike an address) and the connection itself, held weakly so caches keyed by it can tell
// when it is gone.
struct CorpusConnectionGeneration {
    uint64_t generation = 0;
    std::weak_ptr<DbWorker> connection;
};

// The one query class over the corpus. Every operation waits for the pending connection it was
// created with, then runs as one job on the corpus worker; records come back to the caller's
// thread. A failed opening fails every operation with the same error.
class BibleRepository {
public:
    explicit BibleRepository(PendingCorpusConnection connection);
    virtual ~BibleRepository();
    BibleRepository(const BibleRepository&) = delete;
    BibleRepository& operator=(const BibleRepository&) = delete;

    // Text
    virtual QCoro::Task<std::vector<Book>> books();
    virtual QCoro::Task<std::vector<int>> chapters(int bookId);
    virtual QCoro::Task<std::vector<int>> verses(int bookId, int chapter);
    virtual QCoro::Task<std::vector<VerseWord>> verseWords(int bookId, int chapter, int verse);
    virtual QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter);
    virtual QCoro::Task<VerseWordsByReference> verseWordsForReferences(std::vector<VerseCoordinates> references);
    virtual QCoro::Task<std::optional<VerseWord>> verseWordById(int64_t wordId);
    // An English-numbered verse in the corpus's own numbering; `label` is kept as given.
    virtual QCoro::Task<std::optional<VerseReference>> internalReferenceForEnglishReference(
        int bookId, int chapter, int verse, std::optional<QString> label = std::nullopt);

    // Lexicon and Strong's
    virtual QCoro::Task<std::optional<LexiconEntry>> lexiconEntryById(int64_t lexiconId);
    virtual QCoro::Task<std::optional<LexiconEntry>> lexiconEntryForStrong(QString key);
    virtual QCoro::Task<std::vector<LexiconEntry>> lexiconEntriesForStrongKey(QString key);
    virtual QCoro::Task<std::optional<LexiconLookup>> lexiconByDstr(QString key);
    virtual QCoro::Task<QHash<QString, StrongsSummary>> strongsSummariesFor(QStringList keys);
    virtual QCoro::Task<std::optional<StrongsDetails>> strongsDetails(QString key);
    virtual QCoro::Task<std::vector<LexiconEntry>> lxxLexiconEntries(int limit);
    virtual QCoro::Task<std::vector<LexiconEntry>> rizuzColorLexiconEntries();
    virtual QCoro::Task<ReaderLexicalFrequencies> readerLexicalFrequencies();
    // The details of the root register attached to the connection, or none without one.
    virtual QCoro::Task<std::optional<RootEntryDetails>> rootDetails(int64_t lexiconId);

    // Text versions and morphology interpretations
    virtual QCoro::Task<std::vector<TextVersion>> availableTextVersions();
    virtual QCoro::Task<std::vector<VerseVersionText>> versionTextsForVerse(int bookId, int chapter, int verse);
    virtual QCoro::Task<std::vector<MorphCodeInterpretation>> morphInterpretations(
        QStringList sourceSystems = defaultMorphSourceSystems());
    static QStringList defaultMorphSourceSystems();   // "OT_WORD", "NT_WORD"

    // Study-scope pools and the forms explorer; each runs as one job on the corpus worker.
    virtual QCoro::Task<std::vector<VerseWord>> scopedVerseWords(StudyScopeFilter filter, int limit, bool randomize);
    virtual QCoro::Task<std::vector<LexiconEntry>> lexicalEntriesForStudyScope(StudyScopeFilter filter, int limit,
                                                                               bool randomize);
    virtual QCoro::Task<std::optional<std::vector<LexiconEntry>>> completeLexicalEntriesForStudyScope(
        StudyScopeFilter filter);
    // Counts are independent of each other, unless the caller passes its group: then a count
    // overtaken by a newer count of the same group throws QueryOvertaken.
    virtual QCoro::Task<int64_t> scopedWordPoolCount(StudyScopeFilter filter,
                                                     std::optional<SupersedingRequests> group = std::nullopt);
    virtual QCoro::Task<std::vector<MorphFilterOption>> morphFilterOptions(MorphDimension dimension,
                                                                           StudyScopeFilter filter);
    virtual QCoro::Task<std::optional<FormsExplorerDetails>> formsExplorerDetails(StudyScopeFilter filter);

    // Search: a snapshot of every match of the query (within the results of `within` when given),
    // stored on the corpus connection and read a page at a time. `task` cancels it. Fails with
    // SearchFormatError, SearchStateError or SearchArgumentError.
    virtual QCoro::Task<std::shared_ptr<SearchSnapshot>> searchResults(SearchQuery query,
                                                                       std::shared_ptr<SearchSnapshot> within = nullptr,
                                                                       std::shared_ptr<SearchTask> task = nullptr);

    // Runs `job(sql::Database&)` on the corpus connection, for queries kept in their own files
    // (study-scope pools, forms explorer). The job must not keep the connection.
    template <typename F>
    QCoro::Task<std::invoke_result_t<F, sql::Database&>> runOnCorpus(F job) const
    {
        return runPending(m_connection, std::move(job));
    }

    // Waits for the connection; fails as every operation does when the opening failed.
    virtual QCoro::Task<CorpusConnectionGeneration> connectionGeneration() const;

    // Introspection of the corpus copy; nothing is cached. Table names are the code's constants
    // and are probed with sql::Database::tableNames and hasTable.
    static QSet<QString> tableColumns(sql::Database& db, const QString& table);

    // The keys of `strongsSummariesFor` after trimming and dropping blanks and repeats, in
    // batches of at most 800 (the requests of the remote repository).
    static constexpr int kSummaryBatchSize = 800;
    static std::vector<QStringList> summaryKeyBatches(const QStringList& keys);
    // The colour words of the colour game, in their order.
    static const QStringList& colourWords();

private:
    template <typename F>
    static QCoro::Task<std::invoke_result_t<F, sql::Database&>> runPending(PendingCorpusConnection pending, F job)
    {
        CorpusConnection worker = co_await pending.get();
        if constexpr (std::is_void_v<std::invoke_result_t<F, sql::Database&>>) {
            co_await worker->run(std::move(job));
        } else {
            co_return co_await worker->run(std::move(job));
        }
    }

    PendingCorpusConnection m_connection;
    // Which optional Strong's key columns hold any value on this repository's connection; filled
    // on the worker thread by the first key lookup (the corpus never changes while open).
    std::shared_ptr<std::optional<QStringList>> m_populatedKeyColumns = std::make_shared<std::optional<QStringList>>();
    // The colour-word entries: a scan of every gloss, made once per connection on its worker.
    std::shared_ptr<std::optional<std::vector<LexiconEntry>>> m_colourEntries =
        std::make_shared<std::optional<std::vector<LexiconEntry>>>();
};

} // namespace zyv
