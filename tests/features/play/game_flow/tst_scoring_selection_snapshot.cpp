// The selection record attached to every scored answer of a study leg: the scope it describes, the
// identifier rule, the pool fingerprint, and the registry and verse-passage forms.
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/crypto/crypto.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

// Pins the exact JSON and hashes that ScoringSelectionSnapshot produces. Tests build a StudyScope
// and a small pool with the helpers below, pass them to capture or versePassage, and compare the
// resulting selection as compact text, so key order and nulls count as well as values. Registry
// snapshots are built from plain lists instead. Expected fingerprints are recomputed here from a
// literal text, which shows what goes into the hash. The metatype declaration lets a StudyScope
// travel through a QTest data column.
Q_DECLARE_METATYPE(zyv::StudyScope)

namespace {

// Hashes the UTF-8 bytes, with the same crypto call for all expected values. A mismatch in a test
// therefore points at the text being hashed, not at the hash function.
QString sha(const QString& text)
{
    return crypto::sha256Hex(text.toUtf8());
}

// A source word is attached only when wordId is given; a strongsKey passed without one is ignored.
// Leaving both out gives an item known by its id alone, which is a case several tests depend on.
StudyScopePoolItem item(const QString& id, BiblicalLanguage language = BiblicalLanguage::hebrew,
                        std::optional<int64_t> wordId = std::nullopt, std::optional<QString> strongsKey = std::nullopt)
{
    StudyScopePoolItem i;
    i.id = id;
    i.language = language;
    if (wordId) {
        VerseWord w;
        w.wordId = *wordId;
        w.strongsKey = strongsKey;
        i.sourceWord = w;
    }
    return i;
}

// Fills only the items. Tests that need field demands insert them into the returned pool before
// capturing.
StudyScopePoolResult poolOf(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.items = std::move(items);
    return pool;
}

// The descriptor without its fingerprint, as compact text.
QString descriptorText(const ScoringSelectionSnapshot& snapshot)
{
    // Works on a json value of its own, so erasing the key leaves the snapshot as it was. The
    // fingerprint is removed because it depends on the pool, while the descriptor rows spell out
    // only what comes from the scope.
    json descriptor = snapshot.selection().at("scopeDescriptor");
    descriptor.erase("poolFingerprint");
    return encodeScoringJson(descriptor);
}

QString fingerprintOf(const ScoringSelectionSnapshot& snapshot)
{
    return textOf(snapshot.selection().at("scopeDescriptor").at("poolFingerprint"));
}

// An empty key list is a meaningful input here: it makes capture look for lexical ids in the pool
// instead.
StudyScope deckScope(QStringList keys)
{
    StudyScope scope;
    scope.source = StudyScopeSource::deck;
    scope.deckId = QStringLiteral("deck-1");
    scope.deckStrongKeys = std::move(keys);
    return scope;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with the test of the
// same name. A new test has to be declared under private slots, or it will not run.
class TestScoringSelectionSnapshot : public QObject {
    Q_OBJECT
private slots:
    void identifierRule_data();
    void identifierRule();
    void descriptor_data();
    void descriptor();
    void goldenSelection();
    void lexicalIdsCutAt256();
    void deckScopeTakesKeysOfThePool();
    void choicesAndExclusions();
    void versePassage();
    void registry();
};

void TestScoringSelectionSnapshot::identifierRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("strongs key") << "H430" << true;
    QTest::newRow("every allowed mark") << "a_b.c:d/e@f+g-9" << true;
    // The length limit is inclusive: 160 characters pass unchanged, and one more turns the whole
    // text into a hash rather than a shortened copy.
    QTest::newRow("160 characters") << QString(160, QLatin1Char('x')) << true;
    QTest::newRow("161 characters") << QString(161, QLatin1Char('x')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "V q*" << false;
    QTest::newRow("hebrew") << QString::fromUtf8("אלהים") << false;
    // Guards against a pattern whose end anchor also matches just before a final newline, as the
    // dollar sign does in Perl-style expressions. Such a rule would let this text through
    // unchanged.
    QTest::newRow("trailing newline") << "H430\n" << false;
    QTest::newRow("glob star") << "pattern:V*" << false;
}

void TestScoringSelectionSnapshot::identifierRule()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    // Text that meets the rule is its own identifier. Other text becomes the prefix plus the hash
    // of the full original, so it stays distinguishable without appearing in the record.
    QCOMPARE(ScoringSelectionSnapshot::identifier(text), plain ? text : QStringLiteral("sha256:") + sha(text));
}

void TestScoringSelectionSnapshot::descriptor_data()
{
    QTest::addColumn<StudyScope>("scope");
    QTest::addColumn<QString>("expected");

    // Both corpora are named while the book and boundary lists stay empty, so an unrestricted
    // scope does not list its books. The flag is the inverse of excludeProperNames, which is why
    // the default scope expects false.
    const QString open = QString::fromUtf8(R"({"corpusIds":["OT","NT"],"bookIds":[],"rangeBoundaryIds":[],"lexicalIds":[],)"
                                        R"("morphologyCodes":[],"includeProperNames":%1})");
    StudyScope whole;
    QTest::newRow("whole bible, proper nouns excluded") << whole << open.arg("false");
    whole.excludeProperNouns = false;
    QTest::newRow("whole bible with proper nouns") << whole << open.arg("true");

    StudyScope two;
    // Two corpora do not form one continuous range, so the books are listed (1 to 5, then 40 to
    // 43) and no boundaries are written. The single corpus in the next row gets both.
    two.corpora = {StudyCorpus::torah, StudyCorpus::gospels};
    QTest::newRow("torah and gospels")
        << two
        << R"({"corpusIds":["OT","NT"],"bookIds":["1","2","3","4","5","40","41","42","43"],"rangeBoundaryIds":[],)"
           R"("lexicalIds":[],"morphologyCodes":[],"includeProperNames":false})";

    StudyScope gospels;
    gospels.corpus = StudyCorpus::gospels;
    QTest::newRow("gospels alone")
        << gospels
        << R"({"corpusIds":["NT"],"bookIds":["40","41","42","43"],"rangeBoundaryIds":["40:1","43:end"],)"
           R"("lexicalIds":[],"morphologyCodes":[],"includeProperNames":false})";

    // The range includes both ends: books 10 to 12 give three book ids. The start keeps its
    // chapter as 10:3, and the unset end chapter becomes 12:end.
    StudyScope custom;
    custom.corpus = StudyCorpus::custom;
    custom.customStartBook = 10;
    custom.customStartChapter = 3;
    custom.customEndBook = 12;
    QTest::newRow("custom 10:3 to 12")
        << custom
        << R"({"corpusIds":["OT"],"bookIds":["10","11","12"],"rangeBoundaryIds":["10:3","12:end"],)"
           R"("lexicalIds":[],"morphologyCodes":[],"includeProperNames":false})";

    // Reuses the previous scope, so fields not reset here carry over. Without a start chapter the
    // boundary falls back to 60:1. With an end book of 70 no books are listed and both corpora are
    // named, yet the boundaries are still recorded as entered.
    custom.customStartBook = 60;
    custom.customStartChapter.reset();
    custom.customEndBook = 70;
    custom.customEndChapter = 2;
    QTest::newRow("end book 70")
        << custom
        << R"({"corpusIds":["OT","NT"],"bookIds":[],"rangeBoundaryIds":["60:1","70:2"],)"
           R"("lexicalIds":[],"morphologyCodes":[],"includeProperNames":false})";

    // A start after its end is neither swapped nor rejected: the boundaries stay in the order
    // given, 12:1 then 10:end, and the book list is empty.
    custom.customStartBook = 12;
    custom.customEndBook = 10;
    custom.customEndChapter.reset();
    QTest::newRow("reversed range")
        << custom
        << R"({"corpusIds":["OT","NT"],"bookIds":[],"rangeBoundaryIds":["12:1","10:end"],)"
           R"("lexicalIds":[],"morphologyCodes":[],"includeProperNames":false})";

    StudyScope morph;
    // The identifier rule applies to the code with its prefix. The pattern is hashed for its space
    // and star, and the case code because 5 prefix characters plus 200 exceed 160, while stem:q
    // passes as it is.
    morph.morphologyPattern = QStringLiteral("V q*");
    morph.stemCode = QStringLiteral("q");
    morph.genderCode = QString();   // empty: left out
    morph.caseCode = QString(200, QLatin1Char('n'));
    morph.partOfSpeechCodes = {QStringLiteral("V"), QStringLiteral("N")};
    QStringList codes{QStringLiteral("sha256:") + sha(QStringLiteral("pattern:V q*")), QStringLiteral("stem:q"),
                      QStringLiteral("sha256:") + sha(QStringLiteral("case:") + QString(200, QLatin1Char('n'))),
                      QStringLiteral("pos:V"), QStringLiteral("pos:N")};
    // Sorting comes after hashing, so the order follows the final identifiers: pos:N, pos:V, the
    // two hashes, then stem:q. Sorting the raw codes first would give a different list.
    codes.sort();
    QTest::newRow("morphology codes")
        << morph
        << QString::fromUtf8(R"({"corpusIds":["OT","NT"],"bookIds":[],"rangeBoundaryIds":[],"lexicalIds":[],)"
                          R"("morphologyCodes":["%1"],"includeProperNames":false})")
               .arg(codes.join(QStringLiteral("\",\"")));

    // Non-Latin text is hashed together with its prefix, as UTF-8.
    StudyScope hebrewPattern;
    hebrewPattern.morphologyPattern = QString::fromUtf8("ש*");
    QTest::newRow("hebrew pattern")
        << hebrewPattern
        << QString::fromUtf8(R"({"corpusIds":["OT","NT"],"bookIds":[],"rangeBoundaryIds":[],"lexicalIds":[],)"
                          R"("morphologyCodes":["sha256:%1"],"includeProperNames":false})")
               .arg(sha(QString::fromUtf8("pattern:ש*")));
}

void TestScoringSelectionSnapshot::descriptor()
{
    QFETCH(StudyScope, scope);
    QFETCH(QString, expected);
    // The scope alone decides the descriptor text compared here, so one pool item is enough. The
    // fingerprint is checked only for its form: 64 hex digits, the length of a SHA-256 digest,
    // with no prefix.
    const auto snapshot = ScoringSelectionSnapshot::capture(scope, poolOf({item("H430")}));
    QCOMPARE(descriptorText(snapshot), expected);
    QCOMPARE(fingerprintOf(snapshot).size(), 64);
}

void TestScoringSelectionSnapshot::goldenSelection()
{
    StudyScope scope;
    scope.languageCodes = {QStringLiteral("H")};
    scope.corpus = StudyCorpus::torah;
    scope.minFrequency = 50;
    scope.frequencyRanges = {FrequencyRange{10, 20}, FrequencyRange{std::nullopt, 5}};
    scope.difficulty = StudyDifficulty::medium;
    // The items are out of order and mix two languages, so the expected text must show them sorted
    // as language:id. The word id given to H1254 does not appear in that text.
    StudyScopePoolResult pool = poolOf({item("H1254", BiblicalLanguage::hebrew, 2), item("H430"),
                                        item("H1961", BiblicalLanguage::aramaic)});
    pool.fieldDemands.insert({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, 2.5);

    // The choices hold a repeat and are unsorted; the fingerprint text expects c1 and c2 once
    // each. The focused key becomes the only lexical id, both in the descriptor and in the hashed
    // text.
    const auto snapshot = ScoringSelectionSnapshot::capture(
        scope, pool,
        {.choiceIds = {"c2", "c1", "c2"}, .excludedIds = {"H430"}, .focusedStrongsKey = QStringLiteral("H1254")});

    // The exact text behind the fingerprint. Choices, exclusions, language and frequency filters
    // are recorded only through this hash, since the descriptor has no keys for them. An open end
    // of a frequency range is written as null, so the range up to 5 becomes [null,5]. Changing the
    // key order or spacing would change the fingerprint of the same selection.
    const QString poolText = QString::fromUtf8(
        R"({"items":["aramaic:H1961","hebrew:H1254","hebrew:H430"],"choices":["c1","c2"],"excluded":["H430"],)"
        R"("source":"focus","formSource":"lexical","language":["H"],"frequency":[50,null,[10,20],[null,5]],)"
        R"("lexicalIds":["H1254"]})");
    QCOMPARE(snapshot.selectionJson(),
             QString::fromUtf8(R"({"scopeDescriptor":{"corpusIds":["OT"],"bookIds":["1","2","3","4","5"],)"
                            R"("rangeBoundaryIds":["1:1","5:end"],"lexicalIds":["H1254"],"morphologyCodes":[],)"
                            R"("includeProperNames":false,"poolFingerprint":"%1"},)"
                            R"("probePolicyVersion":"legacy-pool-snapshot-unmeasured-v1","isProbe":false,)"
                            R"("samplingProbability":null,"repeatExposure":false})")
                 .arg(sha(poolText)));
    QCOMPARE(snapshot.poolSize(), 3);
    QVERIFY(snapshot.explicitDifficulty());
    QCOMPARE(snapshot.practiceDemands().size(), size_t(1));
    QCOMPARE(*snapshot.practiceDemands().find({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}), 2.5);

    // Adaptive difficulty is not explicit; the pool's item order does not matter.
    scope.difficulty = StudyDifficulty::adaptive;
    // Difficulty, item order and choice order all differ from the first capture, yet the JSON must
    // be identical. Difficulty shows only in explicitDifficulty, not in the recorded selection.
    std::reverse(pool.items.begin(), pool.items.end());
    const auto adaptive = ScoringSelectionSnapshot::capture(
        scope, pool, {.choiceIds = {"c1", "c2"}, .excludedIds = {"H430"}, .focusedStrongsKey = QStringLiteral("H1254")});
    QVERIFY(!adaptive.explicitDifficulty());
    QCOMPARE(adaptive.selectionJson(), snapshot.selectionJson());
}

void TestScoringSelectionSnapshot::lexicalIdsCutAt256()
{
    QStringList keys;
    for (int i = 1; i <= 300; ++i)
        keys << QStringLiteral("G%1").arg(i);
    const auto pool = poolOf({item("G1", BiblicalLanguage::greek)});
    const auto snapshot = ScoringSelectionSnapshot::capture(deckScope(keys), pool);
    // Keys sort as text, not by number: G1, G10, G100 and so on. Of the 300 keys, the 256th is
    // G59, so G6 is the first one cut.
    QStringList sorted = keys;
    sorted.sort();
    const json ids = snapshot.selection().at("scopeDescriptor").at("lexicalIds");
    QCOMPARE(ids.size(), size_t(256));
    QCOMPARE(textOf(ids.front()), sorted.front());
    QCOMPARE(textOf(ids.back()), sorted.at(255));

    // A key past the cut still counts for the fingerprint.
    keys.replace(keys.indexOf(sorted.last()), QStringLiteral("G9999"));
    // The replaced key is G99, the last in text order, and G9999 also sorts last. The 256 listed
    // ids therefore stay the same, and only the fingerprint can reveal the change.
    const auto changed = ScoringSelectionSnapshot::capture(deckScope(keys), pool);
    QCOMPARE(encodeScoringJson(changed.selection().at("scopeDescriptor").at("lexicalIds")), encodeScoringJson(ids));
    QVERIFY(fingerprintOf(changed) != fingerprintOf(snapshot));
}

void TestScoringSelectionSnapshot::deckScopeTakesKeysOfThePool()
{
    // A word's key is preferred over the item's id, so w1 and w2 both yield H430, listed once. Ids
    // that are not a G or H followed by plain ASCII digits add nothing: 1234 has no letter, X12
    // has the wrong one, and H7225b has a suffix.
    const auto pool = poolOf({
        item("w1", BiblicalLanguage::hebrew, 11, QStringLiteral("H430")),
        item("G3056", BiblicalLanguage::greek),
        item("w2", BiblicalLanguage::hebrew, 12, QStringLiteral("H430")),   // a repeat
        item("G26", BiblicalLanguage::greek, 13),                           // a word without a key: the id
        item("1234"),
        item("X12"),
        item("H7225b"),
        item(QString::fromUtf8("H٤٣٠")),   // other scripts' digits are not digits here
        item("w3", BiblicalLanguage::hebrew, 14, QStringLiteral("h0430")),
    });
    const auto snapshot = ScoringSelectionSnapshot::capture(deckScope({}), pool);
    QCOMPARE(encodeScoringJson(snapshot.selection().at("scopeDescriptor").at("lexicalIds")),
             QString::fromUtf8(R"(["G26","G3056","H430"])"));

    // Keys of the deck itself win over the pool's.
    const auto keyed = ScoringSelectionSnapshot::capture(deckScope({QString::fromUtf8("אב"), "H1"}), pool);
    // The deck's keys go through the identifier rule and are then sorted: H1 stays plain, and the
    // Hebrew key becomes a hash that sorts after it.
    QCOMPARE(encodeScoringJson(keyed.selection().at("scopeDescriptor").at("lexicalIds")),
             QString::fromUtf8(R"(["H1","sha256:%1"])").arg(sha(QString::fromUtf8("אב"))));
    // A focus scope never takes keys from its pool.
    QCOMPARE(encodeScoringJson(ScoringSelectionSnapshot::capture(StudyScope(), pool)
                                   .selection()
                                   .at("scopeDescriptor")
                                   .at("lexicalIds")),
             QStringLiteral("[]"));
}

void TestScoringSelectionSnapshot::choicesAndExclusions()
{
    const StudyScope scope;
    const auto pool = poolOf({item("H430"), item("H1254")});
    // Returns the whole selection as text, so a difference anywhere in it, the fingerprint
    // included, makes two captures unequal.
    auto capture = [&](QStringList choices, QSet<QString> excluded = {}) {
        return ScoringSelectionSnapshot::capture(scope, pool, {.choiceIds = choices, .excludedIds = excluded})
            .selectionJson();
    };
    const QString plain = ScoringSelectionSnapshot::capture(scope, pool).selectionJson();
    QCOMPARE(capture({"b", "a"}), capture({"a", "b", "a"}));
    QVERIFY(capture({"a", "b"}) != plain);
    QCOMPARE(capture({}), plain);   // no choices: the key is left out, not written empty
    QVERIFY(capture({}, {"H430"}) != plain);
    // QSet has no defined iteration order, so exclusions must be put in a fixed order before
    // hashing, or equal sets could give different fingerprints.
    QCOMPARE(capture({}, {"H430", "H1254"}), capture({}, {"H1254", "H430"}));
}

void TestScoringSelectionSnapshot::versePassage()
{
    StudyScope scope;
    scope.difficulty = StudyDifficulty::adaptive;
    // The middle item has no source word, and the word ids 5 and 3 are not ascending. Both matter
    // for the fingerprint checked below.
    StudyScopePoolResult pool = poolOf({item("a", BiblicalLanguage::hebrew, 5), item("b"), item("c", BiblicalLanguage::hebrew, 3)});
    pool.fieldDemands.insert({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, 2.0);

    const auto first = ScoringSelectionSnapshot::versePassage(scope, pool, QStringLiteral("1:1:2"), QStringLiteral("1:1:1"));
    const QString captured = fingerprintOf(ScoringSelectionSnapshot::capture(scope, pool));
    json selection = first.selection();
    QCOMPARE(textOf(selection.at("probePolicyVersion")), QStringLiteral("zidiz-verse-occurrence-order-v1"));
    QCOMPARE(encodeScoringJson(selection.at("scopeDescriptor").at("rangeBoundaryIds")),
             QString::fromUtf8(R"(["1:1:1","1:1:2"])"));
    // The passage fingerprint wraps the one capture gives for the same scope and pool, then adds
    // the boundaries and the word ids. The ids stay in pool order, with null for the item without
    // a word, so reordering a passage changes this hash although it would not change capture's.
    QCOMPARE(fingerprintOf(first), sha(QString::fromUtf8(R"(["%1","1:1:1","1:1:2",[5,null,3]])").arg(captured)));
    QCOMPARE(first.poolSize(), 3);
    // Adaptive scope difficulty and a pool with demands are set up on purpose: a passage reports
    // explicit difficulty and no practice demands regardless of either.
    QVERIFY(first.explicitDifficulty());
    QVERIFY(first.practiceDemands().empty());

    // Another current verse changes the boundaries and the fingerprint only, each key in its place.
    const auto later = ScoringSelectionSnapshot::versePassage(scope, pool, QStringLiteral("1:1:3"), QStringLiteral("1:1:1"));
    json other = later.selection();
    QVERIFY(fingerprintOf(later) != fingerprintOf(first));
    // The two differing values are overwritten with null instead of erased, so their keys keep
    // their positions and the text comparison also covers key order.
    for (json* s : {&selection, &other}) {
        (*s)["scopeDescriptor"]["rangeBoundaryIds"] = nullptr;
        (*s)["scopeDescriptor"]["poolFingerprint"] = nullptr;
    }
    QCOMPARE(encodeScoringJson(other), encodeScoringJson(selection));
    QStringList keys;
    for (const auto& [key, value] : selection.at("scopeDescriptor").items())
        keys << QString::fromStdString(key);
    QCOMPARE(keys, (QStringList{"corpusIds", "bookIds", "rangeBoundaryIds", "lexicalIds", "morphologyCodes",
                                "includeProperNames", "poolFingerprint"}));
}

void TestScoringSelectionSnapshot::registry()
{
    // Targets and choices contain repeats. The hashed text holds them sorted and once each, and
    // the pool size counts distinct targets, here 2 rather than 3.
    const auto snapshot = ScoringSelectionSnapshot::registry(QStringLiteral("dizo-viz-marks-v1"), {"t2", "t1", "t2"},
                                                             {"c1", "c1"}, {"x"}, 3, true);
    QCOMPARE(snapshot.selectionJson(),
             QString::fromUtf8(R"({"scopeDescriptor":{"corpusIds":[],"bookIds":[],"rangeBoundaryIds":[],"lexicalIds":[],)"
                            R"("morphologyCodes":[],"includeProperNames":false,"poolFingerprint":"%1"},)"
                            R"("probePolicyVersion":"registry-pool-snapshot-unmeasured-v1","isProbe":false,)"
                            R"("samplingProbability":null,"repeatExposure":false})")
                 .arg(sha(QString::fromUtf8(
                     R"({"registryId":"dizo-viz-marks-v1","targets":["t1","t2"],"choices":["c1"],"difficulty":3,"excluded":["x"]})"))));
    QCOMPARE(snapshot.poolSize(), 2);
    QVERIFY(snapshot.explicitDifficulty());
    QVERIFY(snapshot.practiceDemands().empty());
    // The explicit flag follows the last argument, and empty lists are accepted.
    QVERIFY(!ScoringSelectionSnapshot::registry(QStringLiteral("r"), {}, {}, {}, 1, false).explicitDifficulty());
    // Once repeats are removed, only the difficulty differs, 4 against 3. Unlike in capture, it is
    // part of the hashed text, so the fingerprint has to change.
    QVERIFY(fingerprintOf(ScoringSelectionSnapshot::registry(QStringLiteral("dizo-viz-marks-v1"), {"t1", "t2"},
                                                             {"c1"}, {"x"}, 4, true)) != fingerprintOf(snapshot));
}

// The moc include after this line is needed because the Q_OBJECT class is defined in a source file
// rather than a header.
ZYV_TEST_MAIN(TestScoringSelectionSnapshot)
#include "tst_scoring_selection_snapshot.moc"
