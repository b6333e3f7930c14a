/*
 * Builds a small SQLite Bible corpus for tests out of constant tables of words, lexicon entries
 * and books. Only the words are written by hand with their positions; verse texts, key
 * frequencies, word forms and morphology rows are derived from them, so the tables agree with each
 * other. The word loop must come first, since the later loops read the maps it fills. Rows go in
 * within one transaction, then the full-text data is rebuilt and the indexes are created. A
 * separate pair of functions produces the JSON metadata that describes such a corpus by schema
 * version and source revision.
 */
#include "support/fixture_corpus.h"

#include "data/corpus_schema.h"
#include "models/pinned_morph_ids.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "utils/search_text.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <stdexcept>
#include <vector>

namespace zyv::test {

namespace {

using sql::Value;

// One word of the text. Array order carries meaning: word ids count up from 1 through the rows,
// and word numbers restart whenever the reference changes, so the words of a verse must stand
// together and in reading order. An empty `web` means that the English is carried by a
// neighbouring word, as with "God created" on the second word of Genesis 1:1; it is stored as
// NULL.
struct FixtureWord {
    int bookId, chapter, verse;
    const char* original;
    const char* translit;
    const char* key;
    const char* morph;
    const char* gloss;
    const char* web;
    const char* englishRef;
};

// Genesis 1:1-2, Psalm 119:1, Daniel 2:4 (Aramaic), John 1:1-2.
const FixtureWord kWords[] = {
    {1, 1, 1, "בְּרֵאשִׁ֖ית", "bə·rê·šîṯ", "H7225", "HR/Ncfsa", "beginning", "In the beginning", "1:1"},
    {1, 1, 1, "בָּרָ֣א", "bā·rā", "H1254A", "HVqp3ms", "shape", "God created", "1:1"},
    {1, 1, 1, "אֱלֹהִ֑ים", "ʾĕ·lō·hîm", "H430", "HNcmpa", "God", "", "1:1"},
    {1, 1, 1, "אֵ֥ת", "ʾêṯ", "H853", "HTo", "[object marker]", "", "1:1"},
    {1, 1, 1, "הַשָּׁמַ֖יִם", "haš·šā·ma·yim", "H8064", "HTd/Ncmpa", "heavens", "the heavens", "1:1"},
    {1, 1, 1, "וְאֵ֥ת", "wə·ʾêṯ", "H853", "HC/To", "[object marker]", "and", "1:1"},
    {1, 1, 1, "הָאָֽרֶץ׃", "hā·ʾā·reṣ", "H776", "HTd/Ncbsa", "earth", "the earth.", "1:1"},
    {1, 1, 2, "וְהָאָ֗רֶץ", "wə·hā·ʾā·reṣ", "H776", "HC/Td/Ncbsa", "earth", "The earth", "1:2"},
    {1, 1, 2, "הָיְתָ֥ה", "hā·yə·ṯāh", "H1961", "HVqp3fs", "be", "was", "1:2"},
    {1, 1, 2, "אֱלֹהִ֔ים", "ʾĕ·lō·hîm", "H430", "HNcmpa", "God", "God’s", "1:2"},
    {27, 119, 1, "אַשְׁרֵ֥י", "ʾaš·rê", "H835", "HNcmpc", "happiness", "Blessed are", "119:1"},
    {27, 119, 1, "תְמִֽימֵי", "ṯə·mî·mê", "H8549", "HAampc", "complete", "those whose ways are blameless", "119:1"},
    {35, 2, 4, "מַלְכָּא֙", "mal·kā", "H4430", "ANcmsd", "king", "O king", "2:4"},
    {43, 1, 1, "Ἐν", "En", "G1722", "G:PREP", "in", "In", ""},
    {43, 1, 1, "ἀρχῇ", "archē", "G746", "G:N-DSF", "beginning", "the beginning", ""},
    {43, 1, 1, "ἦν", "ēn", "G1510", "G:V-IAI-3S", "was", "was", ""},
    {43, 1, 1, "ὁ", "ho", "G3588", "G:T-NSM", "the", "the", ""},
    {43, 1, 1, "λόγος", "lógos", "G3056", "G:N-NSM", "word", "Word,", ""},
    {43, 1, 1, "καὶ", "kaì", "G2532", "G:CONJ", "and", "and", ""},
    {43, 1, 1, "ὁ", "ho", "G3588", "G:T-NSM", "the", "the", ""},
    {43, 1, 1, "λόγος", "lógos", "G3056", "G:N-NSM", "word", "Word", ""},
    {43, 1, 1, "ἦν", "ēn", "G1510", "G:V-IAI-3S", "was", "was", ""},
    {43, 1, 1, "πρὸς", "pròs", "G4314", "G:PREP", "with", "with", ""},
    {43, 1, 1, "τὸν", "tòn", "G3588", "G:T-ASM", "the", "", ""},
    {43, 1, 1, "θεόν", "theón", "G2316", "G:N-ASM", "God", "God,", ""},
    {43, 1, 1, "καὶ", "kaì", "G2532", "G:CONJ", "and", "and", ""},
    {43, 1, 1, "θεὸς", "theòs", "G2316", "G:N-NSM", "God", "the Word was God.", ""},
    {43, 1, 1, "ἦν", "ēn", "G1510", "G:V-IAI-3S", "was", "", ""},
    {43, 1, 1, "ὁ", "ho", "G3588", "G:T-NSM", "the", "", ""},
    {43, 1, 1, "λόγος", "lógos", "G3056", "G:N-NSM", "word", "", ""},
    {43, 1, 2, "οὗτος", "houtos", "G3778", "G:D-NSM", "this", "The same", ""},
    {43, 1, 2, "ἦν", "ēn", "G1510", "G:V-IAI-3S", "was", "was", ""},
    {43, 1, 2, "ἐν", "en", "G1722", "G:PREP", "in", "in", ""},
    {43, 1, 2, "ἀρχῇ", "archē", "G746", "G:N-DSF", "beginning", "the beginning", ""},
    {43, 1, 2, "πρὸς", "pròs", "G4314", "G:PREP", "with", "with", ""},
    {43, 1, 2, "τὸν", "tòn", "G3588", "G:T-ASM", "the", "", ""},
    {43, 1, 2, "θεόν", "theón", "G2316", "G:N-ASM", "God", "God.", ""},
};

// The search verses, after the others so the earlier word ids stay as they were: light and
// darkness in Genesis 1:3-5, and a pair of verses across the chapter edge (1:31, 2:1).
const FixtureWord kSearchWords[] = {
    {1, 1, 3, "וַיֹּ֥אמֶר", "way·yō·mer", "H559", "HC/Vqw3ms", "say", "God said,", "1:3"},
    {1, 1, 3, "אֱלֹהִ֖ים", "ʾĕ·lō·hîm", "H430", "HNcmpa", "God", "", "1:3"},
    {1, 1, 3, "יְהִ֣י", "yə·hî", "H1961", "HVqj3ms", "be", "“Let there be", "1:3"},
    {1, 1, 3, "א֑וֹר", "ʾō·wr", "H216", "HNcbsa", "light", "light,”", "1:3"},
    {1, 1, 3, "וַֽיְהִי", "way·hî", "H1961", "HC/Vqw3ms", "be", "and there was", "1:3"},
    {1, 1, 3, "אֽוֹר׃", "ʾō·wr", "H216", "HNcbsa", "light", "light.", "1:3"},
    {1, 1, 4, "וַיַּ֧רְא", "way·yar", "H7200", "HC/Vqw3ms", "see", "God saw", "1:4"},
    {1, 1, 4, "הָא֖וֹר", "hā·ʾō·wr", "H216", "HTd/Ncbsa", "light", "the light,", "1:4"},
    {1, 1, 4, "ט֑וֹב", "ṭō·wḇ", "H2896A", "HAamsa", "good", "and saw that it was good.", "1:4"},
    {1, 1, 4, "וַיַּבְדֵּ֣ל", "way·yaḇ·dêl", "H914", "HC/Vhw3ms", "divide", "God divided", "1:4"},
    {1, 1, 4, "הַחֹֽשֶׁךְ׃", "ha·ḥō·šeḵ", "H2822", "HTd/Ncmsa", "darkness", "the light from the darkness.", "1:4"},
    {1, 1, 5, "וַיִּקְרָ֨א", "way·yiq·rā", "H7121", "HC/Vqw3ms", "call", "God called", "1:5"},
    {1, 1, 5, "לָאוֹר֙", "lā·ʾō·wr", "H216", "HR/Td/Ncbsa", "light", "the light", "1:5"},
    {1, 1, 5, "י֔וֹם", "yō·wm", "H3117", "HNcmsa", "day", "“day,”", "1:5"},
    {1, 1, 5, "וְלַחֹ֖שֶׁךְ", "wə·la·ḥō·šeḵ", "H2822", "HC/R/Td/Ncmsa", "darkness", "and the darkness", "1:5"},
    {1, 1, 5, "לָ֑יְלָה", "lā·yə·lāh", "H3915", "HNcmsa", "night", "he called “night.”", "1:5"},
    {1, 1, 31, "ט֖וֹב", "ṭō·wḇ", "H2896B", "HAamsa", "good", "very good.", "1:31"},
    {1, 2, 1, "וַיְכֻלּ֛וּ", "way·ḵul·lū", "H3615", "HC/Vpw3mp", "finish", "were finished,", "2:1"},
    {1, 2, 1, "הַשָּׁמַ֥יִם", "haš·šā·ma·yim", "H8064", "HTd/Ncmpa", "heavens", "The heavens", "2:1"},
};

// One lexicon entry. The first letter of `key` decides the corpus. The root, the two patterns and
// `lxx` may be empty and are then stored as NULL.
struct FixtureLexicon {
    const char* key;
    const char* lemma;
    const char* translit;
    const char* morph;
    const char* gloss;
    const char* root;
    const char* synPattern;
    const char* diaPattern;
    const char* lxx;
};

// H1254B is used by no word row, so it gets frequency 0 and no strongs_summary row: the case of an
// entry that never occurs in the text. Ids follow the position here, so insert new entries at the
// end to keep the old ids.
const FixtureLexicon kLexicon[] = {
    {"H7225", "רֵאשִׁית", "rēʾšît", "H:N-F", "beginning", "ראש", "noun, suffix ־ית", "פֵעלִית", ""},
    {"H1254A", "בָּרָא", "bārāʾ", "H:V", "shape", "ברא", "verb, triliteral", "פָּעַל", ""},
    {"H1254B", "בָּרָא", "bārāʾ", "H:V", "be fat", "ברא", "verb, triliteral", "פָּעַל", ""},
    {"H430", "אֱלֹהִים", "ʾĕlōhîm", "H:N-M", "God", "אלה", "noun, plural ־ים", "פְעֹלִים", "θεός"},
    {"H853", "אֵת", "ʾēt", "H:Prt", "[object marker]", "", "", "", ""},
    {"H8064", "שָׁמַיִם", "šāmayim", "H:N-M", "heavens", "שמה", "", "", "οὐρανός"},
    {"H776", "אֶרֶץ", "ʾereṣ", "H:N-F", "earth", "ארץ", "noun, segolate", "פֶעֶל", "γῆ"},
    {"H1961", "הָיָה", "hāyâ", "H:V", "be", "היה", "verb, triliteral", "פָּעָה", ""},
    {"H835", "אֶשֶׁר", "ʾešer", "H:N-M", "happiness", "אשר", "noun, segolate", "פֶעֶל", ""},
    {"H8549", "תָּמִים", "tāmîm", "H:A", "complete", "תמם", "adjective", "פָעִיל", ""},
    {"H4430", "מֶלֶךְ", "melek", "A:N-M", "king", "מלך", "noun, segolate", "פֶעֶל", ""},
    {"G1722", "ἐν", "en", "G:PREP", "in", "", "", "", ""},
    {"G746", "ἀρχή", "archē", "G:N-F", "beginning", "", "", "", ""},
    {"G1510", "εἰμί", "eimi", "G:V", "be", "", "", "", ""},
    {"G3588", "ὁ", "ho", "G:T", "the", "", "", "", ""},
    {"G3056", "λόγος", "logos", "G:N-M", "word", "", "", "", ""},
    {"G2532", "καί", "kai", "G:CONJ", "and", "", "", "", ""},
    {"G4314", "πρός", "pros", "G:PREP", "with", "", "", "", ""},
    {"G2316", "θεός", "theos", "G:N-M", "God", "", "", "", ""},
    {"G3778", "οὗτος", "houtos", "G:D", "this", "", "", "", ""},
};

// Added after kLexicon, so these become entries 21 and 22. In the search verses H216 occurs 4
// times and H2822 twice. Other new keys there, such as H559, have words and forms but no lexicon
// entry.
const FixtureLexicon kSearchLexicon[] = {
    {"H216", "אוֹר", "ʾôr", "H:N-M", "light", "אור", "noun, segolate", "", "φῶς"},
    {"H2822", "חֹשֶׁךְ", "ḥōšeḵ", "H:N-M", "darkness", "חשך", "noun, segolate", "", "σκότος"},
};

// One book; `id` doubles as its sort order, and `corpus` is 1 for the Hebrew Bible and 2 for the
// Greek New Testament.
struct FixtureBook {
    int id, corpus;
    const char* name;
    const char* original;
    const char* abbrev;
    const char* osis;
};

// A book used in the word tables needs a row here, because the abbreviation in the form references
// is looked up in this array. An absent book would give a reference without its name.
const FixtureBook kBooks[] = {
    {1, 1, "Genesis", "בְּרֵאשִׁית", "Gen", "Gen"},
    {27, 1, "Psalms", "תְּהִלִּים", "Ps", "Ps"},
    {35, 1, "Daniel", "דָּנִיֵּאל", "Dan", "Dan"},
    {43, 2, "John", "ΚΑΤΑ ΙΩΑΝΝΗΝ", "John", "John"},
};

// Turns a null or empty C string into SQL NULL, so the tables above can write "" for a value that
// is absent.
Value opt(const char* text)
{
    return (text && *text) ? Value(QString::fromUtf8(text)) : Value();
}

// Builds a parameterised INSERT. Table and column names are pasted into the text because SQL
// cannot bind names; the values are bound. `columns` and `values` must have the same length and
// order, since the placeholders are counted from `columns` alone: three columns give "?,?,?".
void insert(sql::Database& db, const char* table, const QStringList& columns, const std::vector<Value>& values)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values);
}

