#pragma once
// Signatures in minisign's format (Ed25519): the release's public key and the signature file of an
// update, checked the way minisign -V checks them: the key id, the signature over the file (BLAKE2b-512
// prehashed, or the legacy form over the bytes themselves) and the global signature over the trusted
// comment.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::update {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": over BLAKE2b-512 of the file; "Ed": over the file's bytes
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The key as the build carries it: base64 of the public-key file's text (a comment line, the key line).
Result<PublicKey> parse_public_key_setting(std::string_view base64_text);
// The public-key file's text itself.
Result<PublicKey> parse_public_key(std::string_view file_text);
// A signature file's text (four lines).
Result<Signature> parse_signature(std::string_view file_text);
// Checks a download against the signature while it arrives: the prehashed form hashes each piece as it
// is written, so the file is never read again; the legacy form reads the finished file whole.
class StreamVerifier {
 public:
  StreamVerifier(const PublicKey& key, const Signature& signature);
  void update(const char* data, std::size_t size);
  // After the last piece; `file` holds them all (read only for the legacy form).
  Status finish(const std::filesystem::path& file);

 private:
  PublicKey key_;
  Signature signature_;
  bool ready_ = false;
  alignas(64) std::array<unsigned char, 384> state_{};  // crypto_generichash_state, kept opaque here
};

// Checks `file` against the signature; the prehashed form reads it in chunks, never whole.
Status verify_file(const std::filesystem::path& file, const PublicKey& key, const Signature& signature);

// Standard base64 with padding; fails on anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace orvelle::update
