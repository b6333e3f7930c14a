/*
 * Runs searches on the Bible API and serves their results page by page. A search posts the query,
 * gets back a token and a total, and wraps both in a snapshot; asking the snapshot for a page
 * sends a GET for that token and turns the hits into records through the row readers. The snapshot
 * keeps copies of the settings it was made with and the serial of its repository. A later search
 * can run within it while it is open and belongs to that same repository.
 */
#include "platform/http/zyv_http_client.h"
#include "data/remote_bible_repository.h"
#include "data/remote_bible_repository_rows.h"

namespace zyv {

namespace rr = remoterows;

namespace {

// A result set held by the server under a token; pages are fetched on demand.
class RemoteSearchSnapshot final : public SearchSnapshot {
public:
    RemoteSearchSnapshot(SearchMode mode, QString query, int total, bool distinctStrongs, ZYVApiConfig config,
                         std::chrono::milliseconds timeout, uint64_t repository, QString token)
        : SearchSnapshot(mode, std::move(query), total, distinctStrongs)
        , m_config(std::move(config))
        , m_timeout(timeout)
        , m_repository(repository)
        , m_token(std::move(token))
    {
    }

    uint64_t repository() const { return m_repository; }
    const QString& token() const { return m_token; }
    bool isClosed() const { return m_closed; }

    // Not a coroutine itself, so both checks throw at the call; a failed request surfaces when the
    // returned task is awaited.
    QCoro::Task<SearchPage> page(int offset) override
    {
        if (m_closed)
            throw SearchStateError(QStringLiteral("These results have been closed."));
        if (offset < 0)
            throw SearchArgumentError(QStringLiteral("Invalid results page"));
        return fetch(m_config, m_timeout, m_token, offset, mode());
    }

    QCoro::Task<> dispose() override
    {
        m_closed = true;   // the server lets the token expire on its own
        co_return;
    }

private:
    // Static and taking its arguments by value: the coroutine frame owns what it uses, so a
    // request in flight does not depend on the snapshot staying alive.
    static QCoro::Task<SearchPage> fetch(ZYVApiConfig config, std::chrono::milliseconds timeout, QString token,
                                         int offset, SearchMode mode)
    {
        const json answer = co_await RemoteBibleRepository::send(
            config, timeout, QStringLiteral("GET"),
            QStringLiteral("/bible/search-results/") + *encodedPathSegment(token),
            {{QStringLiteral("offset"), QString::number(offset)},
             {QStringLiteral("limit"), QString::number(SearchSnapshot::kPageSize)}});
        const json& results = rr::requireList(answer, "results");
        SearchPage out;
        for (const auto& hit : results) {
            // One bad entry fails the whole page, where `objectsOf` would skip it and give a short
            // page without a word.
            if (!hit.is_object())
                throw ZYVResponseFormatError("Bible API answer: a search result is not an object");
            switch (mode) {
            case SearchMode::lexicon: out.lexicon.push_back(rr::lexiconEntry(hit)); break;
            case SearchMode::words: {
                // "bookName" is read for its check alone: a hit without that text fails the page,
                // although just the abbreviation is kept.
                const VerseWord word = rr::verseWord(rr::requireObject(hit, "word"));
                (void)rr::requireText(hit, "bookName");
                out.words.push_back({word, rr::requireText(hit, "bookAbbrev")});
                break;
            }
            case SearchMode::verses: out.verses.push_back(rr::verseSearchResult(hit)); break;
            }
        }
        co_return out;
    }

    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
    uint64_t m_repository;
    QString m_token;
    bool m_closed = false;
};

// Each mode has its own field setting; the two that belong to other modes are ignored.
QString fieldName(const SearchQuery& query)
{
    switch (query.mode) {
    case SearchMode::verses: return toName(query.verseField);
    case SearchMode::words: return toName(query.bibleField);
    case SearchMode::lexicon: return toName(query.lexiconField);
    }
    return {};
}

// Numbers and flags travel as text: `startBookId` 1 becomes "1", and `wordStart` off becomes
// "false". Bounds that are not set are left out.
json optionParameters(const BibleSearchOptions& options)
{
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    json out = json::object();
    out["matchMode"] = toName(options.matchMode).toStdString();
    out["patternMode"] = toName(options.patternMode).toStdString();
    out["wordStart"] = flag(options.wordStart);
    out["wordEnd"] = flag(options.wordEnd);
    const std::pair<const char*, const std::optional<int>*> bounds[] = {
        {"corpusId", &options.corpusId},       {"startBookId", &options.startBookId},
        {"startChapter", &options.startChapter}, {"startVerse", &options.startVerse},
        {"endBookId", &options.endBookId},     {"endChapter", &options.endChapter},
        {"endVerse", &options.endVerse},
    };
    for (const auto& [name, value] : bounds)
        if (*value)
            out[name] = std::to_string(**value);
    // Sent when on and otherwise absent, unlike the word flags above, which are sent either way.
    if (options.distinctStrongs)
        out["distinctStrongs"] = "true";
    out["limit"] = std::to_string(options.clampedLimit());
    return out;
}

} // namespace

QCoro::Task<std::shared_ptr<SearchSnapshot>> RemoteBibleRepository::searchResults(SearchQuery query,
                                                                                  std::shared_ptr<SearchSnapshot> within,
                                                                                  std::shared_ptr<SearchTask> task)
{
    const auto* previous = dynamic_cast<const RemoteSearchSnapshot*>(within.get());
    // No `within` at all passes. One that is given must be a remote snapshot, from this repository
    // and still open; the cast alone cannot tell "none" from "another kind".
    if (within && (!previous || previous->repository() != m_serial || previous->isClosed()))
        throw SearchStateError(QStringLiteral("Previous results are no longer available."));
    checkSearchTask(task.get());

    json body = json::object();
    body["mode"] = toName(query.mode).toStdString();
    body["query"] = query.query.toStdString();
    body["field"] = fieldName(query).toStdString();
    body["options"] = optionParameters(query.options);
    if (previous)
        body["within"] = previous->token().toStdString();
    // Copied before the wait, so the snapshot gets the settings its token was requested with.
    const ZYVApiConfig config = m_config;
    const auto timeout = m_timeout;
    const uint64_t serial = m_serial;
    const json answer = co_await send(config, timeout, QStringLiteral("POST"), QStringLiteral("/bible/search-results"),
                                      {}, std::move(body));
    // Checked a second time because the task may have changed while the answer was awaited.
    checkSearchTask(task.get());

    const QString token = rr::requireText(answer, "token");
    // `fetch` puts the token in its path and dereferences the encoded form without a test, so a
    // token that cannot be encoded has to be refused here.
    if (!encodedPathSegment(token))
        throw ZYVResponseFormatError("Bible API answer: \"token\" cannot name results");
    const int64_t total = rr::requireInteger(answer, "total");
    // Read leniently, unlike the token and the total: an absent, null or non-boolean value counts
    // as false.
    const json& distinct = jsonutil::memberOrNull(answer, "distinctStrongs");
    const bool distinctStrongs = distinct.is_boolean() && distinct.get<bool>();
    co_return std::make_shared<RemoteSearchSnapshot>(query.mode, query.query, static_cast<int>(total), distinctStrongs,
                                                     config, timeout, serial, token);
}

} // namespace zyv
