#include "english_alignment.h"

#include "glosses.h"
#include "strongs_keys.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zyv::corpus {

namespace {

// Scores of the alignment: a token matched to a word of its key gains, moving back in the
// original order costs per word crossed, and a match far from the token's relative place
// costs a little (it decides between two words of the same key).
constexpr double kPrimaryMatch = 10.0;    // the token's own (last) key
constexpr double kFunctionMatch = 5.0;    // ... on a function word of a noisily tagged text
constexpr double kSecondaryMatch = 4.0;   // another key of the same token group
constexpr double kHintMatch = 6.0;        // the other version's tag for the same English word
constexpr double kCrossPerWord = 2.5;        // tags given phrase by phrase (KJV)
constexpr double kCrossPerWordNoisy = 6.0;   // tags given word by word, often on a neighbour (WEB)
// The farthest a token may reach back below the run it would join: beyond it a tag is taken
// for noise rather than for a crossing of word orders.
constexpr int kMaxCross = 4;
constexpr int kMaxCrossNoisy = 2;
// The widest run crossings may build up, step by step, as words between its ends.
constexpr int kMaxRunSpan = 5;
constexpr int kMaxRunSpanNoisy = 3;
constexpr double kPositionWeight = 4.0;

// One blank-separated piece of the English verse with the keys of the tags it holds.
struct Piece {
    QString text;
    QStringList primary;     // families of each tag's last key
    QStringList secondary;   // families of the tags' other keys
    bool tagHead = false;    // the last word of a tagged group ("the heaven"), the word its key renders
};

bool hasWordCharacter(const QString& s)
{
    for (QChar c : s)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

bool isOpening(const QString& s)
{
    static const QString opening = QStringLiteral("“‘\"'([{«¿¡");
    for (QChar c : s)
        if (!opening.contains(c))
            return false;
    return true;
}

std::vector<Piece> piecesOf(const EnglishVerse& verse)
{
    std::vector<Piece> out;
    Piece cur;
    auto addKeys = [](Piece& p, const QStringList& keys) {
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QString f = strongsFamily(keys[k]);
            QStringList& list = k + 1 == keys.size() ? p.primary : p.secondary;
            if (!list.contains(f))
                list << f;
        }
    };
    auto close = [&] {
        if (!cur.text.isEmpty())
            out.push_back(std::move(cur));
        cur = Piece();
    };
    for (const auto& t : verse.tokens) {
        qsizetype i = 0;
        while (i < t.text.size()) {
            if (t.text.at(i).isSpace()) {
                close();
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < t.text.size() && !t.text.at(j).isSpace())
                ++j;
            const QString part = t.text.mid(i, j - i);
            cur.text += part;
            if (!t.keys.isEmpty() && hasWordCharacter(part)) {
                addKeys(cur, t.keys);
                bool last = true;
                for (qsizetype k = j; k < t.text.size() && last; ++k)
                    last = !t.text.at(k).isLetterOrNumber();
                cur.tagHead = cur.tagHead || last;
            }
            i = j;
        }
    }
    close();
    // Punctuation standing alone joins a neighbour: an opening mark the next piece, any
    // other mark the previous one.
    std::vector<Piece> merged;
    QString pendingOpen;
    for (auto& p : out) {
        if (!hasWordCharacter(p.text)) {
            if (isOpening(p.text) || merged.empty()) {
                pendingOpen += p.text;
            } else {
                merged.back().text += QLatin1Char(' ') + p.text;
            }
            continue;
        }
        if (!pendingOpen.isEmpty()) {
            p.text = pendingOpen + (isOpening(pendingOpen) ? QString() : QStringLiteral(" ")) + p.text;
            pendingOpen.clear();
        }
        merged.push_back(std::move(p));
    }
    if (!pendingOpen.isEmpty()) {
        if (merged.empty())
            merged.push_back({pendingOpen, {}, {}});
        else
            merged.back().text += QLatin1Char(' ') + pendingOpen;
    }
    return merged;
}

QStringList pieceStems(const QString& text)
{
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    QStringList out;
    for (const QString& w : text.split(nonLetters, Qt::SkipEmptyParts))
        if (w.size() > 2 && !isEnglishStopWord(w.toLower()))
            out << englishStem(w);
    return out;
}

bool endsClause(const QString& text)
{
    static const QString marks = QStringLiteral(",;:.!?”’)—");
    return !text.isEmpty() && marks.contains(text.back());
}

bool followsItsVerb(const QString& text)
{
    static const QSet<QString> words = {
        QStringLiteral("me"),   QStringLiteral("him"),    QStringLiteral("her"),  QStringLiteral("us"),
        QStringLiteral("them"), QStringLiteral("it"),     QStringLiteral("thee"), QStringLiteral("you"),
        QStringLiteral("up"),   QStringLiteral("out"),    QStringLiteral("down"), QStringLiteral("away"),
        QStringLiteral("forth"), QStringLiteral("himself"), QStringLiteral("themselves"),
        QStringLiteral("myself"), QStringLiteral("thyself"), QStringLiteral("yourselves")};
    QString w = text.toLower();
    while (!w.isEmpty() && !w.back().isLetter())
        w.chop(1);
    return words.contains(w);
}

} // namespace

