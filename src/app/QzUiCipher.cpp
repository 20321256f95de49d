/*
 * Turns a text into Base64 of nonce, cipher bytes and tag, and back again, calling libcrypto
 * through function pointers looked up at run time. Both directions first derive the key and then
 * fetch the function table, so a missing key is reported before the library is opened. SetKey must
 * therefore come before the first text. The key part sits behind a mutex and the test library
 * behind an atomic pointer, while each call works on its own context and buffers.
 */
#include "app/QzUiCipher.h"

#include "foundation/QzModuleLoader.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <mutex>

// libcrypto (4.5 MB, with constructors of its own) is opened on the first text enciphered or
// deciphered, not linked: setting the key at start-up does not need it. Where it cannot be opened or
// lacks a function, every call raises the error with the reason, and the log says it once.
struct QzUiCipher::TCryptoApi
{
    TQzLateLibrary Lib;
    // Every function was found: an older libcrypto than the program needs is not used at all.
    bool All = false;

    // Each pointer's type must match the OpenSSL function it is bound to: a C symbol carries only
    // a name, so the library cannot show that a signature is wrong.
    int (*RandBytes)(unsigned char*, int) = nullptr;
    EVP_CIPHER_CTX* (*CtxNew)() = nullptr;
    void (*CtxFree)(EVP_CIPHER_CTX*) = nullptr;
    int (*CtxCtrl)(EVP_CIPHER_CTX*, int, int, void*) = nullptr;
    const EVP_CIPHER* (*Aes256Gcm)() = nullptr;
    int (*EncryptInit)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*,
                       const unsigned char*) = nullptr;
    int (*EncryptUpdate)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*EncryptFinal)(EVP_CIPHER_CTX*, unsigned char*, int*) = nullptr;
    int (*DecryptInit)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char*,
                       const unsigned char*) = nullptr;
    int (*DecryptUpdate)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int) = nullptr;
    int (*DecryptFinal)(EVP_CIPHER_CTX*, unsigned char*, int*) = nullptr;

    explicit TCryptoApi(const char* soname) : Lib(soname, "libcrypto")
    {
        if (Lib.IsOpen()) {
            // The chain stops at the first missing function and leaves the later pointers null,
            // which is why no pointer may be used unless All is true.
            All = Lib.Bind(RandBytes, "RAND_bytes") && Lib.Bind(CtxNew, "EVP_CIPHER_CTX_new")
                && Lib.Bind(CtxFree, "EVP_CIPHER_CTX_free") && Lib.Bind(CtxCtrl, "EVP_CIPHER_CTX_ctrl")
                && Lib.Bind(Aes256Gcm, "EVP_aes_256_gcm") && Lib.Bind(EncryptInit, "EVP_EncryptInit_ex")
                && Lib.Bind(EncryptUpdate, "EVP_EncryptUpdate") && Lib.Bind(EncryptFinal, "EVP_EncryptFinal_ex")
                && Lib.Bind(DecryptInit, "EVP_DecryptInit_ex") && Lib.Bind(DecryptUpdate, "EVP_DecryptUpdate")
                && Lib.Bind(DecryptFinal, "EVP_DecryptFinal_ex");
        }
        if (!All)
            qWarning("The string cipher cannot be used: %s", Lib.Failure().c_str());
    }
};

