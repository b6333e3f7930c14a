#pragma once

#include <QByteArray>
#include <QString>

namespace zyv::crypto {

QByteArray sha256(const QByteArray& data);
QString sha256Hex(const QByteArray& data);
QString base64Url(const QByteArray& data, bool padded = false);
QByteArray fromBase64Url(const QString& text);
// A random UUID version 4 in its lower-case 36-character text form.
QString uuidV4();
// Bytes from the system's cryptographically secure source.
QByteArray secureRandomBytes(int count);

} // namespace zyv::crypto
