#pragma once

#include <QString>

namespace zyv {

// The stored form of a parental password: "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and
// hash in unpadded base64url. A fresh salt for every password, so one password stored twice gives
// two different texts. Both functions are slow on purpose: call them off the UI thread.
inline constexpr int kParentalHashIterations = 600000;

QString hashParentalPassword(const QString& password, int iterations = kParentalHashIterations);
// Whether the password matches a stored text: the salted form above, or the 64-hex-digit SHA-256
// digest that earlier installations stored. Anything else, the empty text included, matches
// nothing.
bool verifyParentalPassword(const QString& stored, const QString& password);
// Whether the stored text is the unsalted digest of earlier installations.
bool isLegacyParentalDigest(const QString& stored);
// Whether the stored text has the form of a password one can check (either form above); says
// nothing of which password it is.
bool isParentalPasswordForm(const QString& stored);

} // namespace zyv
