// The song model and its reader, and the song pack repository over a real user database and
// download service against a fake server on loopback.
#include "games/zadar/zadar_song.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "platform/records/pack_files.h"
#include "support/update_services_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Two lines with a gap inside the first and between them.
const char* kSongJson = R"({
  "schema_version": 1, "song_id": "s1", "title": "Song", "language": "greek", "direction": "ltr",
  "audio": {"file": "audio/s1.wav", "duration_ms": 5000},
  "lines": [
    {"line_id": "l1", "order": 0, "start_ms": 0, "end_ms": 2000, "words": [
      {"word_id": "w0", "index": 0, "text": "Ἐν", "normalized": "εν", "start_ms": 0, "end_ms": 500, "challenge_eligible": true},
      {"word_id": "w1", "index": 1, "text": "ἀρχῇ", "normalized": "αρχη", "start_ms": 500, "end_ms": 1000, "challenge_eligible": "true"},
      {"word_id": "w2", "index": 2, "text": "ἦν", "normalized": "ην", "start_ms": 1500, "end_ms": 2000}]},
    {"line_id": "l2", "order": 1, "start_ms": 3000, "end_ms": 4000, "words": [
      {"word_id": "w3", "index": 3, "text": "ὁ", "start_ms": 3000, "end_ms": 4000}]}]
})";

// Builds a one-song pack manifest. The title is the mark by which the tests tell which pack was
// loaded, and the default paths fit the layout written by writePack and packZip. The row-refusal
// test passes its own paths instead.
QByteArray manifestJson(const QString& generatedAt, const QString& title, const QString& manifest = "songs/s1.json",
                        const QString& audio = "audio/s1.wav")
{
    json doc{{"pack_kind", "zadar_song_pack"},
             {"songs", json::array({{{"song_id", "s1"}, {"title", title.toStdString()}, {"category", "psalms"},
                                     {"manifest", manifest.toStdString()}, {"audio", audio.toStdString()},
                                     {"duration_ms", 5000}}})}};
    // An empty date leaves the key out altogether, which is how the tests make an undated pack.
    if (!generatedAt.isEmpty())
        doc["generated_at"] = generatedAt.toStdString();
    return jsonutil::compact(doc);
}

// Lays a pack out as a folder. No audio file is written, so what passes on such a pack does not
// depend on the recording being there.
void writePack(const QString& folder, const QString& generatedAt, const QString& title)
{
    // mkpath creates the missing parents too, so the pack folder itself exists before
    // manifest.json is written into it.
    QDir().mkpath(folder + "/songs");
    writeAll(folder + "/manifest.json", manifestJson(generatedAt, title));
    writeAll(folder + "/songs/s1.json", kSongJson);
}

// The zip twin of writePack, with the same manifest and song file. The "songs/" entry has no
// content, so unpacking meets a bare folder entry as well as files.
QByteArray packZip(const QString& generatedAt, const QString& title)
{
    return buildZip({{"manifest.json", manifestJson(generatedAt, title)}, {"songs/", {}}, {"songs/s1.json", kSongJson}});
}

// A missing pack and a pack with no songs both give "(none)", so a failed comparison prints a
// readable title instead of reading front() of an empty list.
QString titleOf(const std::optional<ZadarSongPack>& pack)
{
    return pack && !pack->songs.empty() ? pack->songs.front().title : QStringLiteral("(none)");
}

// Runs the callable and returns the message of the UserFacingError it throws. Other exception
// types are not caught and escape to the test, and a call that ends normally yields "(no
// failure)", which matches none of the expected messages.
template <typename F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

// Parsed once and shared by the tests as a constant. They build their own ZadarSong from it, so a
// test that changes its song leaves the others alone.
const json kSongFile = jsonutil::parse(QByteArray(kSongJson));

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table, and the slot
// without that ending runs once per row. Renaming one of a pair without the other breaks the link
// between them.
class TestZadarSong : public QObject {
    Q_OBJECT
private slots:
    void readsSongFile();
    void songFormatFailures_data();
    void songFormatFailures();
    void wordAt_data();
    void wordAt();
    void normalizeText_data();
    void normalizeText();
    void toJsonWritesOptionalKeysOnlyWhenSet();
    void openTarget_data();
    void openTarget();

