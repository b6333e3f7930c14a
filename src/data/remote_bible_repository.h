#pragma once

#include "platform/http/zyv_api_config.h"
#include "data/bible_repository.h"
#include "data/search/search_worker.h"
#include "models/search_types.h"
#include "platform/async/superseding_requests.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zyv {

// A non-2xx answer of the Bible API.
class RemoteBibleRepositoryException : public UserFacingError {
public:
    RemoteBibleRepositoryException(QString message, int statusCode)
        : UserFacingError(std::move(message)), m_statusCode(statusCode)
    {
    }
    int statusCode() const { return m_statusCode; }

    // The message of a status on a path: expired results (410), a server without search results
    // (404 there), else the status itself.
    static RemoteBibleRepositoryException forStatus(int statusCode, const QString& path);

private:
    int m_statusCode;
};

// A corpus operation the Bible API does not offer; it fails at once rather than wait.
class RemoteBibleRepositoryUnsupported : public UserFacingError {
public:
    explicit RemoteBibleRepositoryUnsupported(const QString& operation)
        : UserFacingError(operation + QStringLiteral(" is not available from the Bible API."))
    {
    }
};

// The corpus questions answered by the server's Bible API: one request per call (or per batch),
// the same records as the local corpus gives, no account. Stateless apart from its configuration.
class RemoteBibleRepository : public BibleRepository {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{12000};
    using QueryItems = QList<QPair<QString, QString>>;

    explicit RemoteBibleRepository(ZYVApiConfig config, std::chrono::milliseconds timeout = kDefaultTimeout);
    ~RemoteBibleRepository() override;

    const ZYVApiConfig& config() const { return m_config; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    // Tells this repository's snapshots from another's (never reused within a run).
    uint64_t serial() const { return m_serial; }

    QCoro::Task<std::vector<Book>> books() override;
    QCoro::Task<std::vector<int>> chapters(int bookId) override;
    QCoro::Task<std::vector<int>> verses(int bookId, int chapter) override;
    QCoro::Task<std::vector<VerseWord>> verseWords(int bookId, int chapter, int verse) override;
    QCoro::Task<std::vector<ChapterVerseWords>> chapterVerseWords(int bookId, int chapter) override;
    QCoro::Task<VerseWordsByReference> verseWordsForReferences(std::vector<VerseCoordinates> references) override;
    QCoro::Task<std::optional<VerseWord>> verseWordById(int64_t wordId) override;
    QCoro::Task<std::optional<VerseReference>> internalReferenceForEnglishReference(
        int bookId, int chapter, int verse, std::optional<QString> label = std::nullopt) override;

    QCoro::Task<std::optional<LexiconEntry>> lexiconEntryById(int64_t lexiconId) override;
    QCoro::Task<std::optional<LexiconEntry>> lexiconEntryForStrong(QString key) override;
    // Entries whose Strong's key matches the text, as the server ranks them; blank sends nothing.
    QCoro::Task<std::vector<LexiconEntry>> searchLexicon(QString text);
    QCoro::Task<std::vector<LexiconEntry>> lexiconEntriesForStrongKey(QString key) override;
    QCoro::Task<std::optional<LexiconLookup>> lexiconByDstr(QString key) override;
    QCoro::Task<QHash<QString, StrongsSummary>> strongsSummariesFor(QStringList keys) override;
    QCoro::Task<std::optional<StrongsDetails>> strongsDetails(QString key) override;
    QCoro::Task<std::vector<LexiconEntry>> lxxLexiconEntries(int limit) override;
    QCoro::Task<std::vector<LexiconEntry>> rizuzColorLexiconEntries() override;
    QCoro::Task<ReaderLexicalFrequencies> readerLexicalFrequencies() override;
    QCoro::Task<std::optional<RootEntryDetails>> rootDetails(int64_t lexiconId) override;

    QCoro::Task<std::vector<TextVersion>> availableTextVersions() override;
    QCoro::Task<std::vector<VerseVersionText>> versionTextsForVerse(int bookId, int chapter, int verse) override;
    QCoro::Task<std::vector<MorphCodeInterpretation>> morphInterpretations(
        QStringList sourceSystems = defaultMorphSourceSystems()) override;

    QCoro::Task<std::vector<VerseWord>> scopedVerseWords(StudyScopeFilter filter, int limit, bool randomize) override;
    QCoro::Task<std::vector<LexiconEntry>> lexicalEntriesForStudyScope(StudyScopeFilter filter, int limit,
                                                                       bool randomize) override;
    QCoro::Task<std::optional<std::vector<LexiconEntry>>> completeLexicalEntriesForStudyScope(
        StudyScopeFilter filter) override;
    // Every count is independent here: the server answers each one.
    QCoro::Task<int64_t> scopedWordPoolCount(StudyScopeFilter filter,
                                             std::optional<SupersedingRequests> group = std::nullopt) override;
    QCoro::Task<std::vector<MorphFilterOption>> morphFilterOptions(MorphDimension dimension,
                                                                   StudyScopeFilter filter) override;
    QCoro::Task<std::optional<FormsExplorerDetails>> formsExplorerDetails(StudyScopeFilter filter) override;

    // A search on the server; `within` (one of this repository's open snapshots) narrows it to
    // those results. The task, when given, is checked before and after the request.
    QCoro::Task<std::shared_ptr<SearchSnapshot>> searchResults(SearchQuery query,
                                                               std::shared_ptr<SearchSnapshot> within = nullptr,
                                                               std::shared_ptr<SearchTask> task = nullptr) override;

    // The query parameters of a study-scope filter, in the server's order.
    static QueryItems filterParameters(const StudyScopeFilter& filter);

    static constexpr int kReferenceBatchSize = 250;

    // One request: the answer's JSON object, or RemoteBibleRepositoryException for a non-2xx status.
    static QCoro::Task<json> send(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method,
                                  QString path, QueryItems parameters, std::optional<json> body = std::nullopt);

private:
    QCoro::Task<json> get(QString path, QueryItems parameters = {}) const;
    // The answer, or none when the server answers 404 (the operations whose missing record is none).
    QCoro::Task<std::optional<json>> getUnlessNotFound(QString path, QueryItems parameters = {}) const;
    QCoro::Task<json> post(QString path, json body) const;

    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
    uint64_t m_serial;
};

// A key as one path segment; none for a key that cannot name a resource (blank, "." or "..":
// the network layer resolves dot segments even when they are encoded).
std::optional<QString> encodedPathSegment(const QString& key);

} // namespace zyv
