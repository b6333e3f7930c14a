/*
 * Checks how a user's suggestion is turned into a draft admin content patch, and when no patch is
 * made. Each data row gives the fields of a suggestion and the complete expected patch as JSON;
 * correction and song build that JSON from the parts that vary, so a change in the common layout
 * is made in one place. The test fills a UserSuggestion from the row, converts it with a fixed
 * time and user, and compares the dumped JSON. An empty expected text stands for no patch.
 */
#include "core/admin/admin_suggestion_patch_conversion.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

// The time is fixed so that the expected JSON can be a literal. It is parsed without fractions,
// but the patch writes it with milliseconds, as kCreated shows.
const UtcTime kCreatedAt = *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00Z"));
const QString kCreated = QStringLiteral(R"("createdByUserId":"u-admin","createdAt":"2026-06-01T10:00:00.000Z")");

// Test columns hold plain strings, so an empty one stands for an absent optional. A present but
// empty value therefore cannot be expressed in a row.
std::optional<QString> orNone(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The patch of a correction rule, with the parts that differ between rows.
QString correction(const QString& domain, const QString& key, const QString& kind, const QString& targetKind,
                   const QString& target, const QString& operation, const QString& resource, const QString& field,
                   const QString& adminNote)
{
    // The first arg call fills nine markers in one pass and leaves %10, the field name, to the
    // second call. Since the second call scans text already filled in, no value may contain a
    // percent sign followed by a digit.
    return QStringLiteral(R"({"schemaVersion":1,"patchId":"patch-%1-%2","domain":"%1","targetKind":"%3","targetId":"%4",)"
                          R"("targetRef":"%4","operations":[{"kind":"%5",%6}],"generatedResourceIds":["%7"],%8,)"
                          R"("status":"draft","adminNote":"%9","previewSummary":"Update %1 %4 %10."})")
        .arg(domain, key, targetKind, target, kind, operation, resource, kCreated, adminNote)
        .arg(field);
}

// Expected patch for a song reference. The reference argument is a whole JSON object and goes in
// unquoted, while the summary always names PSA 23:1, so every song row has to use that verse.
QString song(const QString& key, const QString& songId, const QString& reference, const QString& reason)
{
    return QStringLiteral(R"({"schemaVersion":1,"patchId":"patch-zadar-reference-%1","domain":"zadar_song",)"
                          R"("targetKind":"zadar_song","targetId":"%2","targetRef":"%2","operations":[{"kind":"add_link",)"
                          R"("fieldPath":"references","newValue":%3,"reason":"%4"}],)"
                          R"("generatedResourceIds":["zadar-song-pack.zip"],%5,"status":"draft",)"
                          R"("adminNote":"Created from ZADAR song reference suggestion.",)"
                          R"("previewSummary":"Add Bible reference %6 to ZADAR song %2."})")
        .arg(key, songId, reference, reason, kCreated)
        .arg(QStringLiteral("PSA 23:1"));
}

const QString kSongReason = QStringLiteral("Approve user-suggested ZADAR Bible reference.");

} // namespace

class TestAdminSuggestionPatchConversion : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void patchesPassBasicValidation();
};