    void newestPack_data();
    void newestPack();
    void downloadsTheRankedPackAndSavesItsVersion();
    void packRules_data();
    void packRules();
    void offlineFallsBackToInstalledThenBuiltIn();
    void withoutAnyPackTheLookupFailureShows();
    void rowsLeavingThePackRootAreRefused_data();
    void rowsLeavingThePackRootAreRefused();
    void loadSongBeforeLoadPackReadsTheBuiltInFolder();
    void hostileOrDamagedDownloadGivesWayToTheBuiltInPack_data();
    void hostileOrDamagedDownloadGivesWayToTheBuiltInPack();
};

void TestZadarSong::readsSongFile()
{
    const ZadarSong song = ZadarSong::fromJson(kSongFile);
    QCOMPARE(song.language, ZadarSongLanguage::greek);
    // words() joins the words of all lines in order: three from l1 and one from l2.
    QCOMPARE(song.words().size(), size_t(4));
    QVERIFY(song.words()[0].challengeEligible);
    QVERIFY(!song.words()[1].challengeEligible);   // the text "true" is not the value true
    // w2 has no challenge_eligible key at all, and a missing key reads as false.
    QVERIFY(!song.words()[2].challengeEligible);
    // The references key may be missing and then gives an empty list, unlike audio and lines,
    // whose absence fails the read.
    QVERIFY(song.references.empty());
    QCOMPARE(song.lineForWord(song.words()[3])->lineId, QStringLiteral("l2"));
    // Defaults of a bare file.
    const ZadarSong bare = ZadarSong::fromJson(jsonutil::parse(QByteArray(R"({"audio":{},"lines":[]})")));
    // The two defaults are independent: a file naming neither gets Hebrew with left-to-right text,
    // so a right-to-left song has to state its direction.
    QCOMPARE(bare.language, ZadarSongLanguage::hebrew);
    QCOMPARE(bare.direction, ZadarTextDirection::ltr);
    // A missing duration is 0, not an error; a duration of the wrong type is refused, as the
    // "number as text" row shows.
    QCOMPARE(bare.audio.durationMs, 0);
    // Ids are matched after trimming blanks and without regard to case.
    QCOMPARE(zadarTextDirectionFromId(" RTL "), ZadarTextDirection::rtl);
    QCOMPARE(zadarSongLanguageFromId("Aramaic"), ZadarSongLanguage::aramaic);
    // Reals truncate toward zero.
    const ZadarSong real = ZadarSong::fromJson(jsonutil::parse(QByteArray(R"({"audio":{"duration_ms":1999.9},"lines":[]})")));
    QCOMPARE(real.audio.durationMs, 1999);
}

// Each document is valid JSON, so the failure comes from the song reader and not from the parser.
// The expected message names the part that has the wrong shape.
void TestZadarSong::songFormatFailures_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("message");
    QTest::newRow("no audio") << QByteArray(R"({"lines":[]})") << "Expected audio to be a JSON object.";
    QTest::newRow("no lines") << QByteArray(R"({"audio":{}})") << "Expected lines to be a JSON array.";
    QTest::newRow("line not object") << QByteArray(R"({"audio":{},"lines":[1]})") << "Expected line to be a JSON object.";
    // An empty line lacks its id, order and times too, yet the failure names words.
    QTest::newRow("words missing") << QByteArray(R"({"audio":{},"lines":[{}]})") << "Expected words to be a JSON array.";
    QTest::newRow("word not object") << QByteArray(R"({"audio":{},"lines":[{"words":["a"]}]})")
                                     << "Expected word to be a JSON object.";
    // Leaving references out is allowed, but a value that is present must be an array. The message
    // speaks of a "list" and does not name the key.
    QTest::newRow("references object") << QByteArray(R"({"audio":{},"lines":[],"references":{}})")
                                       << "Expected list to be a JSON array.";
    QTest::newRow("reference not object") << QByteArray(R"({"audio":{},"lines":[],"references":[3]})")
                                          << "Expected reference to be a JSON object.";
    // Digits inside a string are not converted, so "5" is refused although it could be read as 5.
    QTest::newRow("number as text") << QByteArray(R"({"audio":{"duration_ms":"5"},"lines":[]})")
                                    << "Expected duration_ms to be a finite number.";
    // Beyond 64 bits no integer stands for it (a cast would be undefined).
    QTest::newRow("1e300") << QByteArray(R"({"audio":{},"lines":[{"start_ms":1e300,"words":[]}]})")
                           << "Expected start_ms to be a finite number.";
}

