/*
 * Provides hashing, key derivation, random bytes and base64url text on top of OpenSSL and Qt. The
 * plain SHA-256 functions share one hashing context class and one digest looked up once per
 * process, so a buffer hashed whole and a file hashed in pieces agree for the same bytes. OpenSSL
 * failures in hashing and key derivation surface as exceptions, while an unreadable file yields
 * none.
 */
#include "platform/crypto/crypto.h"

#include "platform/async/off_thread.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThreadPool>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zyv::crypto {

namespace {

// OpenSSL's digest is several times faster than QCryptographicHash on large files (it uses the
// CPU's SHA extensions).
// The digest is looked up in the providers once: the implicit lookup of EVP_sha256() at every
// init costs more than hashing a short record.
const EVP_MD* sha256Digest()
{
    // The static runs the lookup once even when threads race for it: a hash that starts during the
    // warm-up waits for that same lookup. The digest is kept for the life of the process, and a
    // failed fetch falls back to the built-in one.
    static const EVP_MD* digest = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return digest;
}

// One hash in progress: add any number of pieces in order, then call finish once, since finalising
// ends the context until it is initialised again.
class Sha256Context {
public:
    Sha256Context() : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), sha256Digest(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void add(const char* data, size_t size)
    {
        if (size > 0 && EVP_DigestUpdate(m_ctx.get(), data, size) != 1)
            throw std::runtime_error("SHA-256 update failed");
    }
    QByteArray finish()
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_ctx.get(), out, &length) != 1)
            throw std::runtime_error("SHA-256 failed");
        return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_ctx;
};

} // namespace

void prepareSha256()
{
    backgroundPool().start([] { sha256Digest(); });
}

QByteArray sha256(const QByteArray& data)
{
    Sha256Context ctx;
    ctx.add(data.constData(), static_cast<size_t>(data.size()));
    return ctx.finish();
}

QString sha256Hex(const QByteArray& data) { return QString::fromLatin1(sha256(data).toHex()); }

std::optional<QString> sha256FileHex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256Context ctx;
    constexpr qint64 kPiece = 1 << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    while (true) {
        // A read may return less than a full piece, so only 0 ends the loop; a negative count is a
        // read error and drops the partial hash.
        const qint64 n = file.read(buffer.data(), kPiece);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        ctx.add(buffer.constData(), static_cast<size_t>(n));
    }
    return QString::fromLatin1(ctx.finish().toHex());
}

QCoro::Task<std::optional<QString>> sha256FileHexOffThread(QString path)
{
    // The path is captured by value because the pool thread uses it after this function has
    // returned.
    return runOffThread([path] { return sha256FileHex(path); });
}

QString base64Url(const QByteArray& data, bool padded)
{
    // For example, 32 bytes become 43 characters, or 44 with the trailing equals sign when padded.
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(data.toBase64(options));
}

QByteArray fromBase64Url(const QString& text)
{
    // Accepts text with or without padding; characters outside the alphabet are skipped, not
    // reported.
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
}

QByteArray secureRandomBytes(int count)
{
    // One fill for the whole run of bytes: each draw from the system generator is a CPU or kernel
    // random source call, which a virtual machine may trap, so a draw per byte cost microseconds each.
    std::vector<quint32> words((std::max(count, 0) + 3) / 4);
    // The byte count is rounded up to whole 32-bit words: 5 bytes take (5 + 3) / 4 = 2 words, and
    // the first 5 of their 8 bytes are copied out. A count of zero or less gives an empty array.
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0)
        std::memcpy(out.data(), words.data(), size_t(count));
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        throw std::invalid_argument("pbkdf2Sha256: iterations and length must be positive");
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // Sizes are compared first because the comparison reads a.size() bytes from both arrays.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString uuidV4()
{
    QByteArray b = secureRandomBytes(16);
    // Byte 6 gets the version 4 in its upper half and byte 8 the variant bits 10 at its top: 0xAB
    // becomes 0x4B, and 0xFF becomes 0xBF.
    b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

} // namespace zyv::crypto
