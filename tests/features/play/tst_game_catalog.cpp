/*
 * Checks the game catalog against a table written out by hand. Small helpers turn enums, flags,
 * language lists and contribution profiles into short strings, so that a row of the table is plain
 * text and a failed comparison can be read directly. The number at the start of a row's tag is the
 * game's place in the listing, and entries() uses it to pick the game, so the table fixes the
 * display order too. The remaining tests cover unique ids, independent copies, exact lookup by id,
 * the games that count towards context, and a profile whose id has no catalog entry.
 */
#include "features/play/models/game_catalog.h"
#include "support/test_main.h"

#include <QSet>
#include <QTest>

using namespace zyv;
using namespace Qt::StringLiterals;

namespace {

// The enumerator's value is the index, so the names must stand in the order of the enumerators. A
// new category needs its name here at the matching place, otherwise the index runs past the array
// or the names shift against the values. The two helpers below work the same way.
QString categoryName(GameCategory c)
{
    static const char* names[] = {"reading", "vocabulary", "morphology", "comprehension", "context"};
    return QString::fromLatin1(names[static_cast<int>(c)]);
}

QString scopePolicyName(StudyScopePolicy p)
{
    static const char* names[] = {"required", "supported", "optional", "ignored"};
    return QString::fromLatin1(names[static_cast<int>(p)]);
}

QString formPolicyName(FormSourcePolicy p)
{
    static const char* names[] = {"lexicalOnly", "contextOnly", "lexicalOrContext", "requiredContext", "notApplicable"};
    return QString::fromLatin1(names[static_cast<int>(p)]);
}

// One letter per language in the given order, so "HAG" and "HGA" are different results and the
// order is tested too. Whatever is neither Hebrew nor Aramaic is written as G, and an empty list
// gives an empty string.
QString letters(const std::vector<BiblicalLanguage>& languages)
{
    QString out;
    for (auto l : languages)
        out += l == BiblicalLanguage::hebrew ? u'H' : l == BiblicalLanguage::aramaic ? u'A' : u'G';
    return out;
}

// Four marks in a fixed order: audio, remote pack, required download, local SQLite. "Y n Y Y" thus
// means audio, no remote pack, a download and the local database. Changing the order here means
// changing the flags column in each row.
QString flags(const GameMetadata& g)
{
    QStringList out;
    for (bool f : {g.usesAudio, g.usesRemotePack, g.requiresDownload, g.usesLocalSqlite})
        out << (f ? u"Y"_s : u"n"_s);
    return out.join(u' ');
}

QString weight(double w)
{
    QString text = QString::number(w, 'f', 2);
    // The second condition stops the loop at "1.0". Without it the zero after the point would go
    // too and leave "1.".
    while (text.endsWith(u'0') && !text.endsWith(u".0"))
        text.chop(1);
    return text;
}

// "skill weight, …; context weight": one skill map shared by every language of the game, in the
// game's language order; "-" for empty maps, "none" for no language entries.
QString describeProfile(const GameMetadata& g)
{
    const auto& p = g.contributionProfile;
    QString skills = u"none"_s;
    // The list has to hold something before front() is used below. An empty one leaves the text at
    // "none", which is a valid expected value and not an error.
    if (!p.languageSkills.empty()) {
        std::vector<BiblicalLanguage> languages;
        for (const auto& [language, map] : p.languageSkills) {
            languages.push_back(language);
            // Each map is compared with the first one, since the text shows a single map for the
            // whole game. If one differs, the returned sentence can't equal a row's expected text,
            // so the test fails and the message says why.
            if (map != p.languageSkills.front().second)
                return u"maps differ between languages"_s;
        }
        // The order counts here as well: a profile listing H, G, A for a game that lists H, A, G
        // is reported as different, with the profile's letters in the message.
        if (languages != g.languages)
            return u"languages differ: "_s + letters(languages);
        QStringList parts;
        // Skills appear in the order in which the map yields them, so a row such as "vocabulary
        // 0.65, reading 0.35" fixes that order along with the weights.
        for (const auto& [skill, w] : p.languageSkills.front().second)
            parts << toWireId(skill) + u' ' + weight(w);
        // Languages that are listed but have no skills give "-", as opposed to "none" for no
        // languages at all. The context games have the first, "zozidivadi" the second.
        skills = parts.isEmpty() ? u"-"_s : parts.join(u", "_s);
    }
    // The context weight is always added, even when it is zero: "reading 1.0; context 0.0".
    return skills + u"; context "_s + weight(p.contextWeight);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test itself; it fills the table for the slot of the same name, which then runs once per
// row.
class TestGameCatalog : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void listing();
    void byId_data();
    void byId();
    void contextGames();
    void profileOutsideCatalog();
};

void TestGameCatalog::entries_data()
{
    // Column names are looked up as text by QFETCH and QTEST in entries(), so renaming one here
    // means renaming it there. Each row's tag starts with the game's place, counted from 1. A game
    // inserted in the middle therefore needs new numbers in the rows after it.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("scopePolicy");
    QTest::addColumn<QString>("formPolicy");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("rationale");
    QTest::addColumn<QString>("readinessNote");
    // Hebrew and Greek without Aramaic. The material comes from a downloaded pack, so the local
    // database flag is the one that is off.
    QTest::newRow("1 abagada") << u"abagada"_s << u"ABAGADA"_s << u"reading"_s << u"HG"_s << u"supported"_s
                               << u"notApplicable"_s << u"Y Y Y n"_s << u"reading 1.0; context 0.0"_s
                               << u"Learn Hebrew letters, vowels, and sounds before advancing into syllables and lexical forms."_s
                               << u"This builds the foundation for original-language reading by connecting Hebrew display forms, transliteration, and audio from the first lessons onward."_s
                               << u"ABAGADA learn and challenge modes use generated Hebrew and Greek card/audio packs."_s;
    // Three languages but a profile without language entries, hence "none". The check that
    // compares profile languages with the game's is skipped in this case, so the mismatch is not
    // reported.
    QTest::newRow("2 zozidivadi") << u"zozidivadi"_s << u"ZOZIDIVADI"_s << u"reading"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"none; context 0.0"_s
                               << u"Choose the transliteration that correctly matches the original-language prompt."_s
                               << u"This trains quick visual recognition of Hebrew, Aramaic, and Greek forms while forcing close attention to look-alike letters and vowels."_s
                               << u"Playable local-first transliteration slice."_s;
    // Needs a download although the remote pack flag is off: the two flags are independent and
    // have to be set separately.
    QTest::newRow("3 viri") << u"viri"_s << u"VIRI"_s << u"reading"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOnly"_s << u"Y n Y Y"_s << u"reading 1.0; context 0.0"_s
                               << u"Listen to the audio and choose the matching lexical form."_s
                               << u"This builds ear training for original-language vocabulary. Distractors stay in the same language, and installed lexicon audio packs supply the prompts."_s
                               << u"Playable when an audio pack is installed."_s;
    QTest::newRow("4 zadar") << u"zadar"_s << u"ZADAR"_s << u"reading"_s << u"H"_s << u"ignored"_s
                               << u"notApplicable"_s << u"Y Y Y n"_s << u"comprehension 0.75, reading 0.25; context 0.0"_s
                               << u"Follow synchronized Hebrew song lyrics with audio, then practice missing-word challenge rounds."_s
                               << u"This builds fluent reading through liturgy and biblical songs, connecting sight, sound, timing, and memory."_s
                               << u"Scaffolded with local generated ZADAR song-pack loading."_s;
    // All four flags are on here. Together with "zizevo", where all are off, this shows that no
    // mark is fixed in the text.
    QTest::newRow("5 zuzedude") << u"zuzedude"_s << u"ZUZEDUDE"_s << u"reading"_s << u"H"_s << u"supported"_s
                               << u"contextOnly"_s << u"Y Y Y Y"_s << u"comprehension 0.75, reading 0.25; context 0.0"_s
                               << u"Listen, repeat, and record short Bible audio sections."_s
                               << u"This guides calm Hebrew listening and speaking practice from ZYV Bible audio, with short replay segments and local self-recording."_s
                               << u"Entry flow scaffolded; passage selection, segment replay, and recording are staged next."_s;
    // The title has an apostrophe and a blank where the id has a hyphen, so a title can't be
    // derived from an id by changing its case.
    QTest::newRow("6 dizo-viz") << u"dizo-viz"_s << u"DI'ZO VIZ"_s << u"reading"_s << u"H"_s << u"supported"_s
                               << u"contextOnly"_s << u"n n n Y"_s << u"reading 1.0; context 0.0"_s
                               << u"Find the cantillation name or mark that does not match its pair."_s
                               << u"This studies Hebrew trope recognition by comparing sign shapes with their traditional names and catching the one mismatched pair."_s
                               << u"Playable local-first cantillation pairing slice."_s;
    QTest::newRow("7 diveve") << u"diveve"_s << u"DIVEVE"_s << u"reading"_s << u"H"_s << u"supported"_s
                               << u"requiredContext"_s << u"n n n Y"_s << u"reading 1.0; context 0.0"_s
                               << u"Select the verse words whose cantillation marks match the current prompt."_s
                               << u"This uses real Hebrew verse text to strengthen cantillation-mark recognition under light time pressure."_s
                               << u"Playable local-first cantillation level slice."_s;
    QTest::newRow("8 translit") << u"translit"_s << u"TRANSLIT"_s << u"comprehension"_s << u"HAG"_s << u"required"_s
                               << u"requiredContext"_s << u"n n n Y"_s << u"comprehension 0.75, reading 0.25; context 0.0"_s
                               << u"Complete the verse by choosing the missing original-language word."_s
                               << u"This studies contextual reading: the surrounding verse gives clues, and the answer must fit the actual Bible wording."_s
                               << u"Playable local-first verse-completion slice."_s;
    QTest::newRow("9 versus") << u"versus"_s << u"VERSUS"_s << u"comprehension"_s << u"H"_s << u"supported"_s
                               << u"contextOnly"_s << u"n n n Y"_s << u"comprehension 0.75, reading 0.25; context 0.0"_s
                               << u"Match Bible references across Hebrew and English reference styles."_s
                               << u"This reinforces book/chapter/verse navigation and helps with places where reference conventions differ between traditions."_s
                               << u"Playable local-first Hebrew reference slice."_s;
    QTest::newRow("10 ruzod") << u"ruzod"_s << u"RUZOD"_s << u"comprehension"_s << u"HAG"_s << u"supported"_s
                               << u"contextOnly"_s << u"n n n Y"_s << u"comprehension 0.75, reading 0.25; context 0.0"_s
                               << u"Read the passage excerpt and choose the correct Bible reference."_s
                               << u"This trains passage recognition, book familiarity, and contextual memory from the selected Study Scope."_s
                               << u"Playable local-first passage-reference slice."_s;
    // The board is generated, so no flag is set, not even the one for the local database. The "-"
    // stands for a language entry with an empty skill map: the game adds to context and to no
    // language skill.
    QTest::newRow("11 zizevo") << u"zizevo"_s << u"ZIZEVO"_s << u"context"_s << u"H"_s << u"ignored"_s
                               << u"notApplicable"_s << u"n n n n"_s << u"-; context 1.0"_s
                               << u"Solve a sudoku-style board using Hebrew letters as numbers."_s
                               << u"This studies Hebrew letter-number values from aleph through tet while keeping the familiar row, column, and box logic of sudoku."_s
                               << u"Playable local-first generated sudoku slice."_s;
    QTest::newRow("12 razezu") << u"razezu"_s << u"RAZEZU"_s << u"context"_s << u"H"_s << u"optional"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"-; context 1.0"_s
                               << u"Decide which Hebrew expression has the greater gematria value."_s
                               << u"This reinforces Hebrew letter values and encourages mental arithmetic with real or scoped Hebrew expressions."_s
                               << u"Playable local-first gematria comparison slice."_s;
    // The scope policy "ignored" agrees with contextPool, which returns all 66 books when this id
    // is the session game, whatever corpus and language the scope names.
    QTest::newRow("13 dadadud") << u"dadadud"_s << u"DADADUD"_s << u"context"_s << u"HAG"_s << u"ignored"_s
                               << u"notApplicable"_s << u"n n n Y"_s << u"-; context 1.0"_s
                               << u"Arrange Bible book-name tiles into canonical order."_s
                               << u"This studies the shape and sequence of the biblical canon, including Hebrew and Greek book-name forms where available."_s
                               << u"Playable local-first canonical book-order slice."_s;
    // Ignores the scope and yet requires context forms. The two policies are set independently, so
    // one can't be inferred from the other.
    QTest::newRow("14 vevadiv") << u"vevadiv"_s << u"VEVADIV"_s << u"context"_s << u"HAG"_s << u"ignored"_s
                               << u"requiredContext"_s << u"n n n Y"_s << u"-; context 1.0"_s
                               << u"Memorize selected verses or chapters by restoring hidden words from a word bank."_s
                               << u"Use Single Passage for one text or Passage Pool for rotating review. Pool play favors passages with fewer plays so neglected texts come up sooner."_s
                               << u"Playable local-first passage memorization with persisted named pools."_s;
    // Listed under comprehension although morphology weighs most, so the category doesn't follow
    // from the largest weight. The three weights add up to 1.0. The row also follows the context
    // games, which shows that the listing isn't grouped by category and can't be sorted by it.
    QTest::newRow("15 vov-aded") << u"vov-aded"_s << u"VOV-ADED"_s << u"comprehension"_s << u"HAG"_s << u"required"_s
                               << u"requiredContext"_s << u"n n n Y"_s << u"morphology 0.7, comprehension 0.2, reading 0.1; context 0.0"_s
                               << u"Parse every parsable word in a selected verse from first to last."_s
                               << u"This daily-style parsing drill connects whole-verse reading with compact morphology decisions for Hebrew, Aramaic, and Greek."_s
                               << u"Playable verse-level morphology comprehension drill."_s;
    // The vocabulary row whose weights differ from the rest of its category: 0.65 and 0.35, where
    // the others have 0.85 and 0.15.
    QTest::newRow("16 do-du-do") << u"do-du-do"_s << u"DO-DU-DO"_s << u"vocabulary"_s << u"HAG"_s << u"supported"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"vocabulary 0.65, reading 0.35; context 0.0"_s
                               << u"Build book, person, and location names from floating letter tiles."_s
                               << u"This focuses on proper nouns and Bible-context vocabulary, especially names that connect people, places, and books."_s
                               << u"Playable local-first proper-name tile slice."_s;
    QTest::newRow("17 zidiz") << u"zidiz"_s << u"ZIDIZ"_s << u"vocabulary"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOnly"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Choose the correct gloss for the original-language vocabulary word."_s
                               << u"This is direct vocabulary recall from lexical forms. Study Scope controls which Hebrew, Aramaic, or Greek words appear."_s
                               << u"Playable local-first vocabulary slice."_s;
    // A remote pack and a download, but no audio, since the pack holds pictures.
    QTest::newRow("18 vodavu") << u"vodavu"_s << u"VODAVU"_s << u"vocabulary"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOnly"_s << u"n Y Y Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Match Bible words with simple visual prompts."_s
                               << u"This builds direct visual association with Hebrew, Aramaic, and Greek lexical entries. Study Scope controls the language, range, and frequency band."_s
                               << u"Playable with reviewed picture-prompt image packs."_s;
    QTest::newRow("19 zozizo") << u"zozizo"_s << u"ZOZIZO"_s << u"vocabulary"_s << u"HAG"_s << u"optional"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Flip cards and match each prompt with its correct pair."_s
                               << u"Depending on the deck, this reviews vocabulary, numbers, colors, or Septuagint-Hebrew pairings through memory-card matching."_s
                               << u"Playable local-first memory-card slice."_s;
    QTest::newRow("20 rizuz") << u"rizuz"_s << u"RIZUZ"_s << u"vocabulary"_s << u"HAG"_s << u"optional"_s
                               << u"lexicalOnly"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Decide whether the original-language color word matches the displayed color."_s
                               << u"This isolates color vocabulary and rewards quick recognition without needing a full sentence context."_s
                               << u"Playable local-first color vocabulary slice."_s;
    QTest::newRow("21 viv-iva") << u"viv-iva"_s << u"VIV-IVA"_s << u"vocabulary"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Place each preposition tile onto the matching location in the diagram."_s
                               << u"This studies spatial prepositions by connecting meaning to position, not just to an English gloss."_s
                               << u"Playable local-first spatial-preposition slice."_s;
    QTest::newRow("22 bua-bua") << u"bua-bua"_s << u"BUA-BUA"_s << u"vocabulary"_s << u"HAG"_s << u"supported"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Pop bubbles by selecting matching vocabulary or LXX-Hebrew pairs."_s
                               << u"This is a fast visual matching game for vocabulary links. The moving bubbles encourage recognition before overthinking."_s
                               << u"Playable local-first vocabulary bubble-pair slice."_s;
    // Uses a remote pack without requiring a download, the reverse of "viri", which requires a
    // download without using a remote pack.
    QTest::newRow("23 rerozari") << u"rerozari"_s << u"REROZARI"_s << u"vocabulary"_s << u"HAG"_s << u"optional"_s
                               << u"lexicalOnly"_s << u"n Y n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Solve an original-language crossword from gloss and vocabulary clues."_s
                               << u"This reviews spelling, lexical recall, and word shape. Crossword intersections help confirm or correct uncertain answers."_s
                               << u"Playable local-first crossword seed slice."_s;
    QTest::newRow("24 divav") << u"divav"_s << u"DIVAV"_s << u"vocabulary"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"vocabulary 0.85, reading 0.15; context 0.0"_s
                               << u"Steer into the lane that answers the original-language prompt."_s
                               << u"This turns vocabulary recall into a reflex exercise: read the prompt, identify the answer, and move before the road closes in."_s
                               << u"Playable local-first lane-driving vocabulary slice."_s;
    QTest::newRow("25 vivevi") << u"vivevi"_s << u"VIVEVI"_s << u"morphology"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"morphology 0.85, vocabulary 0.15; context 0.0"_s
                               << u"Choose the form that does not belong with the others."_s
                               << u"This trains morphology comparison by grouping similar forms and spotting the one with a different pattern, feature, or family."_s
                               << u"Playable local-first form-family odd-one-out slice."_s;
    // Hebrew alone; the other morphology games list all three languages.
    QTest::newRow("26 veraved") << u"veraved"_s << u"VERAVED"_s << u"morphology"_s << u"H"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"morphology 0.85, vocabulary 0.15; context 0.0"_s
                               << u"Use related Hebrew forms to identify or build the root."_s
                               << u"This focuses on Hebrew root awareness, connecting surface forms back to the shared consonantal root."_s
                               << u"Playable local-first Strong-root slice."_s;
    QTest::newRow("27 vedorar") << u"vedorar"_s << u"VEDORAR"_s << u"morphology"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"morphology 0.85, vocabulary 0.15; context 0.0"_s
                               << u"Choose the mishqal or binyan pattern for an original-language word."_s
                               << u"This studies Hebrew and Aramaic pattern recognition from lexical or contextual forms, using DiaPattern and SynPattern as the answer target."_s
                               << u"Playable local-first mishqal pattern-identification slice."_s;
    QTest::newRow("28 dik-duk") << u"dik-duk"_s << u"DIK-DUK"_s << u"morphology"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"morphology 0.85, vocabulary 0.15; context 0.0"_s
                               << u"Parse the word step by step from broad category to narrow morphology."_s
                               << u"This teaches grammatical parsing as a sequence of decisions, moving from part of speech toward stem, voice, mood, person, gender, number, and related features."_s
                               << u"Playable progressive morphology parsing slice."_s;
    // Here the title doesn't follow from the id at all, so title and id have to be compared
    // separately.
    QTest::newRow("29 ruror") << u"ruror"_s << u"ZOZ'OR"_s << u"morphology"_s << u"HAG"_s << u"required"_s
                               << u"lexicalOrContext"_s << u"n n n Y"_s << u"morphology 0.85, vocabulary 0.15; context 0.0"_s
                               << u"Find the word whose morphology does not match the others."_s
                               << u"This reviews agreement and form features by asking which item breaks the pattern shared by the surrounding choices."_s
                               << u"Playable morphology agreement mismatch slice."_s;
}

void TestGameCatalog::entries()
{
    QFETCH(QString, id);
    // The text before the first blank is the place, counted from 1: "12 razezu" gives 12 and thus
    // index 11. A tag without a leading number would give 0 and then -1, which as size_t lies far
    // outside the list.
    const int index = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0).toInt() - 1;
    const auto games = GameCatalog::games();
    // The rows check the games they point to, so an extra game at the end of the listing would go
    // unseen without this count. It also has to come before the access below, which needs the
    // index to be within the list.
    QCOMPARE(int(games.size()), 29);
    const GameMetadata& g = games.at(static_cast<size_t>(index));   // the row's place is the display order
    // Compared first, because a mismatch means that the listing or the numbering has shifted; the
    // differences in the fields after it would then just be a consequence.
    QCOMPARE(g.id, id);
    // QTEST compares the value with the current row's column of that name. It stops the row at the
    // first difference, so later fields are not reported until the earlier ones match.
    QTEST(g.title, "title");
    QTEST(categoryName(g.category), "category");
    QTEST(letters(g.languages), "languages");
    QTEST(scopePolicyName(g.studyScopePolicy), "scopePolicy");
    QTEST(formPolicyName(g.formSourcePolicy), "formPolicy");
    QTEST(flags(g), "flags");
    QTEST(describeProfile(g), "profile");
    QTEST(g.description, "description");
    QTEST(g.rationale, "rationale");
    QTEST(g.readinessNote, "readinessNote");
    // The same for all 29 games, so it is checked here and has no column of its own. A game with
    // another status would need one.
    QCOMPARE(g.status, GameImplementationStatus::playable);
}

