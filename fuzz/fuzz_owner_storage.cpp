// The owner bookkeeping file (whose data the user tables hold), as damage may leave it: it loads
// value by value without failing, the repaired file loads again the same with nothing more to
// report, and the writers' owner check only ever says "stale".

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "fuzz_support.h"
#include "platform/preferences/preferences.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("owner_storage.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Preferences records(path);
    (void)records.takeResetKeys();
    Preferences again(path);
    ZYV_FUZZ_CHECK(again.keys() == records.keys(), records.keys().join(QLatin1Char(',')));
    ZYV_FUZZ_CHECK(again.takeResetKeys().isEmpty(), path);
    for (const std::optional<QString>& owner : {std::optional<QString>(), std::optional<QString>(QStringLiteral("u-1"))}) {
        try {
            LocalUserDataOwnerStorage::requireRecordedOwner(owner, &again);
        } catch (const StaleScoreSnapshot&) {
        } catch (...) {
            fuzz::fail("the owner check threw", fuzz::describe(std::current_exception()));
        }
    }
    return 0;
}