void TestZadarSong::songFormatFailures()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, message);
    QCOMPARE(failureOf([&] { ZadarSong::fromJson(jsonutil::parse(doc)); }), message);
}

// The positions are milliseconds in kSongJson: w0 is 0 to 500, w1 500 to 1000, w2 1500 to 2000, w3
// 3000 to 4000. An empty word stands for no word at that moment.
void TestZadarSong::wordAt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    QTest::newRow("start") << 0 << "w0";
    // A word holds its start but not its end, so 500 has left w0 and belongs to w1 alone;
    // neighbouring words never both match.
    QTest::newRow("end of one is the next") << 500 << "w1";
    // 1200 lies within line l1 but after w1 ends at 1000 and before w2 starts at 1500. The
    // previous word is not held over the gap.
    QTest::newRow("gap in a line") << 1200 << "";
    // 2000 is the end of both l1 and its last word w2. The word's end is exclusive, so nothing is
    // found even at the line's last moment.
    QTest::newRow("line end inclusive, word end not") << 2000 << "";
    QTest::newRow("between lines") << 2500 << "";
    // 3999 is the last whole millisecond of w3, which ends at 4000.
    QTest::newRow("second line") << 3999 << "w3";
}

void TestZadarSong::wordAt()
{
    QFETCH(int, position);
    QFETCH(QString, word);
    const auto found = ZadarSong::fromJson(kSongFile).wordAt(position);
    // No match becomes a null QString, which compares equal to the empty text in the table.
    QCOMPARE(found ? found->wordId : QString(), word);
}

void TestZadarSong::normalizeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    // The maqaf is dropped without leaving a blank, so the two joined words become one run of
    // letters. The final form of the last letter is kept.
    QTest::newRow("points, maqaf, comma") << QString::fromUtf8("כָּל־הָאָ֫רֶץ,") << QString::fromUtf8("כלהארץ");
    QTest::newRow("sof pasuq") << QString::fromUtf8("וַיְהִי־אֽוֹר׃") << QString::fromUtf8("ויהיאור");
    // Outer blanks go, and each inner run of spaces or tabs becomes one space. The apostrophe
    // vanishes without a gap, so "LORD's" gives "lords" and not "lord s".
    QTest::newRow("latin case, blanks") << "  The  LORD's\tShepherd " << "the lords shepherd";
    // The invisible marks U+200F and U+202C are removed, so text copied with direction marks still
    // equals the plain word.
    QTest::newRow("direction marks") << QString::fromUtf8("\u200Fשָׁלוֹם\u202C") << QString::fromUtf8("שלום");
    // Precomposed polytonic letters keep their base letter: these two words stay apart.
    QTest::newRow("polytonic capital") << QString::fromUtf8("Ἐν") << QString::fromUtf8("εν");
    QTest::newRow("polytonic small") << QString::fromUtf8("ἦν") << QString::fromUtf8("ην");
    // The accent and the comma go, but the final sigma stays as it is and is not folded into the
    // ordinary one.
    QTest::newRow("greek punctuation") << QString::fromUtf8("λόγος,") << QString::fromUtf8("λογος");
}

