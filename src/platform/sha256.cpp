/*
 * Computes SHA-256 through OpenSSL's EVP digest interface, with the EVP context kept behind a
 * private struct so the header needs no OpenSSL include. The constructor starts the digest, update
 * feeds bytes in any number of pieces, and hex_digest finishes it once.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ardevo {

struct Sha256::Context {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  // EVP_MD_CTX_new may answer null; the constructor checks this before first use.
  std::unique_ptr<EVP_MD_CTX, Free> md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Allocation or initialisation failure throws, so a constructed object always holds a started
  // digest.
  if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
  static constexpr char kDigits[] = "0123456789abcdef";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context_->md.get(), digest, &length);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, so the byte 0x3c is written "3c".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace ardevo
