/*
 * Feeds small hand-written card packs through JSON parsing, the manifest reader and the pack
 * repository, and pins the values or failure messages that come out. Field tests work on JSON text
 * alone; the repository tests first write a pack into a temporary folder, then call loadPack() and
 * pass a band from the result to loadBand(), the order in which failures can arise. Expected
 * failures are compared by their full text, so rewording a message breaks these tests. Paths that
 * leave the pack folder, by dots, by an absolute path or through a link, must be refused when they
 * are used.
 */
#include "games/abagada/abagada_card_pack_repository.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

json cardJson(const char* text)
{
    return jsonutil::parse(QByteArray(text));
}

// Creates the missing parent folders, so a test can name "cards/100.json" in a pack folder that
// does not exist yet. The file is flushed and closed when the local QFile goes out of scope, so a
// repository can read it right after the call. QVERIFY returns from this helper only: on a failed
// open the test is marked failed, but its caller runs on.
void writePackFile(const QString& folder, const QString& relative, const QByteArray& text)
{
    const QString path = QDir(folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Turns the outcome of a call into text, so success and failure can be compared in one QCOMPARE.
// UserFacingError is caught first, so that its own message() is used and not what(). An exception
// of a type outside both handlers passes through to the test.
QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

// Card 101 is listed in both bands on purpose: band 100 holds one card and band 200 holds two, so
// a full load gives three cards with two distinct ids.
const QByteArray kTwoBandManifest = R"({"pack_kind":"abagada_card_pack","bands":[
  {"band":100,"language":"hebrew","manifest":"cards/100.json","card_count":1,"card_ids":[101]},
  {"band":200,"language":"hebrew","manifest":"cards/200.json","card_count":2,"card_ids":[101,201]}]})";

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once for each row.
class TestAbagadaCards : public QObject {
    Q_OBJECT
private slots:
    void cardFields_data();
    void cardFields();
    void toJsonKeys();
    void manifestReading();
    void failures_data();
    void failures();
    void packPaths_data();
    void packPaths();
    void linkLeavingThePack();
    void fallbackFolderLoads();
};

void TestAbagadaCards::cardFields_data()
{
    QTest::addColumn<QString>("cardText");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The object is left open and without an id: each row adds its own tail, which must begin with
    // a comma and supply the id. The blanks around both texts are there for the trimming row.
    const QString base = QStringLiteral(R"("display_text":" א ","transliteration":" a ")");
    // Row names must tell the cases apart in the test output. The expected text is read as UTF-8,
    // since the row for trimmed texts holds a Hebrew letter.
    auto row = [&](const char* name, const QString& extra, const char* field, const char* expected) {
        QTest::newRow(name) << (QStringLiteral("{") + base + extra + QStringLiteral("}")) << QString::fromLatin1(field)
                            << QString::fromUtf8(expected);
    };
    // Without a band the id is rounded down to its hundred: 1405 gives 1400, and an id of 1 gives
    // band 0. The next row shows that a given band wins, even one that does not fit the id.
    row("default band", QStringLiteral(R"(,"id":1405)"), "band", "1400");
    row("explicit band", QStringLiteral(R"(,"id":1405,"band":1100)"), "band", "1100");
    // Language names are trimmed and matched without regard to case, and short codes become full
    // names: " HEB " gives "hebrew". A missing language counts as Hebrew.
    row("language HEB", QStringLiteral(R"(,"id":1,"language":" HEB ")"), "language", "hebrew");
    row("language Latin", QStringLiteral(R"(,"id":1,"language":"Latin")"), "language", "latin");
    row("language absent", QStringLiteral(R"(,"id":1)"), "language", "hebrew");
    row("language GRC", QStringLiteral(R"(,"id":1,"language":"GRC")"), "language", "greek");
    row("language arc", QStringLiteral(R"(,"id":1,"language":"arc")"), "language", "aramaic");
    row("kind kept", QStringLiteral(R"(,"id":1,"kind":"vowel")"), "kind", "vowel");
    // A kind made of blanks counts as absent and takes the default, while a real value such as
    // "vowel" is kept.
    row("kind blanks", QStringLiteral(R"(,"id":1,"kind":"   ")"), "kind", "consonantWithStaticVowel");
    row("mode kept", QStringLiteral(R"(,"id":1,"default_prompt_mode":"audio")"), "mode", "audio");
    row("mode absent", QStringLiteral(R"(,"id":1)"), "mode", "originalToSound");
    // Each tag is trimmed, empty ones are dropped and a number is turned into text, so the three
    // entries leave "vowel" and "3".
    row("tags", QStringLiteral(R"(,"id":1,"tags":[" vowel ","",3])"), "tags", "vowel|3");
    // Prerequisite ids may be numbers or numeric text, and fractions are cut off, not rounded:
    // 103.9 gives 103. A plain string in place of the array gives an empty list and no failure, as
    // the next row shows.
    row("prerequisites", QStringLiteral(R"(,"id":1,"prerequisite_card_ids":[101,"102",103.9])"), "prereq", "101|102|103");
    row("prerequisites text", QStringLiteral(R"(,"id":1,"prerequisite_card_ids":"101")"), "prereq", "");
    // An empty audio text is a real value and stays empty; null counts as absent and gets the path
    // built from the id.
    row("audio empty", QStringLiteral(R"(,"id":1,"audio":"")"), "audio", "");
    row("audio null", QStringLiteral(R"(,"id":1,"audio":null)"), "audio", "audio/1.mp3");
    // The id is cut to 7 before the audio path is built from it, so the path shows the truncation.
    row("id 7.9", QStringLiteral(R"(,"id":7.9)"), "audio", "audio/7.mp3");
    row("texts trimmed", QStringLiteral(R"(,"id":1)"), "texts", "א|a");
    // A blank source key becomes no value at all, which cardFields() prints as "(none)" to keep it
    // apart from an empty text.
    row("source key blank", QStringLiteral(R"(,"id":1,"source_key":"  ")"), "source", "(none)");
    row("source key", QStringLiteral(R"(,"id":1,"source_key":" H1 ")"), "source", "H1");
}

