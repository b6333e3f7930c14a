/*
 * Turns a decoded release manifest into a checked AppRelease and decides whether it outranks the
 * installed application. fromManifest() reads fields through helpers that give none for a wrong
 * type, then accepts them together or throws, so no partly valid release comes out. newerThan()
 * compares build numbers first and version parts second; the installed version has passed no
 * pattern check, so parsing it may throw.
 */
#include "core/app_update/app_release.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

namespace zyv {

namespace {

const char* kReleasePath = "/resources/downloads/releases/";

bool installerUrlAllowed(const QUrl& url, const QString& host)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || host.isEmpty())
        return false;
    // port(443) gives 443 when the URL names no port, so a plain URL and one with ":443" pass,
    // while ":8443" fails.
    if (url.host().compare(host, Qt::CaseInsensitive) != 0 || url.port(443) != 443)
        return false;
    if (!url.userInfo().isEmpty() || url.hasFragment())
        return false;
    // Judged on the decoded, cleaned path: "releases/../x.exe" and "%2e%2e" leave the folder.
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    // The comparison is case-sensitive: a name ending in ".EXE" is refused.
    return path.startsWith(QLatin1String(kReleasePath)) && path.size() > int(qstrlen(kReleasePath)) &&
           path.endsWith(QLatin1String(".exe"));
}

std::optional<int64_t> positiveInteger(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // An unsigned value above INT64_MAX would not fit the signed result, so it becomes -1 and is
    // refused by the test below.
    const int64_t value = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)
                              ? -1
                              : it->get<int64_t>();
    if (value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QString> text(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return jsonutil::toQString(*it);
}

int numberPart(const QString& part)
{
    bool ok = false;
    // Also fails on a number too large for int. The version pattern does not limit the digits, so
    // "1.0.99999999999" is accepted by fromManifest() and throws here.
    const int n = part.toInt(&ok);
    if (!ok)
        throw std::invalid_argument("a version part is not a number: \"" + part.toStdString() + "\"");
    return n;
}

} // namespace

std::optional<AppRelease> AppRelease::fromManifest(const json& manifest, const QString& publicWebHost)
{
    const auto schema = manifest.is_object() ? manifest.find("schemaVersion") : manifest.end();
    const auto platforms = manifest.is_object() ? manifest.find("platforms") : manifest.end();
    if (!manifest.is_object() || schema == manifest.end() || !schema->is_number() || *schema != 1 ||
        platforms == manifest.end() || !platforms->is_object())
        throw AppUpdateFormatError(QStringLiteral("Unsupported app release manifest."));
    const auto windows = platforms->find("windows");
    // No Windows entry, or a null one, means that nothing is offered; any other non-object is a
    // format error.
    if (windows == platforms->end() || windows->is_null())
        return std::nullopt;
    if (!windows->is_object())
        throw AppUpdateFormatError(QStringLiteral("Invalid app release."));
    const json& w = *windows;

    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}$"));
    const auto version = text(w, "version");
    const auto build = positiveInteger(w, "buildNumber");
    const auto size = positiveInteger(w, "sizeBytes");
    const auto sha = text(w, "sha256");
    const auto notes = text(w, "releaseNotes");
    // A missing "url" becomes an empty URL, which installerUrlAllowed() refuses.
    const QUrl url(text(w, "url").value_or(QString()), QUrl::TolerantMode);
    // Each optional is tested before it is dereferenced, so the order of these terms matters. The
    // notes are measured in code points: an emoji that takes two UTF-16 units counts once.
    const bool valid = version && versionPattern.match(*version).hasMatch() && build && size &&
                       *size <= kMaxSizeBytes && sha && digestPattern.match(*sha).hasMatch() && notes &&
                       notes->toUcs4().size() <= kMaxReleaseNotes && installerUrlAllowed(url, publicWebHost);
    if (!valid)
        throw AppUpdateFormatError(QStringLiteral("Invalid app release metadata."));
    return AppRelease{*version, *build, url, *size, *sha, *notes};
}

bool AppRelease::newerThan(const InstalledAppVersion& installed) const
{
    // Settles the case before any version is parsed: with build 12 installed, version 1.3.0 with
    // build 12 is not offered over 1.2.0.
    if (installed.buildNumber >= buildNumber)
        return false;
    const QStringList mine = version.split(QLatin1Char('.'));
    const QStringList theirs = installed.version.split(QLatin1Char('.'));
    std::vector<int> release, current;
    for (const QString& p : mine)
        release.push_back(numberPart(p));
    for (const QString& p : theirs)
        current.push_back(numberPart(p));
    // Tested after parsing, so an installed "1.2" gives false while "1.2.beta" has already thrown.
    if (current.size() != 3 || release.size() != 3)
        return false;
    // The first differing part decides, compared as a number: 1.10.0 beats 1.9.3 because 10 > 9,
    // where a text comparison would say the opposite.
    for (size_t i = 0; i < 3; ++i) {
        if (release[i] != current[i])
            return release[i] > current[i];
    }
    return true;   // same version, higher build
}

} // namespace zyv