// Gives the language letter of a code: "G:N-NSM" gives G, "HVqp3ms" gives H and "ANcmsd" gives A.
QString segmentLanguage(const QString& code)
{
    return code.startsWith(QLatin1String("G:")) ? QStringLiteral("G") : code.left(1);
}

// Interpreter rows: enough columns for the label resolver and the pool queries.
void insertInterpreterRow(sql::Database& db, int id, const QString& system, const QString& code, int count,
                          const QString& lang)
{
    // Drops the language prefix, which is two characters long for Greek and one for the others:
    // "G:N-DSF" becomes "N-DSF" and "HVqp3ms" becomes "Vqp3ms".
    const QString body = code.mid(code.startsWith(QLatin1String("G:")) ? 2 : 1);
    QString pos;
    // Greek puts the part of speech before the first dash, so "N-DSF" gives "N" and "PREP", which
    // has no dash, stays whole. Hebrew and Aramaic use a single letter.
    if (code.startsWith(QLatin1String("G:")))
        pos = body.section(QLatin1Char('-'), 0, 0);
    else
        pos = body.left(1);
    // One table serves the three languages and is built on the first call. A code that is not
    // listed falls back to itself as its label, so a new word row cannot produce an empty one.
    static const QMap<QString, QString> posLabels = {
        {QStringLiteral("N"), QStringLiteral("Noun")},        {QStringLiteral("V"), QStringLiteral("Verb")},
        {QStringLiteral("R"), QStringLiteral("Preposition")}, {QStringLiteral("T"), QStringLiteral("Particle")},
        {QStringLiteral("C"), QStringLiteral("Conjunction")}, {QStringLiteral("A"), QStringLiteral("Adjective")},
        {QStringLiteral("PREP"), QStringLiteral("Preposition")}, {QStringLiteral("CONJ"), QStringLiteral("Conjunction")},
        {QStringLiteral("D"), QStringLiteral("Demonstrative pronoun")}};
    // Anything other than H or A is labelled Greek.
    const QString langLabel = lang == QLatin1String("H") ? QStringLiteral("Hebrew")
                            : lang == QLatin1String("A") ? QStringLiteral("Aramaic")
                                                         : QStringLiteral("Greek");
    // A compound such as "HR/Ncfsa" joins several parts of speech, so its part-of-speech columns
    // are NULL. Its display label still comes from the first segment: "Hebrew Preposition".
    const bool compound = code.contains(QLatin1Char('/'));
    // The id is bound twice, as the key and as the sort order, and the raw code also serves as the
    // normalized one.
    insert(db, "morph_code_interpreter",
           {QStringLiteral("id"), QStringLiteral("source_system"), QStringLiteral("raw_code"),
            QStringLiteral("normalized_code"), QStringLiteral("occurrence_count"), QStringLiteral("language_code"),
            QStringLiteral("language_label"), QStringLiteral("part_of_speech_code"),
            QStringLiteral("part_of_speech_label"), QStringLiteral("is_compound"), QStringLiteral("is_proper_name"),
            QStringLiteral("is_location"), QStringLiteral("is_person"), QStringLiteral("display_label"),
            QStringLiteral("sort_order")},
           {id, system, code, code, count, lang, langLabel, compound ? Value() : Value(pos),
            compound ? Value() : Value(posLabels.value(pos, pos)), compound ? 1 : 0, 0, 0, 0,
            langLabel + QStringLiteral(" ") + posLabels.value(pos, pos), id});
}

} // namespace

