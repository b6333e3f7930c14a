/*
 * Decides from a gloss and a dictionary definition whether an entry names a person or a place, by
 * a test for a capital and two patterns, and builds the part-of-speech code that marks such an
 * entry.
 */
#include "greek_proper_names.h"

#include <QRegularExpression>
#include <QStringList>

namespace zyv::corpus {

bool isGreekProperName(const QString& gloss, const QString& definition)
{
    const QString g = gloss.trimmed();
    if (g.isEmpty() || !g.front().isUpper())
        return false;
    // A clause that opens with the name, its variants in brackets, then a comma.
    static const QRegularExpression named(QStringLiteral(R"(^(the\s+)?\p{Lu}[\p{L}'\-]+(\s+\((i\.e\.|or)[^)]*\))*,)"));
    // Each clause is tried from its start, so the name may follow a derivation: "of Hebrew origin;
    // Gamaliel, an Israelite" matches at the second. The name found is not compared with the
    // gloss.
    for (const QString& clause : definition.split(QLatin1Char(';')))
        if (named.match(clause.trimmed()).hasMatch())
            return true;
    static const QRegularExpression described(QStringLiteral(
        R"(\b(an?|the) (place|pool|garden|region|river|island|city|town|district|country|village|port|bay|sea|mountain|tribe|province|section|part) (in|of|near)\b)"
        R"(|\ban? (Israelite|Israelitess|Roman|Greek|Athenian|Egyptian|Canaanite|Edomite|Tyrian|Persian|Jew|Jewess|Macedonian|Corinthian|antediluvian|patriarch|apostle|centurion|governor|emperor|king|queen|wizard)\b)"
        R"(|\bthe name of\b|\bthe (capital|capitol|son|daughter|father|brother|wife|mother) of\b|\ba symbolic name\b)"));
    return described.match(definition).hasMatch();
}

QString greekProperNameCode(const QString& partOfSpeech)
{
    return partOfSpeech + QStringLiteral("-P");
}

} // namespace zyv::corpus
