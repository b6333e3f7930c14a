// How the builder tells whether a lexicon entry or a verse names an entity.
#include "fact_names.h"

#include <QRegularExpression>

namespace zyv::mapsbuild {

namespace {

QString fold(const QString& text)
{
    QString out;
    for (const QChar c : QString(text).replace(QChar(0x00E6), QLatin1String("ae")).replace(QChar(0x00C6), QLatin1String("Ae"))
                             .replace(QChar(0x0153), QLatin1String("oe")).normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    }
    return out;
}

QStringList words(const QString& folded)
{
    static const QRegularExpression word(QStringLiteral("[a-z]+"));
    QStringList out;
    for (auto it = word.globalMatch(folded); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// Words that say what kind of place or person a name is, not which.
const QSet<QString>& kindWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"mount", "mountain", "river", "sea", "of", "the", "valley", "wilderness", "brook", "desert",
                              "plain", "land", "city", "gate", "pool", "spring", "well", "tower", "hill", "field", "king",
                              "queen", "prophet", "apostle", "high", "priest", "son", "wife", "daughter", "brother",
                              "sister", "kingdom", "lake", "island", "great", "evangelist", "baptist", "and", "in", "at"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

} // namespace

QSet<QString> entityNameTokens(const QString& label, const QStringList& aliases)
{
    QSet<QString> out;
    for (const QString& name : QStringList{label} + aliases) {
        QStringList ws = words(fold(name));
        // "Jehoram of Judah", "Ur of the Chaldees": the name is before "of" when something stands
        // there but kind words ("Sea of Galilee").
        if (const qsizetype of = ws.indexOf(QStringLiteral("of")); of > 0) {
            const QStringList before = ws.mid(0, of);
            for (const QString& w : before) {
                if (!kindWords().contains(w)) {
                    ws = before;
                    break;
                }
            }
        }
        bool kind = false;
        for (const QString& w : ws) {
            if (kindWords().contains(w))
                kind = true;
            else
                out.insert(w);
        }
        if (ws.size() > 1 && !kind)
            out.insert(ws.join(QString()));
    }
    return out;
}

bool textNamesEntity(const QString& text, const QSet<QString>& names)
{
    const QString folded = fold(text);
    for (const QString& w : words(folded))
        if (names.contains(w))
            return true;
    // "Beth-El", "En-Dor": hyphenated names also as one word.
    static const QRegularExpression compound(QStringLiteral("[a-z]+(?:[-'\u2019][a-z]+)+"));
    static const QRegularExpression joiners(QStringLiteral("[-'\u2019]"));
    for (auto it = compound.globalMatch(folded); it.hasNext();)
        if (names.contains(it.next().captured(0).remove(joiners)))
            return true;
    return false;
}

} // namespace zyv::mapsbuild
