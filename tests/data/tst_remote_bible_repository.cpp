/*
 * Drives RemoteBibleRepository against a local fake HTTP server and checks both sides of an
 * exchange: the target or body that was sent, and the record, default or exception made from the
 * answer. operationCases() is a table of calls, and operations() takes each row through a success,
 * a 404 and a 500. Separate slots cover batching, input that sends nothing, key encoding, strict
 * decoding and the life of search snapshots. The server and its request log are shared, so slots
 * register answers before calling and count requests from an earlier mark. The last slot serves
 * records from the real corpus and compares what comes back.
 */
#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"
#include "data/remote_bible_repository.h"
#include "platform/async/db_worker.h"
#include "platform/records/record_error.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QFileInfo>
#include <QTest>

#include <functional>

using namespace zyv;
using namespace std::chrono_literals;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

// The null gloss is deliberate: the reader has to take null as an absent value. The other fields
// are the ones a word row carries in the accepted cases of rowReadersDecide.
json word(int64_t id, int book = 1, int chapter = 1, int verse = 1)
{
    return {{"wordId", id}, {"corpusId", 1}, {"bookId", book}, {"chapter", chapter}, {"verse", verse},
            {"wordNum", 1}, {"originalWord", "בְּרֵאשִׁית"}, {"strongsKey", "H7225"}, {"gloss", nullptr}};
}

// The dstr is the key the answer carries, which need not be the key that was asked for; the
// fallback case of lexiconByDstr depends on that difference.
json entry(const char* dstr, int64_t id = 7)
{
    return {{"lexiconId", id}, {"corpusId", 1}, {"dstr", dstr}, {"dstrFreq", 2600}, {"lemma", "אֱלֹהִים"},
            {"gloss", "God"}, {"root", nullptr}};
}

json summary(const char* key)
{
    return {{"strongsKey", key}, {"corpusId", 2}, {"totalFrequency", 1317}, {"lexiconId", 3}, {"lemma", "θεός"}};
}

// A filter exercising every parameter rule: the single language stands in for the empty list,
// a part-of-speech list of "*" and blanks is left out, values are trimmed and de-duplicated.
StudyScopeFilter sampleFilter()
{
    StudyScopeFilter f;
    f.morphologyPattern = QStringLiteral("*");
    f.languageCode = QStringLiteral("H");
    f.partOfSpeechCodes = {QStringLiteral("*"), QStringLiteral("  ")};
    f.stemCode = QStringLiteral(" qal ");
    f.caseCode = QStringLiteral("*");
    f.minFrequency = 5;
    // A range without an upper end keeps its dash open, so these two become 1-10,50- in the query.
    f.frequencyRanges = {{1, 10}, {50, std::nullopt}};
    f.excludeProperNouns = true;
    f.corpusRanges = {{1, 5}};
    // Trimming comes before the search for repeats, so " H1" and "H1" merge. With "*" dropped,
    // H1,H2 is left.
    f.strongsKeys = {QStringLiteral(" H1"), QStringLiteral("H1"), QStringLiteral("*"), QStringLiteral("H2")};
    return f;
}
// Targets are compared as text, so the order of the parameters counts as well as their values.
// Commas inside a value appear as %2C. The wildcard morphology pattern and case code leave no
// trace here.
const QString kFilterQuery = QStringLiteral(
    "languageCodes=H&stemCode=qal&minFrequency=5&frequencyRanges=1-10%2C50-&excludeProperNouns=true"
    "&corpusRanges=1-5&strongsKeys=H1%2CH2");

// The operations are compared through a single string, so lists are flattened in the order
// received. A wrong order fails just like a wrong element.
QString ids(const std::vector<VerseWord>& words)
{
    QStringList out;
    for (const auto& w : words)
        out << QString::number(w.wordId);
    return out.join(QLatin1Char(','));
}

QString entries(const std::vector<LexiconEntry>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.dstr;
    return out.join(QLatin1Char(','));
}

QString ints(const std::vector<int>& list)
{
    QStringList out;
    for (int v : list)
        out << QString::number(v);
    return out.join(QLatin1Char(','));
}

using Operation = std::function<QString(RemoteBibleRepository&)>;

// One row of the table: path is the bare route on which the answer is registered, while target
// also holds the query string the call is expected to build. run performs the call and turns its
// record into text, letting exceptions through to operations().
struct OperationCase {
    const char* name;
    const char* method;
    const char* path;       // under /api/v1
    QString target;         // the expected target under /api/v1
    json answer;
    Operation run;
    QString result;
    QString onNotFound;     // the result on 404, or empty when the operation fails
};

