// The builder's English stages: Hebrew verses to English verses and psalm titles, the
// alignment of every verse, and the glosses chosen from it.
#include "corpus_builder_state.h"

#include "english_alignment.h"
#include "strongs_keys.h"

#include <QSet>

namespace zyv::corpus::detail {

// The English of a group: the verse, after its psalm title where the title has no Hebrew
// verse of its own.
EnglishVerse englishOf(const EnglishBible& bible, const EnglishVerseKey& key, bool titleFirst)
{
    EnglishVerse out;
    // Verse number 0 in a chapter holds the psalm title. A title or verse the Bible lacks adds
    // nothing, so the result may have no tokens, and alignEnglish then skips that version.
    if (titleFirst) {
        const auto title = bible.constFind({std::get<0>(key), std::get<1>(key), 0});
        if (title != bible.constEnd()) {
            out.tokens = title->tokens;
            // The blank has no keys and only separates: piecesOf cuts pieces at white space alone,
            // so without it the title's last word and the verse's first would merge into one piece
            // carrying the keys of both.
            out.tokens.push_back({QStringLiteral(" "), {}, {}});
        }
    }
    if (const auto verse = bible.constFind(key); verse != bible.constEnd())
        out.tokens.insert(out.tokens.end(), verse->tokens.begin(), verse->tokens.end());
    return out;
}

// The order of the lists is a ranking: when no rendering decides, glossFor takes the first sense,
// or else the first listed entry. The fuller source is looked up by the whole key, so its senses
// come before those of the Strong's entry.
GlossOptions Builder::glossOptionsFor(const QString& key) const
{
    GlossOptions options;
    // Drops repeats but keeps the first place of each option, so a later source cannot change the
    // ranking.
    auto addAll = [](QStringList& list, const QString& text) {
        for (const QString& o : glossOptions(text))
            if (!list.contains(o))
                list << o;
    };
    const QString family = strongsFamily(key);
    if (key.startsWith(QLatin1Char('H'))) {
        if (const HebrewSense* s = m_senseByKey.value(key, nullptr))
            addAll(options.senses, s->def);
        // This table is looked up by key family, so keys that differ only within a family share
        // these definitions and usages.
        if (const auto hs = m_hebrewStrong.constFind(family); hs != m_hebrewStrong.constEnd()) {
            for (const QString& d : hs->defs)
                addAll(options.senses, d);
            addAll(options.listed, hs->usage);
        }
    } else {
        if (const AbbottSmithEntry* as = m_abbottByKey.value(key, nullptr))
            for (const QString& g : as->glosses)
                addAll(options.senses, g);
        if (const GreekStrongEntry* gs = m_greekByKey.value(key, nullptr)) {
            addAll(options.senses, gs->definition);
            addAll(options.listed, gs->kjvDefinition);
        }
    }
    return options;
}

// Works out each key's gloss once and keeps it, so the report's gloss counters count distinct
// keys, not words. It reads the renderings that alignEnglish gathers; a gloss asked for before
// that stage would be chosen without them and then stay in the cache.
QString Builder::glossFor(const QString& key)
{
    if (key.isEmpty())
        return {};
    // An empty gloss is cached too, so a key without one counts as missing only once.
    if (auto it = m_glosses.constFind(key); it != m_glosses.constEnd())
        return *it;
    QString gloss;
    // A function word's gloss is fixed and passes over renderings and senses. The whole key is
    // tried first, so a gloss given for it wins over its family's.
    if (auto f = functionWordGloss(key)) {
        gloss = *f;
        ++m_report.glossesByFunction;
    } else if (auto ff = functionWordGloss(strongsFamily(key))) {
        gloss = *ff;
        ++m_report.glossesByFunction;
    } else {
        const GlossOptions options = glossOptionsFor(key);
        auto r = m_renderings.constFind(key);
        // A key never anchored itself borrows the renderings of its whole family. If there are
        // none either, the gloss stays empty here and falls to the first sense below.
        if (r == m_renderings.constEnd() || r->isEmpty())
            r = m_renderings.constFind(strongsFamily(key));
        gloss = r == m_renderings.constEnd() ? QString() : chooseGloss(options.senses, options.listed, *r, QString());
        if (!gloss.isEmpty()) {
            ++m_report.glossesByRendering;
        } else {
            // value(0) gives an empty string for an empty list, so a key with neither senses nor
            // listed renderings ends up counted as missing.
            gloss = options.senses.isEmpty() ? options.listed.value(0) : options.senses.front();
            ++(gloss.isEmpty() ? m_report.glossesMissing : m_report.glossesByFirstSense);
        }
    }
    m_glosses.insert(key, gloss);
    return gloss;
}

void Builder::assignGlosses()
{
    for (Word& w : m_words)
        w.gloss = glossFor(w.key);
}

namespace {

// Greek verses that the English Bibles number otherwise: from `fromWord` on, the words of
// the verse render the English verse given. The words of a verse listed here all carry their
// English reference.
struct GreekToEnglishVerse {
    const char* osis;
    int chapter, verse, fromWord;
    int englishChapter, englishVerse;
};
// Rows of one verse must stand in rising fromWord order, since a later match overwrites an earlier
// one: word 7 of 13:12 matches the first two rows and ends at English 13:13.
constexpr GreekToEnglishVerse kGreekToEnglish[] = {
    // 13:12 "ἀσπάσασθε … φιλήματι. ἀσπάζονται ὑμᾶς οἱ ἅγιοι πάντες." is English 13:12-13,
    // 13:13 "ἡ χάρις …" is English 13:14.
    {"2Cor", 13, 12, 1, 13, 12},
    {"2Cor", 13, 12, 6, 13, 13},
    {"2Cor", 13, 13, 1, 13, 14},
};

} // namespace

void Builder::assignGreekEnglishVerses()
{
    for (Word& w : m_words) {
        if (w.corpusId != 2)
            continue;
        for (const GreekToEnglishVerse& m : kGreekToEnglish) {
            // Compares the word's own chapter and verse, which the loop leaves alone, so a row
            // already applied cannot make another one match.
            if (std::get<0>(w.englishVerse) != QLatin1String(m.osis) || w.chapter != m.chapter || w.verse != m.verse
                || w.wordNum < m.fromWord)
                continue;
            w.englishVerse = {std::get<0>(w.englishVerse), m.englishChapter, m.englishVerse};
            w.englishRef = QStringLiteral("%1:%2").arg(m.englishChapter).arg(m.englishVerse);
        }
    }
}

// Starts from the English verse each word already carries and corrects it. It must run before
// alignEnglish, which groups words by the verse and title flag settled here.
void Builder::assignEnglishVerses()
{
    assignGreekEnglishVerses();
    // Hebrew verses as runs of words.
    struct HebrewVerse { size_t first = 0, last = 0; };
    std::vector<HebrewVerse> verses;
    for (size_t i = 0; i < m_words.size(); ++i) {
        const Word& w = m_words[i];
        if (w.corpusId != 1)
            continue;
        // A new run starts whenever book, chapter or verse changes, so the words of a verse must
        // stand together in m_words. Both ends of a run are inclusive.
        if (verses.empty() || m_words[verses.back().first].verse != w.verse
            || m_words[verses.back().first].chapter != w.chapter || m_words[verses.back().first].bookId != w.bookId)
            verses.push_back({i, i});
        else
            verses.back().last = i;
    }
    // Counted once, before any verse moves, so the verses that shared a target are all examined
    // whatever their order.
    std::map<std::pair<int, EnglishVerseKey>, int> targets;
    for (const auto& v : verses)
        targets[{m_words[v.first].bookId, m_words[v.first].englishVerse}] += 1;

    // How many of a Hebrew verse's keyed words the KJV verse's tags name.
    QHash<QString, QSet<QString>> familiesCache;
    // The returned reference points into the cache and may not outlive the next insertion; overlap
    // finishes with it before another verse is asked for.
    auto familiesOf = [&](const EnglishVerseKey& k) -> const QSet<QString>& {
        const QString id = QStringLiteral("%1.%2.%3").arg(std::get<0>(k)).arg(std::get<1>(k)).arg(std::get<2>(k));
        auto it = familiesCache.find(id);
        if (it == familiesCache.end()) {
            QSet<QString> set;
            if (const auto verse = m_kjv.constFind(k); verse != m_kjv.constEnd())
                for (const auto& t : verse->tokens)
                    for (const QString& key : t.keys)
                        set.insert(strongsFamily(key));
            it = familiesCache.insert(id, set);
        }
        return *it;
    };
    auto overlap = [&](const HebrewVerse& v, const EnglishVerseKey& k) {
        const QSet<QString>& set = familiesOf(k);
        int keyed = 0, named = 0;
        for (size_t i = v.first; i <= v.last; ++i) {
            if (m_words[i].key.isEmpty())
                continue;
            ++keyed;
            if (set.contains(strongsFamily(m_words[i].key)))
                ++named;
        }
        // A share from 0 to 1: 3 of 4 keyed words named gives 0.75. A verse without keyed words
        // scores 0 instead of dividing by zero.
        return keyed ? double(named) / keyed : 0.0;
    };

    // Where several Hebrew verses fall on one English verse (psalm titles counted as verses),
    // each goes to the English verse, the title or the neighbour whose tags name its words best.
    for (const auto& v : verses) {
        Word& first = m_words[v.first];
        if (targets[{first.bookId, first.englishVerse}] < 2)
            continue;
        const auto [eb, ec, ev] = first.englishVerse;
        EnglishVerseKey best = first.englishVerse;
        // The head start keeps the given verse unless another is clearly better: at an overlap of
        // 0.50 the bar is 0.65, so a neighbour with 0.60 loses and one with 0.75 wins.
        double bestScore = overlap(v, best) + 0.15;
        for (const EnglishVerseKey& k : {EnglishVerseKey{eb, ec, 0}, EnglishVerseKey{eb, ec, ev - 1},
                                        EnglishVerseKey{eb, ec, ev + 1}}) {
            // For verse 0 the previous number is -1 and is skipped. For verse 1 the title and the
            // previous verse are the same key, and the second try changes nothing because a score
            // must be strictly higher.
            if (std::get<2>(k) < 0 || k == first.englishVerse || !m_kjv.contains(k))
                continue;
            if (const double score = overlap(v, k); score > bestScore) {
                best = k;
                bestScore = score;
            }
        }
        for (size_t i = v.first; i <= v.last; ++i)
            m_words[i].englishVerse = best;
    }

    // A title that no Hebrew verse holds alone goes before the English of the Hebrew verse that
    // holds the title's words with its first verse.
    QSet<QString> titled;
    // All verses are scanned for titles of their own before any title is attached, so none is
    // given twice.
    for (const auto& v : verses)
        if (std::get<2>(m_words[v.first].englishVerse) == 0)
            titled.insert(QStringLiteral("%1.%2").arg(m_words[v.first].bookId).arg(std::get<1>(m_words[v.first].englishVerse)));
    for (const auto& v : verses) {
        const Word& first = m_words[v.first];
        const auto [eb, ec, ev] = first.englishVerse;
        if (ev != 1 || titled.contains(QStringLiteral("%1.%2").arg(first.bookId).arg(ec))
            || !m_kjv.contains({eb, ec, 0}))
            continue;
        // Marks the chapter as served, so if several Hebrew verses share English verse 1, only the
        // first takes the title.
        titled.insert(QStringLiteral("%1.%2").arg(first.bookId).arg(ec));
        for (size_t i = v.first; i <= v.last; ++i)
            m_words[i].titleFirst = true;
    }
    // References are written last because the steps above may move a verse. A Hebrew verse that is
    // a title gets verse 0, such as "3:0".
    for (const auto& v : verses)
        for (size_t i = v.first; i <= v.last; ++i) {
            Word& w = m_words[i];
            w.englishRef = QStringLiteral("%1:%2").arg(std::get<1>(w.englishVerse)).arg(std::get<2>(w.englishVerse));
        }
}

void Builder::alignEnglish()
{
    // Words grouped by the English they belong to.
    std::map<EnglishGroupKey, std::vector<size_t>> groups;
    // The title flag is part of the key because it changes the English text to align with. Indexes
    // are added in rising order, which keeps each group in the order of the original words.
    for (size_t i = 0; i < m_words.size(); ++i)
        groups[{m_words[i].bookId, m_words[i].englishVerse, m_words[i].titleFirst}].push_back(i);
    for (const auto& [key, idx] : groups) {
        const auto& [bookId, englishVerse, titleFirst] = key;
        std::vector<QString> keys;
        // Words without a key go in as well, so that aligned[j] belongs to idx[j].
        for (size_t i : idx)
            keys.push_back(m_words[i].key);
        const EnglishVerse web = englishOf(m_web, englishVerse, titleFirst);
        const EnglishVerse kjv = englishOf(m_kjv, englishVerse, titleFirst);
        const Word& firstWord = m_words[idx.front()];
        // Comparing the two ends is enough, as the group keeps the order of m_words.
        const bool split = firstWord.chapter != m_words[idx.back()].chapter || firstWord.verse != m_words[idx.back()].verse;
        for (int pass = 0; pass < 2; ++pass) {
            const EnglishVerse& verse = pass == 0 ? web : kjv;
            const EnglishVerse& other = pass == 0 ? kjv : web;
            if (verse.tokens.empty())
                continue;
            // Each version is aligned with the other as a source of hints, or with none if the
            // other has no text here. Only the WEB pass treats its tags as noisy.
            const auto aligned = alignVerse(keys, verse, other.tokens.empty() ? nullptr : &other, pass == 0);
            bool mapped = false;
            for (size_t j = 0; j < idx.size(); ++j) {
                Word& w = m_words[idx[j]];
                const WordAlignment& a = aligned[j];
                (pass == 0 ? w.webFragment : w.kjvFragment) = a.fragment;
                w.splitEnglish = split;
                if (w.key.isEmpty())
                    continue;
                if (a.covered)
                    ++(pass == 0 ? m_report.webAligned : m_report.kjvAligned);
                // Only anchored words have a rendering of their own; a fragment may cover several
                // words and would blur the counts. The family entry is what glossFor falls back
                // on.
                if (a.anchored) {
                    m_renderings[w.key].add(a.rendering);
                    m_renderings[strongsFamily(w.key)].add(a.rendering);
                }
                if (a.ownChunk)
                    ++(pass == 0 ? m_report.webOwnChunk : m_report.kjvOwnChunk);
                // The KJV numbering decides where an English reference leads: to the Hebrew
                // verse of the first word its English renders.
                if (pass == 1 && a.anchored && !mapped && w.corpusId == 1 && std::get<2>(englishVerse) > 0) {
                    mapped = true;
                    const auto ref = std::make_tuple(bookId, std::get<1>(englishVerse), std::get<2>(englishVerse));
                    // Stored only where the numbers alone would mislead or the verse is shared: if
                    // the first anchored word of English 3:1 stands in Hebrew 3:2, the entry for
                    // 3:1 is {3, 2}.
                    if (split || w.chapter != std::get<1>(englishVerse) || w.verse != std::get<2>(englishVerse))
                        m_englishToHebrew[ref] = {w.chapter, w.verse};
                }
            }
        }
        // Counted outside the passes, so each keyed word counts once, even where a version has no
        // text, and the total serves both versions' figures.
        for (size_t i : idx)
            if (!m_words[i].key.isEmpty())
                ++m_report.keyedWords;
    }
}

} // namespace zyv::corpus::detail
