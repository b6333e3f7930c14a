/*
 * Checks that a binary census of morphology sources loads only in its pinned form and then
 * recognises only descriptors whose digest it holds under the given key. A synthetic census with
 * the pinned section sizes is built once in memory, with real digests only in the first and last
 * record of each section. The refusal test alters copies of it, the match test looks up keys and
 * changed descriptors in it, and another test fixes the JSON text that is hashed. Since digests
 * cover that text, changing a descriptor's field order or encoding invalidates the stored ones.
 * The last test runs the shipped asset against the built corpus.
 */
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_source_identities.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>
#include <QtEndian>

using namespace zyv;

namespace {

// The step of two leaves an odd key between neighbours, such as 1001, which the gap row looks up.
constexpr uint32_t kFirstKey = 1000;   // keys of a test section: 1000, 1002, 1004, …

// The baseline that other tests copy and alter. One text field is left unset and appears as null
// at index 8 of the descriptor.
VerseWord hebrewWord()
{
    VerseWord w;
    w.wordId = kFirstKey;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = 2;
    w.originalWord = QStringLiteral("בָּרָא");
    w.morphology = QStringLiteral("HVqp3ms");
    w.strongsKey = QStringLiteral("H1254a");
    return w;
}

LexiconEntry greekEntry()
{
    LexiconEntry e;
    e.lexiconId = kFirstKey;
    e.corpusId = 2;
    e.dstr = QStringLiteral("G3056");
    e.lemma = QStringLiteral("λόγος");
    e.morphology = QStringLiteral("G:N-M");
    return e;
}

// The descriptor stored under the first and the last key of each section.
json storedDescriptor(int section, uint32_t key)
{
    // The order must follow DikDukSourceIdentities::sections(): words at 0 and 1, lexicon entries
    // at 2 and 3, which the branch below relies on.
    static const char* names[] = {"OT_WORD", "NT_WORD", "OT_LEXICON", "NT_LEXICON"};
    const QString system = QLatin1String(names[section]);
    if (section < 2) {
        VerseWord w = hebrewWord();
        w.wordId = key;
        if (section == 1)
            w.originalWord = QStringLiteral("λόγος\t");   // a text with a tab
        return DikDukSourceIdentities::wordDescriptor(system, w);
    }
    // Both lexicon sections reuse the same Greek entry, so at equal keys their descriptors differ
    // only in the system name.
    LexiconEntry e = greekEntry();
    e.lexiconId = key;
    return DikDukSourceIdentities::lexicalDescriptor(system, e);
}

// Keys rise by two, so a section of 11035 records ends at 1000 + 2 × 11034 = 23068.
uint32_t lastKeyOf(int section)
{
    return kFirstKey + 2 * (DikDukSourceIdentities::sections()[size_t(section)].second - 1);
}

// A whole census of the pinned size, every section with keys counting by two from kFirstKey.
QByteArray testCensus()
{
    // Filled with zeros, so a record that is not given a digest below keeps an all-zero one. The
    // size must equal the header plus 36 bytes for each record of all sections, because the writes
    // below are not bounds-checked.
    QByteArray bytes(DikDukSourceIdentities::kByteCount, '\0');
    char* at = bytes.data();
    std::memcpy(at, "ZYVMORPH1", 9);
    // Records start after the 9-byte magic and four 32-bit counts: 9 + 4 × 4 = 25.
    qsizetype offset = 25;
    for (int s = 0; s < 4; ++s) {
        const uint32_t count = DikDukSourceIdentities::sections()[size_t(s)].second;
        qToLittleEndian<uint32_t>(count, at + 9 + 4 * s);
        // The offset runs on across sections, leaving no gap between them. A record is a 4-byte
        // little-endian key followed by a 32-byte digest.
        for (uint32_t i = 0; i < count; ++i, offset += 36) {
            const uint32_t key = kFirstKey + 2 * i;
            qToLittleEndian<uint32_t>(key, at + offset);
            // Hashing only the two ends keeps the build quick and leaves the records between them
            // as keys whose digest fits no descriptor used here.
            if (i == 0 || i == count - 1) {
                const QByteArray digest = DikDukSourceIdentities::descriptorDigest(storedDescriptor(s, key));
                std::memcpy(at + offset + 4, digest.constData(), 32);
            }
        }
    }
    return bytes;
}

// Built on first use and then shared by the tests, as the census is many megabytes long.
const QByteArray& sharedCensus()
{
    static const QByteArray bytes = testCensus();
    return bytes;
}

// Passes the digest of these very bytes as the pin, since the synthetic census cannot have the
// digest of the shipped asset.
DikDukSourceIdentities loadedTestCensus()
{
    const QByteArray& bytes = sharedCensus();
    return DikDukSourceIdentities::fromBytes(bytes, crypto::sha256Hex(bytes), &crypto::sha256Hex);
}

} // namespace