// Several answers mix in elements of the wrong kind, which the list readers drop: the chapters 1,
// "x", 2, 3.5 come out as 1,2. A list field that is no list at all, as in the verses row, reads as
// empty. Limits are brought into range before sending, so 5000 goes out as 1000 and 0 as 1.
std::vector<OperationCase> operationCases()
{
    using R = RemoteBibleRepository;
    return {
        {"books", "GET", "/bible/books", "/bible/books",
         {{"books", {{{"bookId", 1}, {"corpusId", 1}, {"nameEn", "Genesis"}, {"abbrev", "Gen"}}, 5}}},
         [](R& r) {
             // The stray 5 in the list is dropped, which leaves a size of 1. The answer has no
             // original name, so the last figure is 0.
             auto b = runTask(r.books());
             return QStringLiteral("%1 %2 %3 %4").arg(b.size()).arg(b[0].bookId).arg(b[0].abbrev).arg(b[0].nameOriginal.has_value());
         },
         "1 1 Gen 0", {}},
        {"chapters", "GET", "/bible/books/1/chapters", "/bible/books/1/chapters", {{"chapters", {1, "x", 2, 3.5}}},
         [](R& r) { return ints(runTask(r.chapters(1))); }, "1,2", {}},
        {"verses", "GET", "/bible/books/1/chapters/2/verses", "/bible/books/1/chapters/2/verses", {{"verses", "none"}},
         [](R& r) { return ints(runTask(r.verses(1, 2))); }, "", {}},
        {"verseWords", "GET", "/bible/books/1/chapters/1/verses/1/words", "/bible/books/1/chapters/1/verses/1/words",
         {{"words", {word(11), 3, word(12)}}}, [](R& r) { return ids(runTask(r.verseWords(1, 1, 1))); }, "11,12", {}},
        {"chapterVerseWords", "GET", "/bible/books/19/chapters/23/words", "/bible/books/19/chapters/23/words",
         {{"verses", {{{"verse", 1}, {"words", {word(5)}}}, {{"bookId", 2}, {"chapter", 3}, {"words", "x"}}}}},
         [](R& r) {
             // The first verse names no book or chapter and takes the 19 and 23 that were asked
             // for. The second brings its own 2 and 3, has no verse number and so gets 0, and its
             // words field is text and reads as an empty list, giving 2 3:0[].
             QStringList out;
             for (const auto& v : runTask(r.chapterVerseWords(19, 23)))
                 out << QStringLiteral("%1 %2:%3[%4]").arg(v.bookId).arg(v.chapter).arg(v.verse).arg(ids(v.words));
             return out.join(QLatin1Char(';'));
         },
         "19 23:1[5];2 3:0[]", {}},
        {"internalReference", "GET", "/bible/reference/internal",
         "/bible/reference/internal?bookId=19&chapter=23&verse=1&label=Ps%2023%3A1",
         {{"bookId", 19}, {"chapter", 23}, {"verse", 2}, {"versionId", "mt"}},
         [](R& r) {
             // The label goes out trimmed and percent-encoded, but the answer does not return one,
             // so the result's label is made from the asked numbers, 19 23:1. The verse itself
             // comes from the answer, which is why 23:2 stands beside it.
             auto v = runTask(r.internalReferenceForEnglishReference(19, 23, 1, QStringLiteral("  Ps 23:1 ")));
             return v ? QStringLiteral("%1 %2:%3 %4 %5").arg(v->bookId).arg(v->chapter).arg(v->verse).arg(v->label, v->versionId.value_or("-"))
                      : QStringLiteral("none");
         },
         "19 23:2 19 23:1 mt", "none"},
        {"lexiconEntryForStrong", "GET", "/lexicon/H430", "/lexicon/H430", entry("H430"),
         [](R& r) {
             auto e = runTask(r.lexiconEntryForStrong(QStringLiteral("H430")));
             return e ? e->dstr + QLatin1Char(' ') + e->gloss.value_or("-") : QStringLiteral("none");
         },
         "H430 God", "none"},
        {"searchLexicon", "GET", "/lexicon/search", "/lexicon/search?q=H430&field=strongs",
         {{"entries", {entry("H430"), "x", entry("H430G", 8)}}},
         [](R& r) { return entries(runTask(r.searchLexicon(QStringLiteral(" H430 ")))); }, "H430,H430G", {}},
        {"lexiconEntriesForStrongKey", "GET", "/lexicon/search", "/lexicon/search?q=H430&field=strongs",
         {{"entries", {entry("H430")}}},
         [](R& r) { return entries(runTask(r.lexiconEntriesForStrongKey(QStringLiteral("H430")))); }, "H430", {}},
        {"lexiconByDstr fallback", "GET", "/lexicon/H430", "/lexicon/H430", entry("H0430"),
         [](R& r) {
             // The server answers H0430 to a request for H430. The entry keeps the server's key,
             // requestedKey keeps the asked one, and the difference sets isFallback.
             auto l = runTask(r.lexiconByDstr(QStringLiteral("H430")));
             return l ? QStringLiteral("%1 %2 %3").arg(l->entry.dstr, l->requestedKey).arg(l->isFallback) : QStringLiteral("none");
         },
         "H0430 H430 1", "none"},
        {"strongsSummariesFor", "GET", "/bible/strongs/summaries", "/bible/strongs/summaries?keys=G2316%2CH1",
         {{"summaries", {summary("G2316"), summary("H1"), 4}}},
         [](R& r) {
             // Four inputs become two keys: the blank is dropped and the two spellings of G2316
             // merge after trimming. The stray 4 in the answer is dropped as well, so the map
             // holds two summaries.
             auto m = runTask(r.strongsSummariesFor({QStringLiteral(" G2316"), QStringLiteral(" "), QStringLiteral("G2316"), QStringLiteral("H1")}));
             return QStringLiteral("%1 %2").arg(m.size()).arg(m.value(QStringLiteral("G2316")).totalFrequency);
         },
         "2 1317", {}},
        {"strongsDetails", "GET", "/bible/strongs/G2316/details", "/bible/strongs/G2316/details",
         {{"summary", summary("G2316")},
          {"forms", {{{"formId", 4}, {"formText", "θεός"}, {"frequency", 9},
                      {"refs", {{{"bookId", 43}, {"chapter", 1}, {"verse", 1}, {"refText", "John 1:1"}, {"occurrenceCountInVerse", 2}}}}}}}},
         [](R& r) {
             auto d = runTask(r.strongsDetails(QStringLiteral("G2316")));
             if (!d)
                 return QStringLiteral("none");
             // at() throws on an empty list, so a nested form or reference lost in decoding fails
             // the row instead of reading past the end.
             return QStringLiteral("%1 %2 %3").arg(d->summary.strongsKey, d->forms.at(0).formText, d->forms.at(0).refs.at(0).refText);
         },
         "G2316 θεός John 1:1", "none"},
        {"versionTextsForVerse", "GET", "/bible/books/1/chapters/1/verses/1/versions", "/bible/books/1/chapters/1/verses/1/versions",
         {{"versions", {{{"versionId", "lxx"}, {"label", "Septuagint"}, {"shortLabel", "LXX"}, {"languageCode", "grc"},
                         {"direction", "ltr"}, {"text", "Ἐν ἀρχῇ"},
                         {"tokens", {{{"tokenId", 1}, {"order", 1}, {"surface", "Ἐν"}, {"strongsKey", "G1722"}}, "x"}}}}}},
         [](R& r) {
             // The "x" among the tokens is dropped, so one token is counted. On a 404 the loop
             // sees no versions and the joined text is empty, which is the "" at the end of this
             // row.
             QStringList out;
             for (const auto& v : runTask(r.versionTextsForVerse(1, 1, 1)))
                 out << QStringLiteral("%1 %2 %3 %4").arg(v.versionId, v.text).arg(v.tokens.size()).arg(v.tokens.at(0).strongsKey.value_or("-"));
             return out.join(QLatin1Char(';'));
         },
         "lxx Ἐν ἀρχῇ 1 G1722", ""},
        {"morphInterpretations", "GET", "/bible/morph-interpretations", "/bible/morph-interpretations?sourceSystems=OT_WORD%2CNT_WORD",
         {{"interpretations", {{{"id", 3}, {"sourceSystem", "OT_WORD"}, {"rawCode", "HNcmpa"}, {"normalizedCode", "HNcmpa"},
                                {"occurrenceCount", 10}, {"partOfSpeechCode", "N"}, {"isProperName", true},
                                {"isLocation", 1}, {"isPerson", "yes"}, {"isCompound", 1}, {"displayLabel", "noun"}, {"sortOrder", 4}}}}},
         [](R& r) {
             // Called without an argument, the operation asks for both source systems, as the
             // target shows. The flags arrive as a boolean, as numbers and as text; the text in
             // isPerson does not make the row fail.
             auto m = runTask(r.morphInterpretations()).at(0);
             return QStringLiteral("%1 %2 %3").arg(m.rawCode, m.partOfSpeechCode.value_or("-")).arg(m.isCompound);
         },
         "HNcmpa N 1", {}},
        {"readerLexicalFrequencies", "GET", "/bible/word-frequencies", "/bible/word-frequencies",
         {{"languages", {{"H1", "H"}, {"G2", "G"}}}, {"counts", {{"H1", 12}, {"G2", 7.9}, {"H3", 4}}}},
         [](R& r) {
             // H3 has a count but no language and is left out, so two counts remain. The 7.9 for
             // G2 is cut down to 7 rather than rounded up.
             auto f = runTask(r.readerLexicalFrequencies());
             return QStringLiteral("%1 %2 %3 %4").arg(f.counts.size()).arg(f.counts.value("H1")).arg(f.counts.value("G2")).arg(f.languages.value("G2"));
         },
         "2 12 7 G", {}},
        {"scopedWordPoolCount", "GET", "/bible/study-scope/count", "/bible/study-scope/count?" + kFilterQuery, {{"count", 42}},
         [](R& r) { return QString::number(runTask(r.scopedWordPoolCount(sampleFilter()))); }, "42", {}},
        {"scopedVerseWords", "GET", "/bible/study-scope/verse-words",
         "/bible/study-scope/verse-words?" + kFilterQuery + "&limit=1000&randomize=true", {{"words", {word(9)}}},
         [](R& r) { return ids(runTask(r.scopedVerseWords(sampleFilter(), 5000, true))); }, "9", {}},
        {"lexicalEntriesForStudyScope", "GET", "/bible/study-scope/lexical-entries",
         "/bible/study-scope/lexical-entries?" + kFilterQuery + "&limit=1&randomize=false", {{"entries", {entry("H1")}}},
         [](R& r) { return entries(runTask(r.lexicalEntriesForStudyScope(sampleFilter(), 0, false))); }, "H1", {}},
        {"morphFilterOptions", "GET", "/bible/study-scope/morph-options",
         "/bible/study-scope/morph-options?dimension=grammaticalCase&" + kFilterQuery,
         {{"options", {{{"code", "n"}, {"label", "nominative"}, {"count", 3}}, {{"code", "g"}}, json::object()}}},
         [](R& r) {
             // An option without a label shows its code instead, hence g=g. The empty object is
             // still kept as an option with an empty code and label, which gives the lone = at the
             // end.
             QStringList out;
             for (const auto& o : runTask(r.morphFilterOptions(MorphDimension::grammaticalCase, sampleFilter())))
                 out << o.code + QLatin1Char('=') + o.label;
             return out.join(QLatin1Char(','));
         },
         "n=nominative,g=g,=", {}},
        {"formsExplorerDetails", "GET", "/bible/forms-explorer", "/bible/forms-explorer?" + kFilterQuery + "&limit=160",
         {{"summary", summary("H1")}, {"forms", json::array()}, {"familySummaries", {summary("H1"), summary("H1A")}}},
         [](R& r) {
             // The limit of 160 in the target is the operation's own default, since the call
             // passes only the filter. The answer does not mention truncation, which reads as
             // false and prints 0.
             auto d = runTask(r.formsExplorerDetails(sampleFilter()));
             return d ? QStringLiteral("%1 %2 %3").arg(d->summary.strongsKey).arg(d->truncated).arg(d->familySummaries.size())
                      : QStringLiteral("none");
         },
         "H1 0 2", "none"},
    };
}

} // namespace

