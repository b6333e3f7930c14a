/*
 * Picks the Greek words that can stand for a Hebrew word by comparing their English glosses. The
 * Hebrew gloss is prepared once as whole phrases and as sets of stemmed words; each candidate is
 * tested against these, and the tests decide both whether it is kept and where it ranks. Weaker
 * agreement in meaning must be made up for by a stronger tie in the lexicon entry.
 */
#include "septuagint_equivalents.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace zyv::corpus {

namespace {

// Content words of an English gloss, lower-cased, with a plural or verb ending cut.
QSet<QString> glossWords(const QStringList& texts)
{
    static const QSet<QString> stop{QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("the"),
                                    QStringLiteral("to"), QStringLiteral("of"), QStringLiteral("and"),
                                    QStringLiteral("or"), QStringLiteral("be"), QStringLiteral("is"),
                                    QStringLiteral("as"), QStringLiteral("by"), QStringLiteral("in")};
    static const QRegularExpression word(QStringLiteral("[a-z]+"));
    QSet<QString> out;
    for (const QString& text : texts) {
        for (auto it = word.globalMatch(text.toLower()); it.hasNext();) {
            QString w = it.next().captured(0);
            if (stop.contains(w))
                continue;
            // Cuts at most one ending and leaves at least three letters: "king" stays whole,
            // "boxes" gives "box", and "eyes" is too short for "es" but loses its "s". Trying "s"
            // before "es" would give "boxe".
            for (const char* ending : {"ing", "ed", "es", "s"}) {
                const QLatin1String e(ending);
                if (w.endsWith(e) && w.size() - e.size() >= 3) {
                    w.chop(e.size());
                    break;
                }
            }
            out.insert(w);
        }
    }
    return out;
}

// "a house" and "house": a gloss without its article, trimmed.
QString bareGloss(QString g)
{
    g = g.toLower().simplified();
    // The trailing space keeps words such as "another" intact. Unlike glossWords, the rest of the
    // phrase stays whole for an exact comparison.
    for (const char* article : {"a ", "an ", "the ", "to "}) {
        if (g.startsWith(QLatin1String(article))) {
            g = g.mid(int(qstrlen(article)));
            break;
        }
    }
    return g;
}

} // namespace

QStringList sureSeptuagintEquivalents(const QString& hebrewGloss, const QStringList& hebrewDefinitions,
                                      std::vector<SeptuagintCandidate> candidates)
{
    const QSet<QString> glossSet = glossWords({hebrewGloss});
    const QSet<QString> wideSet = glossSet + glossWords(hebrewDefinitions);
    // "father, ancestor" gives two phrases, either of which can match. Empty parts are left out,
    // so an empty Greek gloss cannot count as exact.
    QSet<QString> hebrewParts;
    for (const QString& part : hebrewGloss.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (const QString b = bareGloss(part); !b.isEmpty())
            hebrewParts.insert(b);

    struct Ranked {
        bool exact, agrees, first;
        int strength;
        bool related;
        int ntFrequency;
        QString lemma;
    };
    std::vector<Ranked> sure;
    // The closing bracket is optional because the renderings are split first, and a comma inside
    // brackets leaves a piece without its ")". "bond(-man)" becomes "bond".
    static const QRegularExpression bracketed(QStringLiteral("\\([^)]*\\)?|\\bX\\b"));
    for (const auto& c : candidates) {
        bool exact = false, agrees = false;
        for (const QString& g : c.glosses) {
            const QSet<QString> words = glossWords({g});
            exact = exact || hebrewParts.contains(bareGloss(g));
            agrees = agrees || (words.intersects(glossSet) && (words - wideSet).isEmpty());
        }
        for (const QString& r : c.renderings.split(QRegularExpression(QStringLiteral("[,;.]")))) {
            const bool same = hebrewParts.contains(bareGloss(QString(r).remove(bracketed)));
            exact = exact || same;
            agrees = agrees || same;
        }
        const bool related = agrees || (glossWords(c.glosses) + glossWords({c.renderings}) + glossWords(c.definitions))
                                           .intersects(wideSet);
        // A candidate of strength 1 that agrees without being exact is dropped, as is one of
        // strength 3 that is merely related and not cited first.
        if (!((exact && c.strength >= 1) || (agrees && c.strength >= 2) || (c.strength >= 3 && c.order == 0 && related)))
            continue;
        sure.push_back({exact, agrees, c.order == 0, c.strength, related, c.ntFrequency, c.lemma});
    }
    std::stable_sort(sure.begin(), sure.end(), [](const Ranked& a, const Ranked& b) {
        const auto key = [](const Ranked& r) {
            return std::make_tuple(r.exact, r.agrees, r.first, r.strength, r.related, r.ntFrequency);
        };
        // Larger keys come first, with true above false; full ties fall back to the lemma in
        // ascending order.
        if (key(a) != key(b))
            return key(a) > key(b);
        return a.lemma < b.lemma;
    });
    QStringList out;
    // A lemma kept from several candidates appears once, at its best rank.
    for (const auto& r : sure)
        if (!out.contains(r.lemma))
            out << r.lemma;
    return out;
}

} // namespace zyv::corpus
