#pragma once

#include <QString>

namespace zyv {

// The folders the application writes to. ZYV_HOME roots all of them in one folder
// (tests and portable runs); otherwise they follow the platform's standard locations.
class AppPaths {
public:
    static QString documentsDir();          // user database, installed corpus copy
    static QString applicationSupportDir(); // preferences, staged resources
    static QString temporaryDir();          // practice recordings, downloads in flight; private to the user
    // Where the runner's data folder lies: assets, the application module.
    static QString dataDir();
    static void setDataDirOverride(const QString& dir);

    static QString join(const QString& dir, const QString& name);
};

} // namespace zyv