class TestRemoteBibleRepository : public QObject {
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void referencesInBatchesOfDistinctVerses();
    void blankInputsSendNothing();
    void keysAreOnePathSegment_data();
    void keysAreOnePathSegment();
    void failureMessages_data();
    void failureMessages();
    void requiredKeysAreStrict_data();
    void requiredKeysAreStrict();
    void rowReadersDecide_data();
    void rowReadersDecide();
    void refusedServerIsNoInternetAccess();
    void unsupportedOperationsFailAtOnce();
    void fixedAnswers();

    void searchSendsTheQueryAndRefines();
    void searchRefusesUnusableSnapshots();
    void pages_data();
    void pages();
    void pageFailures();

    void realCorpusRoundTrip();

private:
    // Its log grows from slot to slot. A later answer for the same method and path takes the place
    // of the earlier one, which operations() needs when it moves one route from 200 to 404 and
    // then to 500.
    FakeHttpServer m_server;
    // Cuts off the prefix by its length without comparing it, so the result makes sense only for
    // requests sent below /api/v1.
    QString target(const zyv::test::FakeHttpRequest& r) const { return r.target.mid(QStringLiteral("/api/v1").size()); }
    // Builds a new repository at each call. Two calls give two separate owners of search snapshots
    // on one server, which searchRefusesUnusableSnapshots relies on.
    RemoteBibleRepository repo() const { return RemoteBibleRepository(ZYVApiConfig::forBaseUrl(m_server.baseUrl())); }
};

namespace {

QByteArray body(const json& j) { return jsonutil::compact(j); }

SearchQuery searchFor(const QString& text, SearchMode mode = SearchMode::verses)
{
    SearchQuery q;
    q.query = text;
    q.mode = mode;
    return q;
}

// Runs a task that must end in RemoteBibleRepositoryException and compares its message and status.
// The Qt Test macros return from this helper only, so after a mismatch the failure is recorded and
// the caller goes on. An exception of another type is not caught here and reaches the caller.
template <typename T>
void expectFailure(QCoro::Task<T> task, const QString& message, int status)
{
    try {
        runTask(std::move(task));
        QFAIL("no failure");
    } catch (const RemoteBibleRepositoryException& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode(), status);
    }
}

} // namespace

void TestRemoteBibleRepository::operations_data()
{
    // The row carries just an index, because the case itself holds a function and JSON that Qt
    // Test has no column type for. operations() builds the table again and takes the same
    // position, so operationCases() has to return its rows in a fixed order.
    QTest::addColumn<int>("index");
    const auto cases = operationCases();
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

void TestRemoteBibleRepository::operations()
{
    QFETCH(int, index);
    const OperationCase c = operationCases().at(size_t(index));
    const QString route = QStringLiteral("/api/v1") + QLatin1String(c.path);
    auto r = repo();

    m_server.respond(QLatin1String(c.method), route, 200, body(c.answer));
    QCOMPARE(c.run(r), c.result);
    // Each operation in the table sends one request, so the last entry of the log belongs to the
    // call just made.
    const auto sent = m_server.requests().back();
    QCOMPARE(sent.method, QLatin1String(c.method));
    QCOMPARE(target(sent), c.target);
    QCOMPARE(sent.header(QStringLiteral("accept")), QStringLiteral("application/json"));
    QCOMPARE(sent.headerCount(QStringLiteral("authorization")), 0);

    m_server.respond(QLatin1String(c.method), route, 404, R"({"detail":"Not Found"})");
    // The test is for null, not for empty. A {} in the table gives a null string and marks an
    // operation that throws on 404, whereas "" is empty but not null and marks one that answers
    // with an empty list.
    if (c.onNotFound.isNull()) {
        QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryException, c.run(r));
    } else {
        QCOMPARE(c.run(r), c.onNotFound);
    }
    // Other failures propagate even where a 404 has an answer.
    m_server.respond(QLatin1String(c.method), route, 500, "{}");
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryException, c.run(r));
}

