#pragma once

// Header only: what the null sink of tests/support/with_null_sink.sh hears.
#include <QByteArray>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace zyv::test {

// The loudest sample the null sink's monitor heard while it lived.
class SinkListener {
public:
    SinkListener()
    {
        m_process.start("parec", {"-d", qEnvironmentVariable("ZYV_TEST_NULL_SINK") + ".monitor", "--raw",
                                  "--format=s16le", "--channels=1", "--rate=22050"});
        m_process.waitForStarted();
    }
    ~SinkListener()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    int peak()
    {
        m_bytes += m_process.readAllStandardOutput();
        int loudest = 0;
        for (qsizetype i = 0; i + 1 < m_bytes.size(); i += 2)
            loudest = std::max(loudest, std::abs(int(qint16(quint8(m_bytes[i]) | (quint8(m_bytes[i + 1]) << 8)))));
        return loudest;
    }

private:
    QProcess m_process;
    QByteArray m_bytes;
};

// The null sink runs and Qt lists an output device.
inline bool nullSinkOutputHere()
{
    return !qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK") && !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace zyv::test
