/*
 * Cleans a string list in one pass, with a set of the texts already kept to spot repeats;
 * comparison is case-sensitive.
 */
#include "utils/text_lists.h"

#include <QSet>

namespace zyv {

QStringList trimmedDistinct(const QStringList& texts, const QString& skip)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& raw : texts) {
        const QString text = raw.trimmed();
        if (text.isEmpty() || (!skip.isEmpty() && text == skip) || seen.contains(text))
            continue;
        seen.insert(text);
        out << text;
    }
    return out;
}

} // namespace zyv