namespace {

using QzUiCipher::TCryptoApi;

constexpr char kKeyPrefix[] = "qZ7!wR2#pL"; // ten characters; the rest is set at start-up
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

std::mutex gKeyLock;
QByteArray gKeyPart;

std::atomic<const TCryptoApi*> gTestApi{nullptr};

const TCryptoApi& InstalledApi()
{
    static const TCryptoApi api("libcrypto.so.3"); // opened once, by whichever thread first needs it
    return api;
}

// The library's functions; raises where it cannot be had.
const TCryptoApi& Api()
{
    // Acquire pairs with the release store in TScopedCryptoLibrary, so a thread that sees the
    // pointer also sees the filled table.
    const TCryptoApi* test = gTestApi.load(std::memory_order_acquire);
    const TCryptoApi& a = test ? *test : InstalledApi();
    if (!a.All)
        throw EQzUiCipherError(QStringLiteral("The string cipher cannot be used: ")
                               + QString::fromStdString(a.Lib.Failure()));
    return a;
}

QByteArray currentKey()
{
    std::lock_guard lock(gKeyLock);
    if (gKeyPart.isEmpty())
        throw EQzUiCipherError(QStringLiteral("TQzUiCipher.FKey is not set!"));
    // SHA-256 gives the 32 bytes AES-256 needs, whatever the length of the key part. The result is
    // a copy, so the lock is not held during the cipher work.
    return QCryptographicHash::hash(QByteArray(kKeyPrefix) + gKeyPart, QCryptographicHash::Sha256);
}

struct TCtxFree
{
    // The context must be freed by the library that made it, so the deleter carries that table
    // with it.
    const TCryptoApi* Api;
    void operator()(EVP_CIPHER_CTX* ctx) const { Api->CtxFree(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, TCtxFree>;

} // namespace

namespace QzUiCipher {

void SetKey(const QString& keyPart)
{
    std::lock_guard lock(gKeyLock);
    // An empty part counts as no key: currentKey then raises, as it does after ResetKey.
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
    const TCryptoApi& a = Api();
    const QByteArray in = plain.toUtf8();
    // GCM must not see the same nonce twice under one key. Drawing a new one per call also makes
    // equal texts encipher differently.
    QByteArray nonce(kNonceLen, '\0');
    if (a.RandBytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1)
        throw EQzUiCipherError(QStringLiteral("No random bytes for the cipher"));
    CtxPtr ctx(a.CtxNew(), TCtxFree{&a});
    QByteArray out(in.size() + 16, '\0');
    int len = 0, total = 0;
    QByteArray tag(kTagLen, '\0');
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce read. A null context is caught before any call uses it.
    if (!ctx || a.EncryptInit(ctx.get(), a.Aes256Gcm(), nullptr, nullptr, nullptr) != 1
        || a.CtxCtrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || a.EncryptInit(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || a.EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                           reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()))
            != 1)
        throw EQzUiCipherError(QStringLiteral("Encryption failed"));
    total = len;
    if (a.EncryptFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1
        || a.CtxCtrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) != 1)
        throw EQzUiCipherError(QStringLiteral("Encryption failed"));
    total += len;
    out.truncate(total);
    // A text of 5 bytes gives 12 + 5 + 16 = 33 bytes and so 44 Base64 characters.
    return QString::fromLatin1((nonce + out + tag).toBase64());
}

QString DecryptText(const QString& base64)
{
    const QByteArray key = currentKey();
    const TCryptoApi& a = Api();
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes, nonce and tag alone, is the smallest valid input and stands for the empty text.
    if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen)
        throw EQzUiCipherError(QStringLiteral("Not an enciphered text"));
    const QByteArray data = decoded.decoded;
    const QByteArray nonce = data.left(kNonceLen);
    QByteArray tag = data.right(kTagLen);
    // From 33 bytes, the nonce takes the first 12 and the tag the last 16, which leaves 5 for the
    // body.
    const QByteArray body = data.mid(kNonceLen, data.size() - kNonceLen - kTagLen);
    CtxPtr ctx(a.CtxNew(), TCtxFree{&a});
    QByteArray out(body.size() + 16, '\0');
    int len = 0, total = 0;
    if (!ctx || a.DecryptInit(ctx.get(), a.Aes256Gcm(), nullptr, nullptr, nullptr) != 1
        || a.CtxCtrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || a.DecryptInit(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || a.DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                           reinterpret_cast<const unsigned char*>(body.constData()), int(body.size()))
            != 1)
        throw EQzUiCipherError(QStringLiteral("Decryption failed"));
    total = len;
    // The expected tag must be set before the final step, which compares it. Until that succeeds
    // the bytes in out are unverified, so a failure throws them away.
    if (a.CtxCtrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) != 1
        || a.DecryptFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        throw EQzUiCipherError(QStringLiteral("Decryption failed: the text was not made with this key"));
    total += len;
    out.truncate(total);
    return QString::fromUtf8(out);
}

TScopedCryptoLibrary::TScopedCryptoLibrary(const char* soname) : FApi(std::make_unique<TCryptoApi>(soname))
{
    gTestApi.store(FApi.get(), std::memory_order_release);
}

TScopedCryptoLibrary::~TScopedCryptoLibrary()
{
    // Members are destroyed after this body, so the pointer is cleared before its table goes.
    gTestApi.store(nullptr, std::memory_order_release);
}

} // namespace QzUiCipher
