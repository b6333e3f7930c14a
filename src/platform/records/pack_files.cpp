#include "platform/records/pack_files.h"

#include "platform/log/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QSet>

#include <string>
#include <vector>

namespace zyv {

QByteArray readPackFile(const QString& path, const QString& what, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserFacingError(what + QStringLiteral(" could not be read."));
    if (file.size() > limit)
        throw PackLimitError(what + QStringLiteral(" is larger than any pack holds."));
    // The size is checked again as read: a file that grows meanwhile gives no more than the cap.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw PackLimitError(what + QStringLiteral(" is larger than any pack holds."));
    return bytes;
}

void requirePackText(const QString& text, const QString& what, qsizetype limit)
{
    if (text.size() > limit)
        throw PackLimitError(what + QStringLiteral(" is longer than any pack holds."));
}

void requirePackCount(size_t count, const QString& what, size_t limit)
{
    if (count > limit)
        throw PackLimitError(what + QStringLiteral(" holds more entries than any pack does."));
}

void requirePackJsonWithinCaps(const json& doc, const QString& what, qsizetype textLimit, size_t listLimit)
{
    // UTF-8 bytes bound the characters from above: only a long text is counted exactly.
    const auto textFits = [textLimit](const std::string& text) {
        return qsizetype(text.size()) <= textLimit || QString::fromStdString(text).size() <= textLimit;
    };
    std::vector<const json*> pending{&doc};
    while (!pending.empty()) {
        const json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            if (!textFits(value->get_ref<const std::string&>()))
                throw PackLimitError(what + QStringLiteral(" holds a text longer than any pack holds."));
        } else if (value->is_array() || value->is_object()) {
            if (value->size() > listLimit)
                throw PackLimitError(what + QStringLiteral(" holds more entries than any pack does."));
            for (auto it = value->begin(); it != value->end(); ++it) {
                if (value->is_object() && !textFits(it.key()))
                    throw PackLimitError(what + QStringLiteral(" holds a text longer than any pack holds."));
                pending.push_back(&*it);
            }
        }
    }
}

bool setAsideDownloadedPack(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !info.fileName().endsWith(QLatin1String(".dir")))
        return false;
    const QString aside = info.absoluteFilePath() + QStringLiteral(".damaged");
    if (QFileInfo::exists(aside))
        QDir(aside).removeRecursively();
    const bool moved = QDir().rename(info.absoluteFilePath(), aside);
    qCWarning(lcPlatform) << "packs: a downloaded pack that does not read" << (moved ? "is kept as" : "could not be moved to")
                          << aside;
    return moved;
}

PackNotices& PackNotices::shared()
{
    static PackNotices* instance = [] {
        auto* notices = new PackNotices();
        if (QCoreApplication::instance())
            notices->moveToThread(QCoreApplication::instance()->thread());
        return notices;
    }();
    return *instance;
}

void PackNotices::tell(const QString& text)
{
    static QMutex lock;
    static QSet<QString> told;
    {
        QMutexLocker hold(&lock);
        if (told.contains(text))
            return;
        told.insert(text);
    }
    qCWarning(lcPlatform).noquote() << "packs:" << text;
    PackNotices* notices = &shared();
    QMetaObject::invokeMethod(notices, [notices, text] { emit notices->told(text); }, Qt::QueuedConnection);
}

} // namespace zyv

#include "moc_pack_files.cpp"
