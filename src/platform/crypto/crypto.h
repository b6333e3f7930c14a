#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv::crypto {

QByteArray sha256(const QByteArray& data);
// Loads the digest's provider on a pool thread now (milliseconds the first time in a process),
// so that the first hash on the UI thread, early in start-up, finds it ready.
void prepareSha256();
QString sha256Hex(const QByteArray& data);
// SHA-256 of a file's bytes, streamed in pieces (the file never sits in memory), as lower-case
// hexadecimal text; none when the file cannot be opened or read to its end. Runs on the calling
// thread.
std::optional<QString> sha256FileHex(const QString& path);
// The same on a pool thread, so that hashing a large file does not hold up the UI thread.
QCoro::Task<std::optional<QString>> sha256FileHexOffThread(QString path);
QString base64Url(const QByteArray& data, bool padded = false);
QByteArray fromBase64Url(const QString& text);
// A random UUID version 4 in its lower-case 36-character text form.
QString uuidV4();
// Bytes from the system's cryptographically secure source.
QByteArray secureRandomBytes(int count);
// PBKDF2 with HMAC-SHA-256: `length` bytes derived from the password and salt. Deliberately slow
// at a high iteration count: run it off the UI thread.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length = 32);
// Whether two byte strings are equal, taking the same time wherever they differ.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace zyv::crypto
