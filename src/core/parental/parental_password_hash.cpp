/*
 * Turns a parental password into a self-describing text and checks a password against such a text.
 * hashParentalPassword writes the scheme, count, salt and derived key into one string, and
 * saltedForm takes it apart again, refusing malformed values before any slow work starts.
 * Verification repeats the derivation with the stored count and salt, so changing the default
 * count leaves existing passwords valid.
 */
#include "core/parental/parental_password_hash.h"

#include "platform/crypto/crypto.h"

#include <QRegularExpression>

#include <optional>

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

namespace {

struct SaltedForm {
    int iterations = 0;
    QByteArray salt;
    QByteArray expected;
};

std::optional<SaltedForm> saltedForm(const QString& stored)
{
    // Base64url has no '$', so a well-formed text splits into exactly four parts. A count of 0 or
    // 10000001, or one that overflows int, is refused.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kParentalHashScheme)
        return std::nullopt;
    bool ok = false;
    SaltedForm form;
    form.iterations = parts[1].toInt(&ok);
    if (!ok || form.iterations < 1 || form.iterations > kParentalMaxIterations)
        return std::nullopt;
    form.salt = crypto::fromBase64Url(parts[2]);
    form.expected = crypto::fromBase64Url(parts[3]);
    if (form.salt.isEmpty() || form.expected.isEmpty())
        return std::nullopt;
    return form;
}

} // namespace

bool isParentalPasswordForm(const QString& stored)
{
    return isLegacyParentalDigest(stored) || saltedForm(stored).has_value();
}

bool verifyParentalPassword(const QString& stored, const QString& password)
{
    // A digest has no '$', so the two forms cannot be confused. toHex gives lowercase digits, as
    // the pattern requires.
    if (isLegacyParentalDigest(stored))
        return crypto::constantTimeEquals(crypto::sha256(password.toUtf8()).toHex(), stored.toLatin1());
    const auto form = saltedForm(stored);
    if (!form)
        return false;
    const int iterations = form->iterations;
    const QByteArray& salt = form->salt;
    const QByteArray& expected = form->expected;
    // The derived length follows the stored hash, so texts written with another kParentalHashBytes
    // can still be checked.
    const QByteArray derived = crypto::pbkdf2Sha256(password.toUtf8(), salt, iterations, int(expected.size()));
    return crypto::constantTimeEquals(derived, expected);
}

} // namespace zyv
