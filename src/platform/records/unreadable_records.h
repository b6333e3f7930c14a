#pragma once

#include <QObject>
#include <QString>

#include <exception>

namespace zyv {

// Rows that a list reader left out because they could not be read: each is logged, the list shows
// the rest, and the learner is told once per run that something was left out.
class UnreadableRecords : public QObject {
    Q_OBJECT
public:
    static UnreadableRecords& shared();

    // Logs the row that `error` failed on (`where` names the list). Safe from any thread.
    static void note(const QString& where, const std::exception& error);
    // How many rows were left out since the start.
    int count() const;

signals:
    // The first row left out in this run (queued to the object's thread).
    void firstSkipped();

private:
    UnreadableRecords() = default;
};

} // namespace zyv
