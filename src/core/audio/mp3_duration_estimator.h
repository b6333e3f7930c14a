#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace zyv {

// The playing time of an MP3 file from its frame headers, without decoding audio. Every frame is
// counted (no VBR header is consulted), so a variable-rate file is timed as exactly as its walk.
class Mp3DurationEstimator {
public:
    // 0 when the file is missing or unreadable. Reads the file whole, off the UI thread.
    static QCoro::Task<int64_t> durationMsForFile(QString path);
    // The same, on the calling thread.
    static int64_t durationMsForFileNow(const QString& path);
    // 0 when no frame is found; never fails.
    static int64_t durationMsFromBytes(const QByteArray& data);
};

} // namespace zyv
