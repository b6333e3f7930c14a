#pragma once

#include "core/suggestions/user_suggestion.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <stdexcept>

namespace zyv::test {

inline UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// A verse suggestion with its times set, as a store would hold it.
inline UserSuggestion suggestionAt(const QString& id, const char* updatedAt,
                                   SuggestionStatus status = SuggestionStatus::pendingLocal,
                                   SuggestionType type = SuggestionType::typoCorrection)
{
    UserSuggestion s;
    s.id = id;
    s.type = type;
    s.status = status;
    s.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    s.userNote = QStringLiteral("note of ") + id;
    s.createdAt = at("2024-01-01T00:00:00.000Z");
    s.updatedAt = at(updatedAt);
    s.syncState = toWireId(status);
    return s;
}

inline int rowCount(UserDatabase& db, const char* table)
{
    return static_cast<int>(
        db.database().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table)))->integer("n"));
}

class OwnerGone : public std::runtime_error {
public:
    OwnerGone() : std::runtime_error("owner gone") {}
};

// A guard that throws at its n-th call (0: never) and counts its calls.
inline UserDataGuard guardFailingAt(int n, int& calls)
{
    return [n, &calls] {
        if (++calls == n)
            throw OwnerGone();
    };
}

} // namespace zyv::test