// Checks how a long list of references is split, what each request holds, and how the answers of
// several requests merge into one result keyed by verse.
void TestRemoteBibleRepository::referencesInBatchesOfDistinctVerses()
{
    auto r = repo();
    // The handler builds its answer from the request body, so one registration can serve the three
    // batches with different verses.
    m_server.on(QStringLiteral("POST"), QStringLiteral("/api/v1/bible/verses/words/batch"),
                [](const httplib::Request& req, httplib::Response& res) {
                    const json refs = json::parse(req.body).at("references");
                    json verses = json::array();
                    // echo the first key of the batch with a word, plus entries that are skipped
                    const QStringList first = QString::fromStdString(refs.at(0).get<std::string>()).split(':');
                    // The word id repeats the verse number, so the word found later under 1:3:251
                    // must have the id 251 and shows that the answer was filed under the right
                    // key.
                    verses.push_back({{"bookId", first[0].toInt()}, {"chapter", first[1].toInt()}, {"verse", first[2].toInt()},
                                      {"words", {word(first[2].toInt())}}});
                    // The book id given as text is what makes this entry unreadable. It names
                    // 1:1:1, a verse the first batch has already answered with a word, and it must
                    // not add to or replace that.
                    verses.push_back({{"bookId", "1"}, {"chapter", 1}, {"verse", 1}, {"words", json::array()}});
                    verses.push_back(7);
                    res.set_content(json{{"verses", verses}}.dump(), "application/json");
                });
    std::vector<VerseCoordinates> refs;
    // Verse numbers run on through the chapters instead of starting again, so the 600 coordinates
    // are distinct. The whole-number division gives chapter 1 up to verse 100, chapter 3 for verse
    // 251 and chapter 6 for verse 501.
    for (int i = 1; i <= 600; ++i)
        refs.push_back({1, 1 + (i - 1) / 100, i});
    refs.push_back({1, 1, 1});   // a repeat goes once
    const int before = m_server.requestCount();
    const auto result = runTask(r.verseWordsForReferences(refs));
    const auto log = m_server.requests();
    // 601 references with one repeat leave 600 distinct verses, which at 250 to a request make
    // batches of 250, 250 and 100.
    QCOMPARE(int(log.size()) - before, 3);
    QList<int> sizes;
    for (size_t i = size_t(before); i < log.size(); ++i)
        sizes << int(json::parse(log[i].body.toStdString()).at("references").size());
    QCOMPARE(sizes, (QList<int>{250, 250, 100}));
    // The second request starts at the 251st verse, which shows that batches are cut in input
    // order. The same key would come elsewhere if the list were sorted as text first.
    QCOMPARE(json::parse(log[size_t(before) + 1].body.toStdString()).at("references").at(0).get<std::string>(), std::string("1:3:251"));
    // A key exists only for a verse that was answered, here the first one of each batch.
    QCOMPARE(result.keys, (std::vector<QString>{"1:1:1", "1:3:251", "1:6:501"}));
    QVERIFY(result.find(1, 3, 251) && result.find(1, 3, 251)->at(0).wordId == 251);
    QVERIFY(!result.find(1, 1, 2));   // left out by the server: no entry
}

// Input without usable content is answered locally with an empty result and raises no error. The
// request count at the end proves that the server was not asked.
void TestRemoteBibleRepository::blankInputsSendNothing()
{
    auto r = repo();
    const int before = m_server.requestCount();
    QVERIFY(runTask(r.searchLexicon(QStringLiteral("  "))).empty());
    QVERIFY(runTask(r.lexiconEntriesForStrongKey(QString())).empty());
    // A list that holds nothing but blanks is treated like an empty one, after the same trimming
    // that strongsSummariesFor applies to real keys.
    QVERIFY(runTask(r.strongsSummariesFor({QStringLiteral(" "), QString()})).isEmpty());
    QVERIFY(runTask(r.verseWordsForReferences({})).keys.empty());
    // A key of one or two dots would be a relative step in a URL path and could lead to another
    // route, so it counts as no key, like a blank one.
    for (const QString& key : {QString(), QStringLiteral("  "), QStringLiteral("."), QStringLiteral("..")}) {
        QVERIFY(!runTask(r.lexiconEntryForStrong(key)));
        QVERIFY(!runTask(r.lexiconByDstr(key)));
        QVERIFY(!runTask(r.strongsDetails(key)));
    }
    QCOMPARE(m_server.requestCount(), before);
}

// Each key holds a character with a meaning of its own in a URL. Unencoded, the question mark
// would start the query, the slash would add a segment and the hash would cut off the rest.
void TestRemoteBibleRepository::keysAreOnePathSegment_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("query") << QStringLiteral("H430?x=1") << QStringLiteral("H430%3Fx%3D1");
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
    QTest::newRow("fragment") << QStringLiteral("#x") << QStringLiteral("%23x");
    // The percent sign is itself encoded, so decoding once gives back the literal key %2E. and not
    // a pair of dots.
    QTest::newRow("percent and dots") << QStringLiteral("%2E.") << QStringLiteral("%252E.");
}

void TestRemoteBibleRepository::keysAreOnePathSegment()
{
    QFETCH(QString, key);
    QFETCH(QString, encoded);
    auto r = repo();
    QVERIFY(!runTask(r.lexiconEntryForStrong(key)));   // the fake server knows no such path: 404
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/lexicon/") + encoded);
    // Here the key sits in the middle of the path, so a lost suffix would show as well as a wrong
    // encoding.
    QVERIFY(!runTask(r.strongsDetails(key)));
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/bible/strongs/%1/details").arg(encoded));
}

// A status of 410 has the same wording on both routes, and 404 on the search route has a message
// of its own, while 503 falls back to the general text with its number.
void TestRemoteBibleRepository::failureMessages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("expired") << QStringLiteral("/bible/books") << 410
                             << QStringLiteral("Previous results expired or Bible data changed. Turn off Within results and search again.");
    QTest::newRow("unavailable") << QStringLiteral("/bible/books") << 503 << QStringLiteral("Bible request failed with status 503.");
    QTest::newRow("no search support") << QStringLiteral("/bible/search-results") << 404
                                       << QStringLiteral("Search results support requires an updated Bible API.");
    QTest::newRow("search expired") << QStringLiteral("/bible/search-results") << 410
                                    << QStringLiteral("Previous results expired or Bible data changed. Turn off Within results and search again.");
}

void TestRemoteBibleRepository::failureMessages()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, message);
    auto r = repo();
    // The table has one GET route, and the rest post a search, so the path alone settles the
    // method and the operation to call.
    const QString method = path == QLatin1String("/bible/books") ? QStringLiteral("GET") : QStringLiteral("POST");
    // The server's own detail text is not part of the expected message; the wording depends on the
    // route and the status.
    m_server.respond(method, QStringLiteral("/api/v1") + path, status, R"({"detail":"x"})");
    if (method == QLatin1String("GET"))
        expectFailure(r.books(), message, status);
    else
        expectFailure(r.searchResults(searchFor(QStringLiteral("God")), nullptr), message, status);
}

