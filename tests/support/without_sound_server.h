#pragma once

// Runs one case of the running test program again in a child that reaches no sound server: the
// tests beside a null sink use it to check what happens on a computer without sound devices.
#include "support/test_main.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace zyv::test {

// Whether the child passed; `output` gets what it printed.
inline bool runCaseWithoutSoundServer(const QString& testCase, QByteArray* output = nullptr)
{
    QTemporaryDir emptyRuntime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("ZYV_TEST_NULL_SINK"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), emptyRuntime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyRuntime.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), selfArguments({testCase}));
    const bool finished = child.waitForFinished(120000);
    if (output)
        *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace zyv::test