class TestDikDukSourceIdentities : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void matches_data();
    void matches();
    void canonicalText();
    void realAssets();
};

// The hashes column shows the order of the checks: a wrong size is refused before hashing (0
// calls), while a wrong digest, magic or count is found after exactly one.
void TestDikDukSourceIdentities::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("hashes");

    QTest::newRow("one byte more") << "append" << "Unpinned Morphology source identities" << 0;
    QTest::newRow("one byte less") << "chop" << "Unpinned Morphology source identities" << 0;
    QTest::newRow("another digest") << "unpin" << "Unpinned Morphology source identities" << 1;
    QTest::newRow("another magic") << "magic" << "Unsupported Morphology source index" << 1;
    QTest::newRow("our corpus's own count") << "count" << "Invalid Morphology source census" << 1;
    QTest::newRow("the pinned census") << "" << "" << 1;
}

void TestDikDukSourceIdentities::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    QFETCH(int, hashes);

    // QByteArray shares its data until written to, so the changes below detach this copy and leave
    // the shared census intact.
    QByteArray bytes = sharedCensus();
    if (change == u"append")
        bytes.append('\0');
    else if (change == u"chop")
        bytes.chop(1);
    else if (change == u"magic")
        bytes[8] = '2';
    else if (change == u"count")
        qToLittleEndian<uint32_t>(305507u, bytes.data() + 9);   // the real OT word count, unpadded
    // Computed after the change, so that the altered magic and count get past the digest check and
    // reach the check they are meant for.
    const QString pin = change == u"unpin" ? QString(64, u'0') : crypto::sha256Hex(bytes);
    int calls = 0;
    const auto counting = [&](const QByteArray& data) {
        ++calls;
        return crypto::sha256Hex(data);
    };
    // Stays empty when nothing is thrown, which is what the row for the pinned census expects in
    // its error column.
    QString got;
    try {
        const auto census = DikDukSourceIdentities::fromBytes(bytes, pin, counting);
        QCOMPARE(census.systems().size(), size_t(4));
        QCOMPARE(census.systems()[1].first, QStringLiteral("NT_WORD"));
        // The second section begins after the header and the 305652 records of the first: 25 + 36
        // × 305652 = 11003497.
        QCOMPARE(census.systems()[1].second.first, qsizetype(11003497));
        QCOMPARE(census.systems()[3].second, std::make_pair(qsizetype(16539505), qsizetype(11035)));
    } catch (const ScoringFormatError& e) {
        got = e.message();
    }
    QCOMPARE(got, error);
    QCOMPARE(calls, hashes);
}

// The system column is what the lookup asks for, and section says whose descriptor is presented;
// they differ only in the last two rows.
void TestDikDukSourceIdentities::matches_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<int>("section");   // whose stored descriptor is asked
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("found");

    const char* systems[] = {"OT_WORD", "NT_WORD", "OT_LEXICON", "NT_LEXICON"};
    for (int s = 0; s < 4; ++s) {
        QTest::addRow("%s first", systems[s]) << systems[s] << s << "first" << "" << true;
        QTest::addRow("%s last", systems[s]) << systems[s] << s << "last" << "" << true;
        QTest::addRow("%s below the first", systems[s]) << systems[s] << s << "below" << "" << false;
        QTest::addRow("%s above the last", systems[s]) << systems[s] << s << "above" << "" << false;
    }
    QTest::newRow("a key between records") << "OT_WORD" << 0 << "gap" << "" << false;
    // Key 1002 exists, but its record was left without a real digest, so finding the key alone
    // must not be enough.
    QTest::newRow("a record with another digest") << "OT_WORD" << 0 << "middle" << "" << false;
    QTest::newRow("an added space") << "OT_WORD" << 0 << "first" << "space" << false;
    QTest::newRow("empty text for null") << "OT_WORD" << 0 << "first" << "ketiv" << false;
    QTest::newRow("another Strong's key") << "OT_WORD" << 0 << "first" << "strongs" << false;
    QTest::newRow("the tab escaped, not dropped") << "NT_WORD" << 1 << "first" << "tab" << false;
    QTest::newRow("another section's descriptor") << "OT_WORD" << 1 << "first" << "" << false;
    QTest::newRow("LXX_WORD") << "LXX_WORD" << 0 << "first" << "" << false;
}

