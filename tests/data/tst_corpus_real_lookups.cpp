/*
 * Runs repository lookups against a built corpus and checks them against known facts of the text,
 * such as the words of Genesis 1:1 and the length of Psalm 119. initTestCase finds the file
 * through ZYV_DATA_DIR and opens it read-only behind the repository that the lookups share. If the
 * file is absent, its QSKIP makes Qt Test skip the other test functions too, so none of them meets
 * a null repository. Hebrew words are compared by their consonants, so pointing and accents don't
 * matter.
 */
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "utils/strongs_keys.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace zyv;
using zyv::test::runTask;

namespace {

// An unset or empty variable and a path that is no regular file both give a null string, which the
// caller tests with isEmpty.
QString realCorpusPath()
{
    const QString dir = qEnvironmentVariable("ZYV_DATA_DIR");
    if (dir.isEmpty())
        return QString();
    const QString path = QDir(dir).filePath(QLatin1String(AppDatabase::kAssetDatabase));
    return QFileInfo(path).isFile() ? path : QString();
}

// Letters only: points, accents and the builder's segment marks removed.
QString consonants(const QString& word)
{
    // U+05D0 to U+05EA runs from alef to tav and includes the final letter forms, so the ץ of הארץ
    // is kept. Vowel points and accents lie below that range. A Greek word gives an empty string.
    QString out;
    for (const QChar c : word) {
        if (c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA)
            out.append(c);
    }
    return out;
}

bool anyKeyHasNumber(const std::vector<VerseWord>& words, const QString& number)
{
    // The number must stand alone between non-digits, with leading zeros allowed: 430 is found in
    // H430, H0430 and H430G, but not in H1430 or H4300. It goes into the pattern unescaped, so
    // callers must pass plain digits.
    const QRegularExpression re(QStringLiteral("(^|[^0-9])0*%1([^0-9]|$)").arg(number));
    for (const auto& w : words) {
        if (w.strongsKey && re.match(*w.strongsKey).hasMatch())
            return true;
    }
    return false;
}

} // namespace

class TestCorpusRealLookups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passesTheOpeningProbe();
    void genesis1v1();
    void psalm119();
    void john1v1();
    void lexiconAndFamilies();

private:
    QString m_path;
    std::unique_ptr<BibleRepository> m_repo;
};

void TestCorpusRealLookups::initTestCase()
{
    m_path = realCorpusPath();
    // QSKIP returns from this function, so the open below runs only with a file that exists.
    if (m_path.isEmpty())
        QSKIP("The real corpus is not built ($ZYV_DATA_DIR/assets/db/zyv.sqlite is absent); run zyv-corpus-build first.");
    auto worker = std::make_shared<DbWorker>(sql::Database::open(m_path, {sql::OpenMode::ReadOnly}));
    m_repo = std::make_unique<BibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
}

void TestCorpusRealLookups::passesTheOpeningProbe()
{
    QVERIFY2(!AppDatabase::needsAssetRefresh(m_path, false), "the built corpus lacks tables or columns this build reads");
}

void TestCorpusRealLookups::genesis1v1()
{
    const auto words = runTask(m_repo->verseWords(1, 1, 1));
    QCOMPARE(words.size(), size_t(7));
    QCOMPARE(consonants(words.front().originalWord), QStringLiteral("בראשית"));
    QCOMPARE(consonants(words.back().originalWord), QStringLiteral("הארץ"));
    // Six numbers cover the seven words, because 853 belongs to both את and ואת.
    for (const char* number : {"7225", "1254", "430", "853", "8064", "776"})
        QVERIFY2(anyKeyHasNumber(words, QLatin1String(number)), number);
    const auto byId = runTask(m_repo->verseWordById(words.front().wordId));
    QVERIFY(byId);
    QCOMPARE(byId->originalWord, words.front().originalWord);
}

void TestCorpusRealLookups::psalm119()
{
    // Psalms is book 27 here, not 19 as in English Bibles: in the Hebrew order it follows the five
    // books of the Torah and the 21 of the Prophets.
    const auto chapter = runTask(m_repo->chapterVerseWords(27, 119));
    // The psalm has 22 stanzas of 8 verses, 176 in all. Checking the size first keeps front() and
    // back() off an empty list.
    QCOMPARE(chapter.size(), size_t(176));
    QCOMPARE(chapter.front().verse, 1);
    QCOMPARE(chapter.back().verse, 176);
    QCOMPARE(consonants(chapter.front().words.front().originalWord), QStringLiteral("אשרי"));
    QCOMPARE(runTask(m_repo->verses(27, 119)).size(), size_t(176));
    const auto books = runTask(m_repo->books());
    QCOMPARE(books.size(), size_t(66));
}

void TestCorpusRealLookups::john1v1()
{
    const auto words = runTask(m_repo->verseWords(43, 1, 1));
    QCOMPARE(words.size(), size_t(17));
    QCOMPARE(words.front().originalWord, QStringLiteral("Ἐν"));
    int logos = 0;
    for (const auto& w : words)
        logos += strongsFamilyKey(w.strongsKey) == QStringLiteral("G3056") ? 1 : 0;
    // λόγος is the 5th, 8th and 17th word of the verse.
    QCOMPARE(logos, 3);
    const auto ref = runTask(m_repo->internalReferenceForEnglishReference(43, 1, 1));
    QVERIFY(ref);
    QCOMPARE(ref->verse, 1);
}

void TestCorpusRealLookups::lexiconAndFamilies()
{
    const auto god = runTask(m_repo->lexiconByDstr(QStringLiteral("H430")));
    QVERIFY(god);
    // A missing gloss becomes an empty string, which fails the check instead of dereferencing an
    // empty optional. The gloss found is printed on failure.
    QVERIFY2(god->entry.gloss.value_or(QString()).contains(QStringLiteral("God"), Qt::CaseInsensitive),
             qPrintable(god->entry.gloss.value_or(QString())));
    // A lower-case letter must still reach the real entry, hence the isFallback check below.
    const auto word = runTask(m_repo->lexiconByDstr(QStringLiteral("g3056")));
    QVERIFY(word);
    QVERIFY(!word->isFallback);
    QVERIFY(word->entry.gloss.value_or(QString()).contains(QStringLiteral("word"), Qt::CaseInsensitive));
    // A bare number with no language letter must find entries as well.
    QVERIFY(!runTask(m_repo->lexiconEntriesForStrongKey(QStringLiteral("430"))).empty());

    const auto details = runTask(m_repo->strongsDetails(QStringLiteral("H430")));
    QVERIFY(details);
    QVERIFY2(details->summary.totalFrequency > 2000, qPrintable(QString::number(details->summary.totalFrequency)));
    QVERIFY(!details->forms.empty());
    const auto summaries = runTask(m_repo->strongsSummariesFor({QStringLiteral("G3056"), QStringLiteral("G2316")}));
    QCOMPARE(summaries.size(), 2);
    const auto versions = runTask(m_repo->availableTextVersions());
    QVERIFY(versions.size() >= 2);
}

ZYV_TEST_MAIN(TestCorpusRealLookups)
#include "tst_corpus_real_lookups.moc"