std::vector<WordAlignment> alignVerse(const std::vector<QString>& wordKeys, const EnglishVerse& verse,
                                      const EnglishVerse* other, bool noisyTags)
{
    const int n = static_cast<int>(wordKeys.size());
    std::vector<WordAlignment> out(static_cast<size_t>(n));
    const std::vector<Piece> pieces = piecesOf(verse);
    const int m = static_cast<int>(pieces.size());
    if (n == 0 || m == 0)
        return out;

    std::vector<QString> families(static_cast<size_t>(n));
    QHash<QString, std::vector<int>> wordsOfFamily;
    for (int i = 0; i < n; ++i) {
        if (wordKeys[static_cast<size_t>(i)].isEmpty())
            continue;
        families[static_cast<size_t>(i)] = strongsFamily(wordKeys[static_cast<size_t>(i)]);
        wordsOfFamily[families[static_cast<size_t>(i)]].push_back(i);
    }

    // The other version's tags by the stems of the words they cover.
    // The head word of a tagged group says more than the rest of it ("and there was light").
    QHash<QString, QSet<QString>> hints, phraseHints;
    if (other)
        for (const Piece& p : piecesOf(*other))
            for (const QString& stem : pieceStems(p.text))
                for (const QString& f : p.primary)
                    (p.tagHead ? hints : phraseHints)[stem].insert(f);

    struct Candidate { int word; double gain; bool confirmed; };   // confirmed: both versions tag it so
    std::vector<std::vector<Candidate>> candidates(static_cast<size_t>(m));
    std::vector<QSet<QString>> pieceHints(static_cast<size_t>(m));   // what the other version tags the same words with
    std::vector<QSet<QString>> weakKeys(static_cast<size_t>(m));
    QSet<QString> strongKeys;   // keys some word of the verse carries as a tag that is not in doubt
    for (int j = 0; j < m; ++j) {
        const Piece& p = pieces[static_cast<size_t>(j)];
        const QStringList stems = pieceStems(p.text);
        for (const QString& stem : stems)
            pieceHints[static_cast<size_t>(j)].unite(hints.value(stem));
        const QSet<QString>& otherKeys = pieceHints[static_cast<size_t>(j)];
        for (const QString& f : p.primary) {
            // A noisy text also tags function words with a neighbour's key ("In" as God), and
            // content words with the key of a neighbouring article or object marker
            // ("whoever" as the article) or with a key the other version gives other words.
            const bool weak = noisyTags
                           && (stems.isEmpty() || functionWordGloss(f).has_value()
                               || (!otherKeys.isEmpty() && !otherKeys.contains(f)));
            if (weak)
                weakKeys[static_cast<size_t>(j)].insert(f);
            else
                strongKeys.insert(f);
        }
    }
    for (int j = 0; j < m; ++j) {
        const Piece& p = pieces[static_cast<size_t>(j)];
        std::map<int, double> best;   // in word order, so that ties resolve the same way every run
        QSet<int> confirmed;
        auto offer = [&](const QString& family, double gain) {
            const auto it = wordsOfFamily.constFind(family);
            if (it == wordsOfFamily.constEnd())
                return;
            for (int w : *it)
                best[w] = std::max(best[w], gain);
        };
        const QSet<QString>& otherKeys = pieceHints[static_cast<size_t>(j)];
        for (const QString& f : p.primary) {
            const bool weak = weakKeys[static_cast<size_t>(j)].contains(f);
            // A doubtful tag of a key that another word carries without doubt is noise, unless
            // it continues its neighbour's tag ("Let there be").
            const bool continues = (j > 0 && pieces[static_cast<size_t>(j - 1)].primary.contains(f))
                                || (j + 1 < m && pieces[static_cast<size_t>(j + 1)].primary.contains(f));
            if (weak && !continues && strongKeys.contains(f) && !functionWordGloss(f))
                continue;
            offer(f, weak ? kFunctionMatch : kPrimaryMatch);
            if (!weak && otherKeys.contains(f))
                for (int w : wordsOfFamily.value(f))
                    confirmed.insert(w);
        }
        for (const QString& f : p.secondary)
            offer(f, kSecondaryMatch);
        for (const QString& f : otherKeys)
            offer(f, kHintMatch);
        for (const QString& stem : pieceStems(p.text))
            for (const QString& f : phraseHints.value(stem))
                offer(f, kSecondaryMatch);
        for (const auto& [word, gain] : best) {
            const double rel = std::abs((word + 0.5) / n - (j + 0.5) / m);
            candidates[static_cast<size_t>(j)].push_back({word, gain - kPositionWeight * rel, confirmed.contains(word)});
        }
    }

    // Viterbi over (the highest word anchored so far, the left edge of the run it is in): going
    // back below that edge merges the words between into one run, at a cost per word.
    struct State { int high, left; double score; int prev; int word; };   // word: the token's anchor, or -1
    const double crossPerWord = noisyTags ? kCrossPerWordNoisy : kCrossPerWord;
    const int maxCross = noisyTags ? kMaxCrossNoisy : kMaxCross;
    const int maxSpan = noisyTags ? kMaxRunSpanNoisy : kMaxRunSpan;
    std::vector<std::vector<State>> layers;
    layers.reserve(static_cast<size_t>(m + 1));
    layers.push_back({State{-1, -1, 0.0, -1, -1}});
    QHash<quint64, int> index;
    for (int j = 0; j < m; ++j) {
        const auto& cur = layers.back();
        std::vector<State> next;
        index.clear();
        auto put = [&](int high, int left, double v, int prev, int word) {
            const quint64 key = (quint64(quint32(high + 1)) << 32) | quint32(left + 1);
            const auto it = index.constFind(key);
            if (it == index.constEnd()) {
                index.insert(key, static_cast<int>(next.size()));
                next.push_back({high, left, v, prev, word});
            } else if (v > next[static_cast<size_t>(*it)].score + 1e-9) {
                next[static_cast<size_t>(*it)] = {high, left, v, prev, word};
            }
        };
        for (int k = 0; k < static_cast<int>(cur.size()); ++k)
            put(cur[static_cast<size_t>(k)].high, cur[static_cast<size_t>(k)].left, cur[static_cast<size_t>(k)].score, k,
                -1);
        for (const Candidate& c : candidates[static_cast<size_t>(j)])
            for (int k = 0; k < static_cast<int>(cur.size()); ++k) {
                const State& st = cur[static_cast<size_t>(k)];
                int high = st.high, left = st.left;
                double v = st.score + c.gain;
                if (high < 0 || c.word > high) {
                    high = left = c.word;
                } else if (c.word < left) {
                    if (left - c.word > maxCross || high - c.word > maxSpan)
                        continue;
                    // A crossing both versions' tags show is a word order, not noise.
                    v -= (c.confirmed ? kCrossPerWord : crossPerWord) * (left - c.word);
                    left = c.word;
                }
                put(high, left, v, k, c.word);
            }
        layers.push_back(std::move(next));
    }
    std::vector<int> anchor(static_cast<size_t>(m), -1);
    {
        const auto& last = layers.back();
        int k = 0;
        for (int i = 1; i < static_cast<int>(last.size()); ++i)
            if (last[static_cast<size_t>(i)].score > last[static_cast<size_t>(k)].score + 1e-9)
                k = i;
        for (int j = m - 1; j >= 0; --j) {
            const State& st = layers[static_cast<size_t>(j + 1)][static_cast<size_t>(k)];
            anchor[static_cast<size_t>(j)] = st.word;
            k = st.prev;
        }
    }

    // Runs: a boundary after word a wherever every token of the words up to a comes before
    // every token of the words after it.
    constexpr int kInf = std::numeric_limits<int>::max();
    std::vector<int> lo(static_cast<size_t>(n), kInf), hi(static_cast<size_t>(n), -1);
    for (int j = 0; j < m; ++j)
        if (int a = anchor[static_cast<size_t>(j)]; a >= 0) {
            lo[static_cast<size_t>(a)] = std::min(lo[static_cast<size_t>(a)], j);
            hi[static_cast<size_t>(a)] = std::max(hi[static_cast<size_t>(a)], j);
        }
    std::vector<int> suffixMin(static_cast<size_t>(n + 1), kInf);
    for (int i = n - 1; i >= 0; --i)
        suffixMin[static_cast<size_t>(i)] = std::min(suffixMin[static_cast<size_t>(i + 1)], lo[static_cast<size_t>(i)]);
    struct Run { int first, last, lo, hi; };
    std::vector<Run> runs;
    int prefixMax = -1, start = 0;
    for (int a = 0; a < n; ++a) {
        prefixMax = std::max(prefixMax, hi[static_cast<size_t>(a)]);
        if (a == n - 1 || prefixMax < suffixMin[static_cast<size_t>(a + 1)]) {
            Run r{start, a, kInf, -1};
            for (int i = start; i <= a; ++i) {
                r.lo = std::min(r.lo, lo[static_cast<size_t>(i)]);
                r.hi = std::max(r.hi, hi[static_cast<size_t>(i)]);
            }
            runs.push_back(r);
            start = a + 1;
        }
    }

    // Token ranges of the anchored runs, widened over the untagged text between them.
    std::vector<size_t> anchoredRuns;
    for (size_t r = 0; r < runs.size(); ++r)
        if (runs[r].hi >= 0)
            anchoredRuns.push_back(r);
    std::vector<std::pair<int, int>> range(runs.size(), {0, -1});
    if (anchoredRuns.empty()) {
        runs = {Run{0, n - 1, 0, m - 1}};
        range = {{0, m - 1}};
        anchoredRuns = {0};
    } else {
        for (size_t k = 0; k < anchoredRuns.size(); ++k)
            range[anchoredRuns[k]] = {runs[anchoredRuns[k]].lo, runs[anchoredRuns[k]].hi};
        range[anchoredRuns.front()].first = 0;
        range[anchoredRuns.back()].second = m - 1;
        for (size_t k = 0; k + 1 < anchoredRuns.size(); ++k) {
            auto& left = range[anchoredRuns[k]];
            auto& right = range[anchoredRuns[k + 1]];
            const int gapStart = left.second + 1, gapEnd = right.first;   // [gapStart, gapEnd)
            int split = gapStart;
            int lastClause = -1;
            for (int j = gapStart; j < gapEnd; ++j)
                if (endsClause(pieces[static_cast<size_t>(j)].text))
                    lastClause = j;
            if (lastClause >= 0) {
                split = lastClause + 1;
            } else if (!endsClause(pieces[static_cast<size_t>(left.second)].text)) {
                while (split < gapEnd && followsItsVerb(pieces[static_cast<size_t>(split)].text))
                    ++split;
            }
            left.second = split - 1;
            right.first = split;
        }
    }

    for (size_t r = 0; r < runs.size(); ++r) {
        const auto [from, to] = range[r];
        if (to < from)
            continue;
        QStringList parts;
        for (int j = from; j <= to; ++j)
            parts << pieces[static_cast<size_t>(j)].text;
        const QString chunk = parts.join(QLatin1Char(' '));
        for (int i = runs[r].first; i <= runs[r].last; ++i) {
            WordAlignment& w = out[static_cast<size_t>(i)];
            w.fragment = chunk;
            w.ownChunk = runs[r].first == runs[r].last;
            const QString& family = families[static_cast<size_t>(i)];
            for (int j = from; j <= to && !w.covered && !family.isEmpty(); ++j)
                w.covered = pieces[static_cast<size_t>(j)].primary.contains(family)
                         || pieces[static_cast<size_t>(j)].secondary.contains(family);
        }
    }
    for (int j = 0; j < m; ++j)
        if (int a = anchor[static_cast<size_t>(j)]; a >= 0) {
            WordAlignment& w = out[static_cast<size_t>(a)];
            w.anchored = true;
            w.covered = true;
            w.rendering += (w.rendering.isEmpty() ? QString() : QStringLiteral(" ")) + pieces[static_cast<size_t>(j)].text;
        }
    return out;
}

} // namespace zyv::corpus