// These answers arrive with status 200 but lack a required value or give it in the wrong type.
// They must raise a format error, unlike the optional lists in operationCases(), where a wrong
// type reads as empty.
void TestRemoteBibleRepository::requiredKeysAreStrict_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("reference without verse") << "GET" << "/bible/reference/internal" << QByteArray(R"({"bookId":1,"chapter":1})");
    QTest::newRow("reference number as text") << "GET" << "/bible/reference/internal" << QByteArray(R"({"bookId":"1","chapter":1,"verse":1})");
    QTest::newRow("languages not an object") << "GET" << "/bible/word-frequencies" << QByteArray(R"({"languages":[],"counts":{}})");
    QTest::newRow("counts missing") << "GET" << "/bible/word-frequencies" << QByteArray(R"({"languages":{}})");
    QTest::newRow("total not an integer") << "POST" << "/bible/search-results" << QByteArray(R"({"token":"t","total":"3"})");
    QTest::newRow("no token") << "POST" << "/bible/search-results" << QByteArray(R"({"total":3})");
    // The token later becomes a path segment of the page request, where an empty one or two dots
    // would point at a different route. It is therefore refused when the search answer is read,
    // before a snapshot exists.
    QTest::newRow("empty token") << "POST" << "/bible/search-results" << QByteArray(R"({"token":"","total":3})");
    QTest::newRow("dot-dot token") << "POST" << "/bible/search-results" << QByteArray(R"({"token":"..","total":3})");
}

void TestRemoteBibleRepository::requiredKeysAreStrict()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    auto r = repo();
    m_server.respond(method, QStringLiteral("/api/v1") + path, 200, answer);
    // The ending of the path selects the operation. A new row for another route needs a branch of
    // its own, since whatever is not matched here runs as a search.
    if (path.endsWith(QLatin1String("internal")))
        QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(r.internalReferenceForEnglishReference(1, 1, 1)));
    else if (path.endsWith(QLatin1String("frequencies")))
        QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(r.readerLexicalFrequencies()));
    else
        QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(r.searchResults(searchFor(QStringLiteral("x")), nullptr)));
}

// Shows which JSON types a word row accepts. Values are not converted between numbers, booleans
// and text.
void TestRemoteBibleRepository::rowReadersDecide_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("accepted");
    // Holds the required fields apart from wordId, which each row adds for itself. A row therefore
    // differs from the accepted one in a single point, and the last row fails just because wordId
    // is missing.
    const QByteArray base = R"("corpusId":1,"bookId":1,"chapter":1,"verse":1,"wordNum":1,"originalWord":"a")";
    QTest::newRow("whole") << "{\"wordId\":1," + base + "}" << true;
    QTest::newRow("nulls are absent") << "{\"wordId\":1,\"gloss\":null,\"notes\":null," + base + "}" << true;
    // 1.0 is a real number in JSON and is refused for an id although its value is whole. The
    // frequency counts are more lenient and cut 7.9 down to 7.
    QTest::newRow("real for an integer") << "{\"wordId\":1.0," + base + "}" << false;
    QTest::newRow("number for a text") << "{\"wordId\":1,\"gloss\":5," + base + "}" << false;
    QTest::newRow("boolean for a text") << "{\"wordId\":1,\"gloss\":true," + base + "}" << false;
    QTest::newRow("list for a text") << "{\"wordId\":1,\"notes\":[\"x\"]," + base + "}" << false;
    QTest::newRow("required missing") << "{" + base + "}" << false;
}

void TestRemoteBibleRepository::rowReadersDecide()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, accepted);
    auto r = repo();
    m_server.respond("GET", "/api/v1/bible/books/1/chapters/1/verses/1/words", 200, "{\"words\":[" + word + "]}");
    // A bad field inside a word object raises RecordError and loses the whole list. An element
    // that is not an object at all is merely skipped, as with the 3 in the verseWords case of
    // operationCases().
    if (accepted)
        QCOMPARE(runTask(r.verseWords(1, 1, 1)).size(), size_t(1));
    else
        QVERIFY_THROWS_EXCEPTION(RecordError, runTask(r.verseWords(1, 1, 1)));
}

// Separates two failures that come before any HTTP status: a server that cannot be reached, and a
// configuration without a server address. Each has its own exception type, so neither is reported
// as a failed Bible request.
void TestRemoteBibleRepository::refusedServerIsNoInternetAccess()
{
    RemoteBibleRepository r(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl()));
    try {
        runTask(r.books());
        QFAIL("no failure");
    } catch (const ZYVNetworkException& e) {
        QCOMPARE(e.message(), QStringLiteral("No Internet Access."));
    }
    RemoteBibleRepository unconfigured(ZYVApiConfig(ZYVApiEnvironment::production, QString()));
    QVERIFY_THROWS_EXCEPTION(ServerNotConfiguredError, runTask(unconfigured.books()));
}

void TestRemoteBibleRepository::unsupportedOperationsFailAtOnce()
{
    auto r = repo();
    const int before = m_server.requestCount();
    // Far below the repository's default time-out of twelve seconds, so an operation that tried
    // the network and waited would not pass as an immediate refusal.
    constexpr auto kAtOnce = 200ms;
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported, runTask(r.verseWordById(1), kAtOnce));
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported, runTask(r.lexiconEntryById(1), kAtOnce));
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported, runTask(r.lxxLexiconEntries(5), kAtOnce));
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported, runTask(r.rizuzColorLexiconEntries(), kAtOnce));
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported, runTask(r.rootDetails(1), kAtOnce));
    // The callback needs a local database, which a repository behind HTTP does not have, so the
    // call is refused like the others.
    QVERIFY_THROWS_EXCEPTION(RemoteBibleRepositoryUnsupported,
                             runTask(r.runOnCorpus([](sql::Database&) { return 1; }), kAtOnce));
    // The macro checks the type of the exception but not its text, so one operation is repeated to
    // read the message. That it throws was already established above.
    try {
        runTask(r.lxxLexiconEntries(5), kAtOnce);
    } catch (const RemoteBibleRepositoryUnsupported& e) {
        QVERIFY(e.message().endsWith(QLatin1String(" is not available from the Bible API.")));
    }
    QCOMPARE(m_server.requestCount(), before);
}

void TestRemoteBibleRepository::fixedAnswers()
{
    auto r = repo();
    const int before = m_server.requestCount();
    // This operation returns nothing instead of throwing, so a caller can treat it as an answer
    // that is not available here.
    QVERIFY(!runTask(r.completeLexicalEntriesForStudyScope(sampleFilter()), 200ms));
    // The list of versions is built in: two entries in a fixed order, given without a request, as
    // the count below confirms.
    const auto versions = runTask(r.availableTextVersions());
    QCOMPARE(versions.size(), size_t(2));
    QCOMPARE(versions[0].versionId, QStringLiteral("mt"));
    QCOMPARE(versions[1].defaultColor.value_or(QString()), QStringLiteral("#8b1024"));
    QCOMPARE(m_server.requestCount(), before);

    // an empty list of source systems sends no parameter; the default timeout is twelve seconds
    m_server.respond("GET", "/api/v1/bible/morph-interpretations", 200, R"({"interpretations":"x"})");
    QVERIFY(runTask(r.morphInterpretations({})).empty());
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/bible/morph-interpretations"));
    QCOMPARE(r.timeout(), 12000ms);
    // a label of blanks is not sent; without a label in the answer the asked numbers make it
    m_server.respond("GET", "/api/v1/bible/reference/internal", 200, R"({"bookId":19,"chapter":23,"verse":1})");
    const auto ref = runTask(r.internalReferenceForEnglishReference(19, 23, 1, QStringLiteral("  ")));
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/bible/reference/internal?bookId=19&chapter=23&verse=1"));
    QCOMPARE(ref->label, QStringLiteral("19 23:1"));
    QVERIFY(!ref->versionId);
}