void TestAbagadaCards::cardFields()
{
    QFETCH(QString, cardText);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const AbagadaCard card = AbagadaCard::fromJson(jsonutil::parse(cardText));
    QString actual;
    // A new field name in the table needs its own branch here. With no match actual stays empty,
    // which would equal the expected value of the rows that look for an empty text.
    if (field == QLatin1String("band"))
        actual = QString::number(card.band());
    else if (field == QLatin1String("language"))
        actual = card.language;
    else if (field == QLatin1String("kind"))
        actual = card.kind;
    else if (field == QLatin1String("mode"))
        actual = card.defaultPromptMode;
    else if (field == QLatin1String("tags"))
        actual = card.tags.join(QLatin1Char('|'));
    else if (field == QLatin1String("prereq")) {
        QStringList ids;
        for (auto id : card.prerequisiteCardIds)
            ids.append(QString::number(id));
        actual = ids.join(QLatin1Char('|'));
    } else if (field == QLatin1String("audio"))
        actual = card.audio;
    else if (field == QLatin1String("texts"))
        actual = card.displayText + QLatin1Char('|') + card.transliteration;
    else if (field == QLatin1String("source"))
        actual = card.sourceKey.value_or(QStringLiteral("(none)"));
    QCOMPARE(actual, expected);
    // The band is written out whether it was given or derived.
    QCOMPARE(card.toJson()["band"].get<int64_t>(), card.band());
}

