#pragma once

#include <QString>
#include <QtGlobal>

namespace zyv::test {

// The corpus database that scripts/build-corpus writes into the data folder.
inline QString realCorpusPath()
{
    return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
}

} // namespace zyv::test