// Follows one search from the request body through a refined second search to a page, checking
// that the first snapshot's token turns up in both later requests.
void TestRemoteBibleRepository::searchSendsTheQueryAndRefines()
{
    auto r = repo();
    m_server.respond("POST", "/api/v1/bible/search-results", 200, R"({"token":"t/1","total":12,"distinctStrongs":1})");
    SearchQuery q = searchFor(QStringLiteral("in the beginning"), SearchMode::words);
    q.bibleField = BibleSearchField::translation;
    q.options.matchMode = BibleSearchMatchMode::everyWord;
    q.options.patternMode = BibleSearchPatternMode::plain;
    // The end verse is set without an end book or chapter, and only the bounds that are set appear
    // in the body below.
    q.options.startBookId = 1;
    q.options.endVerse = 3;
    q.options.distinctStrongs = true;
    q.options.limit = 500;
    auto first = runTask(r.searchResults(q, nullptr));
    // Mode and query come from the request and are kept in the snapshot, as the answer contains
    // only the token, the total and the flag.
    QCOMPARE(first->mode(), SearchMode::words);
    QCOMPARE(first->query(), q.query);
    QCOMPARE(first->total(), 12);
    QVERIFY(!first->distinctStrongs());   // only the JSON value true counts
    const json sent = json::parse(m_server.requests().back().body.toStdString());
    // The whole body is compared as text, so the order of the keys matters too. Option values
    // travel as strings, even numbers and booleans, and the limit of 500 is cut to 100.
    QCOMPARE(QString::fromStdString(sent.dump()),
             QStringLiteral(R"({"mode":"words","query":"in the beginning","field":"translation","options":{"matchMode":"everyWord",)"
                            R"("patternMode":"plain","wordStart":"false","wordEnd":"false","startBookId":"1","endVerse":"3",)"
                            R"("distinctStrongs":"true","limit":"100"}})"));

    m_server.respond("POST", "/api/v1/bible/search-results", 200, R"({"token":"t2","total":3,"distinctStrongs":true})");
    SearchQuery lexicon = searchFor(QStringLiteral("god"), SearchMode::lexicon);
    lexicon.lexiconField = LexiconSearchField::definition;
    // Passing the first snapshot makes this a search within its results: its token goes out
    // unchanged as within. In the JSON body the slash of t/1 needs no encoding, unlike in the path
    // further down.
    auto refined = runTask(r.searchResults(lexicon, first));
    QVERIFY(refined->distinctStrongs());
    const json within = json::parse(m_server.requests().back().body.toStdString());
    QCOMPARE(within.at("within").get<std::string>(), std::string("t/1"));
    QCOMPARE(within.at("field").get<std::string>(), std::string("definition"));
    QVERIFY(!within.at("options").contains("distinctStrongs"));

    // the result token is one path segment of the page request
    m_server.respond("GET", "/api/v1/bible/search-results/t/1", 200, R"({"results":[]})");
    // The argument is an offset, sent on even though 200 lies beyond the total of 12. The fake
    // server finds the answer under the decoded path, while its log keeps the target as it was
    // sent, with %2F.
    QVERIFY(runTask(first->page(200)).words.empty());
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/bible/search-results/t%2F1?offset=200&limit=100"));
}

// Three searches must be refused before a request goes out: one within a disposed snapshot, one
// within a snapshot from another repository, and one whose task is already cancelled.
void TestRemoteBibleRepository::searchRefusesUnusableSnapshots()
{
    auto r = repo();
    auto other = repo();
    m_server.respond("POST", "/api/v1/bible/search-results", 200, R"({"token":"t","total":1})");
    auto disposed = runTask(r.searchResults(searchFor(QStringLiteral("a")), nullptr));
    runTask(disposed->dispose());
    // Disposing a second time must go through without an error.
    runTask(disposed->dispose());
    auto foreign = runTask(other.searchResults(searchFor(QStringLiteral("a")), nullptr));
    // The mark is taken after the set-up, since creating and disposing the snapshots may itself
    // send requests.
    const int before = m_server.requestCount();
    // Both cases give the same message, so a caller does not learn whether the snapshot was closed
    // or belongs to another repository.
    for (const auto& previous : {disposed, foreign}) {
        try {
            runTask(r.searchResults(searchFor(QStringLiteral("b")), previous));
            QFAIL("no failure");
        } catch (const SearchStateError& e) {
            QCOMPARE(e.message(), QStringLiteral("Previous results are no longer available."));
        }
    }
    SearchTask cancelled;
    cancelled.cancel();
    // The task object lives on the stack, so the shared pointer gets a deleter that does nothing;
    // the usual one would call delete on it. This works because runTask ends before the object
    // goes out of scope.
    QVERIFY_THROWS_EXCEPTION(SearchStateError,
                             runTask(r.searchResults(searchFor(QStringLiteral("b")), nullptr,
                                                     std::shared_ptr<SearchTask>(&cancelled, [](SearchTask*) {}))));
    QCOMPARE(m_server.requestCount(), before);
}

// Each search mode has its own shape of result row. The mode is stored as an int so that the
// column needs no registered enum type, and pages() casts it back.
void TestRemoteBibleRepository::pages_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("results");
    QTest::addColumn<QString>("expected");
    // The second verse has neither score nor text and must come out with 0 and an empty text,
    // hence the closing slash in Gen 1:2/0/.
    QTest::newRow("verses") << int(SearchMode::verses)
                            << QByteArray(R"([{"verseId":5,"corpusId":1,"bookId":1,"chapter":1,"verse":1,"bookName":"Genesis",)"
                                          R"("bookAbbrev":"Gen","webText":"In the beginning","kjvText":null,"score":4},)"
                                          R"({"verseId":6,"corpusId":1,"bookId":1,"chapter":1,"verse":2,"bookName":"Genesis","bookAbbrev":"Gen"}])")
                            << QStringLiteral("Gen 1:1/4/In the beginning;Gen 1:2/0/");
    // The word is nested under its own key, with the book names beside it; the reference John 1:1
    // is put together from both parts.
    QTest::newRow("words") << int(SearchMode::words)
                           << QByteArray(R"([{"word":{"wordId":9,"corpusId":2,"bookId":43,"chapter":1,"verse":1,"wordNum":1,)"
                                         R"("originalWord":"Ἐν"},"bookName":"John","bookAbbrev":"John"}])")
                           << QStringLiteral("John 1:1/9");
    QTest::newRow("lexicon") << int(SearchMode::lexicon)
                             << QByteArray(R"([{"lexiconId":1,"corpusId":2,"dstr":"G2316"}])") << QStringLiteral("G2316");
}

