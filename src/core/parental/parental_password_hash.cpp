#include "core/parental/parental_password_hash.h"

#include "platform/crypto/crypto.h"

#include <QRegularExpression>

namespace zyv {

namespace {

constexpr int kParentalSaltBytes = 16;
constexpr int kParentalHashBytes = 32;
// A stored text is read from a file anyone on the device may edit: a huge count would hang the
// check, so counts beyond this are refused rather than run.
constexpr int kParentalMaxIterations = 10'000'000;
const QString kParentalHashScheme = QStringLiteral("pbkdf2-sha256");

} // namespace

bool isLegacyParentalDigest(const QString& stored)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(stored).hasMatch();
}

QString hashParentalPassword(const QString& password, int iterations)
{
    const QByteArray salt = crypto::secureRandomBytes(kParentalSaltBytes);
    const QByteArray derived = crypto::pbkdf2Sha256(password.toUtf8(), salt, iterations, kParentalHashBytes);
    return kParentalHashScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           crypto::base64Url(salt) + QLatin1Char('$') + crypto::base64Url(derived);
}

bool verifyParentalPassword(const QString& stored, const QString& password)
{
    if (isLegacyParentalDigest(stored))
        return crypto::constantTimeEquals(crypto::sha256(password.toUtf8()).toHex(), stored.toLatin1());
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kParentalHashScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kParentalMaxIterations)
        return false;
    const QByteArray salt = crypto::fromBase64Url(parts[2]);
    const QByteArray expected = crypto::fromBase64Url(parts[3]);
    if (salt.isEmpty() || expected.isEmpty())
        return false;
    const QByteArray derived = crypto::pbkdf2Sha256(password.toUtf8(), salt, iterations, int(expected.size()));
    return crypto::constantTimeEquals(derived, expected);
}

} // namespace zyv
