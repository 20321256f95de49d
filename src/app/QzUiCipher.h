#pragma once

// The program's string cipher for stored values that need no secrecy (the program's own constants):
// AES-256-GCM under one process-wide key, Base64 text out. The key is a fixed prefix held here
// followed by a part set at start-up. Passwords never use it: they live in the per-user secrets file.

#include "foundation/AppBaseException.h"

#include <QString>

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
} // namespace QzUiCipher