void TestAbagadaCards::toJsonKeys()
{
    // Only the three fields this card cannot do without are given, so every other key written
    // below comes from a default.
    const auto bare = AbagadaCard::fromJson(cardJson(R"({"id":412,"display_text":"ד","transliteration":"d"})"));
    QStringList keys;
    const json written = bare.toJson();
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // The comparison covers order as well as presence, so the JSON type must keep keys in the
    // order they were inserted. Tags, prerequisites and the source key are left out when they hold
    // nothing.
    QCOMPARE(keys, QStringList({"id", "band", "display_text", "transliteration", "language", "kind",
                                "default_prompt_mode", "audio"}));
    const auto full = AbagadaCard::fromJson(cardJson(
        R"({"id":1,"display_text":"x","transliteration":"y","tags":["t"],"prerequisite_card_ids":[2],"source_key":"H1"})"));
    // With the optional fields set, the exact bytes are pinned: tags and prerequisites come before
    // audio, and the source key comes last. Id 1 lies below 100, so its derived band is 0.
    QCOMPARE(QString::fromUtf8(jsonutil::compact(full.toJson())),
             QStringLiteral(R"({"id":1,"band":0,"display_text":"x","transliteration":"y","language":"hebrew",)"
                            R"("kind":"consonantWithStaticVowel","default_prompt_mode":"originalToSound","tags":["t"],)"
                            R"("prerequisite_card_ids":[2],"audio":"audio/1.mp3","source_key":"H1"})"));
}

void TestAbagadaCards::manifestReading()
{
    // A manifest that says nothing about languages still gives one entry, an enabled Hebrew one,
    // so callers need not handle an empty list.
    const auto hebrewOnly = AbagadaCardPack::fromManifest(cardJson(R"({"pack_kind":"abagada_card_pack","bands":[]})"), "p");
    QCOMPARE(hebrewOnly.languages.size(), size_t(1));
    QCOMPARE(hebrewOnly.languages[0].language, QStringLiteral("hebrew"));
    QVERIFY(hebrewOnly.languages[0].enabled);
    // One manifest covers several rules: the key "GRC" is stored as "greek", its bands are sorted
    // upwards, 500.7 is cut to 500, and a band without a language is Hebrew.
    const auto ordered = AbagadaCardPack::fromManifest(
        cardJson(R"({"pack_kind":"abagada_card_pack","bands":[{"band":500.7}],"language_band_order":{"GRC":[700,500,600],"x":"y"}})"), "p");
    QCOMPARE(ordered.languageBandOrder.value("greek"), (std::vector<int64_t>{500, 600, 700}));
    // The value "y" is no array and must not fail the load. value() returns an empty vector for an
    // absent key too, so this check allows the entry to be dropped or kept empty.
    QVERIFY(ordered.languageBandOrder.value("x").empty());
    QCOMPARE(ordered.bands[0].band, int64_t(500));
    QCOMPARE(ordered.bands[0].language, QStringLiteral("hebrew"));
}

void TestAbagadaCards::failures_data()
{
    // The two byte columns are the file contents. An empty bandFile means that the file is not
    // written at all, which is how the missing file row works.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("bandFile");
    QTest::addColumn<QString>("message");
    // The band leaves out language, card count and card ids, so the rows that use it also rely on
    // those being optional.
    const QByteArray goodManifest = R"({"pack_kind":"abagada_card_pack","bands":[{"band":100,"manifest":"cards/100.json"}]})";
    QTest::newRow("manifest not object") << QByteArray("[]") << QByteArray() << "Expected ABAGADA pack manifest to be a JSON object.";
    QTest::newRow("wrong kind") << QByteArray(R"({"pack_kind":"other","bands":[]})") << QByteArray()
                                << "ABAGADA pack manifest has the wrong kind.";
    QTest::newRow("bands not array") << QByteArray(R"({"pack_kind":"abagada_card_pack","bands":{}})") << QByteArray()
                                     << "Expected bands to be a JSON array.";
    QTest::newRow("band not object") << QByteArray(R"({"pack_kind":"abagada_card_pack","bands":[1]})") << QByteArray()
                                     << "Expected band to be a JSON object.";
    QTest::newRow("language not object") << QByteArray(R"({"pack_kind":"abagada_card_pack","bands":[],"languages":[1]})")
                                         << QByteArray() << "Expected language entry to be a JSON object.";
    QTest::newRow("band file missing") << goodManifest << QByteArray() << "ABAGADA band manifest missing: cards/100.json";
    QTest::newRow("band file not object") << goodManifest << QByteArray("[]") << "Expected cards/100.json to be a JSON object.";
    QTest::newRow("cards not array") << goodManifest << QByteArray(R"({"cards":1})") << "Expected cards to be a JSON array.";
    QTest::newRow("card not object") << goodManifest << QByteArray(R"({"cards":[1]})") << "Expected ABAGADA card to be a JSON object.";
    // 101.5 is cut to 101 before ids are compared, so it collides with the first card although the
    // two numbers in the file differ.
    QTest::newRow("duplicate id") << goodManifest
                                  << QByteArray(R"({"cards":[{"id":101,"display_text":"a","transliteration":"a"},{"id":101.5,"display_text":"b","transliteration":"b"}]})")
                                  << "Duplicate ABAGADA card id: 101";
    QTest::newRow("no id") << goodManifest << QByteArray(R"({"cards":[{"display_text":"a","transliteration":"a"}]})")
                           << "ABAGADA card JSON is missing numeric id.";
    // Trimming comes before the check for required text, so a single blank counts as missing. The
    // message can name card 5 because the id has been read by then.
    QTest::newRow("blank text") << goodManifest << QByteArray(R"({"cards":[{"id":5,"display_text":" ","transliteration":"a"}]})")
                                << "ABAGADA card 5 is missing required text.";
    // A card's own id must be a JSON number: the text "5" is refused here, unlike numeric text
    // among prerequisite ids. A missing id has a different message, in the row above.
    QTest::newRow("id not number") << goodManifest << QByteArray(R"({"cards":[{"id":"5","display_text":"a","transliteration":"a"}]})")
                                   << "Expected id to be a number.";
}

