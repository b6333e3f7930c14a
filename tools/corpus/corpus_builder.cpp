/*
 * Builds the corpus database by joining Hebrew and Greek texts, lexicons and English Bibles
 * through Strong's keys and verse references. The sources are parsed into memory first, with words
 * gathered in m_words in book order; the write methods then turn that shared state into SQLite
 * tables and count rows in m_report. Order matters: the lexicons must be loaded before the texts,
 * the KJV before the New Testament, and the word rows and lexicon must be written before the
 * tables derived from them. run() builds in a temporary file and moves it into place only once the
 * key checks pass, then writes the metadata file. Problems with sources or results are raised as
 * exceptions.
 */
#include "corpus_builder.h"
#include "corpus_builder_state.h"

#include "corpus_books.h"
#include "english_alignment.h"
#include "english_sources.h"
#include "greek_proper_names.h"
#include "lexicon_sources.h"
#include "morphgnt_source.h"
#include "morphology_codes.h"
#include "oshb_source.h"
#include "septuagint_equivalents.h"
#include "models/pinned_morph_ids.h"
#include "strongs_keys.h"
#include "transliteration.h"

#include "data/corpus_schema.h"
#include "models/english_fragments.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "utils/search_text.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zyv::corpus {

namespace detail {

// The caller owns the file, and a failed open throws instead of returning null, so callers
// dereference the result directly. In a call such as readKjv(*openSource(...)) the temporary lives
// until the end of the full expression, which keeps the file open for the whole parse.
std::unique_ptr<QFile> openSource(const QString& path, const QString& package)
{
    requireSourceFile(path, package);
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly))
        throw MissingSourceError(path, package);
    return f;
}

using sql::Value;

// Equal counts go to the smaller string, because QHash iterates in an order that can change
// between runs. With "G:N" and "G:A" both at 3 the answer is "G:A" whichever is visited first. An
// empty hash gives an empty string.
QString mostFrequentCode(const QHash<QString, int>& counts)
{
    QString best;
    int bestCount = 0;
    // The bestCount > 0 test keeps an entry with a count of zero from winning through the tie rule
    // before any real count has been seen.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount || (it.value() == bestCount && bestCount > 0 && it.key() < best)) {
            bestCount = it.value();
            best = it.key();
        }
    return best;
}

// Orders by letter, then by number, then by the whole string. Plain text order would put H10
// before H2; here 2 < 10 decides. H1254 and H1254A have the same letter and number, so the string
// comparison puts the bare key first.
bool strongsKeyLess(const QString& a, const QString& b)
{
    const auto number = [](const QString& key) {
        // Scanning starts after the prefix letter and stops at the first non-digit, so a trailing
        // sense letter is left out of the number: H1254A gives the pair H and 1254.
        qsizetype end = 1;
        while (end < key.size() && key[end].isDigit())
            ++end;
        return std::pair{key.left(1), key.mid(1, end - 1).toInt()};
    };
    const auto na = number(a), nb = number(b);
    return na != nb ? na < nb : a < b;
}


// Goes through the needed source files before anything is parsed, so that a missing one stops the
// build at once and not after minutes of reading. A source added to a reader should be added here
// too.
void Builder::checkSources()
{
    const auto& s = m_opt.sources;
    const QString bibledit = QStringLiteral("bibledit-data");
    for (const auto& b : corpusBooks()) {
        // Corpus 1 is found by its OSHB file name; the other books are found by MorphGNT number
        // and OSIS code, the same split the two testament readers use.
        if (b.corpusId == 1)
            requireSourceFile(s.oshbBook(b.oshbFile), bibledit);
        else
            requireSourceFile(s.morphGnt(b.morphgntNumber, b.osis), bibledit);
    }
    requireSourceFile(s.verseMap(), bibledit);
    for (const char* f : {"HebrewStrong.xml", "BrownDriverBriggs.xml", "LexicalIndex.xml"})
        requireSourceFile(s.hebrewLexicon(QString::fromLatin1(f)), bibledit);
    requireSourceFile(s.strongsGreek(), bibledit);
    requireSourceFile(s.abbottSmith(), bibledit);
    requireSourceFile(s.kjv(), bibledit);
    // Without an export file readWeb() takes the text from an installed SWORD module, so there is
    // no path to check here.
    if (!s.webExport.isEmpty())
        requireSourceFile(s.webExport, QStringLiteral("sword-text-web"));
}

// Loads the dictionaries and then indexes them by key. The indexes hold pointers into m_senses,
// m_abbott and m_greekStrong, so those containers must not be changed or refilled afterwards
// without rebuilding the indexes.
void Builder::readLexicons()
{
    const auto& s = m_opt.sources;
    const QString pkg = QStringLiteral("bibledit-data");
    m_senses = readLexicalIndex(*openSource(s.hebrewLexicon(QStringLiteral("LexicalIndex.xml")), pkg));
    m_hebrewStrong = readHebrewStrong(*openSource(s.hebrewLexicon(QStringLiteral("HebrewStrong.xml")), pkg));
    m_bdb = readBdbHtml(*openSource(s.hebrewLexicon(QStringLiteral("BrownDriverBriggs.xml")), pkg));
    m_greekStrong = readStrongsGreek(*openSource(s.strongsGreek(), pkg));
    m_abbott = readAbbottSmith(*openSource(s.abbottSmith(), pkg));
    // The first sense listed under a key wins. This pass has to finish before the next one, so
    // that a sense whose own key is bare takes that slot ahead of an alias made from a lettered
    // sense.
    for (const auto& sense : m_senses)
        if (!sense.key.isEmpty() && !m_senseByKey.contains(sense.key))
            m_senseByKey.insert(sense.key, &sense);
    // A key without sense letter also answers for its first sense.
    for (const auto& sense : m_senses)
        if (!sense.key.isEmpty() && !m_senseByKey.contains(strongsFamily(sense.key)))
            m_senseByKey.insert(strongsFamily(sense.key), &sense);
    // Again the first entry for a key wins; entries without a key cannot be looked up this way but
    // stay in m_abbott.
    for (const auto& e : m_abbott)
        if (!e.key.isEmpty() && !m_abbottByKey.contains(e.key))
            m_abbottByKey.insert(e.key, &e);
    for (const auto& e : m_greekStrong)
        m_greekByKey.insert(e.key, &e);
    // Maps a Hebrew book, chapter and verse to the English one where the numbering differs;
    // readOldTestament() treats a missing entry as the same reference.
    m_verseMap = readVerseMap(*openSource(s.verseMap(), pkg));
}

