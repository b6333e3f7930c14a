#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace zyv {

class AssetNotFound : public std::runtime_error {
public:
    explicit AssetNotFound(const QString& key);
};

// Reads the application's assets by their keys ("assets/db/zyv.sqlite") from the data folder.
class AssetBundle {
public:
    static QByteArray load(const QString& key);   // throws AssetNotFound
    static bool exists(const QString& key);
    static QString pathOf(const QString& key);     // the file behind a key (may not exist)
};

} // namespace zyv