void TestAbagadaCards::failures()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, bandFile);
    QFETCH(QString, message);
    QTemporaryDir dir;
    writePackFile(dir.path(), "manifest.json", manifest);
    if (!bandFile.isEmpty())
        writePackFile(dir.path(), "cards/100.json", bandFile);
    AbagadaCardPackRepository repository(dir.path());
    // Both loading steps run inside one guarded call, so a row need not say whether the manifest
    // or the band file is at fault. For the rows with a bad manifest loadPack() throws and
    // loadBand() is not reached.
    QCOMPARE(failureOf([&] {
                 auto pack = runTask(repository.loadPack());
                 // This returns from the lambda only. If no pack came back, failureOf() would
                 // report "(no failure)" and the comparison would fail as well.
                 QVERIFY(pack);
                 runTask(repository.loadBand(pack->bands.at(0)));
             }),
             message);
}

// Each row has exactly one bad path, so packPaths() can work out from the band path which of the
// two calls must fail.
void TestAbagadaCards::packPaths_data()
{
    QTest::addColumn<QString>("manifestPath");
    QTest::addColumn<QString>("audioPath");
    QTest::newRow("band climbs out") << "../x.json" << "audio/1.mp3";
    QTest::newRow("band absolute") << "/etc/passwd" << "audio/1.mp3";
    QTest::newRow("audio climbs out") << "cards/100.json" << "audio/../../x.mp3";
    QTest::newRow("audio absolute") << "cards/100.json" << "/etc/passwd";
}

void TestAbagadaCards::packPaths()
{
    QFETCH(QString, manifestPath);
    QFETCH(QString, audioPath);
    QTemporaryDir dir;
    const QString pack = dir.filePath("pack");
    // The target of "../x.json" really exists beside the pack folder and is a valid band file, so
    // the expected failure can only come from the path check and not from a missing file.
    writePackFile(dir.path(), "x.json", R"({"cards":[]})");
    writePackFile(pack, "cards/100.json", R"({"cards":[]})");
    writePackFile(pack, "manifest.json",
                  QStringLiteral(R"({"pack_kind":"abagada_card_pack","bands":[{"band":100,"manifest":"%1"}]})")
                      .arg(manifestPath).toUtf8());
    AbagadaCardPackRepository repository(pack);
    // The manifest loads even when its band path points outside, because that path is checked only
    // when the band itself is loaded.
    const auto loaded = runTask(repository.loadPack());
    QVERIFY(loaded);
    AbagadaCard card = AbagadaCard::fromJson(cardJson(R"({"id":1,"display_text":"a","transliteration":"a"})"));
    // The path is set on the finished card, so the check under test is the one in audioFilePath()
    // and not anything done while parsing.
    card.audio = audioPath;
    // A good band path means that the row's audio path is the bad one, and the other way round.
    // Both expectations below follow from this flag.
    const bool bandInside = manifestPath == QLatin1String("cards/100.json");
    const QString bandFailure = failureOf([&] { runTask(repository.loadBand(loaded->bands.at(0))); });
    QCOMPARE(bandFailure, bandInside ? QStringLiteral("(no failure)")
                                     : QStringLiteral("ABAGADA pack path leaves the pack: ") + manifestPath);
    // No audio file is written in this test, so the rows with a good audio path also show that
    // asking for the path does not need the file to exist.
    const QString audioFailure = failureOf([&] { repository.audioFilePath(card); });
    QCOMPARE(audioFailure, bandInside ? QStringLiteral("ABAGADA pack path leaves the pack: ") + audioPath
                                      : QStringLiteral("(no failure)"));
}

