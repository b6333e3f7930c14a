/*
 * Rates words by how often they occur in the corpus, colours them by that rating and picks example
 * verses. load() turns the repository's counts into one immutable vocabulary per connection;
 * band() maps a key to 0 to 4, and color() turns a band into a shade from frequencyGradient(),
 * which searches in Oklab and checks contrast. findVocabularyExample() scores verses with the same
 * loaded counts. The cached loads and gradients live in two process-wide maps without a lock, so
 * load(), clearLoads() and color() must be called from one thread.
 */
#include "shared/widgets/reader_vocabulary.h"

#include "data/bible_repository.h"
#include "utils/strongs_keys.h"
#include "platform/async/off_thread.h"
#include "platform/async/shared_task.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zyv {

namespace {

using VocabularyPtr = std::shared_ptr<const ReaderVocabulary>;

// Loads are keyed by the connection's generation, never its address: a new connection at a freed
// address must not be answered from the old corpus.
struct LoadEntry {
    // Weak, so a cached load does not keep its connection alive; once it has expired, the next
    // load() drops the entry.
    std::weak_ptr<DbWorker> connection;
    SharedTask<VocabularyPtr> task;
    // Tells this entry from a later one under the same generation, which can exist when
    // clearLoads() ran during a load.
    uint64_t serial = 0;
};

std::unordered_map<uint64_t, LoadEntry>& loads()
{
    static std::unordered_map<uint64_t, LoadEntry> map;
    return map;
}

QHash<std::pair<quint64, quint64>, std::array<QColor, 5>>& gradients()
{
    static QHash<std::pair<quint64, quint64>, std::array<QColor, 5>> map;
    return map;
}

struct Thresholds {
    // The lowest counts for bands 0 to 3, in falling order; anything lower is band 4.
    int64_t bounds[4];
};

std::optional<Thresholds> thresholdsFor(const QString& language)
{
    if (language == QLatin1String("H"))
        return Thresholds{{70, 20, 6, 3}};
    if (language == QLatin1String("A"))
        return Thresholds{{17, 8, 4, 3}};
    if (language == QLatin1String("G"))
        return Thresholds{{40, 11, 4, 3}};
    return std::nullopt;
}

// The sRGB transfer curve and its inverse for channels from 0 to 1; the Oklab matrices work on
// linear light.
double linearise(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
double encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

QColor eightBit(const QColor& c)
{
    const auto channel = [](double x) { return int(std::lround(x * 255)) & 0xFF; };
    return QColor(channel(c.redF()), channel(c.greenF()), channel(c.blueF()));
}

QCoro::Task<VocabularyPtr> queryVocabulary(BibleRepository* repository)
{
    ReaderLexicalFrequencies frequencies = co_await repository->readerLexicalFrequencies();
    // Summing tens of thousands of keys into their families takes milliseconds: done here, off the
    // UI thread, rather than inside the first frame that colours a word.
    co_return co_await runOffThread([frequencies = std::move(frequencies)]() mutable {
        // The closure is mutable so that both tables are moved; in a const one these moves would
        // copy them.
        return std::make_shared<const ReaderVocabulary>(std::move(frequencies.counts), std::move(frequencies.languages));
    });
}

} // namespace

Oklab Oklab::fromColor(const QColor& color)
{
    const double r = linearise(color.redF()), g = linearise(color.greenF()), b = linearise(color.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

std::optional<QColor> Oklab::toColor() const
{
    const double l = std::pow(L + 0.3963377774 * a + 0.2158037573 * b, 3);
    const double m = std::pow(L - 0.1055613458 * a - 0.0638541728 * b, 3);
    const double s = std::pow(L - 0.0894841775 * a - 1.2914855480 * b, 3);
    const double lin[3] = {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                           -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                           -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        // The slack admits rounding errors at the gamut's edge; the clamp then brings such values
        // back into 0 to 1.
        if (lin[i] < -0.0000001 || lin[i] > 1.0000001)
            return std::nullopt;
        out[i] = encode(std::clamp(lin[i], 0.0, 1.0));
    }
    return QColor::fromRgbF(float(out[0]), float(out[1]), float(out[2]), 1.0f);
}

// Searches for an end colour whose four steps from the base all pass. Hue strength is the outer
// loop and lightness the inner one, so a strong hue at an unusual lightness wins over a weaker hue
// at the preferred one.
std::array<QColor, 5> frequencyGradient(const QColor& base, const QColor& background)
{
    const Oklab start = Oklab::fromColor(base);
    // Negative b is blue in Oklab. A blue base shifts towards pink and any other towards blue, so
    // the end hue stands apart from the start.
    const bool bluish = start.b < -0.04;
    const double targetA = bluish ? 0.22 : -0.04;
    const double targetB = bluish ? 0.07 : -0.22;
    const double preferred = relativeLuminance(background) > 0.179 ? 0.55 : 0.74;

    std::vector<double> lightness;
    for (int i = 1; i <= 99; ++i)
        lightness.push_back(i / 100.0);
    // Tries the preferred lightness first, then moves outwards: on a light background 0.55, then
    // its neighbours at 0.54 and 0.56.
    std::stable_sort(lightness.begin(), lightness.end(), [preferred](double x, double y) {
        return std::abs(x - preferred) < std::abs(y - preferred);
    });

    // A base with contrast 12 requires 4.5 of each step, a base with 3.2 only its own 3.2. The
    // tiny deduction keeps rounding from rejecting a colour that exactly equals the limit.
    const double required = std::min(contrastRatio(base, background), 4.5) - 0.000000001;
    const auto passes = [&](const QColor& c) { return contrastRatio(c, background) >= required; };

    for (int step = 10; step >= 0; --step) {
        const double scale = step / 10.0;
        for (const double target : lightness) {
            std::array<QColor, 5> list{base};
            bool ok = true;
            for (int k = 1; k <= 4 && ok; ++k) {
                // With a start lightness of 0.35 and a target of 0.55, the four steps lie at 0.40,
                // 0.45, 0.50 and 0.55.
                const double t = k / 4.0;
                const Oklab mixed{start.L + (target - start.L) * t, start.a + (scale * targetA - start.a) * t,
                                  start.b + (scale * targetB - start.b) * t};
                const auto rgb = mixed.toColor();
                // Rounding to 8 bits can push a colour just under the limit, so the rounded colour
                // has to pass as well.
                if (!rgb || !passes(*rgb) || !passes(eightBit(*rgb)))
                    ok = false;
                else
                    list[k] = *rgb;
            }
            if (!ok)
                continue;
            // Two equal shades would make their bands look the same, so such a list is passed
            // over.
            bool distinct = true;
            for (int i = 0; i < 5 && distinct; ++i)
                for (int j = i + 1; j < 5 && distinct; ++j)
                    distinct = list[i] != list[j];
            if (distinct)
                return list;
        }
    }
    // Nothing passed: the words keep the base colour and the bands can't be told apart.
    return {base, base, base, base, base};
}

ReaderVocabulary::ReaderVocabulary(QHash<QString, int64_t> counts, QHash<QString, QString> languages)
    : m_counts(std::move(counts))
    , m_languages(std::move(languages))
{
    // Reads the members, as the parameters are already moved from. Counts of 5 for "H389" and 7
    // for "H389a" give their family 12; a key without a family stands for itself.
    m_familyCounts.reserve(m_counts.size());
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        m_familyCounts[strongsFamilyKey(it.key()).value_or(it.key())] += it.value();
}

QCoro::Task<std::shared_ptr<const ReaderVocabulary>> ReaderVocabulary::load(BibleRepository* repository)
{
    static uint64_t serials = 0;
    // The generation is awaited before the map is touched. From the search to the insertion
    // nothing suspends, so two callers can't both find the entry missing and start a query each.
    const CorpusConnectionGeneration generation = co_await repository->connectionGeneration();
    auto& map = loads();
    // An entry goes with its connection.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.connection.expired() ? map.erase(it) : std::next(it);
    auto it = map.find(generation.generation);
    if (it == map.end())
        it = map.emplace(generation.generation,
                         LoadEntry{generation.connection, SharedTask<VocabularyPtr>(queryVocabulary(repository)), ++serials})
                 .first;
    // Copied out of the entry, because another call may erase it while this one waits.
    const SharedTask<VocabularyPtr> task = it->second.task;
    const uint64_t serial = it->second.serial;
    try {
        VocabularyPtr result = co_await task.get();
        co_return result;
    } catch (...) {
        // Not cached: the next load queries again.
        if (auto failed = loads().find(generation.generation); failed != loads().end() && failed->second.serial == serial)
            loads().erase(failed);
        // Callers get the error itself; findVocabularyExample() catches it and goes on without
        // counts.
        throw;
    }
}

void ReaderVocabulary::clearLoads() { loads().clear(); }

// The count is that of the key's family, but the language is looked up under the exact spelling
// passed in. For language "H" a family count of 25 is below 70 and at least 20, so band 1; a count
// of 2 is band 4.
std::optional<int> ReaderVocabulary::band(const std::optional<QString>& strongsKey) const
{
    if (!strongsKey)
        return std::nullopt;
    const auto& families = m_familyCounts;
    const auto count = families.constFind(strongsFamilyKey(strongsKey).value_or(*strongsKey));
    const auto language = m_languages.constFind(*strongsKey);
    if (count == families.constEnd() || language == m_languages.constEnd() || *count < 0)
        return std::nullopt;
    const auto thresholds = thresholdsFor(*language);
    if (!thresholds)
        return std::nullopt;
    for (int b = 0; b < 4; ++b)
        if (*count >= thresholds->bounds[b])
            return b;
    return 4;
}

QColor ReaderVocabulary::color(const QColor& base, const QColor& background, int band)
{
    const std::pair<quint64, quint64> key{base.rgba64(), background.rgba64()};
    auto& cache = gradients();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        const auto gradient = frequencyGradient(base, background);
        // Emptied as a whole before the insertion, so the cache never holds more than the maximum.
        // The iterator is then taken from insert(), as clearing invalidates earlier ones.
        if (cache.size() >= kMaxCachedGradients)
            cache.clear();
        it = cache.insert(key, gradient);
    }
    // Bands out of range go to the nearest end: -1 gives the base colour, 7 gives band 4.
    return (*it)[std::clamp(band, 0, 4)];
}

qsizetype ReaderVocabulary::cachedGradientCount() { return gradients().size(); }

// Collects candidate verses, fetches their words in one request and returns the verse with the
// lowest score. The key is taken by value because the coroutine outlasts the call that starts it.
QCoro::Task<std::optional<VerseReference>> findVocabularyExample(BibleRepository* repository, QString strongsKey)
{
    const auto details = co_await repository->strongsDetails(strongsKey);
    if (!details)
        co_return std::nullopt;
    std::vector<VerseCoordinates> candidates;
    QSet<QString> seen;
    for (const auto& form : details->forms) {
        for (const auto& ref : form.refs) {
            // Leaves the inner loop only; the remaining forms then stop at their first reference.
            // The candidates are thus the first 32 distinct verses in the order of the forms.
            if (candidates.size() >= 32)
                break;
            if (seen.contains(VerseWordsByReference::keyFor(ref.bookId, ref.chapter, ref.verse)))
                continue;
            seen.insert(VerseWordsByReference::keyFor(ref.bookId, ref.chapter, ref.verse));
            candidates.push_back({ref.bookId, ref.chapter, ref.verse});
        }
    }
    if (candidates.empty())
        co_return std::nullopt;
    const VerseWordsByReference words = co_await repository->verseWordsForReferences(candidates);
    QHash<QString, int64_t> counts;
    try {
        const auto vocabulary = co_await ReaderVocabulary::load(repository);
        counts = vocabulary->counts();
    } catch (...) {
        // Without counts every other word counts as rare; the example is still worth finding.
    }

    // The corpus writes its keys without leading zeros ("H389"), other callers may pad them
    // ("H0389"): the same key either way. A sense letter still tells keys apart.
    const std::optional<QString> wanted = normalizeStrongKeyQuery(strongsKey);
    // Without the check on `wanted`, a query that can't be normalised would equal every other such
    // key.
    const auto spelledAlike = [&wanted](const QString& key) { return wanted && normalizeStrongKeyQuery(key) == wanted; };
    std::optional<VerseReference> best;
    int64_t bestScore = 0;
    for (const auto& c : candidates) {
        const auto* verseWords = words.find(c.bookId, c.chapter, c.verse);
        if (!verseWords)
            continue;
        std::optional<int64_t> firstWord;
        // One point per word, 3 more for each other word that is rare or uncounted, and 2 for each
        // word after the twelfth. Fifteen words with two rare ones score 15 + 6 + 6 = 27; ten
        // words with four rare ones score 22 and win.
        int64_t score = int64_t(verseWords->size());
        for (size_t i = 0; i < verseWords->size(); ++i) {
            const VerseWord& w = (*verseWords)[i];
            if (w.strongsKey && (*w.strongsKey == strongsKey || spelledAlike(*w.strongsKey))) {
                if (!firstWord)
                    firstWord = w.wordId;
            } else {
                const auto count = w.strongsKey ? counts.constFind(*w.strongsKey) : counts.constEnd();
                if (count == counts.constEnd() || *count <= 9)
                    score += 3;
            }
            if (i >= 12)
                score += 2;
        }
        // The verse's words don't hold the key, so it can't serve as an example.
        if (!firstWord)
            continue;
        // On equal scores the earlier candidate stays.
        if (!best || score < bestScore) {
            bestScore = score;
            best = VerseReference{c.bookId, c.chapter, c.verse,
                                  QStringLiteral("%1 %2:%3").arg(c.bookId).arg(c.chapter).arg(c.verse), std::nullopt,
                                  firstWord};
        }
    }
    co_return best;
}

} // namespace zyv
