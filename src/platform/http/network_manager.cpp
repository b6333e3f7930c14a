/*
 * Keeps one network manager per thread behind a thread-local pointer and sets it up before handing
 * it out. The set-up gives it a cookie jar that stores and sends nothing, manual redirects, and an
 * owner or signal that ends its life with the application object or the thread.
 */
#include "platform/http/network_manager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

namespace zyv::http {

namespace {

// No cookie outlives a request: the servers keep no session on the client.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

} // namespace

QNetworkAccessManager& threadNetworkManager()
{
    // A QPointer becomes null when the manager is destroyed, so a later call on this thread makes
    // a new one instead of returning a dangling reference.
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setCookieJar(new RefusingCookieJar(manager));
        // Qt follows redirects by default since 6.4.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            manager->setParent(app);
        else
            QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    }
    return *manager;
}

} // namespace zyv::http