void TestDikDukSourceIdentities::matches()
{
    QFETCH(QString, system);
    QFETCH(int, section);
    QFETCH(QString, where);
    QFETCH(QString, change);
    QFETCH(bool, found);

    // Static because this function runs once per row, and loading hashes the whole census.
    static const DikDukSourceIdentities census = loadedTestCensus();
    uint32_t key = kFirstKey;
    if (where == u"last" || where == u"above")
        key = lastKeyOf(section);
    if (where == u"below")
        key = kFirstKey - 2;
    else if (where == u"above")
        key += 2;
    else if (where == u"gap")
        key = kFirstKey + 1;
    else if (where == u"middle")
        key = kFirstKey + 2;
    json descriptor = storedDescriptor(section, key);
    // A missing key is asked with the descriptor stored under 1000. For 998 and 1001, a search
    // that settled on the neighbouring record would then match and fail the row.
    if (where == u"below" || where == u"above" || where == u"gap" || where == u"middle")
        descriptor = storedDescriptor(section, where == u"middle" ? key : kFirstKey);
    // Positions in the word descriptor: 7 is the original text, 8 the unset field that is normally
    // null, 10 the Strong's key. Each change alters one value while the key stays valid.
    if (change == u"space")
        descriptor[7] = jsonText(QStringLiteral("בָּרָא "));
    else if (change == u"ketiv")
        descriptor[8] = "";
    else if (change == u"strongs")
        descriptor[10] = "H1254b";
    else if (change == u"tab")
        descriptor[7] = jsonText(QStringLiteral("λόγος"));
    QCOMPARE(census.matches(system, key, descriptor), found);
}

void TestDikDukSourceIdentities::canonicalText()
{
    VerseWord w = hebrewWord();
    w.originalWord = QStringLiteral("λόγος\tבָּרָא\x01");
    const json d = DikDukSourceIdentities::wordDescriptor(QStringLiteral("OT_WORD"), w);
    const QString text = QStringLiteral(R"(["OT_WORD",1000,1,1,1,1,2,"λόγος\tבָּרָא\u0001",null,"HVqp3ms","H1254a"])");
    QCOMPARE(encodeScoringJson(d), text);
    // The digest is taken over the UTF-8 bytes of the encoded text.
    QCOMPARE(DikDukSourceIdentities::descriptorDigest(d), crypto::sha256(text.toUtf8()));
    const json l = DikDukSourceIdentities::lexicalDescriptor(QStringLiteral("NT_LEXICON"), greekEntry());
    QCOMPARE(encodeScoringJson(l), QStringLiteral(R"(["NT_LEXICON",1000,2,"G3056","λόγος","G:N-M"])"));
}

void TestDikDukSourceIdentities::realAssets()
{
    if (!QFileInfo::exists(test::realCorpusPath()))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    // With no pin or hash function passed, the defaults of fromBytes apply to the shipped asset.
    const auto census = DikDukSourceIdentities::fromBytes(AssetBundle::load(QStringLiteral("assets/scoring/v2_morphology_sources.bin")));
    auto db = sql::Database::open(test::realCorpusPath(), {sql::OpenMode::ReadOnly});
    int lookups = 0, matched = 0;
    for (const auto& row : db->query(QStringLiteral("SELECT * FROM verse_words"))) {
        const VerseWord w = VerseWord::fromMap(row);
        // Corpus 2 selects the New Testament system; every other corpus id is treated as Old
        // Testament, here and for the lexicon.
        const QString system = w.corpusId == 2 ? QStringLiteral("NT_WORD") : QStringLiteral("OT_WORD");
        ++lookups;
        matched += census.matches(system, uint32_t(w.wordId), DikDukSourceIdentities::wordDescriptor(system, w));
    }
    for (const auto& row : db->query(QStringLiteral("SELECT * FROM lexicon_entries"))) {
        const LexiconEntry e = LexiconEntry::fromMap(row);
        const QString system = e.corpusId == 2 ? QStringLiteral("NT_LEXICON") : QStringLiteral("OT_LEXICON");
        ++lookups;
        matched += census.matches(system, uint32_t(e.lexiconId), DikDukSourceIdentities::lexicalDescriptor(system, e));
    }
    // Printed before the comparisons because a failing QCOMPARE leaves the function.
    qInfo("census lookups: %d, matched: %d", lookups, matched);
    QCOMPARE(matched, lookups);
    // The fixed total also catches an empty or partly built corpus, where matched would still
    // equal lookups.
    QCOMPARE(lookups, 457986);
    // The padding above every real key stands for no record.
    VerseWord padding = hebrewWord();
    padding.wordId = UINT32_MAX;
    QVERIFY(!census.matches(QStringLiteral("OT_WORD"), UINT32_MAX,
                            DikDukSourceIdentities::wordDescriptor(QStringLiteral("OT_WORD"), padding)));
}

ZYV_QTEST_GUILESS_MAIN(TestDikDukSourceIdentities)
#include "tst_dik_duk_source_identities.moc"
