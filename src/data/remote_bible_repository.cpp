/*
 * Answers Bible, lexicon and study-scope queries with HTTP requests to a configured server instead
 * of a corpus database. A method builds a path and query items, get or post passes them to send
 * with copies of the configuration and timeout, and the row readers turn the returned JSON into
 * model values. Study-scope requests share filterParameters, and lookups that may find nothing go
 * through getUnlessNotFound, which turns a 404 into no value. Operations without a request here
 * end in unsupported, whose error surfaces when the task is awaited, or in ready, which wraps a
 * value already at hand.
 */
#include "data/remote_bible_repository.h"

#include "platform/http/zyv_http_client.h"
#include "data/remote_bible_repository_rows.h"

#include <QUrl>

#include <algorithm>
#include <atomic>

namespace zyv {

namespace rr = remoterows;
using jsonutil::memberOrNull;

namespace {

// Numbers the repositories from 1, so 0 is free to stand for no repository. The counter is atomic,
// which keeps the numbers distinct when repositories are built on several threads.
uint64_t nextSerial()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// The base's connection: already failed, so anything that reaches the corpus fails at once.
PendingCorpusConnection unavailableConnection()
{
    // The lambda captures nothing, so its coroutine does not depend on the temporary lambda
    // object, which is gone before the task is awaited.
    return PendingCorpusConnection([]() -> QCoro::Task<CorpusConnection> {
        throw RemoteBibleRepositoryUnsupported(QStringLiteral("The corpus database"));
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task. Without it the throw would escape at once, out of the repository's constructor.
        co_return CorpusConnection();
    }());
}

// Gives a task that fails when awaited, not when called, because the unreachable co_return makes
// this a coroutine. The operation name is taken by value so that the coroutine owns it.
template <typename T>
QCoro::Task<T> unsupported(QString operation)
{
    throw RemoteBibleRepositoryUnsupported(operation);
    co_return T{};
}

// Wraps a value already at hand in a task, so that methods which need no request keep the same
// awaitable signature as the rest.
template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Goes by the status alone, so it also matches the 404 to which forStatus gives a special message.
bool isNotFound(const RemoteBibleRepositoryException& e) { return e.statusCode() == 404; }

QString number(int64_t value) { return QString::number(value); }

// Trim, drop blanks, "*" and repeats (first kept), join with ",".
std::optional<QString> listParameter(const QStringList& values)
{
    QStringList kept;
    for (const auto& v : values) {
        // Repeats are compared after trimming and with case: {" V", "*", "V", "N"} becomes "V,N",
        // while "v" beside "V" would stay.
        const QString t = v.trimmed();
        if (!t.isEmpty() && t != QLatin1String("*") && !kept.contains(t))
            kept << t;
    }
    // None, rather than an empty string, lets the caller leave the parameter out of the query.
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char(','));
}

// Applies to one value the rule listParameter applies to many: an absent, blank or "*" value adds
// no item, and what is sent is trimmed.
void addSingle(RemoteBibleRepository::QueryItems& items, const char* name, const std::optional<QString>& value)
{
    if (!value)
        return;
    const QString t = value->trimmed();
    if (!t.isEmpty() && t != QLatin1String("*"))
        items.append({QLatin1String(name), t});
}

void addNumber(RemoteBibleRepository::QueryItems& items, const char* name, const std::optional<int>& value)
{
    // Tests presence, not value, so a bound of 0 is still sent.
    if (value)
        items.append({QLatin1String(name), number(*value)});
}

// One end of a range, empty when open: a minimum of 5 without a maximum is written "5-", and a
// maximum of 10 without a minimum "-10".
QString bound(const std::optional<int>& value) { return value ? number(*value) : QString(); }

// Reads leniently: a value that is not a list gives an empty result, and elements that are not
// JSON integers are passed over, so [1, "2", 3.5, 4] gives 1 and 4.
std::vector<int> integersOf(const json& list)
{
    std::vector<int> out;
    if (!list.is_array())
        return out;
    for (const auto& v : list)
        if (v.is_number_integer())
            out.push_back(v.get<int>());
    return out;
}

// A member of another type counts as missing: the number 7 gives an empty string, not "7".
QString textOrEmpty(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

std::vector<StrongsForm> formsOf(const json& answer) { return rr::objectsOf(memberOrNull(answer, "forms"), rr::strongsForm); }

} // namespace

RemoteBibleRepositoryException RemoteBibleRepositoryException::forStatus(int statusCode, const QString& path)
{
    // 410 is tested before the path, so an expired result set gets this message whichever endpoint
    // reported it.
    if (statusCode == 410)
        return {QStringLiteral("Previous results expired or Bible data changed. Turn off Within results and search again."),
                statusCode};
    // Compares the path as the methods pass it to send, before config.endpoint builds the full
    // address; a path without this leading "/bible/search-results" gets the general message.
    if (statusCode == 404 && path.startsWith(QLatin1String("/bible/search-results")))
        return {QStringLiteral("Search results support requires an updated Bible API."), statusCode};
    return {QStringLiteral("Bible request failed with status %1.").arg(statusCode), statusCode};
}

std::optional<QString> encodedPathSegment(const QString& key)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would be read as steps within the
    // path and lead to another endpoint. A blank key would leave the segment without a usable
    // name. Callers treat none as nothing found and send no request.
    if (key.trimmed().isEmpty() || key == QLatin1String(".") || key == QLatin1String(".."))
        return std::nullopt;
    // A slash in the key becomes %2F, so the key stays one segment. The key is encoded untrimmed:
    // " H1" gives "%20H1". The encoded bytes are plain ASCII, so reading them as Latin-1 loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

// The base receives the failed connection, so an inherited operation that is not overridden here
// and awaits the corpus fails instead of reading data. The serial tells this instance from others
// in the process.
RemoteBibleRepository::RemoteBibleRepository(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : BibleRepository(unavailableConnection()), m_config(std::move(config)), m_timeout(timeout), m_serial(nextSerial())
{
}

RemoteBibleRepository::~RemoteBibleRepository() = default;

// Performs one request with a client of its own. The arguments are taken by value and no member is
// read, so what the coroutine needs lives in its own frame while it is suspended.
QCoro::Task<json> RemoteBibleRepository::send(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method,
                                              QString path, QueryItems parameters, std::optional<json> body)
{
    // Checked before the client is built, so that an unusable configuration fails without a
    // request.
    config.requireConfigured();
    PackageZYVHttpClient client(config);
    ZYVHttpResponse response;
    try {
        response = co_await client.request(method, config.endpoint(path, parameters),
                                           {{QStringLiteral("accept"), QStringLiteral("application/json")}},
                                           std::move(body), timeout);
    } catch (...) {
        // A failed request, such as one that timed out, must close the client too; the rethrow
        // hands the original exception to the caller unchanged.
        client.close();
        throw;
    }
    // Closed before the status is checked, because the throw below would otherwise skip it.
    client.close();
    if (!response.isSuccess())
        throw RemoteBibleRepositoryException::forStatus(response.statusCode, path);
    co_return response.jsonObject();
}

// Not a coroutine itself: it returns send's task directly, with the configuration and timeout
// copied at the time of the call.
QCoro::Task<json> RemoteBibleRepository::get(QString path, QueryItems parameters) const
{
    return send(m_config, m_timeout, QStringLiteral("GET"), std::move(path), std::move(parameters));
}

// For lookups where a 404 is an ordinary answer. Other statuses, and exceptions of other types
// such as those of the transport, still reach the caller.
QCoro::Task<std::optional<json>> RemoteBibleRepository::getUnlessNotFound(QString path, QueryItems parameters) const
{
    try {
        co_return co_await get(std::move(path), std::move(parameters));
    } catch (const RemoteBibleRepositoryException& e) {
        if (!isNotFound(e))
            throw;
    }
    co_return std::nullopt;
}

// Sends its input as the JSON body and leaves the query empty.
QCoro::Task<json> RemoteBibleRepository::post(QString path, json body) const
{
    return send(m_config, m_timeout, QStringLiteral("POST"), std::move(path), {}, std::move(body));
}

// Writes a filter as query items, leaving out whatever is unset. The study-scope requests and the
// forms explorer share it, so a new filter field has to be added here to reach the server from any
// of them.
RemoteBibleRepository::QueryItems RemoteBibleRepository::filterParameters(const StudyScopeFilter& filter)
{
    QueryItems items;
    addSingle(items, "morphologyPattern", filter.morphologyPattern);
    // The single code and the list travel under one name: a lone languageCode "H" is sent as
    // languageCodes=H, just as a list holding "H" would be.
    if (auto v = listParameter(filter.effectiveLanguageCodes()))
        items.append({QStringLiteral("languageCodes"), *v});
    if (auto v = listParameter(filter.effectivePartOfSpeechCodes()))
        items.append({QStringLiteral("partOfSpeechCodes"), *v});
    // Language and part of speech are missing from this table because they were added above as
    // lists; putting them here would send the same choice twice.
    static const std::pair<MorphDimension, const char*> kCodes[] = {
        {MorphDimension::stem, "stemCode"},     {MorphDimension::tenseForm, "tenseFormCode"},
        {MorphDimension::voice, "voiceCode"},   {MorphDimension::mood, "moodCode"},
        {MorphDimension::person, "personCode"}, {MorphDimension::gender, "genderCode"},
        {MorphDimension::number, "numberCode"}, {MorphDimension::grammaticalCase, "caseCode"},
        {MorphDimension::state, "stateCode"},   {MorphDimension::properType, "properTypeCode"},
    };
    for (const auto& [dimension, name] : kCodes)
        addSingle(items, name, filter.code(dimension));
    addNumber(items, "minFrequency", filter.minFrequency);
    addNumber(items, "maxFrequency", filter.maxFrequency);
    // Ranges are joined by commas with open ends left empty: 1 to 5 and 100 upwards become
    // "1-5,100-".
    if (!filter.frequencyRanges.empty()) {
        QStringList ranges;
        for (const auto& r : filter.frequencyRanges)
            ranges << bound(r.min) + QLatin1Char('-') + bound(r.max);
        items.append({QStringLiteral("frequencyRanges"), ranges.join(QLatin1Char(','))});
    }
    // Flags are sent when set and left out otherwise, so "false" is never written.
    if (filter.excludeProperNouns)
        items.append({QStringLiteral("excludeProperNouns"), QStringLiteral("true")});
    if (filter.useContextForms)
        items.append({QStringLiteral("useContextForms"), QStringLiteral("true")});
    addNumber(items, "startBook", filter.startBook);
    addNumber(items, "startChapter", filter.startChapter);
    addNumber(items, "endBook", filter.endBook);
    addNumber(items, "endChapter", filter.endChapter);
    // Has the form of frequencyRanges, with book numbers: books 1 to 5 and 40 to 66 become
    // "1-5,40-66".
    if (!filter.corpusRanges.empty()) {
        QStringList ranges;
        for (const auto& r : filter.corpusRanges)
            ranges << bound(r.startBook) + QLatin1Char('-') + bound(r.endBook);
        items.append({QStringLiteral("corpusRanges"), ranges.join(QLatin1Char(','))});
    }
    if (auto v = listParameter(filter.strongsKeys))
        items.append({QStringLiteral("strongsKeys"), *v});
    return items;
}

// Text

QCoro::Task<std::vector<Book>> RemoteBibleRepository::books()
{
    const json answer = co_await get(QStringLiteral("/bible/books"));
    co_return rr::objectsOf(memberOrNull(answer, "books"), rr::book);
}

QCoro::Task<std::vector<int>> RemoteBibleRepository::chapters(int bookId)
{
    const json answer = co_await get(QStringLiteral("/bible/books/%1/chapters").arg(bookId));
    co_return integersOf(memberOrNull(answer, "chapters"));
}

QCoro::Task<std::vector<int>> RemoteBibleRepository::verses(int bookId, int chapter)
{
    const json answer = co_await get(QStringLiteral("/bible/books/%1/chapters/%2/verses").arg(bookId).arg(chapter));
    co_return integersOf(memberOrNull(answer, "verses"));
}

QCoro::Task<std::vector<VerseWord>> RemoteBibleRepository::verseWords(int bookId, int chapter, int verse)
{
    const json answer = co_await get(
        QStringLiteral("/bible/books/%1/chapters/%2/verses/%3/words").arg(bookId).arg(chapter).arg(verse));
    co_return rr::objectsOf(memberOrNull(answer, "words"), rr::verseWord);
}

QCoro::Task<std::vector<ChapterVerseWords>> RemoteBibleRepository::chapterVerseWords(int bookId, int chapter)
{
    const json answer = co_await get(QStringLiteral("/bible/books/%1/chapters/%2/words").arg(bookId).arg(chapter));
    // The book and chapter asked for fill in when a verse object does not carry its own. The verse
    // number has no such source, so a missing one becomes 0.
    co_return rr::objectsOf(memberOrNull(answer, "verses"), [bookId, chapter](const json& v) {
        ChapterVerseWords out;
        out.bookId = static_cast<int>(rr::optionalInteger(v, "bookId").value_or(bookId));
        out.chapter = static_cast<int>(rr::optionalInteger(v, "chapter").value_or(chapter));
        out.verse = static_cast<int>(rr::optionalInteger(v, "verse").value_or(0));
        out.words = rr::objectsOf(memberOrNull(v, "words"), rr::verseWord);
        return out;
    });
}

// Fetches many verses in batches, one request after another. A verse the server does not return
// has no entry in the result, and an empty input sends no request. A failing batch ends the whole
// call, and the batches already read are lost with it.
QCoro::Task<VerseWordsByReference> RemoteBibleRepository::verseWordsForReferences(std::vector<VerseCoordinates> references)
{
    QStringList keys;
    for (const auto& r : references) {
        // Asked and answered verses are keyed by the same keyFor, so callers can look up their
        // references in the result. Repeats are dropped here so that a verse is requested once.
        const QString key = VerseWordsByReference::keyFor(r.bookId, r.chapter, r.verse);
        if (!keys.contains(key))
            keys << key;
    }
    VerseWordsByReference out;
    for (qsizetype start = 0; start < keys.size(); start += kReferenceBatchSize) {
        json list = json::array();
        // mid stops at the end of the list, so the last batch may be short: with a batch size of
        // 100, 250 keys would go out as 100, 100 and 50.
        for (const auto& key : keys.mid(start, kReferenceBatchSize))
            list.push_back(key.toStdString());
        const json answer = co_await post(QStringLiteral("/bible/verses/words/batch"), json{{"references", list}});
        const json& verses = memberOrNull(answer, "verses");
        // Such an answer adds nothing, but the remaining batches are still sent.
        if (!verses.is_array())
            continue;
        for (const auto& v : verses) {
            if (!v.is_object())
                continue;
            const json &b = memberOrNull(v, "bookId"), &c = memberOrNull(v, "chapter"), &n = memberOrNull(v, "verse");
            // Without three integers there is no key to file the words under, so the row is
            // skipped instead of failing the batch.
            if (!b.is_number_integer() || !c.is_number_integer() || !n.is_number_integer())
                continue;
            const QString key = VerseWordsByReference::keyFor(b.get<int>(), c.get<int>(), n.get<int>());
            // keys holds the order in which verses arrive, which words does not record. A verse
            // that comes twice keeps its first place in keys, while its words are replaced by the
            // later ones.
            if (!out.words.contains(key))
                out.keys.push_back(key);
            out.words.insert(key, rr::objectsOf(memberOrNull(v, "words"), rr::verseWord));
        }
    }
    co_return out;
}

// No request is made for a numeric id; awaiting the task raises RemoteBibleRepositoryUnsupported.
QCoro::Task<std::optional<VerseWord>> RemoteBibleRepository::verseWordById(int64_t)
{
    return unsupported<std::optional<VerseWord>>(QStringLiteral("Looking up a word by id"));
}

// Asks the server to map an English reference to the internal numbering. None means the server
// answered 404.
QCoro::Task<std::optional<VerseReference>> RemoteBibleRepository::internalReferenceForEnglishReference(
    int bookId, int chapter, int verse, std::optional<QString> label)
{
    QueryItems params{{QStringLiteral("bookId"), number(bookId)},
                      {QStringLiteral("chapter"), number(chapter)},
                      {QStringLiteral("verse"), number(verse)}};
    // A blank label is left out, not sent as an empty parameter.
    if (label && !label->trimmed().isEmpty())
        params.append({QStringLiteral("label"), label->trimmed()});
    const auto found = co_await getUnlessNotFound(QStringLiteral("/bible/reference/internal"), params);
    if (!found)
        co_return std::nullopt;
    const json& answer = *found;
    VerseReference out;
    out.bookId = static_cast<int>(rr::requireInteger(answer, "bookId"));
    out.chapter = static_cast<int>(rr::requireInteger(answer, "chapter"));
    out.verse = static_cast<int>(rr::requireInteger(answer, "verse"));
    // The fallback label is built from the numbers asked for, not the mapped ones: book 19,
    // chapter 51, verse 1 reads "19 51:1" even when the answer names another verse.
    out.label = rr::optionalText(answer, "label").value_or(QStringLiteral("%1 %2:%3").arg(bookId).arg(chapter).arg(verse));
    out.versionId = rr::optionalText(answer, "versionId");
    co_return out;
}

// Lexicon and Strong's

QCoro::Task<std::optional<LexiconEntry>> RemoteBibleRepository::lexiconEntryById(int64_t)
{
    return unsupported<std::optional<LexiconEntry>>(QStringLiteral("Looking up a lexicon entry by id"));
}

// None stands both for a key that cannot form a path segment, where no request is sent, and for a
// 404.
QCoro::Task<std::optional<LexiconEntry>> RemoteBibleRepository::lexiconEntryForStrong(QString key)
{
    const auto segment = encodedPathSegment(key);
    if (!segment)
        co_return std::nullopt;
    const auto found = co_await getUnlessNotFound(QStringLiteral("/lexicon/") + *segment);
    if (!found)
        co_return std::nullopt;
    const json& answer = *found;
    co_return rr::lexiconEntry(answer);
}

QCoro::Task<std::vector<LexiconEntry>> RemoteBibleRepository::searchLexicon(QString text)
{
    const QString q = text.trimmed();
    // A blank search returns at once with an empty list and never reaches the server.
    if (q.isEmpty())
        co_return std::vector<LexiconEntry>{};
    const json answer = co_await get(QStringLiteral("/lexicon/search"),
                                     {{QStringLiteral("q"), q}, {QStringLiteral("field"), QStringLiteral("strongs")}});
    co_return rr::objectsOf(memberOrNull(answer, "entries"), rr::lexiconEntry);
}

// Goes through the same search as typed text, so the key is trimmed and a blank one gives an empty
// list.
QCoro::Task<std::vector<LexiconEntry>> RemoteBibleRepository::lexiconEntriesForStrongKey(QString key)
{
    return searchLexicon(std::move(key));
}

// Wraps lexiconEntryForStrong and records whether the entry found carries exactly the key asked
// for. The key is passed on as a copy because it is still needed afterwards.
QCoro::Task<std::optional<LexiconLookup>> RemoteBibleRepository::lexiconByDstr(QString key)
{
    auto entry = co_await lexiconEntryForStrong(key);
    if (!entry)
        co_return std::nullopt;
    // Must be worked out before the entry is moved into the result, since the move may empty its
    // dstr. The comparison is exact, so a difference in case alone also counts as a fallback.
    const bool fallback = entry->dstr != key;
    co_return LexiconLookup{std::move(*entry), key, fallback};
}

// Asks for the summaries batch by batch and merges them. Entries are filed under the key in the
// server's summary, so a key the server passes over is simply absent from the hash.
QCoro::Task<QHash<QString, StrongsSummary>> RemoteBibleRepository::strongsSummariesFor(QStringList keys)
{
    QHash<QString, StrongsSummary> out;
    for (const auto& batch : summaryKeyBatches(keys)) {
        const json answer = co_await get(QStringLiteral("/bible/strongs/summaries"),
                                         {{QStringLiteral("keys"), batch.join(QLatin1Char(','))}});
        for (auto& summary : rr::objectsOf(memberOrNull(answer, "summaries"), rr::strongsSummary))
            out.insert(summary.strongsKey, std::move(summary));
    }
    co_return out;
}

QCoro::Task<std::optional<StrongsDetails>> RemoteBibleRepository::strongsDetails(QString key)
{
    const auto segment = encodedPathSegment(key);
    if (!segment)
        co_return std::nullopt;
    const auto found = co_await getUnlessNotFound(QStringLiteral("/bible/strongs/%1/details").arg(*segment));
    if (!found)
        co_return std::nullopt;
    const json& answer = *found;
    const json& summary = memberOrNull(answer, "summary");
    // An answer without a summary object counts as nothing found, even if it lists forms.
    if (!summary.is_object())
        co_return std::nullopt;
    co_return StrongsDetails{rr::strongsSummary(summary), formsOf(answer)};
}

QCoro::Task<std::vector<LexiconEntry>> RemoteBibleRepository::lxxLexiconEntries(int)
{
    return unsupported<std::vector<LexiconEntry>>(QStringLiteral("The Septuagint entry list"));
}

QCoro::Task<std::vector<LexiconEntry>> RemoteBibleRepository::rizuzColorLexiconEntries()
{
    return unsupported<std::vector<LexiconEntry>>(QStringLiteral("The colour word list"));
}

// Joins two maps of the answer, languages and counts, by their shared keys. Both must be present
// as objects, as neither is of use here alone.
QCoro::Task<ReaderLexicalFrequencies> RemoteBibleRepository::readerLexicalFrequencies()
{
    const json answer = co_await get(QStringLiteral("/bible/word-frequencies"));
    const json& languages = rr::requireObject(answer, "languages");
    const json& counts = rr::requireObject(answer, "counts");
    ReaderLexicalFrequencies out;
    // Languages are read first because the loop over counts uses them to decide which counts to
    // keep.
    for (auto it = languages.begin(); it != languages.end(); ++it)
        out.languages.insert(QString::fromStdString(it.key()), jsonutil::toQString(it.value()));
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Checked before the language test, so a count that is not a number fails the whole answer
        // even when its key has no language and would have been dropped.
        if (!it.value().is_number())
            throw ZYVResponseFormatError("Bible API answer: count of " + it.key() + " is not a number");
        // A count written as a fraction is cut towards zero, so 12.7 becomes 12. Counts whose key
        // has no language are left out.
        if (out.languages.contains(key))
            out.counts.insert(key, it.value().is_number_float() ? static_cast<int64_t>(it.value().get<double>())
                                                                 : it.value().get<int64_t>());
    }
    co_return out;
}

QCoro::Task<std::optional<RootEntryDetails>> RemoteBibleRepository::rootDetails(int64_t)
{
    return unsupported<std::optional<RootEntryDetails>>(QStringLiteral("The root register"));
}

// Text versions and morphology interpretations

QCoro::Task<std::vector<TextVersion>> RemoteBibleRepository::availableTextVersions()
{
    return ready(TextVersion::fallbackVersions());
}

QCoro::Task<std::vector<VerseVersionText>> RemoteBibleRepository::versionTextsForVerse(int bookId, int chapter, int verse)
{
    const auto found = co_await getUnlessNotFound( QStringLiteral("/bible/books/%1/chapters/%2/verses/%3/versions").arg(bookId).arg(chapter).arg(verse));
    // A 404 is read as a verse without version texts, so callers get an empty list instead of an
    // error.
    if (!found)
        co_return std::vector<VerseVersionText>{};
    const json& answer = *found;
    co_return rr::objectsOf(memberOrNull(answer, "versions"), rr::verseVersionText);
}

QCoro::Task<std::vector<MorphCodeInterpretation>> RemoteBibleRepository::morphInterpretations(QStringList sourceSystems)
{
    QueryItems params;
    // With no source systems given, the parameter is left out and the request carries no
    // restriction.
    if (!sourceSystems.isEmpty())
        params.append({QStringLiteral("sourceSystems"), sourceSystems.join(QLatin1Char(','))});
    const json answer = co_await get(QStringLiteral("/bible/morph-interpretations"), params);
    co_return rr::objectsOf(memberOrNull(answer, "interpretations"), rr::morphInterpretation);
}

// Study-scope pools and the forms explorer

namespace {

// Adds the two items the list requests share to those of the filter.
RemoteBibleRepository::QueryItems withListLimit(const StudyScopeFilter& filter, int limit, bool randomize)
{
    auto params = RemoteBibleRepository::filterParameters(filter);
    // Keeps the limit within 1 to 1000: 0 is sent as 1 and 5000 as 1000, so a caller asking for
    // more must expect a shorter list.
    params.append({QStringLiteral("limit"), QString::number(std::clamp(limit, 1, 1000))});
    // Written out in both cases, unlike the filter's flags, which are left out when false.
    params.append({QStringLiteral("randomize"), randomize ? QStringLiteral("true") : QStringLiteral("false")});
    return params;
}

} // namespace

QCoro::Task<std::vector<VerseWord>> RemoteBibleRepository::scopedVerseWords(StudyScopeFilter filter, int limit,
                                                                            bool randomize)
{
    const json answer = co_await get(QStringLiteral("/bible/study-scope/verse-words"), withListLimit(filter, limit, randomize));
    co_return rr::objectsOf(memberOrNull(answer, "words"), rr::verseWord);
}

QCoro::Task<std::vector<LexiconEntry>> RemoteBibleRepository::lexicalEntriesForStudyScope(StudyScopeFilter filter,
                                                                                          int limit, bool randomize)
{
    const json answer =
        co_await get(QStringLiteral("/bible/study-scope/lexical-entries"), withListLimit(filter, limit, randomize));
    co_return rr::objectsOf(memberOrNull(answer, "entries"), rr::lexiconEntry);
}

QCoro::Task<std::optional<std::vector<LexiconEntry>>> RemoteBibleRepository::completeLexicalEntriesForStudyScope(
    StudyScopeFilter)
{
    // The server gives no complete list: callers take none as "not known here".
    return ready(std::optional<std::vector<LexiconEntry>>());
}

QCoro::Task<int64_t> RemoteBibleRepository::scopedWordPoolCount(StudyScopeFilter filter,
                                                                std::optional<SupersedingRequests>)
{
    const json answer = co_await get(QStringLiteral("/bible/study-scope/count"), filterParameters(filter));
    // An answer that carries no count is read as 0.
    co_return rr::optionalInteger(answer, "count").value_or(0);
}

QCoro::Task<std::vector<MorphFilterOption>> RemoteBibleRepository::morphFilterOptions(MorphDimension dimension,
                                                                                     StudyScopeFilter filter)
{
    // The dimension travels beside the filter's own choices, which may include a code of that same
    // dimension; nothing is removed from the filter here.
    QueryItems params{{QStringLiteral("dimension"), name(dimension)}};
    params.append(filterParameters(filter));
    const json answer = co_await get(QStringLiteral("/bible/study-scope/morph-options"), params);
    co_return rr::objectsOf(memberOrNull(answer, "options"), [](const json& o) {
        (void)rr::optionalInteger(o, "count");
        MorphFilterOption option;
        option.code = textOrEmpty(o, "code");
        // An option without a label shows its code, so the list has no blank line as long as the
        // code is present.
        const QString label = textOrEmpty(o, "label");
        option.label = label.isEmpty() ? option.code : label;
        return option;
    });
}

// Asks for the forms of a filter in one request. None stands for a 404 or for an answer without a
// summary object.
QCoro::Task<std::optional<FormsExplorerDetails>> RemoteBibleRepository::formsExplorerDetails(StudyScopeFilter filter)
{
    auto params = filterParameters(filter);
    // The same number as kMaxFormGroups, the row limit of the local forms query.
    params.append({QStringLiteral("limit"), QStringLiteral("160")});
    const auto found = co_await getUnlessNotFound(QStringLiteral("/bible/forms-explorer"), params);
    if (!found)
        co_return std::nullopt;
    const json& answer = *found;
    const json& summary = memberOrNull(answer, "summary");
    if (!summary.is_object())
        co_return std::nullopt;
    FormsExplorerDetails out;
    out.summary = rr::strongsSummary(summary);
    out.forms = formsOf(answer);
    // A missing flag is read as a complete list.
    out.truncated = rr::optionalBool(answer, "truncated").value_or(false);
    out.familySummaries = rr::objectsOf(memberOrNull(answer, "familySummaries"), rr::strongsSummary);
    co_return out;
}

} // namespace zyv
