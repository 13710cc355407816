#pragma once

// The lock's cryptography over OpenSSL 3, in standard forms: signatures are
// the DER signatures of "openssl dgst -sign" (SM2 with SM3, RSA PKCS#1 v1.5
// with SHA-256), a file key is wrapped by SM2 public-key encryption or RSA-OAEP
// with SHA-256 as "openssl pkeyutl -encrypt" does.

#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emulators::lockvane {

using Bytes = std::vector<std::uint8_t>;

std::string toBase64(std::span<const std::uint8_t> bytes);
// Blanks and line breaks are skipped; empty optional for anything else broken.
std::optional<Bytes> fromBase64(std::string_view text);
std::string toHex(std::span<const std::uint8_t> bytes);
std::optional<Bytes> fromHex(std::string_view text);

Bytes randomBytes(std::size_t count);

bool isSm2Key(const EVP_PKEY* key);

std::optional<Bytes> signData(EVP_PKEY* privateKey, std::span<const std::uint8_t> data);
bool verifyData(EVP_PKEY* publicKey, std::span<const std::uint8_t> data,
                std::span<const std::uint8_t> signature);

std::optional<Bytes> wrapKey(EVP_PKEY* publicKey, std::span<const std::uint8_t> fileKey);
std::optional<Bytes> unwrapKey(EVP_PKEY* privateKey, std::span<const std::uint8_t> wrapped);

// An encrypted file: "LKV1", the cipher, its IV, the cipher text and the tag.
// The 32-byte file key is SM4's key and the HMAC-SM3 key (16 bytes each) for
// Sm4CbcHmacSm3, AES-256's key for Aes256Gcm. Both authenticate the whole file.
enum class FileCipher : std::uint8_t { Sm4CbcHmacSm3 = 1, Aes256Gcm = 2 };
inline constexpr std::size_t kFileKeySize = 32;

std::optional<Bytes> sealFile(FileCipher cipher, std::span<const std::uint8_t> fileKey,
                              std::span<const std::uint8_t> plain);
// Empty optional when the key is wrong or the file was changed.
std::optional<Bytes> openFile(std::span<const std::uint8_t> fileKey,
                              std::span<const std::uint8_t> sealed);

// A file key wrapped under a passphrase: salt, PBKDF2-HMAC-SHA256, AES-256-GCM.
std::optional<Bytes> wrapWithPassphrase(std::string_view passphrase,
                                        std::span<const std::uint8_t> fileKey);
std::optional<Bytes> unwrapWithPassphrase(std::string_view passphrase,
                                          std::span<const std::uint8_t> wrapped);

}  // namespace emulators::lockvane