void TestZadarSong::normalizeText()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(ZadarSong::normalizeText(text), normalized);
}

void TestZadarSong::toJsonWritesOptionalKeysOnlyWhenSet()
{
    ZadarSong song = ZadarSong::fromJson(kSongFile);
    json doc = song.toJson();
    // Unset values leave their keys out; they are not written as null or as empty text.
    QVERIFY(!doc.contains("subtitle") && !doc.contains("source_note") && !doc.contains("references"));
    QVERIFY(!doc["audio"].contains("checksum") && !doc["audio"].contains("mime_type"));
    // w1 was read with challengeEligible false, so the count of seven shows that this flag is
    // written even when false, along with id, index, text, normalized and the two times.
    QCOMPARE(doc["lines"][0]["words"][1].size(), size_t(7));
    // The first reference has a label equal to its ref; the second is a copy that is then given
    // its own label, a link and a range. Together they cover both sides of the label rule.
    ZadarSongReference same;
    same.kind = "passage";
    same.ref = same.label = "Psalm 23:1";
    ZadarSongReference full = same;
    full.label = "Psalm 23";
    full.link = "zyv://verse/PSA/23/1";
    full.range = json{{"from", 1}};
    song.references = {same, full};
    song.subtitle = "sub";
    // The document is a snapshot, so it has to be written again after the song has changed.
    doc = song.toJson();
    QVERIFY(!doc["references"][0].contains("label"));   // the label equals the reference
    QCOMPARE(jsonutil::toQString(doc["references"][1]["label"]), QStringLiteral("Psalm 23"));
    QVERIFY(doc["references"][1]["range"]["from"] == 1);
    QVERIFY(!doc["references"][1].contains("note"));
    // What it writes reads back the same.
    QVERIFY(ZadarSong::fromJson(doc).toJson() == doc);
}

// openTarget prefers the link and falls back to ref, returning either one unchanged.
void TestZadarSong::openTarget_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("target");
    QTest::newRow("link wins") << "zyv://verse/PSA/23/1" << "Psalm 23:1" << "zyv://verse/PSA/23/1";
    QTest::newRow("blank link, app link ref") << "" << "zyv://verse/JHN/1/1" << "zyv://verse/JHN/1/1";
    // A link of spaces counts as blank; a plain isEmpty check would return the spaces here.
    QTest::newRow("spaces only") << "   " << "Psalm 23:1" << "Psalm 23:1";
}

void TestZadarSong::openTarget()
{
    QFETCH(QString, link);
    QFETCH(QString, ref);
    QFETCH(QString, target);
    ZadarSongReference reference;
    reference.link = link;
    reference.ref = ref;
    QCOMPARE(reference.openTarget(), target);
}

// Rows pair the date of the built-in pack with that of the downloaded one. A later date wins, and
// a dated pack beats an undated one.
void TestZadarSong::newestPack_data()
{
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("chosen");
    // A tie stays with the built-in pack, which is the opposite of the next row, where neither
    // side has a date.
    QTest::newRow("equal dates keep built-in") << "2024-05-01T00:00:00Z" << "2024-05-01T00:00:00Z" << "built-in";
    QTest::newRow("neither dated") << "" << "" << "resource";
    QTest::newRow("later resource") << "2024-05-01T00:00:00Z" << "2024-05-02T00:00:00Z" << "resource";
    QTest::newRow("earlier resource") << "2024-05-02T00:00:00Z" << "2024-05-01T00:00:00Z" << "built-in";
    QTest::newRow("resource undated") << "2024-05-01T00:00:00Z" << "" << "built-in";
    // "soon" counts as no date, so the dated resource wins. Compared as plain text, "soon" would
    // sort after "2020" and the built-in pack would be chosen.
    QTest::newRow("unreadable built-in date") << "soon" << "2020-01-01T00:00:00Z" << "resource";
}

