#pragma once

// The program's string cipher for stored values that need no secrecy (the program's own constants):
// AES-256-GCM under one process-wide key, Base64 text out. The key is a fixed prefix held here
// followed by a part set at start-up. Passwords never use it: they live in the per-user secrets file.
// OpenSSL's libcrypto is opened when a text is first enciphered or deciphered, not at start-up.

#include "foundation/AppBaseException.h"

#include <QString>

#include <memory>

QUIRE_DECLARE_EXCEPTION(EQzUiCipherError, EAppBaseException)

namespace QzUiCipher {
/// Sets the variable part of the key.
void SetKey(const QString& keyPart);
/// Raises "TQzUiCipher.FKey is not set!" before a key part is set.
QString EncryptText(const QString& plain);
/// Raises for text that is not ours (bad Base64, wrong key, altered bytes).
QString DecryptText(const QString& base64);
/// Forgets the key part (tests).
void ResetKey();

struct TCryptoApi;

/// For the tests: while one lives, the cipher calls the library `soname` (opened now) in place of the
/// installed libcrypto, so that a missing library or function can be shown.
class TScopedCryptoLibrary
{
public:
    explicit TScopedCryptoLibrary(const char* soname);
    ~TScopedCryptoLibrary();
    TScopedCryptoLibrary(const TScopedCryptoLibrary&) = delete;
    TScopedCryptoLibrary& operator=(const TScopedCryptoLibrary&) = delete;

private:
    std::unique_ptr<TCryptoApi> FApi;
};
} // namespace QzUiCipher
