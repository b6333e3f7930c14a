#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/test_main.h"

#include <memory>

namespace zyv::test {

// A temporary ZYV_HOME (documents, support and temporary folders) with HOME and XDG_* pointed
// inside it, so that Qt, GStreamer and PulseAudio caches stay out of the user's folders.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const;
    // Forgets process-wide stores (preferences) so the next read sees this home.
    static void resetProcessState();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

} // namespace zyv::test

