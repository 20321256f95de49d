#include "app/QzUiCipher.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace {

constexpr char kKeyPrefix[] = "qZ7!wR2#pL"; // ten characters; the rest is set at start-up
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

std::mutex gKeyLock;
QByteArray gKeyPart;

QByteArray currentKey()
{
    std::lock_guard lock(gKeyLock);
    if (gKeyPart.isEmpty())
        throw EQzUiCipherError(QStringLiteral("TQzUiCipher.FKey is not set!"));
    return QCryptographicHash::hash(QByteArray(kKeyPrefix) + gKeyPart, QCryptographicHash::Sha256);
}

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

namespace QzUiCipher {

void SetKey(const QString& keyPart)
{
    std::lock_guard lock(gKeyLock);
    gKeyPart = keyPart.toUtf8();
}

void ResetKey()
{
    std::lock_guard lock(gKeyLock);
    gKeyPart.clear();
}

QString EncryptText(const QString& plain)
{
    const QByteArray key = currentKey();
    const QByteArray in = plain.toUtf8();
    QByteArray nonce(kNonceLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1)
        throw EQzUiCipherError(QStringLiteral("No random bytes for the cipher"));
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(in.size() + 16, '\0');
    int len = 0, total = 0;
    QByteArray tag(kTagLen, '\0');
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()))
            != 1)
        throw EQzUiCipherError(QStringLiteral("Encryption failed"));
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) != 1)
        throw EQzUiCipherError(QStringLiteral("Encryption failed"));
    total += len;
    out.truncate(total);
    return QString::fromLatin1((nonce + out + tag).toBase64());
}

QString DecryptText(const QString& base64)
{
    const QByteArray key = currentKey();
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen)
        throw EQzUiCipherError(QStringLiteral("Not an enciphered text"));
    const QByteArray data = decoded.decoded;
    const QByteArray nonce = data.left(kNonceLen);
    QByteArray tag = data.right(kTagLen);
    const QByteArray body = data.mid(kNonceLen, data.size() - kNonceLen - kTagLen);
    CtxPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(body.size() + 16, '\0');
    int len = 0, total = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(body.constData()), int(body.size()))
            != 1)
        throw EQzUiCipherError(QStringLiteral("Decryption failed"));
    total = len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        throw EQzUiCipherError(QStringLiteral("Decryption failed: the text was not made with this key"));
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}

} // namespace QzUiCipher