void TestGameCatalog::listing()
{
    const auto games = GameCatalog::games();
    QSet<QString> ids;
    for (const auto& g : games)
        ids.insert(g.id);
    // The set drops repeated ids, so 29 entries mean that no two games share one. Lookup by id
    // depends on this, since it returns a single entry.
    QCOMPARE(ids.size(), 29);
    // A caller's copy is its own: reordering it leaves the next listing as it was.
    auto copy = GameCatalog::games();
    // Reversing moves every game but the middle one of the 29. If the copy shared its storage with
    // the catalog, the fresh listing below would come back reversed and differ from the one taken
    // at the start.
    std::reverse(copy.begin(), copy.end());
    QVERIFY(GameCatalog::games() == games);
}

void TestGameCatalog::byId_data()
{
    // An empty title stands for "no such game". The rows with capitals and with a leading blank
    // expect that result, so the lookup must neither ignore case nor trim. An empty id finds
    // nothing either, and "monochrome" has a profile but no entry.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::newRow("exact") << u"zidiz"_s << u"ZIDIZ"_s;
    QTest::newRow("title case") << u"ZIDIZ"_s << QString();
    QTest::newRow("leading blank") << u" zidiz"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("profile only") << u"monochrome"_s << QString();
}

void TestGameCatalog::byId()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    const auto entry = GameCatalog::byId(id);
    // Turns the empty title into the expectation that nothing was found. For "ZIDIZ" the title is
    // empty, so has_value() must be false.
    QCOMPARE(entry.has_value(), !title.isEmpty());
    // The entry is read only if there is one; for the other rows the check above is the whole
    // test.
    if (entry)
        QCOMPARE(entry->title, title);
}