void TestRemoteBibleRepository::pages()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, results);
    QFETCH(QString, expected);
    auto r = repo();
    m_server.respond("POST", "/api/v1/bible/search-results", 200, R"({"token":"p","total":2})");
    m_server.respond("GET", "/api/v1/bible/search-results/p", 200, "{\"results\":" + results + "}");
    SearchQuery q = searchFor(QStringLiteral("x"), SearchMode(mode));
    // The snapshot returned by the inner call is a temporary that lives until the end of this
    // statement, so it is still there while the page is fetched.
    const auto page = runTask(runTask(r.searchResults(q, nullptr))->page());
    QStringList got;
    // The three lists are written one after another into the same text, so a row that landed in
    // the wrong list, or in two of them, would change the result.
    for (const auto& v : page.verses)
        got << QStringLiteral("%1/%2/%3").arg(v.referenceText()).arg(v.score).arg(v.webText);
    for (const auto& w : page.words)
        got << QStringLiteral("%1/%2").arg(w.referenceText()).arg(w.word.wordId);
    for (const auto& e : page.lexicon)
        got << e.dstr;
    QCOMPARE(got.join(QLatin1Char(';')), expected);
    // Without arguments a page starts at offset 0 and asks for 100 rows.
    QCOMPARE(target(m_server.requests().back()), QStringLiteral("/bible/search-results/p?offset=0&limit=100"));
}

// Runs one snapshot through a bad argument, malformed answers, an expired search and finally
// disposal. The snapshot stays usable after the failed pages, since each later call still reaches
// its own error.
void TestRemoteBibleRepository::pageFailures()
{
    auto r = repo();
    m_server.respond("POST", "/api/v1/bible/search-results", 200, R"({"token":"f","total":2})");
    auto snapshot = runTask(r.searchResults(searchFor(QStringLiteral("x"), SearchMode::words), nullptr));
    const int before = m_server.requestCount();
    try {
        // A negative offset is refused before a request is sent, which the count below confirms.
        runTask(snapshot->page(-1));
        QFAIL("no failure");
    } catch (const SearchArgumentError& e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid results page"));
    }
    QCOMPARE(m_server.requestCount(), before);

    // Pages are read strictly: an element that is not an object, such as the 3, fails the whole
    // page, where the lists in operationCases() would just skip it. The last answer is complete
    // except that the abbreviation is a number.
    const std::pair<const char*, const char*> malformed[] = {
        {"not a list", R"({"results":{}})"},
        {"entry not an object", R"({"results":[3]})"},
        {"word missing", R"({"results":[{"bookName":"John","bookAbbrev":"John"}]})"},
        {"abbreviation not text", R"({"results":[{"word":{"wordId":9,"corpusId":2,"bookId":43,"chapter":1,"verse":1,)"
                                  R"("wordNum":1,"originalWord":"Ἐν"},"bookName":"John","bookAbbrev":43}]})"},
    };
    for (const auto& [what, answer] : malformed) {
        m_server.respond("GET", "/api/v1/bible/search-results/f", 200, answer);
        QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(snapshot->page(0)));
    }
    m_server.respond("GET", "/api/v1/bible/search-results/f", 410, "{}");
    expectFailure(snapshot->page(0),
                  QStringLiteral("Previous results expired or Bible data changed. Turn off Within results and search again."), 410);

    // Once closed, the snapshot gives a state error of its own, although the route is still
    // registered with the 410 answer from above.
    runTask(snapshot->dispose());
    try {
        runTask(snapshot->page(0));
        QFAIL("no failure");
    } catch (const SearchStateError& e) {
        QCOMPARE(e.message(), QStringLiteral("These results have been closed."));
    }
}

namespace {

// The server's JSON for local records, every field the row maps read.
template <typename T>
json opt(const std::optional<T>& v)
{
    // An absent value is written as null and its key stays in the object. The row readers take
    // null as absent, so nothing is lost on the way back.
    if (!v)
        return nullptr;
    // The JSON type cannot take a QString directly, so text is converted to UTF-8 first. if
    // constexpr drops the branch that does not fit T, which would not compile for it.
    if constexpr (std::is_same_v<T, QString>)
        return v->toStdString();
    else
        return *v;
}

// Records are compared through their JSON text, so a mismatch prints both versions in full. Both
// sides pass through the same toJson, which gives their keys the same order.
QString dumped(const json& j) { return QString::fromStdString(j.dump()); }

// Serves both as the server's answer and as the basis of the comparison. A field left out here is
// neither sent nor compared, so a new field of the record has to be added for the round trip to
// cover it.
json toJson(const VerseWord& w)
{
    return {{"wordId", w.wordId}, {"corpusId", w.corpusId}, {"bookId", w.bookId}, {"chapter", w.chapter},
            {"verse", w.verse}, {"wordNum", w.wordNum}, {"originalWord", w.originalWord.toStdString()},
            {"webFragment", opt(w.webFragment)}, {"ketiv", opt(w.ketiv)}, {"transliteration", opt(w.transliteration)},
            {"ketivTransliteration", opt(w.ketivTransliteration)}, {"notes", opt(w.notes)},
            {"strongsKey", opt(w.strongsKey)}, {"gloss", opt(w.gloss)}, {"morphology", opt(w.morphology)},
            {"englishRef", opt(w.englishRef)}};
}

json toJson(const std::vector<VerseWord>& words)
{
    // Starting from an array makes an empty list come out as [], whereas a plain json value would
    // come out as null.
    json out = json::array();
    for (const auto& w : words)
        out.push_back(toJson(w));
    return out;
}

json toJson(const LexiconEntry& e)
{
    return {{"lexiconId", e.lexiconId}, {"corpusId", e.corpusId}, {"dstr", e.dstr.toStdString()},
            {"dstrFreq", opt(e.dstrFreq)}, {"eStrong", opt(e.eStrong)}, {"lemma", opt(e.lemma)},
            {"transliteration", opt(e.transliteration)}, {"morphology", opt(e.morphology)}, {"gloss", opt(e.gloss)},
            {"entryHtml", opt(e.entryHtml)}, {"root", opt(e.root)}, {"synPattern", opt(e.synPattern)},
            {"diaPattern", opt(e.diaPattern)}, {"lxx", opt(e.lxx)}};
}

json toJson(const StrongsSummary& s)
{
    return {{"strongsKey", s.strongsKey.toStdString()}, {"corpusId", s.corpusId}, {"totalFrequency", s.totalFrequency},
            {"lemma", opt(s.lemma)}, {"transliteration", opt(s.transliteration)}, {"gloss", opt(s.gloss)},
            {"root", opt(s.root)}, {"synPattern", opt(s.synPattern)}, {"diaPattern", opt(s.diaPattern)}};
}

json toJson(const StrongsForm& f)
{
    // The references are nested inside their form, so a round trip of the details also covers the
    // inner list and its order.
    json refs = json::array();
    for (const auto& r : f.refs)
        refs.push_back({{"bookId", r.bookId}, {"chapter", r.chapter}, {"verse", r.verse},
                        {"refText", r.refText.toStdString()}, {"occurrenceCountInVerse", r.occurrenceCountInVerse}});
    return {{"formId", f.formId}, {"formText", f.formText.toStdString()}, {"transliteration", opt(f.transliteration)},
            {"morphology", opt(f.morphology)}, {"frequency", f.frequency}, {"refs", refs}};
}

json toJson(const std::vector<ChapterVerseWords>& verses)
{
    json out = json::array();
    for (const auto& v : verses)
        out.push_back({{"bookId", v.bookId}, {"chapter", v.chapter}, {"verse", v.verse}, {"words", toJson(v.words)}});
    return out;
}

json toJson(const StrongsDetails& d)
{
    json forms = json::array();
    for (const auto& f : d.forms)
        forms.push_back(toJson(f));
    return {{"summary", toJson(d.summary)}, {"forms", forms}};
}

} // namespace