void TestZadarSong::newestPack()
{
    QFETCH(QString, builtIn);
    QFETCH(QString, resource);
    QFETCH(QString, chosen);
    TestHome home;
    writePack(home.file("a"), builtIn, "built-in");
    writePack(home.file("b"), resource, "resource");
    // The order of the arguments matters: the built-in pack comes first, and ties are settled by
    // position.
    QCOMPARE(titleOf(ZadarSongPackRepository::newestPack(ZadarSongPackRepository::tryLoadPackDirectory(home.file("a")),
                                                         ZadarSongPackRepository::tryLoadPackDirectory(home.file("b")))),
             chosen);
    // Without a built-in pack the resource is taken in each row, including those where it is
    // undated or older.
    QCOMPARE(titleOf(ZadarSongPackRepository::newestPack(std::nullopt,
                                                         ZadarSongPackRepository::tryLoadPackDirectory(home.file("b")))),
             QStringLiteral("resource"));
}

// Runs the whole path: look up the manifest, choose one of two offers, download, record the
// version, then open a song from the folder that was unpacked.
void TestZadarSong::downloadsTheRankedPackAndSavesItsVersion()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    const json meta = {{"gameIds", {"zadar"}}};
    // Both offers share version, type, metadata and pack date; they differ in file name and in the
    // title inside. The losing one is offered first, so list order cannot explain the result.
    const auto merely = f.file("more-zadar-songs.zip", "1", ResourceType::gameAssetPack, meta, packZip("2030-01-01T00:00:00Z", "merely"));
    const auto main = f.file("zadar-song-pack.zip", "1", ResourceType::gameAssetPack, meta, packZip("2030-01-01T00:00:00Z", "main"));
    f.offer({merely, main});
    writePack(f.home.file("builtin"), "2024-01-01T00:00:00Z", "built-in");
    ZadarSongPackRepository repository({f.updateCheck, f.downloads, f.versions}, f.home.file("builtin"));
    // Two loads on one repository: the second has to give the same pack without a further request,
    // which the counts below check.
    const auto first = runTask(repository.loadPack());
    const auto second = runTask(repository.loadPack());
    QCOMPARE(titleOf(first), QStringLiteral("main"));
    QCOMPARE(titleOf(second), QStringLiteral("main"));
    QCOMPARE(f.fileFetches("zadar-song-pack.zip"), 1);
    // The choice is made from the offered entries alone; the lower-ranked archive is never
    // fetched.
    QCOMPARE(f.fileFetches("more-zadar-songs.zip"), 0);
    QCOMPARE(f.server.requestsTo(kUpdateManifestPath), 1);   // the found folder is kept
    const auto saved = f.versions->resourceVersion("zadar-song-pack.zip");
    QVERIFY(saved);
    // The active root is the folder recorded with the saved version, and loadSong and
    // audioFilePath resolve a row's relative paths against it.
    QCOMPARE(*repository.activeRoot(), saved->localPath);
    const ZadarSong song = runTask(repository.loadSong(first->songs.at(0)));
    QCOMPARE(song.songId, QStringLiteral("s1"));
    // The archive carries no audio, so the path is returned without the file having to exist.
    QCOMPARE(repository.audioFilePath(first->songs.at(0)), QDir(saved->localPath).filePath("audio/s1.wav"));
}

void TestZadarSong::packRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("game ids") << "songs.zip" << QByteArray(R"({"gameIds":["abagada","zadar"]})") << true;
    QTest::newRow("snake game ids") << "songs.zip" << QByteArray(R"({"game_ids":["zadar"]})") << true;
    // A null gameIds counts as missing and does not hide game_ids.
    QTest::newRow("null camel falls to snake") << "songs.zip" << QByteArray(R"({"gameIds":null,"game_ids":["zadar"]})") << true;
    // The category qualifies only together with "zadar" in the file id, and the case of both is
    // ignored. The next row has the category without the name and is refused.
    QTest::newRow("singalong with id") << "ZADAR-extra.zip" << QByteArray(R"({"category":"SingAlong"})") << true;
    QTest::newRow("singalong without id") << "songs.zip" << QByteArray(R"({"category":"SingAlong"})") << false;
}