// Writes a fresh corpus to `path`, replacing a file already there. The search rows are appended
// and never mixed in, so word ids 1 to 37 are the same with and without them, and the additional
// words get 38 to 56. Verse ids do not have this property, because they follow the sorted
// references.
void writeFixtureCorpus(const QString& path, bool withSearchVerses)
{
    std::vector<FixtureWord> allWords(std::begin(kWords), std::end(kWords));
    std::vector<FixtureLexicon> allLexicon(std::begin(kLexicon), std::end(kLexicon));
    if (withSearchVerses) {
        allWords.insert(allWords.end(), std::begin(kSearchWords), std::end(kSearchWords));
        allLexicon.insert(allLexicon.end(), std::begin(kSearchLexicon), std::end(kSearchLexicon));
    }
    // Starts from nothing, as the tables are created anew and rows of an earlier run would clash
    // with the fixed ids.
    QFile::remove(path);
    auto db = sql::Database::open(path);
    corpus_schema::createTables(*db);
    // One transaction for all the rows; outside of one, SQLite would commit each insert
    // separately, which is far slower.
    db->transaction([&] {
        for (const auto& b : kBooks)
            insert(*db, "books",
                   {QStringLiteral("book_id"), QStringLiteral("corpus_id"), QStringLiteral("name_en"),
                    QStringLiteral("name_original"), QStringLiteral("abbrev"), QStringLiteral("osis_code"),
                    QStringLiteral("sort_order")},
                   {b.id, b.corpus, QString::fromUtf8(b.name), QString::fromUtf8(b.original),
                    QString::fromUtf8(b.abbrev), QString::fromUtf8(b.osis), b.id});

        // Some of these inserts name no columns, so they depend on the number and order of columns
        // that createTables() gives those tables.
        db->execScript(QStringLiteral(R"SQL(
INSERT INTO languages VALUES ('heb', 'Hebrew', '#0b2f6b', 'rtl', 1), ('arc', 'Aramaic', '#3b5b0b', 'rtl', 2),
  ('grc', 'Greek', '#8b1024', 'ltr', 3), ('eng', 'English', '#333333', 'ltr', 4);
INSERT INTO text_versions (version_id, label, short_label, primary_language_code, canon_scope, direction,
  morphology_system, default_color, label_color, sort_order)
VALUES ('mt', 'Hebrew Bible', 'MT', 'heb', 'old_testament', 'rtl', 'STEPBible Hebrew/Aramaic', '#0b2f6b', '#0b2f6b', 1),
  ('gnt', 'Greek New Testament', 'GNT', 'grc', 'new_testament', 'ltr', 'STEPBible Greek', '#8b1024', '#8b1024', 2);
INSERT INTO corpus_text_versions VALUES ('mt', 1), ('gnt', 2);
INSERT INTO versification_mappings VALUES (27, 119, 1, 27, 119, 1, 'full');
)SQL"));

        // Words, verse texts and the key counts, forms and interpreter rows derived from them.
        struct VerseText { QString original, web; int corpus; QString englishRef; };
        // Sorted by book, chapter and verse, which later sets the order of the verse ids whatever
        // the order of the words.
        QMap<std::tuple<int, int, int>, VerseText> verses;
        // Occurrences of each key, read later for the lexicon frequencies and the summary rows.
        QMap<QString, int> keyCounts;
        // Occurrences of each full morphology code, under names such as "OT_WORD|HVqp3ms".
        QMap<QString, int> codeCounts;
        // A distinct written form of a key. `refs` has one entry per occurrence, with repeats, and
        // a `firstWord` of 0 marks a form not filled in yet, which works because word ids start at
        // 1.
        struct Form { QString key, text, translit, morph; QList<std::tuple<int, int, int>> refs; int firstWord = 0; };
        QMap<QString, Form> forms;
        int wordId = 0;
        int wordNum = 0;
        // No word has this reference, so the first row starts a new verse.
        std::tuple<int, int, int> lastRef{0, 0, 0};
        for (const auto& w : allWords) {
            ++wordId;
            const auto ref = std::make_tuple(w.bookId, w.chapter, w.verse);
            // Compares with the row before only. If the words of a verse were split up, the
            // numbering would start again at 1 within the same verse.
            wordNum = ref == lastRef ? wordNum + 1 : 1;
            lastRef = ref;
            // Books up to 39 belong to corpus 1: Daniel, 35, gives 1 and John, 43, gives 2. This
            // must agree with the `corpus` column of kBooks.
            const int corpus = w.bookId <= 39 ? 1 : 2;
            const QString original = QString::fromUtf8(w.original);
            const QString key = QString::fromUtf8(w.key);
            const QString morph = QString::fromUtf8(w.morph);
            const QString gloss = QString::fromUtf8(w.gloss);
            // The one English fragment fills both the web and the kjv column, so the two
            // translations read the same in this corpus.
            insert(*db, "verse_words",
                   {QStringLiteral("word_id"), QStringLiteral("corpus_id"), QStringLiteral("book_id"),
                    QStringLiteral("chapter"), QStringLiteral("verse"), QStringLiteral("word_num"),
                    QStringLiteral("original_word"), QStringLiteral("web_fragment"), QStringLiteral("kjv_fragment"),
                    QStringLiteral("transliteration"), QStringLiteral("strongs_key"), QStringLiteral("gloss"),
                    QStringLiteral("morphology"), QStringLiteral("english_ref"), QStringLiteral("normalized_original"),
                    QStringLiteral("normalized_gloss"), QStringLiteral("normalized_morphology")},
                   {wordId, corpus, w.bookId, w.chapter, w.verse, wordNum, original, opt(w.web), opt(w.web),
                    QString::fromUtf8(w.translit), key, gloss, morph, opt(w.englishRef),
                    normalizeSearchText(original), normalizeSearchText(gloss), normalizeSearchText(morph)});
            // The first word of a verse creates the entry and later words extend it. `englishRef`
            // is overwritten each time, so the words of a verse must carry the same value.
            auto& v = verses[ref];
            v.corpus = corpus;
            v.englishRef = QString::fromUtf8(w.englishRef);
            v.original += (v.original.isEmpty() ? QString() : QStringLiteral(" ")) + original;
            // Words without English are skipped, or the text would have double spaces. Genesis 1:1
            // becomes "In the beginning God created the heavens and the earth."
            if (*w.web)
                v.web += (v.web.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(w.web);
            keyCounts[key] += 1;
            // The prefix keeps the two source systems apart and is split off again when the
            // interpreter rows are written.
            codeCounts[(corpus == 1 ? QStringLiteral("OT_WORD|") : QStringLiteral("NT_WORD|")) + morph] += 1;
            // Key, spelling and morphology together identify a form. The NUL characters between
            // them keep different triples from running into the same string.
            auto& f = forms[key + QChar(0) + original + QChar(0) + morph];
            // The first occurrence gives the form its transliteration and its id. John 1:1 has
            // λόγος three times with one morphology: a single form with id 18, the word id of the
            // first, and three entries in `refs`.
            if (f.firstWord == 0) {
                f = {key, original, QString::fromUtf8(w.translit), morph, {}, wordId};
            }
            f.refs << ref;
        }
        int verseId = 0;
        // Ids follow the sorted references, so the search verses shift later ones: Psalm 119:1 is
        // verse 3 without them and verse 8 with them.
        for (auto it = verses.cbegin(); it != verses.cend(); ++it) {
            const auto& [book, chapter, verse] = it.key();
            const auto& v = it.value();
            // The New Testament rows have no English reference and store NULL. As with the words,
            // the web text also stands in the kjv columns.
            insert(*db, "bible_verses",
                   {QStringLiteral("verse_id"), QStringLiteral("corpus_id"), QStringLiteral("book_id"),
                    QStringLiteral("chapter"), QStringLiteral("verse"), QStringLiteral("english_ref"),
                    QStringLiteral("web_text"), QStringLiteral("kjv_text"), QStringLiteral("original_text"),
                    QStringLiteral("normalized_web"), QStringLiteral("normalized_kjv"),
                    QStringLiteral("normalized_original")},
                   {++verseId, v.corpus, book, chapter, verse, v.englishRef.isEmpty() ? Value() : Value(v.englishRef),
                    v.web, v.web, v.original, normalizeSearchText(v.web), normalizeSearchText(v.web),
                    normalizeSearchText(v.original)});
        }

        int lexiconId = 0;
        QMap<QString, int> lexiconIds;
        for (const auto& e : allLexicon) {
            const QString key = QString::fromUtf8(e.key);
            // Taken from the key, not from the morphology: the Aramaic entry H4430 has the
            // morphology "A:N-M" but still belongs to corpus 1.
            const int corpus = key.startsWith(QLatin1Char('H')) ? 1 : 2;
            lexiconIds[key] = ++lexiconId;
            const QString gloss = QString::fromUtf8(e.gloss);
            // An entry that no word uses gets frequency 0. The gloss is escaped before it goes
            // into the HTML, while the plain gloss column keeps the raw text.
            insert(*db, "lexicon_entries",
                   {QStringLiteral("lexicon_id"), QStringLiteral("corpus_id"), QStringLiteral("dstr"),
                    QStringLiteral("dstr_freq"), QStringLiteral("e_strong"), QStringLiteral("lemma"),
                    QStringLiteral("transliteration"), QStringLiteral("morphology"), QStringLiteral("gloss"),
                    QStringLiteral("entry_html"), QStringLiteral("root"), QStringLiteral("syn_pattern"),
                    QStringLiteral("dia_pattern"), QStringLiteral("lxx"), QStringLiteral("normalized_lemma"),
                    QStringLiteral("normalized_gloss")},
                   {lexiconId, corpus, key, keyCounts.value(key, 0), key, QString::fromUtf8(e.lemma),
                    QString::fromUtf8(e.translit), QString::fromUtf8(e.morph), gloss,
                    QStringLiteral("<p><b>%1</b> %2</p>").arg(QString::fromUtf8(e.lemma), gloss.toHtmlEscaped()),
                    opt(e.root), opt(e.synPattern), opt(e.diaPattern), opt(e.lxx),
                    normalizeSearchText(QString::fromUtf8(e.lemma)), normalizeSearchText(gloss)});
            // The gloss is the only field entered as a search term, in the same normalized form as
            // the lexicon column.
            insert(*db, "lexicon_search_terms",
                   {QStringLiteral("lexicon_id"), QStringLiteral("corpus_id"), QStringLiteral("field"),
                    QStringLiteral("term")},
                   {lexiconId, corpus, QStringLiteral("gloss"), normalizeSearchText(gloss)});
            // Only keys that occur in the text get a summary, so total_frequency is at least 1.
            // H1254B is left out here.
            if (keyCounts.contains(key))
                insert(*db, "strongs_summary",
                       {QStringLiteral("strongs_key"), QStringLiteral("corpus_id"), QStringLiteral("total_frequency"),
                        QStringLiteral("lexicon_id"), QStringLiteral("lemma"), QStringLiteral("transliteration"),
                        QStringLiteral("gloss")},
                       {key, corpus, keyCounts.value(key), lexiconId, QString::fromUtf8(e.lemma),
                        QString::fromUtf8(e.translit), gloss});
        }

        // Runs on across the forms of all keys without restarting. The map is sorted by key text
        // and then by spelling, so the forms of one key still get ascending numbers.
        int formOrder = 0;
        for (const auto& f : forms) {
            // The id is that of the form's first word. A word belongs to exactly one form, so the
            // ids are unique, though not consecutive, and those of earlier forms stay put when the
            // search rows are added.
            insert(*db, "strongs_forms",
                   {QStringLiteral("form_id"), QStringLiteral("strongs_key"), QStringLiteral("form_text"),
                    QStringLiteral("transliteration"), QStringLiteral("morphology"), QStringLiteral("frequency"),
                    QStringLiteral("sort_order")},
                   {f.firstWord, f.key, f.text, f.translit, f.morph, static_cast<int>(f.refs.size()), ++formOrder});
            // Folds repeated references into one row per verse with a count: the three entries of
            // λόγος in John 1:1 become a single row "John 1:1" with count 3.
            QMap<std::tuple<int, int, int>, int> perVerse;
            for (const auto& r : f.refs)
                perVerse[r] += 1;
            for (auto it = perVerse.cbegin(); it != perVerse.cend(); ++it) {
                const auto& [book, chapter, verse] = it.key();
                QString abbrev;
                for (const auto& b : kBooks)
                    if (b.id == book)
                        abbrev = QString::fromUtf8(b.abbrev);
                insert(*db, "strongs_form_refs",
                       {QStringLiteral("form_id"), QStringLiteral("book_id"), QStringLiteral("chapter"),
                        QStringLiteral("verse"), QStringLiteral("ref_text"),
                        QStringLiteral("occurrence_count_in_verse")},
                       {f.firstWord, book, chapter, verse,
                        QStringLiteral("%1 %2:%3").arg(abbrev).arg(chapter).arg(verse), it.value()});
            }
        }

        // Whole codes and their segments; pinned codes keep their pinned ids.
        int nextId = kFirstUnpinnedMorphId;
        // Sorted, so ids are handed out in the same order on each run.
        QMap<QString, int> rows;   // "SYSTEM|code" -> count
        for (auto it = codeCounts.cbegin(); it != codeCounts.cend(); ++it) {
            // Adds instead of assigning, because the code may already have a row with 0 as a
            // segment of a compound handled earlier.
            rows[it.key()] += it.value();
            const QString system = it.key().section(QLatin1Char('|'), 0, 0);
            const QString code = it.key().section(QLatin1Char('|'), 1);
            const QStringList segments = code.split(QLatin1Char('/'));
            if (segments.size() > 1) {
                // Adding 0 makes sure that the segment has a row without changing a count it
                // already has. "HC/Td/Ncbsa" yields "HC", "HTd" and "HNcbsa"; a segment that also
                // occurs as a whole word code, like "HNcmpa", keeps its real count.
                rows[system + QLatin1Char('|') + segments.front()] += 0;
                // Continuation segments are written with the language letter of their code.
                for (qsizetype i = 1; i < segments.size(); ++i)
                    rows[system + QLatin1Char('|') + code.left(1) + segments.at(i)] += 0;
            }
        }
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            const QString system = it.key().section(QLatin1Char('|'), 0, 0);
            const QString code = it.key().section(QLatin1Char('|'), 1);
            // A pinned code takes its fixed id, any other the next free one. The test below reads
            // "equal to nextId" as "not pinned", so pinned ids must stay out of the range that
            // begins at kFirstUnpinnedMorphId.
            const int id = pinnedMorphId(system, code).value_or(nextId);
            if (id == nextId)
                ++nextId;
            insertInterpreterRow(*db, id, system, code, it.value(), segmentLanguage(code));
        }
        // Comes after the last insert, so the full-text data is built from the complete rows.
        corpus_schema::rebuildFullText(*db);
    });
    // Building the indexes once over finished tables costs less than updating them with each
    // insert.
    corpus_schema::createIndexes(*db);
}

// Takes the schema version from the same header that creates the tables, so metadata and fixture
// corpus change version together.
QByteArray fixtureCorpusMetadata(const QString& sourceRevision, const QStringList& supersedes)
{
    json doc = json::object();
    doc["schemaVersion"] = corpus_schema::kSchemaVersion;
    doc["sourceRevision"] = sourceRevision.toStdString();
    // Made an array explicitly: with nothing superseded the document then has an empty list, where
    // a default json value would be written as null.
    json list = json::array();
    for (const QString& r : supersedes)
        list.push_back(r.toStdString());
    doc["supersedesRevisions"] = list;
    doc["description"] = "Fixture corpus for tests";
    return jsonutil::pretty(doc);
}

// Writes through QSaveFile, which fills a temporary file and puts it in place on commit(), so a
// half-written file never appears at `path`. Throws std::runtime_error if the file cannot be
// opened or committed.
void writeFixtureCorpusMetadata(const QString& path, const QString& sourceRevision, const QStringList& supersedes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false.
    file.write(fixtureCorpusMetadata(sourceRevision, supersedes));
    if (!file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace zyv::test
