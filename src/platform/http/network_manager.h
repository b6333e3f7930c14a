#pragma once

class QNetworkAccessManager;

namespace zyv::http {

// The calling thread's one network manager, made on first use: redirects come back to the caller
// as 3xx answers (following one could carry credentials or a download to another host) and no
// cookie is kept between requests. It lives as long as the thread (the application object on the
// UI thread).
QNetworkAccessManager& threadNetworkManager();

} // namespace zyv::http