// Appends the Hebrew words book by book in corpusBooks() order. Position in m_words later becomes
// word_id, and verses are found as runs of neighbouring words, so the order of appending must be
// kept. Needs the lexicons and the verse map from readLexicons().
void Builder::readOldTestament()
{
    for (const auto& b : corpusBooks()) {
        if (b.corpusId != 1)
            continue;
        auto file = openSource(m_opt.sources.oshbBook(b.oshbFile), QStringLiteral("bibledit-data"));
        for (auto& w : readOshbBook(*file)) {
            Word out;
            out.corpusId = 1;
            out.bookId = b.id;
            out.chapter = w.chapter;
            out.verse = w.verse;
            out.wordNum = w.wordNum;
            out.original = w.text;
            out.ketiv = w.ketiv;
            out.notes = w.notes;
            out.sourceId = w.sourceId;
            // A lemma that yields no key leaves the word with an empty one; it is still stored,
            // but takes no part in frequencies or lexicon lookups.
            out.key = hebrewKeyFromLemma(w.lemma).value_or(QString());
            QStringList properPos;
            if (!out.key.isEmpty()) {
                // Strong's has one entry per number, so the sense letter is dropped for this
                // lookup. Its part of speech goes to the morphology conversion below, and its
                // lemma serves as the fallback.
                const auto hs = m_hebrewStrong.constFind(strongsFamily(out.key));
                if (hs != m_hebrewStrong.constEnd()) {
                    properPos << hs->pos;
                    out.lemma = hs->lemma;
                }
                // The lemma of the exact sense replaces the broader Strong's lemma when there is
                // one, which is why this comes second.
                if (const HebrewSense* sense = m_senseByKey.value(out.key, nullptr))
                    out.lemma = sense->lemma;
            }
            out.morph = convertOshbMorphology(w.morph, properPos);
            out.translit = transliterateHebrew(w.text);
            if (!w.ketiv.isEmpty())
                out.ketivTranslit = transliterateHebrew(w.ketiv);
            // Verses absent from the map keep their own numbering. The result may point to another
            // chapter, or to verse 0, which writeWordsAndVerses() counts as a title.
            const auto mapped = m_verseMap.constFind({b.osis, w.chapter, w.verse});
            int ec = w.chapter, ev = w.verse;
            QString eb = b.osis;
            if (mapped != m_verseMap.constEnd())
                std::tie(eb, ec, ev) = *mapped;
            out.englishVerse = {eb, ec, ev};
            m_words.push_back(std::move(out));
        }
    }
}

// Appends the Greek words after the Hebrew ones and finds their Strong's keys. MorphGNT supplies
// lemmas but no keys, so a lemma is looked up in the lexicons first; what remains is settled by
// votes from the KJV's tagged words. Both the lexicons and m_kjv must already be loaded.
void Builder::readNewTestament()
{
    // Lemma -> key: strongsgreek's Greek, Abbott-Smith's lemmas, then unaccented unique forms.
    QHash<QString, QString> exact;
    // Holds a set of keys per folded spelling, so that a form shared by several words can be
    // recognised as ambiguous instead of silently taking one of them.
    QHash<QString, QSet<QString>> folded;
    for (const auto& e : m_greekStrong) {
        // Strong's is entered first and existing spellings are not replaced, so its key stands
        // when Abbott-Smith has the same lemma under a different one.
        if (!exact.contains(e.lemma))
            exact.insert(e.lemma, e.key);
        folded[normalizeSearchText(e.lemma)].insert(e.key);
    }
    for (const auto& e : m_abbott) {
        if (e.key.isEmpty())
            continue;
        if (!exact.contains(e.lemma))
            exact.insert(e.lemma, e.key);
        folded[normalizeSearchText(e.lemma)].insert(e.key);
    }
    // Spellings of names that the lexicons write otherwise.
    static const QHash<QString, QString> kExtra = {
        {QStringLiteral("Δαυίδ"), QStringLiteral("G1138")}, {QStringLiteral("Ἰσραήλ"), QStringLiteral("G2474")},
        {QStringLiteral("Ἰερουσαλήμ"), QStringLiteral("G2419")}, {QStringLiteral("Μωϋσῆς"), QStringLiteral("G3475")},
        {QStringLiteral("Ἀβραάμ"), QStringLiteral("G11")}, {QStringLiteral("εἰμί"), QStringLiteral("G1510")},
    };
    // Tries the fixed spellings, then exact matches, then folded ones. Returns an empty string
    // when nothing fits or the folded form is ambiguous.
    auto keyFor = [&](const QString& lemma) -> QString {
        if (auto it = kExtra.constFind(lemma); it != kExtra.constEnd())
            return *it;
        QStringList variants{lemma};
        // A lemma with an optional ending is tried in both forms: "οὕτω(ς)" gives "οὕτως" with the
        // brackets removed and "οὕτω" with their content removed as well.
        if (lemma.contains(QLatin1Char('('))) {
            QString with = lemma, without = lemma;
            with.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            without.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
            variants << with << without;
        }
        for (const QString& v : variants)
            if (auto it = exact.constFind(v); it != exact.constEnd())
                return *it;
        // This is a separate loop so that an exact match of a later variant still beats a folded
        // match of an earlier one. Two words that differ only in accents share a folded form, and
        // then the set has more than one key and is passed over.
        for (const QString& v : variants) {
            const auto it = folded.constFind(normalizeSearchText(v));
            if (it != folded.constEnd() && it->size() == 1)
                return *it->begin();
        }
        return {};
    };

    GreekTransliterator translit;
    // Caches the result per lemma, empty results included, so a frequent lemma runs through the
    // variants and normalisation once.
    QHash<QString, QString> lemmaKeys;
    std::vector<size_t> unkeyed;
    for (const auto& b : corpusBooks()) {
        if (b.corpusId != 2)
            continue;
        auto file = openSource(m_opt.sources.morphGnt(b.morphgntNumber, b.osis), QStringLiteral("bibledit-data"));
        for (auto& w : readMorphGntBook(*file)) {
            Word out;
            out.corpusId = 2;
            out.bookId = b.id;
            out.chapter = w.chapter;
            out.verse = w.verse;
            out.wordNum = w.wordNum;
            out.original = w.word;
            out.displayText = w.text;
            out.lemma = w.lemma;
            out.morph = convertMorphGntMorphology(w.pos, w.parse, w.lemma);
            out.translit = translit(w.word);
            out.englishVerse = {b.osis, w.chapter, w.verse};
            auto cached = lemmaKeys.constFind(w.lemma);
            out.key = cached != lemmaKeys.constEnd() ? *cached : lemmaKeys.insert(w.lemma, keyFor(w.lemma)).value();
            // Stores the index the word is about to get. Pointers would not do, since m_words may
            // reallocate as it grows.
            if (out.key.isEmpty())
                unkeyed.push_back(m_words.size());
            m_words.push_back(std::move(out));
        }
    }
    // The rest: the majority key of the KJV's words of the same verse with the same unaccented form.
    QHash<QString, QHash<QString, int>> votes;
    // Votes are collected per lemma over the whole New Testament, not per word, so one verse with
    // a clear match can supply the key for the same lemma elsewhere. Verses the KJV lacks add
    // nothing.
    for (size_t i : unkeyed) {
        const Word& w = m_words[i];
        const auto verse = m_kjv.constFind(w.englishVerse);
        if (verse == m_kjv.constEnd())
            continue;
        const QString form = normalizeSearchText(w.original);
        for (const auto& t : verse->tokens) {
            // Keys and Greek forms are paired by position; the shorter list sets the limit, so a
            // token with more keys than forms is read only as far as both go.
            const qsizetype n = std::min(t.keys.size(), t.greekForms.size());
            for (qsizetype k = 0; k < n; ++k)
                if (normalizeSearchText(t.greekForms[k]) == form)
                    votes[w.lemma][t.keys[k]] += 1;
        }
    }
    // Runs after the voting is complete, so all unkeyed occurrences of a lemma get the same key. A
    // lemma without votes gets an empty hash and therefore stays without a key.
    for (size_t i : unkeyed) {
        Word& w = m_words[i];
        w.key = mostFrequentCode(votes.value(w.lemma));
    }
    // Counted only now, so that keys won by vote are included.
    for (Word& w : m_words) {
        if (w.corpusId != 2)
            continue;
        if (!w.key.isEmpty())
            ++m_report.greekKeyed;
    }
}


