/*
 * Decodes minisign public keys and signature files, and checks an update's bytes against them.
 * Both parsers split their text into lines and pass the base64 ones through decode_base64, then
 * test the decoded size before copying fields out. StreamVerifier takes the resulting key and
 * signature, hashes the pieces given to update() in file order, and gives its verdict in finish()
 * after the last one. verify_file runs the same class over a file already on disk.
 */
#include "lib/update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "lib/whole_file.hpp"

namespace orvelle::update {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The text's lines without their "\n" (or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // The last line may lack its "\n": end is then npos, and npos + 1 would wrap to 0 and repeat
    // the same line forever. Text that does end in "\n" adds no empty last line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return fail("the crypto library failed to start");
  // Rounded up so that a length that is not a multiple of 4 fits too: 56 characters get 56 / 4 * 3
  // + 3 = 45 bytes, a key line fills 42 of them, and the resize drops the rest.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot use and can still
  // report success, so comparing end with the text's end is what refuses trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("not base64");
  out.resize(len);
  return out;
}

Result<PublicKey> parse_public_key_setting(std::string_view base64_text) {
  auto text = decode_base64(base64_text);
  if (!text) return fail("the update key is not base64");
  return parse_public_key(*text);
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) return fail("the update key is malformed");
  auto bytes = decode_base64(lines[1]);
  // The 42 bytes are the algorithm (2), the key id (8) and the key (32), so the copies below start
  // at 2 and 10. The size test keeps them inside the buffer.
  if (!bytes || bytes->size() != 2 + 8 + 32 || bytes->substr(0, 2) != "Ed") return fail("the update key is malformed");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return fail("the update's signature is malformed");
  auto bytes = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!bytes || bytes->size() != 2 + 8 + 64 || !global || global->size() != 64)
    return fail("the update's signature is malformed");
  auto algorithm = bytes->substr(0, 2);
  // A key is marked "Ed" for both forms; here the second letter's case tells them apart.
  if (algorithm != "ED" && algorithm != "Ed") return fail("the update's signature is malformed");
  Signature sig;
  sig.prehashed = algorithm == "ED";
  std::memcpy(sig.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(sig.signature.data(), bytes->data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

static_assert(sizeof(crypto_generichash_state) <= 384, "the verifier's hash state does not fit");

StreamVerifier::StreamVerifier(const PublicKey& key, const Signature& signature) : key_(key), signature_(signature) {
  auto* state = reinterpret_cast<crypto_generichash_state*>(state_.data());
  // The digest length set here must equal the one finish() asks for.
  ready_ = sodium_init() >= 0 && crypto_generichash_init(state, nullptr, 0, crypto_generichash_BYTES_MAX) == 0;
}

void StreamVerifier::update(const char* data, std::size_t size) {
  if (!signature_.prehashed || !ready_) return;
  auto* state = reinterpret_cast<crypto_generichash_state*>(state_.data());
  crypto_generichash_update(state, reinterpret_cast<const unsigned char*>(data), size);
}

Status StreamVerifier::finish(const std::filesystem::path& file) {
  if (!ready_) return fail("the crypto library failed to start");
  // Without this test another key would still fail below, but as a mismatch with the contents.
  if (signature_.key_id != key_.key_id) return fail("the update was signed with another key");
  bool verified = false;
  if (signature_.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // This uses up the hash state, so neither update() nor finish() may follow.
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), digest, sizeof digest);
    verified = crypto_sign_verify_detached(signature_.signature.data(), digest, sizeof digest, key_.key.data()) == 0;
  } else {
    // The legacy form signs the bytes themselves: Ed25519 needs them whole.
    auto bytes = read_whole_file(file);
    if (!bytes) return fail("cannot read the downloaded update");
    verified = crypto_sign_verify_detached(signature_.signature.data(), reinterpret_cast<const unsigned char*>(bytes->data()),
                                           bytes->size(), key_.key.data()) == 0;
  }
  if (!verified) return fail("the update's signature does not match its contents");
  // The signed message is the 64 signature bytes with the comment directly after them, without its
  // prefix. This ties the comment to this update: a genuine one from another release fails.
  std::string signed_comment(reinterpret_cast<const char*>(signature_.signature.data()), signature_.signature.size());
  signed_comment += signature_.trusted_comment;
  if (crypto_sign_verify_detached(signature_.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key_.key.data()) != 0)
    return fail("the update's trusted comment does not match its signature");
  return ok_status();
}

Status verify_file(const std::filesystem::path& file, const PublicKey& key, const Signature& sig) {
  StreamVerifier verifier(key, sig);
  if (sig.prehashed) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read the downloaded update");
    // The final read usually comes up short and fails, so gcount() is what keeps its bytes: a file
    // of 70000 bytes arrives as 65536 and then 4464.
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) verifier.update(chunk.data(), in.gcount());
  }
  return verifier.finish(file);
}

}  // namespace orvelle::update
