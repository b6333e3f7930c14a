#include "platform/records/unreadable_records.h"

#include "platform/log/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <atomic>

namespace zyv {

namespace {
std::atomic<int> g_unreadableRecordCount{0};
} // namespace

UnreadableRecords& UnreadableRecords::shared()
{
    static UnreadableRecords* instance = [] {
        auto* records = new UnreadableRecords();
        // Signals reach the UI thread whichever thread first asked.
        if (QCoreApplication::instance())
            records->moveToThread(QCoreApplication::instance()->thread());
        return records;
    }();
    return *instance;
}

void UnreadableRecords::note(const QString& where, const std::exception& error)
{
    qCWarning(lcRecords).noquote() << where + QStringLiteral(": a row that cannot be read was left out:")
                                   << error.what();
    if (g_unreadableRecordCount.fetch_add(1) == 0) {
        UnreadableRecords* records = &shared();
        QMetaObject::invokeMethod(records, [records] { emit records->firstSkipped(); }, Qt::QueuedConnection);
    }
}

int UnreadableRecords::count() const { return g_unreadableRecordCount.load(); }

} // namespace zyv

#include "moc_unreadable_records.cpp"