void TestAbagadaCards::linkLeavingThePack()
{
    QTemporaryDir dir;
    const QString pack = dir.filePath("pack");
    writePackFile(dir.path(), "outside/100.json", R"({"cards":[]})");
    writePackFile(pack, "manifest.json", R"({"pack_kind":"abagada_card_pack","bands":[{"band":100,"manifest":"cards/100.json"}]})");
    // The band path has no dots and looks as if it lies inside the pack, but "cards" is a link to
    // a sibling folder with a valid band file. The check has to resolve links to notice that. The
    // manifest must be written before this line, because writing it creates the pack folder that
    // holds the link.
    QVERIFY(QFile::link(dir.filePath("outside"), QDir(pack).filePath("cards")));
    AbagadaCardPackRepository repository(pack);
    const auto loaded = runTask(repository.loadPack());
    QVERIFY(loaded);
    QCOMPARE(failureOf([&] { runTask(repository.loadBand(loaded->bands.at(0))); }),
             QStringLiteral("ABAGADA pack path leaves the pack: cards/100.json"));
}

void TestAbagadaCards::fallbackFolderLoads()
{
    QTemporaryDir dir;
    // A folder without a manifest is not an error: loadPack() gives no pack and packDirectory()
    // has no value.
    AbagadaCardPackRepository empty(dir.path());
    QVERIFY(!runTask(empty.loadPack()));
    QVERIFY(!empty.packDirectory());

    writePackFile(dir.path(), "manifest.json", kTwoBandManifest);
    writePackFile(dir.path(), "cards/100.json", R"({"cards":[{"id":101,"display_text":"בַ","transliteration":"ba"}]})");
    writePackFile(dir.path(), "cards/200.json",
                  R"({"cards":[{"id":201,"display_text":"בִ","transliteration":"bi"},{"id":101,"display_text":"בַ","transliteration":"ba","band":200}]})");
    // A second repository is made once the files exist, so the result does not depend on what the
    // first one may remember of the empty folder.
    AbagadaCardPackRepository repository(dir.path());
    const auto pack = runTask(repository.loadPack());
    QVERIFY(pack);
    QCOMPARE(repository.packDirectory().value_or(QString()), dir.path());
    // The file of band 200 lists 201 before 101, yet the deck comes out as 101, 101, 201. The same
    // id may appear in two bands, whereas twice in one band file is a failure.
    const AbagadaDeck all = runTask(repository.loadAllCards(*pack));
    QCOMPARE(all.cards.size(), size_t(3));
    QCOMPARE(all.cards[0].id, int64_t(101));
    QCOMPARE(all.cards[1].id, int64_t(101));
    QCOMPARE(all.cards[2].id, int64_t(201));
    QCOMPARE(repository.audioFilePath(all.cards[2]), QDir(dir.path()).filePath("audio/201.mp3"));
    // The shipped pack is looked for in the data folder, never the working directory.
    QVERIFY(QDir::isAbsolutePath(AbagadaCardPackRepository::defaultFallbackDirectory()));
    QVERIFY(AbagadaCardPackRepository::defaultFallbackDirectory().endsWith("assets/play/abagada/card_pack"));
}

// The class is declared in a source file, so the moc output has to be included here for its slots
// and meta-object to be built.
ZYV_TEST_MAIN(TestAbagadaCards)
#include "tst_abagada_cards.moc"
