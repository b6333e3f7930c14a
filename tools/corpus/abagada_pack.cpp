/*
 * Builds a pack of reading cards: bands of letters from the tables below and bands of words picked
 * from a corpus database by how often they occur and how their transliteration is shaped. The
 * bands are fixed first, then each card is recorded, and the recordings are hashed so that cards
 * that sound alike get one sound id. Only then are the band files and the manifest written, since
 * they carry those ids. The optional scoring documents come last, because they store hashes of the
 * manifest and of each other as read back from disk. Failures along the way are thrown as
 * exceptions.
 */
#include "abagada_pack.h"

#include "audio_assets.h"

#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zyv::corpus {

// A named namespace: the corpus library compiles in unity batches, where short helper names of
// other files' anonymous namespaces would meet these.
namespace abagada_pack_detail {

using pjson = nlohmann::ordered_json;

// The pack never changes unless its content does: a fixed time keeps reruns byte for byte equal.
const char* const kAbagadaGeneratedAt = "2026-01-01T00:00:00.000Z";
// An upper limit for one word band; wordBand accepts fewer, down to three. Ids count up from the
// band number, so a full band 800 holds cards 801 to 812, well short of band 900.
constexpr int kWordsPerBand = 12;

// The id also names the recording, audio/<id>.mp3, so it must be unique across the whole pack.
// Authored letter cards leave sourceKey empty; word cards carry the key of their lexicon row
// there, which later links them to the scoring weights.
struct PackCard {
    int id = 0;
    QString display;
    QString transliteration;
    QString language;
    QString kind;
    QStringList tags;
    QString sourceKey;
    QString speech;   // what the voice reads when it is not the card's own text
};

// The band number is both the name of the band's JSON file and the base of its card ids. The cards
// have the same language as the band, which the per-language totals in writePack rely on.
struct PackBand {
    int band = 0;
    QString language;
    QString title;
    std::vector<PackCard> cards;
};

// Puts text in one canonical form, so that equal words compare and hash equal however their marks
// were typed. Hebrew points stay separate characters under NFC but are put in a fixed order.
QString nfc(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// Authored letter rows: display, transliteration (and for Greek names, the spoken form).
struct Letter {
    const char* display;
    const char* transliteration;
    // Left null where the displayed text itself, or its transliteration, is enough for the voice.
    const char* speech = nullptr;
};

// The vowel stays the same so that only the consonant differs. Row order sets the ids: these 26
// rows become cards 101 to 126, and a row inserted in the middle would shift the id, and so the
// recording name, of the rows after it.
const Letter kHebrewConsonants[] = {
    {"אַ", "ʾa"}, {"בַּ", "ba"}, {"בַ", "ḇa"}, {"גַּ", "ga"}, {"דַּ", "da"}, {"הַ", "ha"}, {"וַ", "wa"},
    {"זַ", "za"}, {"חַ", "ḥa"}, {"טַ", "ṭa"}, {"יַ", "ya"}, {"כַּ", "ka"}, {"כַ", "ḵa"}, {"לַ", "la"},
    {"מַ", "ma"}, {"נַ", "na"}, {"סַ", "sa"}, {"עַ", "ʿa"}, {"פַּ", "pa"}, {"פַ", "p̄a"}, {"צַ", "ṣa"},
    {"קַ", "qa"}, {"רַ", "ra"}, {"שַׁ", "ša"}, {"שַׂ", "śa"}, {"תַּ", "ta"},
};

// Here the consonant stays fixed and the vowel changes. The first row shows the same text as the
// second row of the consonants, so cards 201 and 102 end up with one written stimulus id.
const Letter kHebrewVowels[] = {
    {"בַּ", "ba"}, {"בָּ", "bā"}, {"בֶּ", "be"}, {"בֵּ", "bē"}, {"בִּ", "bi"}, {"בֹּ", "bō"},
    {"בֻּ", "bu"}, {"בּוּ", "bû"}, {"בּוֹ", "bô"}, {"בִּי", "bî"}, {"בֵּי", "bê"}, {"בְּ", "bə"},
    {"בֲּ", "bă"}, {"בֱּ", "bĕ"}, {"בֳּ", "bŏ"}, {"בָּה", "bâ"},
};

// The first syllable is constant, which leaves the final letter as the only difference. The last
// four of the five end in a letter shape used only at the end of a word, like the first.
const Letter kHebrewFinalForms[] = {
    {"לָךְ", "lāḵ"}, {"לָם", "lām"}, {"לָן", "lān"}, {"לָף", "lāp̄"}, {"לָץ", "lāṣ"},
};

// The display is the bare letter, but no spoken form is needed: Hebrew cards are voiced from the
// transliteration, which here already spells the name.
const Letter kHebrewLetterNames[] = {
    {"א", "ʾālep̄"}, {"ב", "bêt"}, {"ג", "gîmel"}, {"ד", "dālet"}, {"ה", "hēʾ"}, {"ו", "wāw"},
    {"ז", "zayin"}, {"ח", "ḥêt"}, {"ט", "ṭêt"}, {"י", "yôd"}, {"כ", "kap̄"}, {"ל", "lāmed"},
    {"מ", "mēm"}, {"נ", "nûn"}, {"ס", "sāmeḵ"}, {"ע", "ʿayin"}, {"פ", "pēʾ"}, {"צ", "ṣādî"},
    {"ק", "qôp̄"}, {"ר", "rêš"}, {"ש", "šîn"}, {"ת", "tāw"},
};

const Letter kGreekConsonants[] = {
    {"βα", "ba"}, {"γα", "ga"}, {"δα", "da"}, {"ζα", "za"}, {"θα", "tha"}, {"κα", "ka"},
    {"λα", "la"}, {"μα", "ma"}, {"να", "na"}, {"ξα", "xa"}, {"πα", "pa"}, {"ρα", "ra"},
    {"σα", "sa"}, {"τα", "ta"}, {"φα", "pha"}, {"χα", "cha"}, {"ψα", "psa"},
};

// The last nine are read two ways (classical and later pronunciation): the compound-role cards.
const Letter kGreekVowels[] = {
    {"α", "a"},       {"ε", "e"},       {"η", "ē"},       {"ι", "i"},      {"ο", "o"},        {"υ", "y"},
    {"ω", "ō"},       {"ου", "ou/u"},   {"ει", "ei/ē"},   {"αι", "ai/e"},  {"οι", "oi/y"},    {"υι", "yi/i"},
    {"αυ", "au/af"},  {"ευ", "eu/ef"},  {"ηυ", "ēu/ēf"},  {"ῳ", "ōi/ō"},
};

// The third column is needed because Greek cards are voiced from Greek text. Without it the voice
// would be handed the single letter instead of its name.
const Letter kGreekLetterNames[] = {
    {"α", "alpha", "ἄλφα"},  {"β", "bēta", "βῆτα"},   {"γ", "gamma", "γάμμα"}, {"δ", "delta", "δέλτα"},
    {"ε", "epsilon", "ἒ ψιλόν"}, {"ζ", "zēta", "ζῆτα"}, {"η", "ēta", "ἦτα"},     {"θ", "thēta", "θῆτα"},
    {"ι", "iōta", "ἰῶτα"},   {"κ", "kappa", "κάππα"}, {"λ", "lambda", "λάμβδα"}, {"μ", "my", "μῦ"},
    {"ν", "ny", "νῦ"},       {"ξ", "xi", "ξεῖ"},      {"ο", "omikron", "ὂ μικρόν"}, {"π", "pi", "πεῖ"},
    {"ρ", "rhō", "ῥῶ"},      {"σ", "sigma", "σίγμα"}, {"τ", "tau", "ταῦ"},     {"υ", "ypsilon", "ὖ ψιλόν"},
    {"φ", "phi", "φεῖ"},     {"χ", "chi", "χεῖ"},     {"ψ", "psi", "ψεῖ"},     {"ω", "ōmega", "ὦ μέγα"},
};

// Turns an authored table into a band. The array is taken by reference so that its length N is
// deduced from the table and cannot disagree with it.
template <size_t N>
PackBand letterBand(int band, const char* language, const char* kind, const char* title, const Letter (&letters)[N])
{
    PackBand out{band, QString::fromLatin1(language), QString::fromUtf8(title), {}};
    // Numbering starts one above the band number, so the first row of band 500 is card 501. With
    // bands a hundred apart, a table may have up to 99 rows before its ids reach the next band
    // number.
    int next = band + 1;
    for (const auto& letter : letters) {
        PackCard card;
        card.id = next++;
        card.display = nfc(QString::fromUtf8(letter.display));
        card.transliteration = nfc(QString::fromUtf8(letter.transliteration));
        card.language = out.language;
        card.kind = QString::fromLatin1(kind);
        // A null pointer leaves speech empty, and writePack takes an empty value as the sign to
        // voice the display text.
        if (letter.speech)
            card.speech = nfc(QString::fromUtf8(letter.speech));
        out.cards.push_back(card);
    }
    return out;
}

// The shape of a transliteration: its vowel groups, and whether it ends in a vowel.
struct WordShape {
    // A run of adjacent vowels counts once, so a diphthong is one group. This stands in for the
    // number of syllables.
    int vowelGroups = 0;
    bool endsOpen = false;
};

// Scans the transliteration letter by letter. For Hebrew "bānîm" the bases are b, a, n, i, m,
// which gives two vowel groups and a closed ending. Greek "logos" also gives two groups and a
// closed ending.
WordShape shapeOf(const QString& transliteration, bool greek)
{
    // Hebrew y is a consonant; in Greek transliteration it is upsilon.
    const QString vowels = greek ? QStringLiteral("aeiouyAEIOUY") : QStringLiteral("aeiouəAEIOU");
    // Decomposing splits "ā" into "a" and a macron, so the short vowel list also covers long and
    // reduced vowels. The schwa "ə" has no decomposition and is listed by itself.
    const QString base = transliteration.normalized(QString::NormalizationForm_D);
    WordShape shape;
    bool inVowel = false;
    bool lastWasVowel = false;
    for (const QChar c : base) {
        // Marks are skipped before the state changes; otherwise the macron in a long vowel would
        // end the group, and a vowel following it would count as a new one.
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const bool vowel = vowels.contains(c);
        if (vowel && !inVowel)
            ++shape.vowelGroups;
        inVowel = vowel;
        // The two half rings stand for aleph and ayin and count as consonants, so "hēʾ" ends
        // closed. Punctuation leaves the last letter's verdict alone, although it does end a vowel
        // group.
        if (c.isLetter() || c == QChar(0x02BE) || c == QChar(0x02BF))
            lastWasVowel = vowel;
    }
    shape.endsOpen = lastWasVowel;
    return shape;
}

// A lexicon row after cleaning. The key is kept as the database has it, apart from outer spaces,
// because the scoring weights are looked up by it.
struct LexicalForm {
    QString key;
    QString lemma;
    QString transliteration;
};

// Returns the usable forms of a corpus, most frequent first. Ties are broken by the key, so the
// same database gives the same order and therefore the same cards and ids. An empty prefix makes
// the pattern "%", which puts no limit on the morphology text.
std::vector<LexicalForm> frequentForms(sql::Database& db, int corpusId, const QString& morphologyPrefix)
{
    std::vector<LexicalForm> out;
    const auto rows = db.query(
        QStringLiteral("SELECT dstr, lemma, transliteration FROM lexicon_entries WHERE corpus_id = ? "
                       "AND morphology LIKE ? ORDER BY dstr_freq DESC, dstr"),
        {corpusId, morphologyPrefix + QLatin1Char('%')});
    const bool greek = corpusId == 2;
    for (const auto& row : rows) {
        // Cantillation accents and a trailing maqaf belong to the verse, not to the written form.
        QString lemma = row.text(QStringLiteral("lemma")).trimmed();
        // The range stops at U+05AF, so the vowel points, which begin at U+05B0, stay in the form.
        // Forms that differ only in accents become equal here, and wordBand then keeps one of
        // them.
        lemma.remove(QRegularExpression(QStringLiteral("[\\x{0591}-\\x{05AF}\\x{05BE}]")));
        lemma = nfc(lemma);
        const QString transliteration = nfc(row.text(QStringLiteral("transliteration")).trimmed());
        // Phrases of several words are dropped, and so are forms without a vowel, which could not
        // be placed by shape.
        if (lemma.isEmpty() || transliteration.isEmpty() || lemma.contains(QLatin1Char(' '))
            || transliteration.contains(QLatin1Char(' ')) || shapeOf(transliteration, greek).vowelGroups == 0)
            continue;
        out.push_back({row.text(QStringLiteral("dstr")).trimmed(), lemma, transliteration});
    }
    return out;
}

// The first `kWordsPerBand` forms that fit `fits`, each written form and sound once in the pack.
PackBand wordBand(int band, const QString& language, const char* kind, const char* title,
                  const std::vector<LexicalForm>& forms, QSet<QString>& used,
                  const std::function<bool(const WordShape&)>& fits)
{
    PackBand out{band, language, QString::fromUtf8(title), {}};
    // Sounds are compared within this band only, whereas `used` belongs to the caller and carries
    // over from band to band.
    QSet<QString> sounds;
    for (const auto& form : forms) {
        if (int(out.cards.size()) >= kWordsPerBand)
            break;
        // The language is part of the key, so a spelling taken for a Hebrew band can still be
        // taken for an Aramaic one.
        const QString usedKey = language + QLatin1Char(':') + form.lemma;
        if (used.contains(usedKey) || sounds.contains(form.transliteration) || !fits(shapeOf(form.transliteration, language == QLatin1String("greek"))))
            continue;
        // A form is marked as used only once it is chosen. One that fails the shape test here
        // stays available to a later band with another test.
        used.insert(usedKey);
        sounds.insert(form.transliteration);
        PackCard card;
        // The size is read before the card is added, so the first card of band 800 gets 801 and no
        // number is lost to skipped forms.
        card.id = band + 1 + int(out.cards.size());
        card.display = form.lemma;
        card.transliteration = form.transliteration;
        card.language = language;
        card.kind = QString::fromLatin1(kind);
        card.sourceKey = form.key;
        out.cards.push_back(card);
    }
    // Each chosen card added one new sound, so this set's size equals the number of cards. Too
    // small a band stops the run while the bands are still being chosen, before the old pack is
    // touched.
    if (sounds.size() < 3)
        throw std::runtime_error("ABAGADA band " + std::to_string(band) + " found fewer than three words");
    return out;
}

// The object keeps its keys in the order they are added, so moving a line here changes the bytes
// of the band files. Tags and the source key are left out when empty rather than written as empty
// values.
pjson cardJson(const PackCard& card, int band, int soundId)
{
    pjson out = pjson::object();
    out["id"] = card.id;
    out["band"] = band;
    out["display_text"] = card.display.toStdString();
    out["transliteration"] = card.transliteration.toStdString();
    out["language"] = card.language.toStdString();
    out["kind"] = card.kind.toStdString();
    out["default_prompt_mode"] = "originalToSound";
    if (!card.tags.isEmpty()) {
        pjson tags = pjson::array();
        for (const auto& tag : card.tags)
            tags.push_back(tag.toStdString());
        out["tags"] = tags;
    }
    // The path is relative to the pack's folder and must match the name writePack gives the
    // recording.
    out["audio"] = QStringLiteral("audio/%1.mp3").arg(card.id).toStdString();
    // Cards the synthetic voice reads alike (ta and ṭa, bā and bâ) share one sound: a game must
    // not ask a learner to tell them apart by ear.
    out["sound_id"] = soundId;
    if (!card.sourceKey.isEmpty())
        out["source_key"] = card.sourceKey.toStdString();
    return out;
}

// Creates the folder if needed and writes through QSaveFile, which replaces the target only when
// commit succeeds. After a failed or short write the former file is still there.
void writePackText(const QString& path, const pjson& doc)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = QByteArray::fromStdString(doc.dump(2)) + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Lists the bands in ascending number. The order of the word bands matters beyond that: they share
// `used`, so an earlier band takes its words away from later ones of the same language.
std::vector<PackBand> abagadaBands(sql::Database& db)
{
    const QString hebrew = QStringLiteral("hebrew");
    const QString aramaic = QStringLiteral("aramaic");
    const QString greek = QStringLiteral("greek");
    std::vector<PackBand> bands;
    bands.push_back(letterBand(100, "hebrew", "consonantWithStaticVowel", "Hebrew consonants", kHebrewConsonants));
    bands.push_back(letterBand(200, "hebrew", "vowelOnStaticConsonant", "Hebrew vowels", kHebrewVowels));
    bands.push_back(letterBand(300, "hebrew", "finalForm", "Hebrew final forms", kHebrewFinalForms));
    bands.push_back(letterBand(400, "hebrew", "letterName", "Hebrew letter names", kHebrewLetterNames));
    bands.push_back(letterBand(500, "greek", "consonantWithStaticVowel", "Greek consonants", kGreekConsonants));
    bands.push_back(letterBand(600, "greek", "vowelOnStaticConsonant", "Greek vowels and diphthongs", kGreekVowels));
    bands.push_back(letterBand(700, "greek", "letterName", "Greek letter names", kGreekLetterNames));

    // Hebrew and Aramaic share corpus 1 and are told apart by the first letters of the morphology
    // code. Greek is the whole of corpus 2.
    const auto hebrewForms = frequentForms(db, 1, QStringLiteral("H:"));
    const auto aramaicForms = frequentForms(db, 1, QStringLiteral("A:"));
    const auto greekForms = frequentForms(db, 2, QString());
    QSet<QString> used;
    // One vowel group makes a short word, and two or more make an open or closed one by their
    // ending. The three tests exclude each other, and frequentForms has already dropped forms with
    // no vowel group.
    const auto openWord = [](const WordShape& s) { return s.vowelGroups >= 2 && s.endsOpen; };
    const auto closedWord = [](const WordShape& s) { return s.vowelGroups >= 2 && !s.endsOpen; };
    const auto shortWord = [](const WordShape& s) { return s.vowelGroups == 1; };
    const auto anyWord = [](const WordShape&) { return true; };
    bands.push_back(wordBand(800, greek, "shortWord", "Greek short words", greekForms, used, shortWord));
    bands.push_back(wordBand(900, aramaic, "shortWord", "Aramaic short words", aramaicForms, used, shortWord));
    bands.push_back(wordBand(1000, hebrew, "openSyllableWord", "Hebrew open-syllable words", hebrewForms, used, openWord));
    bands.push_back(wordBand(1100, hebrew, "closedSyllableWord", "Hebrew closed-syllable words", hebrewForms, used, closedWord));
    bands.push_back(wordBand(1200, hebrew, "shortWord", "Hebrew short words", hebrewForms, used, shortWord));
    // Takes longer words with either ending, unlike the two Hebrew bands, which split them by
    // ending.
    bands.push_back(wordBand(1300, aramaic, "closedSyllableWord", "Aramaic longer words", aramaicForms, used,
                             [](const WordShape& s) { return s.vowelGroups >= 2; }));
    // The lexical bands accept any shape, so they must follow the shaped bands of their language.
    // They receive the most frequent forms that are still left; placed earlier, they would use up
    // the words the shaped bands pick from.
    bands.push_back(wordBand(1400, hebrew, "lexicalForm", "Hebrew lexical forms", hebrewForms, used, anyWord));
    bands.push_back(wordBand(1500, aramaic, "lexicalForm", "Aramaic lexical forms", aramaicForms, used, anyWord));
    bands.push_back(wordBand(1600, greek, "lexicalForm", "Greek lexical forms", greekForms, used, anyWord));
    return bands;
}

// Returns the raw bytes, so that a hash taken from them covers the file exactly as it is on disk.
QByteArray readPackInput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Anything other than Hebrew or Aramaic counts as Greek, so a further language would need its own
// case here.
QString languageLetter(const QString& language)
{
    return language == QLatin1String("hebrew") ? QStringLiteral("H")
         : language == QLatin1String("aramaic") ? QStringLiteral("A")
                                                 : QStringLiteral("G");
}

// One id per written form: cards that show the same text share their stimulus.
QString writtenStimulusId(const PackCard& card)
{
    // Sixteen hex digits keep 64 bits of the hash. The display text is already normalised, so
    // equal-looking cards from different bands hash the same, and the language letter separates
    // equal spellings in two languages.
    return languageLetter(card.language) + QStringLiteral(":written:")
        + crypto::sha256Hex(card.display.toUtf8()).left(16);
}

// Maqaf separates words just as a space does, so two words joined by it count as two. Separators
// at the ends add nothing, and empty text gives 0.
int spanWordCount(const QString& text)
{
    return int(text.split(QRegularExpression(QStringLiteral("[\\s\\x{05BE}]+")), Qt::SkipEmptyParts).size());
}

// Base characters of the written form: letters without their points and accents.
int spanComponentCount(const QString& text)
{
    // Decomposing first separates letters from their marks. The last vowel row, "בָּה", counts 2,
    // and "ῳ" counts 1 because its iota subscript becomes a mark.
    int count = 0;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetter())
            ++count;
    return count;
}

// The slash in the transliteration is the only sign of a second reading, as in "ou/u". Using a
// slash for anything else on a Greek card would make it count as a compound.
bool readsTwoWays(const PackCard& card)
{
    return card.language == QLatin1String("greek") && card.transliteration.contains(QLatin1Char('/'));
}

// The reading proposal and the compound-role audit: how each pinned card would be measured, both
// closed to admission.
void writeAbagadaScoringAssets(sql::Database& db, const std::vector<PackBand>& bands, const QString& packDir,
                               const QString& scoringDir)
{
    const QDir scoring(scoringDir);
    // The bytes are kept so that the weights are parsed from the same content that is hashed for
    // the pin.
    const QByteArray baseline = readPackInput(scoring.filePath(QStringLiteral("v2_baseline.json")));
    const auto baselineDoc = nlohmann::json::parse(baseline.constBegin(), baseline.constEnd());
    const auto& weights = baselineDoc.at("weights");
    // Needs the manifest of the current pack on disk already; a missing one throws here.
    const QString manifestPin = crypto::sha256Hex(readPackInput(QDir(packDir).filePath(QStringLiteral("manifest.json"))));
    const QString baselinePin = crypto::sha256Hex(baseline);

    pjson cards = pjson::array();
    std::vector<PackCard> compound;
    for (const auto& band : bands) {
        for (const auto& card : band.cards) {
            pjson memberships = pjson::array();
            if (!card.sourceKey.isEmpty()) {
                // The unit id joins language letter, "vocabulary" and source key. A card maps to
                // at most one unit, with the full share of 1/1, and one without a matching weight
                // stays "unmapped". Letter cards have no source key and so are unmapped as well.
                const std::string unit = (languageLetter(card.language) + QStringLiteral(":vocabulary:") + card.sourceKey).toStdString();
                if (weights.contains(unit))
                    memberships.push_back({{"unit_id", unit}, {"numerator", 1}, {"denominator", 1}});
            }
            pjson exclusions = pjson::array();
            // Two-way cards stay in the proposal with an exclusion and are also collected for the
            // second document.
            if (readsTwoWays(card)) {
                exclusions.push_back("compound_answer_pending_task_review");
                compound.push_back(card);
            }
            // The expected answer is stored as a hash only, while the written text is stored in
            // full with its word and letter counts.
            cards.push_back({{"card_id", card.id},
                             {"language", card.language.toStdString()},
                             {"answer_string_sha256", crypto::sha256Hex(card.transliteration.toUtf8()).toStdString()},
                             {"written_stimulus_id", writtenStimulusId(card).toStdString()},
                             {"mapping_status", memberships.empty() ? "unmapped" : "mapped"},
                             {"required_span",
                              {{"nfc_text", nfc(card.display).toStdString()},
                               {"word_count", spanWordCount(card.display)},
                               {"component_count", spanComponentCount(card.display)}}},
                             {"memberships", memberships},
                             {"exclusions", exclusions},
                             {"review_gates", pjson::array({"reading_task_review"})}});
        }
    }
    const QString proposalPath = scoring.filePath(QStringLiteral("v2_abagada_reading_proposal.json"));
    writePackText(proposalPath, pjson{{"schema", 1},
                                      {"status", "proposal_only"},
                                      {"admission", "closed"},
                                      {"input_pins",
                                       {{"manifest_sha256", manifestPin.toStdString()},
                                        {"baseline_sha256", baselinePin.toStdString()}}},
                                      {"cards", cards}});
    // Hashes the proposal as written, so the roles file below is tied to it and, through the
    // manifest hash, to this pack. The proposal must therefore be complete before this line.
    const QString proposalPin = crypto::sha256Hex(readPackInput(proposalPath));

    pjson roles = pjson::array();
    for (const auto& card : compound) {
        // Counts the words of the Greek corpus that are exactly this text, which shows whether the
        // letters also occur as a word of their own.
        const auto count = db.queryOne(
            QStringLiteral("SELECT COUNT(*) AS n FROM verse_words WHERE corpus_id = 2 AND original_word = ?"),
            {card.display});
        // Null marks the answer alternatives and contributions as undecided, which differs from an
        // empty list.
        roles.push_back({{"card_id", card.id},
                         {"language", "greek"},
                         {"admission", "closed"},
                         {"accepted_answer_alternatives", nullptr},
                         {"field_contributions", nullptr},
                         {"hidden_task_status", "excluded_compound_answer_pending_task_review"},
                         {"source_key", card.sourceKey.toStdString()},
                         {"written_stimulus_id", writtenStimulusId(card).toStdString()},
                         {"required_span", {{"nfc_text", nfc(card.display).toStdString()}}},
                         {"installed_display_text", card.display.toStdString()},
                         {"answer_string", card.transliteration.toStdString()},
                         {"stimulus_attestation", {{"exact_token_count", count ? count->integer(QStringLiteral("n")) : 0}}}});
    }
    // Nine is the number of rows with a slash in kGreekVowels, so adding or removing one there
    // means changing this number too. A Greek word card with a slash in its transliteration would
    // also be counted.
    if (roles.size() != 9)
        throw std::runtime_error("the pack must hold exactly 9 two-way Greek readings");
    writePackText(scoring.filePath(QStringLiteral("v2_abagada_compound_roles.json")),
                  pjson{{"schema", 1},
                        {"id", "abagada-compound-task-roles-v1"},
                        {"status", "diagnostic_only"},
                        {"admission", "closed"},
                        {"input_pins",
                         {{"manifest_sha256", manifestPin.toStdString()}, {"proposal_sha256", proposalPin.toStdString()}}},
                        {"cards", roles}});
}

AbagadaPackReport writePack(const QString& corpusPath, const QString& outputDir, const QString& scoringDir)
{
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    // The bands are settled before the old folders are removed, so a failure while choosing words
    // leaves the previous pack in place.
    const auto bands = abagadaBands(*db);
    const QDir out(outputDir);
    // Clearing both folders keeps files of cards or bands that no longer exist out of the new
    // pack, since writing only replaces files of the same name.
    QDir(out.filePath(QStringLiteral("cards"))).removeRecursively();
    QDir(out.filePath(QStringLiteral("audio"))).removeRecursively();

    // The recordings first: cards whose recordings come out the same (ta and ṭa, bā and bâ) share
    // the sound id of the first of them.
    QList<SpeechClip> clips;
    for (const auto& band : bands) {
        for (const auto& card : band.cards) {
            // Aramaic shares the "he" voice with Hebrew. Its text is sent in double square
            // brackets, which espeak-ng reads as phoneme codes instead of spelling.
            const bool greekVoice = card.language == QLatin1String("greek");
            // Two-way Greek readings are spoken in their first (classical) reading.
            const QString text = greekVoice ? (card.speech.isEmpty() ? card.display : card.speech)
                                            : QStringLiteral("[[") + hebrewPhonemes(card.transliteration) + QStringLiteral("]]");
            clips << SpeechClip{QLatin1String(greekVoice ? "grc" : "he"), text,
                                out.filePath(QStringLiteral("audio/%1.mp3").arg(card.id))};
        }
    }
    // Returns once the recordings exist and throws if one fails, so the hashing below can count on
    // the files.
    makeSpeechClips(clips);
    QMap<QByteArray, int> firstWithRecording;
    QMap<int, QByteArray> recordings;
    for (const auto& band : bands) {
        for (const auto& card : band.cards) {
            const auto digest = crypto::sha256FileHex(out.filePath(QStringLiteral("audio/%1.mp3").arg(card.id)));
            if (!digest)
                throw std::runtime_error("cannot read the recording of card " + std::to_string(card.id));
            recordings.insert(card.id, digest->toLatin1());
            // A digest not met before starts at 0, which no card uses because ids begin at 101.
            // For ṭa (card 110) and ta (card 126) with equal recordings, the entry becomes 110 and
            // stays 110.
            int& first = firstWithRecording[digest->toLatin1()];
            first = first == 0 ? card.id : std::min(first, card.id);
        }
    }
    // Needs its own pass, because the lowest id for a recording is certain only after the last
    // card has been hashed.
    QMap<int, int> soundIds;
    for (auto it = recordings.cbegin(); it != recordings.cend(); ++it)
        soundIds.insert(it.key(), firstWithRecording.value(it.value()));

    AbagadaPackReport report;
    pjson bandEntries = pjson::array();
    QMap<QString, pjson> order;
    QMap<QString, int> languageCounts;
    for (const auto& band : bands) {
        pjson cards = pjson::array();
        pjson ids = pjson::array();
        for (const auto& card : band.cards) {
            cards.push_back(cardJson(card, band.band, soundIds.value(card.id)));
            ids.push_back(card.id);
        }
        const QString manifest = QStringLiteral("cards/%1.json").arg(band.band);
        writePackText(out.filePath(manifest), pjson{{"cards", cards}});
        // The audio count repeats the card count: each card has one recording, or the run would
        // have stopped earlier.
        bandEntries.push_back({{"band", band.band},
                               {"language", band.language.toStdString()},
                               {"manifest", manifest.toStdString()},
                               {"card_count", band.cards.size()},
                               {"card_ids", ids},
                               {"audio_count", band.cards.size()},
                               {"title", band.title.toStdString()}});
        if (!order.contains(band.language))
            order.insert(band.language, pjson::array());
        order[band.language].push_back(band.band);
        languageCounts[band.language] += int(band.cards.size());
        report.cards += int(band.cards.size());
        ++report.bands;
    }
    pjson languages = pjson::array();
    // The fixed list sets the order in the manifest, and a language without cards would still be
    // listed, with a count of 0.
    for (const char* language : {"hebrew", "aramaic", "greek"})
        languages.push_back({{"language", language},
                             {"enabled", true},
                             {"card_count", languageCounts.value(QLatin1String(language))},
                             {"audio_count", languageCounts.value(QLatin1String(language))}});
    pjson bandOrder = pjson::object();
    for (const char* language : {"hebrew", "aramaic", "greek"}) {
        pjson list = order.value(QLatin1String(language));
        // Sorts by number and not as text, so Hebrew runs 100, 200, 300, 400, 1000, 1100, 1200,
        // 1400.
        std::sort(list.begin(), list.end());
        bandOrder[language] = list;
    }
    // Written after the band files it names, with totals gathered in the loop above.
    writePackText(out.filePath(QStringLiteral("manifest.json")),
                  pjson{{"pack_kind", "abagada_card_pack"},
                        {"generated_at", kAbagadaGeneratedAt},
                        {"card_count", report.cards},
                        {"languages", languages},
                        {"language_band_order", bandOrder},
                        {"bands", bandEntries}});
    // Must follow the manifest, whose bytes are read back and hashed there. The database is still
    // open for the word counts.
    if (!scoringDir.isEmpty())
        writeAbagadaScoringAssets(*db, bands, outputDir, scoringDir);
    for (const auto& clip : clips)
        report.audioBytes += QFileInfo(clip.output).size();
    return report;
}

} // namespace abagada_pack_detail

// The only entry point declared in the header; the helpers stay in their own namespace.
AbagadaPackReport writeAbagadaPack(const QString& corpusPath, const QString& outputDir, const QString& scoringDir)
{
    return abagada_pack_detail::writePack(corpusPath, outputDir, scoringDir);
}

} // namespace zyv::corpus