void TestZadarSong::packRules()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, metadata);
    QFETCH(bool, accepted);
    ResourceUpdateStatus status;
    status.remote.id = id;
    status.remote.type = ResourceType::gameAssetPack;
    status.remote.metadata = jsonutil::parse(metadata);
    QCOMPARE(ZadarSongPackRepository::rules().isPack(status), accepted);
    // The same id and metadata under another resource type must fail, even in the rows accepted
    // just before.
    status.remote.type = ResourceType::audioPack;
    QVERIFY(!ZadarSongPackRepository::rules().isPack(status));
}

void TestZadarSong::offlineFallsBackToInstalledThenBuiltIn()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    f.server.respond("GET", kUpdateManifestPath, 503, R"({"detail":"down"})");
    writePack(f.home.file("builtin"), "2024-01-01T00:00:00Z", "built-in");
    // No pack installed: the built-in one still plays.
    ZadarSongPackRepository offline({f.updateCheck, f.downloads, f.versions}, f.home.file("builtin"));
    QCOMPARE(titleOf(runTask(offline.loadPack())), QStringLiteral("built-in"));
    // A failed lookup is not kept: the next load asks again.
    (void)runTask(offline.loadPack());
    // Two loads made two requests. After a successful lookup, the download test sees only one for
    // two loads.
    QCOMPARE(f.server.requestsTo(kUpdateManifestPath), 2);
    // An installed newer pack is compared with the built-in one as usual.
    writePack(f.home.file("installed"), "2025-01-01T00:00:00Z", "installed");
    // The version record is what makes the folder count as installed; nothing is downloaded here.
    // Its pack is dated 2025 against 2024 for the built-in one, so it wins.
    f.versions->saveResourceVersion({"zadar-song-pack.zip", "1", "x", f.home.file("installed"), f.now, std::nullopt}, "game_pack");
    ZadarSongPackRepository installed({f.updateCheck, f.downloads, f.versions}, f.home.file("builtin"));
    QCOMPARE(titleOf(runTask(installed.loadPack())), QStringLiteral("installed"));
    // A build that names no server is offline too.
    UpdateServicesFixture none(UpdateServicesFixture::Options::with(false, false, "http://127.0.0.1:1"));
    // This fixture has its own version store, so the pack recorded as installed above plays no
    // part; only the built-in folder is shared.
    ZadarSongPackRepository unreachable({none.updateCheck, none.downloads, none.versions}, f.home.file("builtin"));
    QCOMPARE(titleOf(runTask(unreachable.loadPack())), QStringLiteral("built-in"));
}

// With nothing to fall back on, loadPack throws, and the reason for the failed lookup reaches the
// caller behind a common prefix.
void TestZadarSong::withoutAnyPackTheLookupFailureShows()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    f.server.respond("GET", kUpdateManifestPath, 503, R"({"detail":"down"})");
    ZadarSongPackRepository repository({f.updateCheck, f.downloads, f.versions}, f.home.file("no-pack"));
    const QString message = failureOf([&] { runTask(repository.loadPack()); });
    // Only the start is compared, because the text after the colon carries the detail of the
    // failed request.
    QVERIFY2(message.startsWith("ZADAR song pack download failed: Unable to check the DUV resource manifest: "),
             qPrintable(message));
    // A manifest that offers no song pack, and no pack anywhere.
    f.offer({});
    // The same repository is used again: the failed lookup was not kept, so this load sees the
    // new, empty offer and reports a different reason.
    QCOMPARE(failureOf([&] { runTask(repository.loadPack()); }),
             QStringLiteral("ZADAR song pack download failed: The DUV resource manifest did not include a ZADAR song pack."));
    // A malformed built-in manifest fails the load whatever else there is.
    QDir().mkpath(f.home.file("bad"));
    writeAll(f.home.file("bad/manifest.json"), R"({"pack_kind":"other","songs":[]})");
    ZadarSongPackRepository bad({f.updateCheck, f.downloads, f.versions}, f.home.file("bad"));
    // The manifest's own failure is shown without the "download failed" prefix, so a broken
    // built-in pack is not mistaken for a network problem.
    QCOMPARE(failureOf([&] { runTask(bad.loadPack()); }), QStringLiteral("ZADAR pack manifest has the wrong kind."));
    writeAll(f.home.file("bad/manifest.json"), R"({"pack_kind":"zadar_song_pack","songs":[{"song_id":"a","line_count":1e300}]})");
    // The repository reads the file afresh after a failed load, so it now meets the second
    // manifest: the right kind, but a count no integer can hold.
    QCOMPARE(failureOf([&] { runTask(bad.loadPack()); }), QStringLiteral("Expected line_count to be a finite number."));
}