void TestAdminSuggestionPatchConversion::conversion_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("remoteId");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");   // "" for none

    // Shared by the rows that change a gloss from a to b. It lacks the reason, which each row
    // appends because it depends on the user's note.
    const QString gloss = QStringLiteral(R"("fieldPath":"gloss","oldValue":"a","newValue":"b")");
    const QString genesis = QStringLiteral("zyv://verse/GEN/1/1");
    QTest::newRow("typo of a Bible word's gloss")
        << "typo_correction" << "s1" << "" << genesis << ""
        << R"({"domain":"bible_word","fieldPath":"gloss","oldValue":"a","newValue":"b"})" << ""
        << correction("bible_word", "s1", "set_field", "bible_word", "GEN:1:1",
                      gloss + R"(,"reason":"Approve user-suggested gloss correction.")", "zyv.sqlite", "gloss",
                      "Created from typo_correction suggestion.");
    // Other key names are accepted for the same parts: contentDomain, field, currentValue and
    // proposedValue. The user's note becomes both the reason and the admin note.
    QTest::newRow("web text replaces text, the user note explains")
        << "typo_correction" << "s1" << "" << genesis << ""
        << R"({"contentDomain":"web_text","field":"gloss","currentValue":"a","proposedValue":"b"})" << "Missing article"
        << correction("web_text", "s1", "replace_text", "verse", "GEN:1:1", gloss + R"(,"reason":"Missing article")",
                      "zyv.sqlite", "gloss", "Missing article");
    // Values given in the payload win over derived ones, and its reason and adminNote push the
    // user's note aside. Old and new values keep their JSON type: the number 0 and an object
    // arrive unchanged.
    QTest::newRow("payload names the kind, target, reference and note")
        << "other" << "s2" << "" << "" << ""
        << R"({"adminDomain":"bible_word","targetId":"EXO:3:14:2","targetRef":"Exodus 3:14","column":"lemma",)"
           R"("existingValue":0,"correctedValue":{"v":1},"operationKind":"supersede_record","adminNote":"Checked",)"
           R"("reason":"Lemma wrong","sourceFile":"exo.tsv"})"
        << "ignored"
        << QStringLiteral(R"({"schemaVersion":1,"patchId":"patch-bible_word-s2","domain":"bible_word",)"
                          R"("targetKind":"bible_word","targetId":"EXO:3:14:2","targetRef":"Exodus 3:14","operations":[)"
                          R"({"kind":"supersede_record","fieldPath":"lemma","oldValue":0,"newValue":{"v":1},)"
                          R"("reason":"Lemma wrong"}],"sourceFile":"exo.tsv","generatedResourceIds":["zyv.sqlite"],)")
               + kCreated
               + QStringLiteral(R"(,"status":"draft","adminNote":"Checked","previewSummary":"Update bible_word EXO:3:14:2 lemma."})");
    // Target, field and both values are all given, so the domain alone is what prevents a patch.
    // The next row does the same with a name that is not a domain.
    QTest::newRow("map data gives none")
        << "typo_correction" << "s1" << "" << genesis << ""
        << R"({"domain":"map_data","targetId":"x","fieldPath":"name","oldValue":"a","newValue":"b"})" << "" << "";
    QTest::newRow("unknown domain gives none")
        << "typo_correction" << "s1" << "" << genesis << ""
        << R"({"domain":"lexicon","targetId":"x","fieldPath":"name","oldValue":"a","newValue":"b"})" << "" << "";
    // The lookup stops at the first key that is present, even if it holds null: oldValue is null,
    // so the "x" in currentValue is not used and there is no old value to record.
    QTest::newRow("a present null hides the next key")
        << "typo_correction" << "s1" << "" << "" << ""
        << R"({"domain":"strongs","targetId":"G25","fieldPath":"gloss","oldValue":null,"currentValue":"x","newValue":"y"})"
        << "" << "";
    // An empty string differs from null: it is a valid new value, here one that clears the title.
    QTest::newRow("an empty new value is a value")
        << "typo_correction" << "h1" << "" << "" << ""
        << R"({"domain":"pericope_heading","targetId":"h-1","fieldPath":"title","oldValue":"Old","newValue":""})" << ""
        << correction("pericope_heading", "h1", "set_field", "pericope_heading", "h-1",
                      R"("fieldPath":"title","oldValue":"Old","newValue":"","reason":"Approve user-suggested title correction.")",
                      "pericope_headings.json", "title", "Created from typo_correction suggestion.");
    // The remote id is preferred to the local one and made fit for a patch id: "Sug 42/AB" becomes
    // "sug-42-ab". The link is trimmed and the entry number put in upper case, so g25 gives G25.
    QTest::newRow("Strong's link, the remote id as key")
        << "lexicon_association" << "local" << "Sug 42/AB" << " zyv://strongs/g25 " << ""
        << R"({"domain":"strongs","fieldPath":"gloss","oldValue":"a","newValue":"b"})" << ""
        << correction("strongs", "sug-42-ab", "set_field", "strongs_entry", "G25",
                      gloss + R"(,"reason":"Approve user-suggested gloss correction.")", "zyv.sqlite", "gloss",
                      "Created from lexicon_association suggestion.");
    // A verse link cannot name a Strong's entry, and the payload has no target id to use instead.
    QTest::newRow("Strong's with a verse link gives none")
        << "typo_correction" << "s1" << "" << genesis << ""
        << R"({"domain":"strongs","fieldPath":"gloss","oldValue":"a","newValue":"b"})" << "" << "";
    QTest::newRow("not JSON gives none") << "typo_correction" << "s1" << "" << genesis << "" << "{domain:" << "" << "";
    // Nothing is left of this key once its punctuation is dropped, so the patch id falls back to
    // the word "suggestion".
    QTest::newRow("punctuation key")
        << "typo_correction" << "?!/" << "" << genesis << ""
        << R"({"domain":"bible_word","fieldPath":"gloss","oldValue":"a","newValue":"b"})" << ""
        << correction("bible_word", "suggestion", "set_field", "bible_word", "GEN:1:1",
                      gloss + R"(,"reason":"Approve user-suggested gloss correction.")", "zyv.sqlite", "gloss",
                      "Created from typo_correction suggestion.");

    const QString psalm = QStringLiteral("zyv://verse/PSA/23/1");
    // The song id is the last part of the target link, and the verse link comes from the source
    // link because the payload has none. The next row removes just that source link and gets no
    // patch.
    QTest::newRow("song reference from a game link and the source link")
        << "zadar_song_reference" << "s9" << "" << "zyv://game/zadar/song-7" << psalm << R"({"ref":"PSA 23:1"})" << ""
        << song("s9", "song-7",
                R"({"kind":"bible","ref":"PSA 23:1","label":"PSA 23:1","link":"zyv://verse/PSA/23/1","approved_suggestion_id":"s9"})",
                kSongReason);
    QTest::newRow("song reference without a link gives none")
        << "zadar_song_reference" << "s9" << "" << "zyv://game/zadar/song-7" << "" << R"({"ref":"PSA 23:1"})" << ""
        << "";
    // The title becomes the label in place of the reference, and the range holds only the parts
    // given, with no verse keys.
    QTest::newRow("song range from book and chapter")
        << "zadar_song_reference" << "s9" << "" << "zyv://zadar/pack/song-3" << ""
        << R"({"reference":"PSA 23:1","book":"PSA","chapter":23,"link":"zyv://verse/PSA/23/1","title":"The LORD is my shepherd"})"
        << "learner note"
        << song("s9", "song-3",
                R"({"kind":"bible","ref":"PSA 23:1","label":"The LORD is my shepherd","link":"zyv://verse/PSA/23/1",)"
                R"("range":{"book":"PSA","chapter":23},"note":"learner note","approved_suggestion_id":"s9"})",
                kSongReason);
    // With no target link the song id comes from the payload, and type replaces the default kind
    // "bible". The key is cleaned to "s-9" for the patch id, but approved_suggestion_id keeps
    // "S/9" so that it still matches the suggestion.
    QTest::newRow("song range object kept whole, verses not null")
        << "zadar_song_reference" << "S/9" << "" << "" << ""
        << R"({"songId":"song-1","ref":"PSA 23:1","range":{"book":"PSA"},"appLink":"zyv://verse/PSA/23/1","note":"sung","type":"psalm"})"
        << ""
        << song("s-9", "song-1",
                R"({"kind":"psalm","ref":"PSA 23:1","label":"PSA 23:1","link":"zyv://verse/PSA/23/1",)"
                R"("range":{"book":"PSA"},"note":"sung","approved_suggestion_id":"S/9"})",
                kSongReason);
    // Verses follow another rule than old values: a null start_verse is passed over and startVerse
    // supplies 1. The chapter stays the string "23" and is not turned into a number.
    QTest::newRow("song verses: first not null")
        << "zadar_song_reference" << "..." << "" << "zyv://zadar/song-2" << psalm
        << R"({"ref":"PSA 23:1","book_id":"PSA","chapter":"23","start_verse":null,"startVerse":1,"endVerse":3})" << ""
        << song("suggestion", "song-2",
                R"({"kind":"bible","ref":"PSA 23:1","label":"PSA 23:1","link":"zyv://verse/PSA/23/1",)"
                R"("range":{"book":"PSA","chapter":"23","start_verse":1,"end_verse":3},"approved_suggestion_id":"..."})",
                kSongReason);
}

