/*
 * Answers the builder's corpus queries either with rows a test has set or, when none are set,
 * through the base class from a corpus file opened read-only. openRecordingRepository connects
 * such a repository to a file, and FixtureCorpus writes the file first and then opens it. The free
 * functions make pool items and scopes and read back ids, so selection can be tested without a
 * corpus.
 */
#pragma once

// The pool builder's tests: a corpus repository (the fixture corpus or the real one) that records
// the pool queries it answers and can answer some of them from rows a test gives it, and items
// made to measure for the selection tests.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/real_corpus.h"
#include "support/task_runner.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv::test {

// Only the verse word and lexicon entry queries are recorded. Summaries, books and colour entries
// can be replaced too, but leave no trace in calls and do not run onQuery.
class RecordingBibleRepository final : public BibleRepository {
public:
    struct Call {
        QString kind;   // "words" or "entries"
        StudyScopeFilter filter;
        int limit = 0;
        bool randomize = false;
    };

    using BibleRepository::BibleRepository;

    std::vector<Call> calls;
    // When set, answered instead of the corpus's rows.
    std::optional<std::vector<VerseWord>> words;
    std::optional<std::vector<LexiconEntry>> entries;
    std::optional<QHash<QString, StrongsSummary>> summaries;
    std::optional<std::vector<Book>> bookList;
    std::optional<std::vector<LexiconEntry>> colourEntries;
    // Runs at every recorded query, before it is answered.
    std::function<void()> onQuery;

    QCoro::Task<std::vector<VerseWord>> scopedVerseWords(StudyScopeFilter filter, int limit, bool randomize) override
    {
        // The filter is copied here before it is moved on below. The call is recorded before
        // onQuery runs, so the callback already finds it in calls, and rows set by the callback
        // answer this same query.
        calls.push_back({QStringLiteral("words"), filter, limit, randomize});
        if (onQuery)
            onQuery();
        // Set rows come back whole: filter, limit and randomize are not applied to them. An empty
        // vector counts as set and means that the corpus has no rows.
        if (words)
            return ready(*words);
        return BibleRepository::scopedVerseWords(std::move(filter), limit, randomize);
    }

    QCoro::Task<std::vector<LexiconEntry>> lexicalEntriesForStudyScope(StudyScopeFilter filter, int limit,
                                                                       bool randomize) override
    {
        calls.push_back({QStringLiteral("entries"), filter, limit, randomize});
        if (onQuery)
            onQuery();
        if (entries)
            return ready(*entries);
        return BibleRepository::lexicalEntriesForStudyScope(std::move(filter), limit, randomize);
    }

    QCoro::Task<QHash<QString, StrongsSummary>> strongsSummariesFor(QStringList keys) override
    {
        // The whole map is returned, whatever keys were asked for.
        if (summaries)
            return ready(*summaries);
        return BibleRepository::strongsSummariesFor(std::move(keys));
    }

    QCoro::Task<std::vector<Book>> books() override
    {
        if (bookList)
            return ready(*bookList);
        return BibleRepository::books();
    }

    QCoro::Task<std::vector<LexiconEntry>> rizuzColorLexiconEntries() override
    {
        if (colourEntries)
            return ready(*colourEntries);
        return BibleRepository::rizuzColorLexiconEntries();
    }

    std::vector<Call> callsOf(const QString& kind) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

private:
    // The value is a copy that lives in the coroutine, so the rows a test set stay in place for
    // the next query.
    template <typename T>
    static QCoro::Task<T> ready(T value)
    {
        co_return value;
    }
};

// The file must exist already, since it is opened read-only. The worker is passed to the coroutine
// as an argument, not captured, because a capture would die with the temporary lambda.
inline std::shared_ptr<RecordingBibleRepository> openRecordingRepository(const QString& corpusFile)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(corpusFile, {sql::OpenMode::ReadOnly}));
    return std::make_shared<RecordingBibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
}

// The fixture corpus in a temporary folder.
struct FixtureCorpus {
    // Declared before path, which is built from it, and destroyed after bible, so the fixture lets
    // go of the repository before the folder is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("corpus.sqlite"));
    std::shared_ptr<RecordingBibleRepository> bible;

    FixtureCorpus()
    {
        writeFixtureCorpus(path, true);
        bible = openRecordingRepository(path);
    }
};

// A repository held by a test, handed to the builder without ownership.
template <typename T>
std::shared_ptr<T> borrowed(T& object)
{
    // The deleter does nothing, so the object must outlive every copy of the pointer.
    return std::shared_ptr<T>(&object, [](T*) {});
}

inline StudyScopePoolItem poolItem(const QString& id, BiblicalLanguage language = BiblicalLanguage::hebrew,
                                   std::optional<int> frequency = std::nullopt, std::optional<QString> key = std::nullopt)
{
    StudyScopePoolItem item;
    item.id = id;
    item.language = language;
    item.prompt = id;
    item.answer = id;
    item.frequency = frequency;
    item.complexity = 0;
    // The key is stored as given, for example in lower case or with a trailing space, so that
    // tests can see how selection normalises it. Without a key the item has no source word.
    if (key) {
        VerseWord w;
        w.strongsKey = key;
        w.originalWord = id;
        item.sourceWord = w;
    }
    return item;
}

inline QStringList idsOf(const std::vector<StudyScopePoolItem>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids << item.id;
    return ids;
}

inline StudyScope deckScope(const QString& deckId, std::optional<QString> sessionGame = std::nullopt)
{
    StudyScope scope;
    scope.source = StudyScopeSource::deck;
    scope.deckId = deckId;
    scope.sessionGame = sessionGame;
    return scope;
}

} // namespace zyv::test
