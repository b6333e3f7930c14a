#pragma once

#include "features/read/history/reader_history.h"

#include <QCoroTask>
#include <QFrame>

#include <cstdint>
#include <optional>

namespace zyv {

// The reader's whole history in a bottom sheet, newest stop first: the current stop is checked,
// each row tells where its stop was opened and whether it is one of several paths. Choosing a row
// closes the sheet with the stop's id.
class HistorySheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("reader-history");
    static constexpr int kEmptyHeight = 180;

    explicit HistorySheet(const ReaderNavigationHistory& history, QWidget* parent = nullptr);

    // Shows the sheet over the navigator of `context`; the chosen stop's id, or none when the sheet
    // was closed otherwise.
    static QCoro::Task<std::optional<int64_t>> open(QWidget* context, ReaderNavigationHistory history);

    // Closes the sheet with `stopId` as its result (a row's tap).
    void choose(int64_t stopId);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zyv
