// The preferences file, as a restored backup or another writer may leave it: loading never fails,
// and what loads, once saved, loads back equal.

#include "fuzz_support.h"
#include "platform/preferences/preferences.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QFile::remove(copyPath);

    Preferences loaded(path);
    Preferences copy(copyPath);
    for (const QString& key : loaded.keys()) {
        const auto value = loaded.getRaw(key);
        ZYV_FUZZ_CHECK(value.has_value(), key);
        copy.setRaw(key, *value);
    }
    Preferences reread(copyPath);
    ZYV_FUZZ_CHECK(reread.keys() == loaded.keys(), loaded.keys().join(QLatin1Char(',')));
    for (const QString& key : loaded.keys())
        ZYV_FUZZ_CHECK(reread.getRaw(key) == loaded.getRaw(key), key);
    return 0;
}