void TestGameCatalog::contextGames()
{
    // The same four ids that have "context" as their category in the table. A new context game has
    // to be added in both places, or its weight of 1.0 fails here against the expected 0.0.
    const QSet<QString> contextIds = {u"zizevo"_s, u"razezu"_s, u"dadadud"_s, u"vevadiv"_s};
    for (const auto& g : GameCatalog::games()) {
        const bool context = contextIds.contains(g.id);
        // The weight is either 1.0 or 0.0, with nothing in between: a game counts fully towards
        // context or not at all.
        QCOMPARE(g.contributionProfile.contextWeight, context ? 1.0 : 0.0);
        // Holds although these games do list languages in their profiles, because their skill maps
        // are empty. The reverse is not asked of the other games: "zozidivadi" has a context
        // weight of 0.0 and no language entries either.
        if (context)
            QVERIFY2(!g.contributionProfile.affectsLanguageSkills(), qPrintable(g.id));
    }
}

void TestGameCatalog::profileOutsideCatalog()
{
    // "monochrome" is scored like the reading games but has no tile of its own.
    const auto profile = GameCatalog::profileFor(u"monochrome"_s);
    // Three entries, one per language. The next check takes Aramaic as its sample, a language that
    // the reading game "abagada" doesn't have.
    QCOMPARE(profile.languageSkills.size(), size_t(3));
    // weight() returns an optional, so a language or skill without an entry can be told from a
    // weight of zero. The expected value is wrapped in the same type to compare both presence and
    // number.
    QCOMPARE(profile.weight(BiblicalLanguage::aramaic, LanguageSkill::reading), std::optional<double>(1.0));
    // An unknown id is not an error: it yields the empty profile, which leaves the language skills
    // untouched, as the last check shows. A caller therefore can't tell from the profile alone
    // whether the id exists.
    QVERIFY(GameCatalog::profileFor(u"nothing"_s) == ProgressionContributionProfile::empty());
    QVERIFY(!ProgressionContributionProfile::empty().affectsLanguageSkills());
}

// The moc file is included after the class because a Q_OBJECT class declared in a .cpp file needs
// its generated code in the same translation unit.
ZYV_QTEST_GUILESS_MAIN(TestGameCatalog)
#include "tst_game_catalog.moc"
