#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace zyv {

// `kind`'s opaque id over the given choice ids in code-unit order, so that the shown order of the
// choices never changes which content a round names.
QString sortedChoiceIdsContentId(const QString& kind, QStringList ids);

// The same over the `id` of each of a round's choices.
template <typename Choices>
QString sortedChoiceContentId(const QString& kind, const Choices& choices)
{
    QStringList ids;
    for (const auto& choice : choices)
        ids << choice.id;
    return sortedChoiceIdsContentId(kind, std::move(ids));
}

} // namespace zyv
