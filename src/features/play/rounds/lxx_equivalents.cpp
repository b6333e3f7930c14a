/*
 * Picks the first non-blank piece of an entry's LXX text and tells the language of each side of
 * the pair from the corpus id, with the morphology code consulted only for the lemma.
 */
#include "features/play/rounds/lxx_equivalents.h"

#include <QRegularExpression>

namespace zyv {

QString firstLxxEquivalent(const std::optional<QString>& lxx)
{
    if (!lxx)
        return {};
    static const QRegularExpression separators(QStringLiteral("[,;\u060C]"));
    for (const QString& part : lxx->split(separators)) {
        // Blank parts are passed over: " , a b; c" gives "a b".
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

BiblicalLanguage lxxLemmaLanguage(const LexiconEntry& entry)
{
    if (entry.corpusId == 2)
        return BiblicalLanguage::greek;
    // Outside corpus 2, a missing code falls through to Hebrew.
    const QString code = entry.morphology.value_or(QString()).trimmed();
    return code.startsWith(QLatin1String("A:")) ? BiblicalLanguage::aramaic : BiblicalLanguage::hebrew;
}

BiblicalLanguage lxxEquivalentLanguage(const LexiconEntry& entry)
{
    return entry.corpusId == 2 ? BiblicalLanguage::hebrew : BiblicalLanguage::greek;
}

} // namespace zyv