// The pack root is the "pack" folder and the target lies beside it in "outside". The linked row
// looks as if it stays inside the root, and only following the link shows that it leaves.
void TestZadarSong::rowsLeavingThePackRootAreRefused_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::newRow("climbing") << "../outside/s1.json";
    QTest::newRow("absolute") << "/outside/s1.json";
    QTest::newRow("link out") << "linked/s1.json";
}

void TestZadarSong::rowsLeavingThePackRootAreRefused()
{
    QFETCH(QString, manifest);
    TestHome home;
    QDir().mkpath(home.file("outside"));
    // The climbing and linked paths lead to real, readable files, so their refusal cannot come
    // from a file that is absent.
    writeAll(home.file("outside/s1.json"), kSongJson);
    writeAll(home.file("outside/s1.wav"), "RIFF");
    const QString root = home.file("pack");
    QDir().mkpath(root);
    QFile::link(home.file("outside"), root + "/linked");
    // The audio path is the manifest path with its ending changed, for example
    // "../outside/s1.wav". replace() changes the string in place, so it works on a copy.
    writeAll(root + "/manifest.json", manifestJson("", "t", manifest, QString(manifest).replace(".json", ".wav")));
    // Without update services the repository can still load its built-in folder.
    ZadarSongPackRepository repository({}, root);
    const auto pack = runTask(repository.loadPack());
    QVERIFY(pack);
    // One bad row does not spoil the pack: loadPack succeeded, and the path is refused when the
    // song is opened. The message is the one a missing file gives.
    QCOMPARE(failureOf([&] { runTask(repository.loadSong(pack->songs.at(0))); }),
             QStringLiteral("ZADAR song manifest missing: ") + manifest);
    // The audio path reports a refusal by an empty string, where loadSong throws, so callers have
    // to check for it.
    QCOMPARE(repository.audioFilePath(pack->songs.at(0)), QString());
}

// Before loadPack has chosen a root, rows resolve against the built-in folder, so an entry made by
// hand can be opened straight away.
void TestZadarSong::loadSongBeforeLoadPackReadsTheBuiltInFolder()
{
    TestHome home;
    writePack(home.file("builtin"), "", "built-in");
    ZadarSongPackRepository repository({}, home.file("builtin"));
    ZadarSongPackEntry entry;
    entry.manifest = "songs/s1.json";
    entry.audio = "audio/s1.wav";
    QCOMPARE(runTask(repository.loadSong(entry)).songId, QStringLiteral("s1"));
    QCOMPARE(repository.audioFilePath(entry), QDir(home.file("builtin")).filePath("audio/s1.wav"));
    entry.manifest = "songs/missing.json";
    QCOMPARE(failureOf([&] { runTask(repository.loadSong(entry)); }),
             QStringLiteral("ZADAR song manifest missing: songs/missing.json"));
}