void TestAdminSuggestionPatchConversion::conversion()
{
    QFETCH(QString, type);
    QFETCH(QString, key);
    QFETCH(QString, remoteId);
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(QString, payload);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    UserSuggestion s;
    s.id = key;
    s.remoteId = orNone(remoteId);
    s.type = suggestionTypeFromId(type);
    s.targetAppLink = target;
    s.sourceAppLink = orNone(source);
    s.payloadJson = orNone(payload);
    s.userNote = orNone(note);
    const auto patch = adminContentPatchFromSuggestion(s, kCreatedAt, QStringLiteral("u-admin"));
    if (expected.isEmpty()) {
        // The patch is dumped for the message only if there is one, since an empty optional must
        // not be dereferenced.
        QVERIFY2(!patch, patch ? patch->toJson().dump().c_str() : "");
        return;
    }
    // Ends the test when there is no patch, which makes the dereference below valid.
    QVERIFY(patch);
    // The expected text is parsed and dumped again, so both sides have the same spacing and
    // escapes.
    QCOMPARE(QString::fromStdString(patch->toJson().dump()), QString::fromStdString(json::parse(expected.toStdString()).dump()));
}

void TestAdminSuggestionPatchConversion::patchesPassBasicValidation()
{
    UserSuggestion s;
    s.id = QStringLiteral("s1");
    s.type = SuggestionType::typoCorrection;
    s.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    // False and 0 must count as values; a test for truth in the conversion would take them as
    // missing and yield no patch.
    s.payloadJson = QStringLiteral(R"({"domain":"bible_word","fieldPath":"gloss","oldValue":false,"newValue":0})");
    const auto patch = adminContentPatchFromSuggestion(s, kCreatedAt);
    QVERIFY(patch);
    QCOMPARE(patch->validateBasic(), QStringList());
    // The user id argument was left out, which gives an empty creator that basic validation
    // accepts.
    QVERIFY(patch->createdByUserId.isEmpty());
}

ZYV_TEST_MAIN(TestAdminSuggestionPatchConversion)
#include "tst_admin_suggestion_patch_conversion.moc"
