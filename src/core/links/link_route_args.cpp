/*
 * Gives route arguments their text forms: map target kinds to and from names, and the id of a
 * recording.
 */
#include "core/links/link_route_args.h"

#include <array>

namespace zyv {

namespace {
// Must follow the order of HistoricalMapTargetKind, since the enum value is used as the index and
// the index is cast back to the enum.
constexpr std::array<const char*, 7> kMapKindNames = {"explorer", "place", "event", "period",
                                                      "person",   "route", "region"};
}

bool FormsExplorerRouteArgs::canOpen() const
{
    // A reference, morphology or language alone is not enough to open.
    return (strongsKey && !strongsKey->trimmed().isEmpty()) || wordId.has_value() || lexiconId.has_value();
}

QString toName(HistoricalMapTargetKind kind)
{
    return QString::fromLatin1(kMapKindNames[static_cast<size_t>(kind)]);
}

std::optional<HistoricalMapTargetKind> historicalMapTargetKindFromName(const QString& name)
{
    for (size_t i = 0; i < kMapKindNames.size(); ++i) {
        if (name == QLatin1String(kMapKindNames[i]))
            return static_cast<HistoricalMapTargetKind>(i);
    }
    return std::nullopt;
}

QString AudioLinkTarget::audioId() const
{
    if (kind == AudioLinkKind::strongs)
        return QStringLiteral("strongs:%1:%2").arg(version, strongsKey);
    // Three digits is a minimum width: chapter 3 gives "003" and chapter 119 stays "119".
    return QStringLiteral("verse:%1:%2:%3:%4")
        .arg(version, bookCode)
        .arg(chapter, 3, 10, QLatin1Char('0'))
        .arg(verse, 3, 10, QLatin1Char('0'));
}

} // namespace zyv