// Empty text is stored as NULL. The later SQL relies on this: it selects words with "strongs_key
// IS NOT NULL" and falls back through COALESCE, and an empty string would pass both as a real
// value.
Value opt(const QString& s) { return s.isEmpty() ? Value() : Value(s); }

// Writes the word rows and, from the same pass, one row per verse. Fragments, glosses and English
// references must have been assigned to m_words before this runs.
void Builder::writeWordsAndVerses(sql::Database& db)
{
    db.transaction([&] {
        auto words = db.prepare(QStringLiteral(
            "INSERT INTO verse_words (word_id, corpus_id, book_id, chapter, verse, word_num, original_word,"
            " web_fragment, kjv_fragment, ketiv, transliteration, ketiv_transliteration, notes, strongs_key, lemma,"
            " gloss, morphology, english_ref, source_word_id, normalized_original, normalized_ketiv,"
            " normalized_gloss, normalized_morphology) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        auto verses = db.prepare(QStringLiteral(
            "INSERT INTO bible_verses (verse_id, corpus_id, book_id, chapter, verse, english_ref, web_text, kjv_text,"
            " original_text, normalized_web, normalized_kjv, normalized_original) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
        int verseId = 0;
        size_t i = 0;
        // From i up to but not including j is one verse. The grouping relies on the words of a
        // verse standing next to each other; if they were scattered, the verse would be written
        // more than once.
        while (i < m_words.size()) {
            size_t j = i;
            QStringList original;
            QList<EnglishVerseKey> english;
            while (j < m_words.size() && m_words[j].bookId == m_words[i].bookId
                   && m_words[j].chapter == m_words[i].chapter && m_words[j].verse == m_words[i].verse) {
                const Word& w = m_words[j];
                // Greek words carry a separate display text, which the verse uses; Hebrew words
                // leave it empty and fall back to the original word.
                original << (w.displayText.isEmpty() ? w.original : w.displayText);
                // A Hebrew verse can cover parts of several English verses. Each reference is kept
                // once, in the order its first word appears, and this order decides how the
                // English text is put together below.
                if (!english.contains(w.englishVerse))
                    english << w.englishVerse;
                words.reset();
                // word_id is the position in m_words plus one, so ids run without gaps through
                // both testaments in text order.
                words.bind(1, static_cast<int>(j + 1)).bind(2, w.corpusId).bind(3, w.bookId).bind(4, w.chapter)
                    .bind(5, w.verse).bind(6, w.wordNum).bind(7, w.original).bind(8, opt(w.webFragment))
                    .bind(9, opt(w.kjvFragment)).bind(10, opt(w.ketiv)).bind(11, opt(w.translit))
                    .bind(12, opt(w.ketivTranslit)).bind(13, opt(w.notes)).bind(14, opt(w.key)).bind(15, opt(w.lemma))
                    .bind(16, opt(w.gloss)).bind(17, opt(w.morph)).bind(18, opt(w.englishRef)).bind(19, opt(w.sourceId))
                    .bind(20, normalizeSearchText(w.original)).bind(21, opt(normalizeSearchText(w.ketiv)))
                    .bind(22, opt(normalizeSearchText(w.gloss))).bind(23, opt(normalizeSearchText(w.morph)));
                words.exec();
                ++j;
            }
            // English reference, split flag and title flag are read from the first word and taken
            // to hold for the whole verse.
            const Word& first = m_words[i];
            QString webText, kjvText;
            QStringList webParts, kjvParts;
            // The fragments are joined even when the full verse text is used, because the report
            // compares the two.
            for (size_t k = i; k < j; ++k) {
                webParts << m_words[k].webFragment;
                kjvParts << m_words[k].kjvFragment;
            }
            const QString webJoined = joinedEnglishFragments(webParts), kjvJoined = joinedEnglishFragments(kjvParts);
            if (first.splitEnglish) {
                // Several Hebrew verses share one English verse: each shows its own part.
                webText = webJoined;
                kjvText = kjvJoined;
            } else {
                // Here the verse shows the complete text of the English verses it maps to.
                // simplified() removes the stray blanks left when one of them has no text.
                QStringList web, kjv;
                for (const auto& e : english) {
                    web << englishOf(m_web, e, first.titleFirst).text();
                    kjv << englishOf(m_kjv, e, first.titleFirst).text();
                }
                webText = web.join(QLatin1Char(' ')).simplified();
                kjvText = kjv.join(QLatin1Char(' ')).simplified();
            }
            // Counts how often the word fragments, joined again, give exactly the verse text,
            // which measures how complete the alignment is. For split verses both sides are the
            // same string, so these always count as equal.
            if (!webText.isEmpty()) {
                ++m_report.webVerses;
                m_report.webJoinedEqual += webJoined == webText ? 1 : 0;
            }
            if (!kjvText.isEmpty()) {
                ++m_report.kjvVerses;
                m_report.kjvJoinedEqual += kjvJoined == kjvText ? 1 : 0;
            }
            // An English verse number of 0 stands for a psalm title that fills the whole Hebrew
            // verse; titleFirst marks a verse that begins with the title and goes on with text.
            if (first.corpusId == 1 && std::get<2>(first.englishVerse) == 0)
                ++m_report.titleVerses;
            if (first.titleFirst)
                ++m_report.versesWithTitle;
            const QString originalText = original.join(QLatin1Char(' '));
            verses.reset();
            verses.bind(1, ++verseId).bind(2, first.corpusId).bind(3, first.bookId).bind(4, first.chapter)
                .bind(5, first.verse).bind(6, opt(first.englishRef)).bind(7, opt(webText)).bind(8, opt(kjvText))
                .bind(9, originalText).bind(10, normalizeSearchText(webText)).bind(11, normalizeSearchText(kjvText))
                .bind(12, normalizeSearchText(originalText));
            verses.exec();
            (first.corpusId == 1 ? m_report.otVerses : m_report.ntVerses) += 1;
            i = j;
        }
        for (const auto& w : m_words)
            (w.corpusId == 1 ? m_report.otWords : m_report.ntWords) += 1;
    });
}

// Writes the dictionary rows in three groups: Hebrew senses, Hebrew Strong's entries not yet
// covered, then Greek. Frequencies and parts of speech are counted from m_words, so both
// testaments must be read first. lexicon_id follows the order of writing, which therefore has to
// be the same in every run.
void Builder::writeLexicon(sql::Database& db)
{
    // The most common word code per key gives Greek entries their part of speech.
    QHash<QString, QHash<QString, int>> posCounts;
    QHash<QString, int> freq;
    for (const auto& w : m_words) {
        if (w.key.isEmpty())
            continue;
        freq[w.key] += 1;
        // Only the part before the first hyphen is counted, so that different cases and numbers of
        // one noun add up to a single vote: G:N-NSM and G:N-GSF both count as G:N.
        if (w.corpusId == 2)
            posCounts[w.key][w.morph.section(QLatin1Char('-'), 0, 0)] += 1;
    }
    // The Greek words Abbott-Smith names as Septuagint renderings, by the Hebrew key each renders; a
    // key that is "a variation of" another (H3069 of H3068, the divine name after Adonai) stands
    // for that one too.
    QHash<QString, std::vector<SeptuagintCandidate>> lxxCandidates;
    // The candidate is filled once per Greek entry; the loop below changes only its strength and
    // order before storing a copy under each Hebrew key it renders.
    for (const auto& e : m_abbott) {
        SeptuagintCandidate c;
        // Keeps the text before the first bar and composes the accents, so that equal lemmas are
        // equal strings.
        c.lemma = e.lemma.section(QLatin1Char('|'), 0, 0).trimmed().normalized(QString::NormalizationForm_C);
        c.glosses = e.glosses;
        if (const GreekStrongEntry* gs = m_greekByKey.value(e.key, nullptr)) {
            QString kjv = gs->kjvDefinition;
            // Strong's puts ":--" before its list of KJV renderings; the three characters are cut
            // so that they do not end up in the first rendering.
            if (kjv.startsWith(QLatin1String(":--")))
                kjv = kjv.mid(3);
            c.renderings = kjv;
            c.definitions << gs->definition;
        }
        c.ntFrequency = freq.value(e.key, 0);
        for (const SeptuagintSource& source : e.septuagintSources) {
            c.strength = source.strength;
            c.order = source.order;
            lxxCandidates[source.key].push_back(c);
            if (const QString variant = m_hebrewStrong.value(source.key).variantOf; !variant.isEmpty())
                lxxCandidates[variant].push_back(c);
        }
    }
    // The games take the first equivalent as the translation: only sure ones are kept, ranked by
    // the lexicon's own tie and agreeing glosses; a word with none stays out of LXX rounds.
    auto lxxFor = [&](const QString& key, const QString& family, const QString& senseDefinition) {
        // A family Strong's does not know yields an empty entry, and the definitions then consist
        // of the sense's own text.
        const HebrewStrongEntry hs = m_hebrewStrong.value(family);
        QStringList definitions = hs.defs;
        definitions << hs.usage << senseDefinition;
        return sureSeptuagintEquivalents(glossFor(key), definitions, lxxCandidates.value(family)).join(QStringLiteral(", "));
    };

    // BDB files a few nouns under a singular the Bible never uses (מַי for מַיִם "water", פָּנֶה for
    // פָּנִים "face"); where nearly every occurrence is plural or dual and Strong's gives that form,
    // the entry shows it.
    QHash<QString, std::pair<int, int>> nounNumbers;   // key -> singular, plural or dual
    // Matches a common noun segment with or without its language letter and captures the number:
    // "HNcmpa" gives p, "Ncfsc" gives s. Proper nouns, whose second letter is p, do not match.
    static const QRegularExpression nounSegment(QStringLiteral("^[HA]?Nc[mfbc]([sdp])"));
    for (const auto& w : m_words) {
        if (w.corpusId != 1 || w.key.isEmpty())
            continue;
        // A word code can hold prefixes and suffixes separated by slashes, so the noun is looked
        // for in each segment and not at the start of the whole code.
        for (const QString& seg : w.morph.split(QLatin1Char('/'))) {
            if (const auto m = nounSegment.match(seg); m.hasMatch())
                (m.captured(1) == QLatin1String("s") ? nounNumbers[w.key].first : nounNumbers[w.key].second) += 1;
        }
    }
    // Decomposing first separates the points from letters stored as one character; then only alef
    // to tav, U+05D0 to U+05EA, are kept. Headwords can so be compared whatever their vowels and
    // accents.
    auto consonants = [](const QString& pointed) {
        QString out;
        for (const QChar c : pointed.normalized(QString::NormalizationForm_D))
            if (c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA)
                out += c;
        return out;
    };
    // Tells whether Strong's plural form should replace the sense's singular as headword. For
    // "water" the consonants are מים and מי; the final yod is dropped and מים begins with מ. For
    // "face", פנה loses its he and פנים begins with פנ.
    auto pluralHeadword = [&](const QString& key, const QString& lemma, const HebrewStrongEntry& hs) -> bool {
        const QString strong = consonants(hs.lemma);
        QString sense = consonants(lemma);
        // Only a Strong's form ending in ים qualifies, and a sense that already ends in final mem
        // (U+05DD) is left as it is.
        if (strong.isEmpty() || sense.isEmpty() || strong == sense || !strong.endsWith(QStringLiteral("ים"))
            || sense.endsWith(QChar(0x05DD)))
            return false;
        if (sense.endsWith(QChar(0x05D4)) || sense.endsWith(QChar(0x05D9)))
            sense.chop(1);
        // At most one singular per twenty plurals or duals is allowed: 2 against 40 passes, since
        // 2 * 20 <= 40, but 3 against 40 does not. A key without counted nouns gives 0 and 0 and
        // is refused by plural > 0.
        const auto [singular, plural] = nounNumbers.value(key);
        return strong.startsWith(sense) && plural > 0 && singular * 20 <= plural;
    };

    db.transaction([&] {
        auto ins = db.prepare(QStringLiteral(
            "INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, dstr_freq, e_strong, lemma, transliteration,"
            " morphology, gloss, entry_html, root, syn_pattern, dia_pattern, lxx, normalized_lemma, normalized_gloss)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        auto terms = db.prepare(QStringLiteral(
            "INSERT INTO lexicon_search_terms (lexicon_id, corpus_id, field, term) VALUES (?,?,?,?)"));
        int id = 0;
        QSet<QString> done;
        // Writes one entry together with its search terms under the same new id and records the
        // key in done, which the three loops below use to avoid a second entry for it.
        auto add = [&](int corpus, const QString& key, const QString& lemma, const QString& xlit, const QString& morph,
                       const QString& gloss, const QString& html, const QString& root, const LexicalPatterns& pat,
                       const QString& lxxText) {
            ins.reset();
            // The frequency is that of the exact key, while e_strong holds the family, so lettered
            // senses of one number keep separate counts but can be grouped.
            ins.bind(1, ++id).bind(2, corpus).bind(3, key).bind(4, freq.value(key, 0)).bind(5, strongsFamily(key))
                .bind(6, opt(lemma)).bind(7, opt(xlit)).bind(8, opt(morph)).bind(9, opt(gloss)).bind(10, opt(html))
                .bind(11, opt(root)).bind(12, opt(pat.syn)).bind(13, opt(pat.dia)).bind(14, opt(lxxText))
                .bind(15, opt(normalizeSearchText(lemma))).bind(16, opt(normalizeSearchText(gloss)));
            ins.exec();
            const std::pair<const char*, QString> fields[] = {
                {"lemma", normalizeSearchText(lemma)}, {"gloss", normalizeSearchText(gloss)},
                {"transliteration", normalizeSearchText(xlit)}, {"root", normalizeSearchText(root)}};
            // Empty terms are left out, so a search on a field never meets a blank row.
            for (const auto& [field, term] : fields) {
                if (term.isEmpty())
                    continue;
                terms.reset();
                terms.bind(1, id).bind(2, corpus).bind(3, QString::fromLatin1(field)).bind(4, term);
                terms.exec();
            }
            done.insert(key);
        };
        QSet<QString> senseFamilies;
        // Senses come first because they are more precise than the Strong's entry. With repeated
        // keys the first one is written, the same one m_senseByKey points to.
        for (const auto& s : m_senses) {
            if (s.key.isEmpty() || done.contains(s.key))
                continue;
            const QString family = strongsFamily(s.key);
            senseFamilies.insert(family);
            const auto hs = m_hebrewStrong.value(family);
            QString html = m_bdb.value(s.bdbId);
            // Strong's article is appended to the BDB article under its own heading, since several
            // senses of a family can share it.
            if (!hs.html.isEmpty())
                html += QStringLiteral("<hr/><p><b>Strong's %1</b></p>").arg(family) + hs.html;
            const QString lang = s.aramaic ? QStringLiteral("A:") : QStringLiteral("H:");
            // Headword and transliteration switch together. The patterns are still derived from
            // the sense's own lemma, which belongs to its root and part of speech.
            const bool plural = pluralHeadword(s.key, s.lemma, hs);
            add(1, s.key, plural ? hs.lemma : s.lemma, plural ? transliterateHebrew(hs.lemma) : s.xlit,
                lang + (s.pos.isEmpty() ? QStringLiteral("X") : s.pos), glossFor(s.key), html, s.root,
                deriveLexicalPatterns(s.lemma, s.root, s.pos), lxxFor(s.key, family, s.def));
        }
        // In key order: the hash's own order changes from run to run, and with it the ids. A family
        // whose senses have entries of their own (H1254A) gets none of its own (H1254) unless the
        // text uses the bare key: it would be the same word twice in every list.
        QStringList strongOnly;
        for (auto it = m_hebrewStrong.cbegin(); it != m_hebrewStrong.cend(); ++it)
            if (!done.contains(it.key()) && (!senseFamilies.contains(it.key()) || freq.value(it.key(), 0) > 0))
                strongOnly << it.key();
        std::sort(strongOnly.begin(), strongOnly.end(), strongsKeyLess);
        for (const QString& key : strongOnly) {
            const HebrewStrongEntry& e = *m_hebrewStrong.constFind(key);
            add(1, key, e.lemma, e.xlit, QStringLiteral("H:") + e.pos, glossFor(key), e.html, {}, {},
                lxxFor(key, key, QString()));
        }
        // Strong's list decides which Greek entries exist; Abbott-Smith adds its article and lemma
        // where it has the key. The transliteration comes from Strong's in either case.
        for (const auto& e : m_greekStrong) {
            if (done.contains(e.key))
                continue;
            const AbbottSmithEntry* as = m_abbottByKey.value(e.key, nullptr);
            const QString gloss = glossFor(e.key);
            QString html = as ? as->html + QStringLiteral("<hr/>") + e.html : e.html;
            // Takes the part of speech seen most often in the text. A word that never occurs in
            // the New Testament has no votes, so its code is empty and becomes G:X below.
            QString pos = mostFrequentCode(posCounts.value(e.key));
            // The word codes do not tell a name from a common noun: the lexicon marks the names.
            if (pos.section(QLatin1Char(':'), -1) == QLatin1String("N") && isGreekProperName(gloss, e.derivation + QLatin1Char(';') + e.definition)) {
                pos = greekProperNameCode(pos);
                ++m_report.greekProperNames;
            }
            add(2, e.key, as ? as->lemma : e.lemma, e.xlit, pos.isEmpty() ? QStringLiteral("G:X") : pos, gloss, html, {}, {},
                {});
        }
        m_report.lexiconEntries = id;
    });
}

// Fills the summary, form and reference tables by SQL from rows already stored, so the books,
// words and lexicon entries must be written before it is called.
void Builder::writeDerivedTables(sql::Database& db)
{
    db.transaction([&] {
        // The smallest lexicon_id is picked per key so that the join cannot multiply rows, and a
        // key without an entry keeps its row through the left join. A form is a distinct key,
        // spelling and morphology; its id is its first word_id, unique because a word belongs to
        // one form. Words without morphology count in the totals but have no form. Sort order 1 is
        // the most frequent form, and on a tie the one that occurs first.
        db.execScript(QStringLiteral(R"SQL(
INSERT INTO strongs_summary (strongs_key, corpus_id, total_frequency, lexicon_id, lemma, transliteration, gloss)
SELECT k.strongs_key, k.corpus_id, k.n, le.lexicon_id, le.lemma, le.transliteration, COALESCE(le.gloss, k.gloss)
FROM (SELECT strongs_key, MIN(corpus_id) AS corpus_id, COUNT(*) AS n, MAX(gloss) AS gloss FROM verse_words
      WHERE strongs_key IS NOT NULL GROUP BY strongs_key) k
LEFT JOIN lexicon_entries le ON le.lexicon_id = (SELECT MIN(lexicon_id) FROM lexicon_entries WHERE dstr = k.strongs_key);
CREATE TEMP TABLE form_groups AS
SELECT MIN(word_id) AS form_id, strongs_key, original_word AS form_text, MIN(transliteration) AS transliteration,
       morphology, COUNT(*) AS frequency
FROM verse_words WHERE strongs_key IS NOT NULL AND morphology IS NOT NULL
GROUP BY strongs_key, original_word, morphology;
INSERT INTO strongs_forms (form_id, strongs_key, form_text, transliteration, morphology, frequency, sort_order)
SELECT form_id, strongs_key, form_text, transliteration, morphology, frequency,
       ROW_NUMBER() OVER (PARTITION BY strongs_key ORDER BY frequency DESC, form_id)
FROM form_groups;
INSERT INTO strongs_form_refs (form_id, book_id, chapter, verse, ref_text, occurrence_count_in_verse)
SELECT f.form_id, vw.book_id, vw.chapter, vw.verse, b.abbrev || ' ' || vw.chapter || ':' || vw.verse, COUNT(*)
FROM verse_words vw
JOIN form_groups f ON f.strongs_key = vw.strongs_key AND f.form_text = vw.original_word AND f.morphology = vw.morphology
JOIN books b ON b.book_id = vw.book_id
GROUP BY f.form_id, vw.book_id, vw.chapter, vw.verse;
DROP TABLE form_groups;
)SQL"));
    });
}

// Writes one row per word code and, for compound codes, one per segment. The std::map sorts rows
// by system and code, so the numbering does not depend on the order in which words are met.
void Builder::writeInterpreter(sql::Database& db)
{
    struct Row { QString system, code; int count = 0; };
    std::map<std::pair<QString, QString>, Row> rows;
    for (const auto& w : m_words) {
        if (w.morph.isEmpty())
            continue;
        const QString system = w.corpusId == 1 ? QStringLiteral("OT_WORD") : QStringLiteral("NT_WORD");
        auto& whole = rows[{system, w.morph}];
        whole.system = system;
        whole.code = w.morph;
        whole.count += 1;
        const QStringList segs = morphologySegments(w.morph);
        // A code with a single segment is already covered by its whole-word row.
        if (segs.size() < 2)
            continue;
        // One row per segment in its language: "Vqrmsa" of an Aramaic word is "AVqrmsa", never
        // the Hebrew "HVqrmsa" of another word.
        for (const QString& segment : segs) {
            // The count is deliberately untouched: a row that exists only as a segment stays at 0,
            // while a code that also occurs as a whole word keeps its word count.
            auto& seg = rows[{system, segment}];
            seg.system = system;
            seg.code = segment;
        }
    }
    db.transaction([&] {
        QStringList dimCols;
        for (const char* d : {"language", "part_of_speech", "stem", "tense_form", "voice", "mood", "person", "gender",
                              "number", "case", "state", "proper_type"})
            dimCols << QStringLiteral("%1_code, %1_label").arg(QLatin1String(d));
        // The placeholders must match the column list: 5 leading columns, 24 for the code and
        // label of twelve dimensions, and 6 closing ones, 35 in all. A new dimension means
        // changing the list above and this number together.
        QString marks = QStringLiteral("?,?,?,?,?");
        for (int i = 0; i < 24 + 6; ++i)
            marks += QStringLiteral(",?");
        auto ins = db.prepare(QStringLiteral("INSERT INTO morph_code_interpreter (id, source_system, raw_code, "
                                             "normalized_code, occurrence_count, %1, is_compound, is_proper_name, "
                                             "is_location, is_person, display_label, sort_order) VALUES (%2)")
                                  .arg(dimCols.join(QStringLiteral(", ")), marks));
        // Codes with a pinned id keep it; the others are numbered from here in map order, so a new
        // unpinned code shifts the ids of the unpinned ones after it.
        int nextId = kFirstUnpinnedMorphId;
        int sort = 0;
        QStringList unlabelled;
        for (const auto& [k, r] : rows) {
            const auto m = interpretMorphology(r.code);
            // An unknown code still gets its row, because checkKeys() demands one for every code
            // in the text; it is only reported through the progress callback, with up to eight
            // examples.
            if (!m.recognised)
                unlabelled << r.system + QLatin1Char('|') + r.code;
            const auto pinned = pinnedMorphId(r.system, r.code);
            const int id = pinned ? *pinned : nextId++;
            ins.reset();
            // The running index follows the column order of the INSERT, so the binds below must
            // not be rearranged without the list.
            int c = 1;
            ins.bind(c++, id).bind(c++, r.system).bind(c++, r.code).bind(c++, r.code).bind(c++, r.count);
            for (int d = 0; d < kMorphDimCount; ++d)
                ins.bind(c++, opt(m.codes[static_cast<size_t>(d)])).bind(c++, opt(m.labels[static_cast<size_t>(d)]));
            ins.bind(c++, m.isCompound ? 1 : 0).bind(c++, m.isProperName ? 1 : 0).bind(c++, m.isLocation ? 1 : 0)
                .bind(c++, m.isPerson ? 1 : 0).bind(c++, opt(m.displayLabel)).bind(c++, ++sort);
            ins.exec();
        }
        m_report.interpreterRows = sort;
        if (!unlabelled.isEmpty() && m_opt.progress)
            m_opt.progress(QStringLiteral("  %1 codes with letters the labels do not know, e.g. %2")
                               .arg(unlabelled.size())
                               .arg(unlabelled.mid(0, 8).join(QStringLiteral(", "))));
    });
}

// Writes the fixed language and version rows, then the English to Hebrew verse mappings collected
// in m_englishToHebrew.
void Builder::writeVersions(sql::Database& db)
{
    db.transaction([&] {
        db.execScript(QStringLiteral(R"SQL(
INSERT INTO languages (language_code, label, label_color, direction, sort_order) VALUES
  ('heb', 'Hebrew', '#0b2f6b', 'rtl', 1), ('arc', 'Aramaic', '#3b5b0b', 'rtl', 2),
  ('grc', 'Greek', '#8b1024', 'ltr', 3), ('eng', 'English', '#333333', 'ltr', 4);
INSERT INTO text_versions (version_id, label, short_label, primary_language_code, canon_scope, direction,
  morphology_system, default_color, label_color, sort_order, source_credit, license) VALUES
  ('mt', 'Hebrew Bible', 'MT', 'heb', 'old_testament', 'rtl', 'STEPBible Hebrew/Aramaic', '#0b2f6b', '#0b2f6b', 1,
   'Westminster Leningrad Codex; morphology: Open Scriptures Hebrew Bible', 'Public domain text; morphology CC BY 4.0'),
  ('gnt', 'Greek New Testament', 'GNT', 'grc', 'new_testament', 'ltr', 'STEPBible Greek', '#8b1024', '#8b1024', 2,
   'SBL Greek New Testament; parsing and lemmas: MorphGNT', 'SBLGNT EULA; MorphGNT CC BY-SA 3.0');
INSERT INTO corpus_text_versions (version_id, corpus_id) VALUES ('mt', 1), ('gnt', 2);
)SQL"));
        // There is no column list, so the seven values depend on the column order of the table in
        // the schema.
        auto ins = db.prepare(QStringLiteral("INSERT INTO versification_mappings VALUES (?,?,?,?,?,?,?)"));
        for (const auto& [english, hebrew] : m_englishToHebrew) {
            const auto& [book, chapter, verse] = english;
            ins.reset();
            // The book is bound twice because a mapping changes chapter and verse but stays within
            // the same book.
            ins.bind(1, book).bind(2, chapter).bind(3, verse).bind(4, book).bind(5, hebrew.first).bind(6, hebrew.second)
                .bind(7, QStringLiteral("full"));
            ins.exec();
        }
    });
}

// Reads the finished tables back and throws at the first broken rule. run() calls it before the
// old corpus is removed, so a failed check leaves the previous file in place.
void Builder::checkKeys(sql::Database& db)
{
    const std::pair<const char*, const char*> columns[] = {
        {"verse_words", "strongs_key"}, {"lexicon_entries", "dstr"}, {"lexicon_entries", "e_strong"},
        {"strongs_summary", "strongs_key"}, {"strongs_forms", "strongs_key"}};
    for (const auto& [table, column] : columns) {
        // Table and column names cannot be bound as parameters, so they are quoted and inserted
        // into the statement text.
        auto stmt = db.prepare(QStringLiteral("SELECT DISTINCT %2 FROM %1 WHERE %2 IS NOT NULL")
                                   .arg(sql::quoteIdentifier(QString::fromLatin1(table)),
                                        sql::quoteIdentifier(QString::fromLatin1(column))));
        while (auto row = stmt.next()) {
            const QString key = row->text(QString::fromLatin1(column));
            if (!isCanonicalStrongsKey(key))
                throw std::runtime_error(QStringLiteral("Strong's key %1 in %2.%3 is not in canonical form")
                                             .arg(key, QLatin1String(table), QLatin1String(column))
                                             .toStdString());
        }
    }
    // Looks for word codes without an interpreter row. The system names OT_WORD and NT_WORD must
    // match those written by writeInterpreter().
    const auto row = db.queryOne(QStringLiteral(
        "SELECT COUNT(*) AS n FROM (SELECT DISTINCT corpus_id, morphology FROM verse_words WHERE morphology IS NOT NULL) w"
        " WHERE NOT EXISTS (SELECT 1 FROM morph_code_interpreter m WHERE m.raw_code = w.morphology"
        " AND m.source_system = CASE WHEN w.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END)"));
    if (row && row->integer(QStringLiteral("n")) != 0)
        throw std::runtime_error("some morphology codes have no interpreter row");
    // One Hebrew entry with both patterns filled is enough; finding none means that deriving them
    // failed altogether.
    const auto probe = db.queryOne(QStringLiteral(
        "SELECT COUNT(*) AS n FROM lexicon_entries WHERE corpus_id = 1 AND TRIM(COALESCE(syn_pattern, '')) <> ''"
        " AND TRIM(COALESCE(dia_pattern, '')) <> ''"));
    if (!probe || probe->integer(QStringLiteral("n")) == 0)
        throw std::runtime_error("no Hebrew lexicon entry carries lexical patterns");
    // The range U+0591 to U+05AF holds the cantillation accents. The vowel points begin at U+05B0
    // and are allowed, as the patterns are made of them.
    const auto accented = db.queryOne(QStringLiteral(
        "SELECT COUNT(*) AS n FROM lexicon_entries WHERE dia_pattern GLOB ? OR syn_pattern GLOB ?"),
        {QStringLiteral("*[\u0591-\u05AF]*"), QStringLiteral("*[\u0591-\u05AF]*")});
    if (accented && accented->integer(QStringLiteral("n")) != 0)
        throw std::runtime_error("some lexical patterns carry cantillation accents");
}

// The counts come from m_report, so this gives useful figures only after the tables are written.
// Without a given revision the local date is used, while builtAt is in UTC, so the two can differ
// around midnight.
QByteArray Builder::metadata() const
{
    json doc = json::object();
    const QString revision = m_opt.sourceRevision.isEmpty()
                               ? QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))
                               : m_opt.sourceRevision;
    doc["sourceRevision"] = revision.toStdString();
    doc["supersedesRevisions"] = json::array();
    doc["schemaVersion"] = corpus_schema::kSchemaVersion;
    doc["builtAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    doc["counts"] = {{"otWords", m_report.otWords}, {"ntWords", m_report.ntWords}, {"otVerses", m_report.otVerses},
                     {"ntVerses", m_report.ntVerses}, {"lexiconEntries", m_report.lexiconEntries}};
    doc["sources"] = json::array({
        {{"name", "Open Scriptures Hebrew Bible (morphhb)"}, {"license", "CC BY 4.0; WLC text public domain"}},
        {{"name", "MorphGNT over the SBL Greek New Testament"}, {"license", "CC BY-SA 3.0; SBLGNT EULA"}},
        {{"name", "Strong's Greek and Hebrew dictionaries"}, {"license", "Public domain"}},
        {{"name", "Brown-Driver-Briggs (Open Scriptures Hebrew lexicon)"}, {"license", "CC BY 4.0"}},
        {{"name", "Abbott-Smith, Manual Greek Lexicon of the New Testament"}, {"license", "Public domain"}},
        {{"name", "King James Version with Strong's numbers"}, {"license", "Public domain"}},
        {{"name", "World English Bible"}, {"license", "Public domain"}},
    });
    return jsonutil::pretty(doc);
}

// Reads the English text from an export file if one is set, and otherwise from the output of
// mod2imp. Both ways end in readSwordExport(), which needs the table from SWORD book names to OSIS
// codes.
EnglishBible readWeb(const SourcePaths& s)
{
    QHash<QString, QString> osisForName;
    for (const auto& b : corpusBooks())
        osisForName.insert(b.swordName, b.osis);
    if (!s.webExport.isEmpty()) {
        QFile f(s.webExport);
        if (!f.open(QIODevice::ReadOnly))
            throw MissingSourceError(s.webExport, QStringLiteral("sword-text-web"));
        return readSwordExport(f, osisForName);
    }
    QProcess p;
    p.start(QStringLiteral("mod2imp"), {s.webModule});
    // A tool that cannot be started is reported as a missing package, not as a missing text.
    if (!p.waitForStarted(10000))
        throw MissingSourceError(QStringLiteral("mod2imp"), QStringLiteral("libsword-utils"));
    // Nothing is sent to the tool, so its standard input is closed at once and it cannot wait for
    // any.
    p.closeWriteChannel();
    QByteArray out;
    // Reads while the process runs and goes on until the buffer is empty, because output can still
    // be waiting after the exit. waitForReadyRead() moves the data without an event loop; its
    // timeout only starts another round.
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    // No output at all is taken to mean that the module is not installed.
    if (out.isEmpty())
        throw MissingSourceError(QStringLiteral("SWORD module %1").arg(s.webModule), QStringLiteral("sword-text-web"));
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadOnly);
    return readSwordExport(buffer, osisForName);
}

// Fills only the lexicon and interpreter tables of a database that must already have them. The
// texts are still read, as frequencies and codes come from the words, and the KJV is needed for
// the key votes in readNewTestament(). The WEB, the alignment and the word tables are skipped.
void Builder::writeLexiconAndInterpreter(sql::Database& db)
{
    checkSources();
    readLexicons();
    m_kjv = readKjv(*openSource(m_opt.sources.kjv(), QStringLiteral("bibledit-data")));
    readOldTestament();
    readNewTestament();
    writeLexicon(db);
    writeInterpreter(db);
}

// Performs the full build. The stages depend on one another, so their order is part of the logic
// and not just of the progress display.
BuildReport Builder::run()
{
    m_clock.start();
    stage(QStringLiteral("checking sources"));
    checkSources();
    const QFileInfo target(m_opt.output);
    QDir().mkpath(target.absolutePath());
    // The working file lies beside the target, so the final rename stays within one directory and
    // needs no copying.
    const QString tmp = target.absoluteFilePath() + QStringLiteral(".building");
    // Removes what an interrupted run may have left, since opening it would add to old tables.
    QFile::remove(tmp);
    // Deletes the working file when an exception leaves run(). It is declared outside the block
    // that holds the database, so the connection is destroyed before the file is removed.
    struct Cleanup {
        QString path;
        bool keep = false;
        ~Cleanup() { if (!keep) QFile::remove(path); }
    } cleanup{tmp};

    stage(QStringLiteral("reading lexicons"));
    readLexicons();
    stage(QStringLiteral("reading English texts (WEB, KJV)"));
    m_web = readWeb(m_opt.sources);
    m_kjv = readKjv(*openSource(m_opt.sources.kjv(), QStringLiteral("bibledit-data")));
    stage(QStringLiteral("reading the Hebrew Bible"));
    readOldTestament();
    stage(QStringLiteral("reading the Greek New Testament"));
    readNewTestament();
    stage(QStringLiteral("matching Hebrew verses to English verses and psalm titles"));
    // Verse matching comes before alignment, because the fragments are cut from the English verse
    // a word belongs to, and all of it must be done before the words are written.
    assignEnglishVerses();
    stage(QStringLiteral("aligning English fragments"));
    alignEnglish();
    stage(QStringLiteral("choosing glosses"));
    assignGlosses();

    {
        auto db = sql::Database::open(tmp);
        // The file is thrown away on failure, so journal and disk syncing are switched off for
        // speed. A negative cache size is in KiB: 262144 KiB is 256 MiB.
        db->execScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY;"
                                      " PRAGMA cache_size=-262144;"));
        corpus_schema::createTables(*db);
        stage(QStringLiteral("writing books"));
        db->transaction([&] {
            auto ins = db->prepare(QStringLiteral(
                "INSERT INTO books (book_id, corpus_id, name_en, name_original, abbrev, osis_code, sort_order, chapter_count)"
                " VALUES (?,?,?,?,?,?,?,?)"));
            // The chapter count is the highest chapter number met among the book's words; a book
            // without words gets 0.
            QHash<int, int> chapters;
            for (const auto& w : m_words)
                chapters[w.bookId] = std::max(chapters.value(w.bookId), w.chapter);
            for (const auto& b : corpusBooks()) {
                ins.reset();
                ins.bind(1, b.id).bind(2, b.corpusId).bind(3, b.nameEn).bind(4, b.nameOriginal).bind(5, b.osis)
                    .bind(6, b.osis).bind(7, b.id).bind(8, chapters.value(b.id));
                ins.exec();
            }
        });
        stage(QStringLiteral("writing words and verses"));
        writeWordsAndVerses(*db);
        stage(QStringLiteral("writing lexicon"));
        writeLexicon(*db);
        stage(QStringLiteral("writing Strong's summaries, forms and references"));
        writeDerivedTables(*db);
        stage(QStringLiteral("writing the morphology interpreter"));
        writeInterpreter(*db);
        stage(QStringLiteral("writing versions and versification"));
        writeVersions(*db);
        stage(QStringLiteral("building full-text tables"));
        db->transaction([&] { corpus_schema::rebuildFullText(*db); });
        stage(QStringLiteral("building indexes"));
        // Created after the bulk inserts, so that the indexes need not be updated row by row.
        corpus_schema::createIndexes(*db);
        stage(QStringLiteral("checking keys and codes"));
        checkKeys(*db);
        stage(QStringLiteral("ANALYZE, VACUUM"));
        db->exec(QStringLiteral("ANALYZE"));
        db->queryOne(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db->exec(QStringLiteral("VACUUM"));
    }
    // QFile::rename() does not overwrite an existing file, so the old corpus has to go first. By
    // now the block above has ended and the new database is closed.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(tmp, target.absoluteFilePath()))
        throw std::runtime_error("cannot move the corpus into place at " + target.absoluteFilePath().toStdString());
    cleanup.keep = true;
    // QSaveFile replaces the metadata only on commit(), so a failed write leaves the earlier file
    // whole. It is written last, when the corpus it describes is in place.
    QSaveFile meta(target.absolutePath() + QStringLiteral("/zyv.metadata.json"));
    if (!meta.open(QIODevice::WriteOnly) || meta.write(metadata()) < 0 || !meta.commit())
        throw std::runtime_error("cannot write zyv.metadata.json");
    stage(QStringLiteral("done"));
    return m_report;
}

} // namespace detail

// Makes a new Builder for each call, so no words or counts carry over from an earlier build.
// Exceptions pass through to the caller.
BuildReport buildCorpus(const BuildOptions& options)
{
    return detail::Builder(options).run();
}

} // namespace zyv::corpus