// Reads records through the local repository, serves them as JSON from the fake server and expects
// the remote repository to return the same records. The strongs summaries also show how a long
// list of keys is split to keep the URL short enough.
void TestRemoteBibleRepository::realCorpusRoundTrip()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
    // The worker is shared between the local repository and the direct query further down, so both
    // use one connection.
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The repository expects a connection that is still pending, so the finished worker is wrapped
    // in a coroutine that returns it at once. It is passed as a parameter, which is kept in the
    // coroutine's frame; a capture would be lost with the temporary lambda.
    BibleRepository local(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));

    const auto genesis = runTask(local.verseWords(1, 1, 1));
    const auto john = runTask(local.verseWords(43, 1, 1));
    const auto psalm = runTask(local.chapterVerseWords(27, 119));
    const auto elohim = runTask(local.lexiconByDstr(QStringLiteral("H430")));
    const auto theos = runTask(local.strongsDetails(QStringLiteral("G2316")));
    // The code below dereferences elohim and theos, so this check has to come first. The psalm
    // must have its 176 verses, which makes it the large answer of this case.
    QVERIFY(!genesis.empty() && !john.empty() && psalm.size() == 176 && elohim && theos && !theos->forms.empty());

    QStringList keys;
    // Keys of exactly six characters make the length of the URL predictable, and 801 of them are
    // one more than fits in the first request.
    for (const auto& row : runTask(worker->run([](sql::Database& db) {
             return db.query(QStringLiteral("SELECT strongs_key FROM strongs_summary WHERE length(strongs_key) = 6 "
                                            "ORDER BY strongs_key LIMIT 801"));
         })))
        keys << row.text(QStringLiteral("strongs_key"));
    QCOMPARE(keys.size(), 801);
    const auto summaries = runTask(local.strongsSummariesFor(keys));
    QCOMPARE(summaries.size(), 801);
    // The handler stays registered on the server after this slot ends, so it shares ownership of
    // the map. The map is filled before the handler is registered and only read after that.
    auto byKey = std::make_shared<std::map<std::string, json>>();
    for (auto it = summaries.begin(); it != summaries.end(); ++it)
        (*byKey)[it.key().toStdString()] = toJson(it.value());

    m_server.respond("GET", "/api/v1/bible/books/1/chapters/1/verses/1/words", 200, body({{"words", toJson(genesis)}}));
    m_server.respond("GET", "/api/v1/bible/books/43/chapters/1/verses/1/words", 200, body({{"words", toJson(john)}}));
    m_server.respond("GET", "/api/v1/bible/books/27/chapters/119/words", 200, body({{"verses", toJson(psalm)}}));
    m_server.respond("GET", "/api/v1/lexicon/H430", 200, body(toJson(elohim->entry)));
    m_server.respond("GET", "/api/v1/bible/strongs/G2316/details", 200, body(toJson(*theos)));
    m_server.on("GET", "/api/v1/bible/strongs/summaries", [byKey](const httplib::Request& req, httplib::Response& res) {
        // Stands in for a server that refuses long URLs: sending the 801 keys in one request has
        // to stay within this limit or the call fails.
        if (req.target.size() > 8192) {
            res.status = 414;
            return;
        }
        json list = json::array();
        // The parameter arrives decoded, so the %2C separators are plain commas again. A key
        // without a summary is left out of the answer.
        for (const auto& key : QString::fromStdString(req.get_param_value("keys")).split(QLatin1Char(',')))
            if (auto it = byKey->find(key.toStdString()); it != byKey->end())
                list.push_back(it->second);
        res.set_content(json{{"summaries", list}}.dump(), "application/json");
    });

    // Whole chapters and 800 summaries cross the loopback here: on a busy machine that outlasts the
    // app's request time-out, and this case is about what arrives, not how fast.
    const auto wait = std::chrono::seconds(120);
    // The wait is given to the repository and to runTask as well, because a longer limit in one
    // does not lift the limit of the other.
    RemoteBibleRepository remote(ZYVApiConfig::forBaseUrl(m_server.baseUrl()), wait);
    QCOMPARE(dumped(toJson(runTask(remote.verseWords(1, 1, 1), wait))), dumped(toJson(genesis)));
    QCOMPARE(dumped(toJson(runTask(remote.verseWords(43, 1, 1), wait))), dumped(toJson(john)));
    QCOMPARE(dumped(toJson(runTask(remote.chapterVerseWords(27, 119), wait))), dumped(toJson(psalm)));
    const auto lookup = runTask(remote.lexiconByDstr(QStringLiteral("H430")), wait);
    QVERIFY(lookup);
    QCOMPARE(dumped(toJson(lookup->entry)), dumped(toJson(elohim->entry)));
    // These two are set by the repository and are not part of the served entry, so they show that
    // the remote lookup draws the same conclusion as the local one.
    QCOMPARE(lookup->requestedKey, elohim->requestedKey);
    QCOMPARE(lookup->isFallback, elohim->isFallback);
    QCOMPARE(dumped(toJson(*runTask(remote.strongsDetails(QStringLiteral("G2316")), wait))), dumped(toJson(*theos)));

    const int before = m_server.requestCount();
    const auto remoteSummaries = runTask(remote.strongsSummariesFor(keys), wait);
    const auto log = m_server.requests();
    // 800 keys go in the first request and the last one in the second.
    QCOMPARE(int(log.size()) - before, 2);
    // 800 keys of six characters take 4800, the 799 encoded commas 2397 and the path with its
    // parameter name 37, in all 7234. The lower bound shows that batches are not needlessly small.
    QVERIFY(log[size_t(before)].target.size() > 7000 && log[size_t(before)].target.size() < 8192);
    QVERIFY(log[size_t(before)].target.contains(QLatin1String("%2C")));
    QCOMPARE(remoteSummaries.size(), summaries.size());
    // A missing key would give a default record from value(), whose JSON differs from the local
    // one, so the loop also catches a summary filed under the wrong key.
    for (auto it = summaries.begin(); it != summaries.end(); ++it)
        QCOMPARE(dumped(toJson(remoteSummaries.value(it.key()))), dumped(toJson(it.value())));
}

ZYV_TEST_MAIN(TestRemoteBibleRepository)
#include "tst_remote_bible_repository.moc"