void TestZadarSong::hostileOrDamagedDownloadGivesWayToTheBuiltInPack_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("refusal");   // what the pack alone is refused with
    // Dated 2025 against 2024 for the built-in pack, so this manifest would win if it were
    // accepted; the fallback is therefore due to the refusal and not to the date.
    const QByteArray good = manifestJson("2025-01-01T00:00:00Z", "downloaded");
    QTest::newRow("cut off") << good.left(good.size() / 2) << "Expected ZADAR pack manifest to be a JSON object.";
    QTest::newRow("huge title") << manifestJson("2025-01-01T00:00:00Z", QString(300'000, QLatin1Char('x')))
                                << "ZADAR song title is longer than any pack holds.";
    json many{{"pack_kind", "zadar_song_pack"}, {"generated_at", "2025-01-01T00:00:00Z"}, {"songs", json::array()}};
    // Each row is small and well formed, so only the number of rows is at fault.
    for (int i = 0; i < 20'000; ++i)
        many["songs"].push_back({{"song_id", "s"}, {"title", "t"}, {"manifest", "songs/s1.json"}});
    QTest::newRow("20,000 songs") << jsonutil::compact(many) << "ZADAR song pack holds more entries than any pack does.";
    // Trailing spaces are legal JSON, so this manifest would parse; only its size, a little over 9
    // MiB, is wrong.
    QTest::newRow("a file past the cap") << good + QByteArray(9 * 1024 * 1024, ' ')
                                         << "ZADAR pack manifest is larger than any pack holds.";
}

// A downloaded pack that does not read, or carries more than any real pack, is refused in the
// game's words before a parser or a layout sees it; the built-in songs play, the learner is told,
// and the download is set aside.
void TestZadarSong::hostileOrDamagedDownloadGivesWayToTheBuiltInPack()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, refusal);
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    // The lookup fails, so no fresh download can replace the recorded pack and the load has to
    // deal with the damaged folder.
    f.server.respond("GET", kUpdateManifestPath, 503, R"({"detail":"down"})");
    writePack(f.home.file("builtin"), "2024-01-01T00:00:00Z", "built-in");
    const QString downloaded = f.home.file("zadar-song-pack.zip.dir");
    writePack(downloaded, "2025-01-01T00:00:00Z", "downloaded");
    // Overwrites only the manifest; the song file beside it stays good, so the refusal rests on
    // the manifest alone.
    writeAll(downloaded + "/manifest.json", manifest);
    f.versions->saveResourceVersion({"zadar-song-pack.zip", "1", "x", downloaded, f.now, std::nullopt}, "game_pack");

    // With no built-in pack to fall back on, the refusal itself comes out of loadPack and its
    // exact words can be checked.
    ZadarSongPackRepository alone({f.updateCheck, f.downloads, f.versions}, f.home.file("no-built-in"));
    QCOMPARE(failureOf([&] { runTask(alone.loadPack()); }), refusal);

    // The notice is told once a run: the first row hears it.
    QSignalSpy told(&PackNotices::shared(), &PackNotices::told);
    ZadarSongPackRepository repository({f.updateCheck, f.downloads, f.versions}, f.home.file("builtin"));
    QCOMPARE(titleOf(runTask(repository.loadPack())), QStringLiteral("built-in"));
    QVERIFY(!QFileInfo::exists(downloaded));
    // The folder is renamed with ".damaged" added and its content kept, so the old path no longer
    // leads to a pack.
    QVERIFY(QFileInfo::exists(downloaded + ".damaged/manifest.json"));
    // PackNotices::shared() outlives a row, so later rows would wait in vain for a notice already
    // given. This ties the check to the first row of the table.
    if (QTest::currentDataTag() == QByteArray("cut off")) {
        // wait() runs the event loop for up to five seconds and counts only a signal that arrives
        // meanwhile, so the notice has to be delivered through the loop, after loadPack has
        // returned.
        QVERIFY(told.wait(5000));
        QVERIFY(told.first().first().toString().startsWith(QLatin1String("The downloaded ZADAR song pack")));
    }
}

ZYV_TEST_MAIN(TestZadarSong)
#include "tst_zadar_song.moc"
