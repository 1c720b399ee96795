// Where the secret box's key is found and made, against a real Secret Service (gnome-keyring on a
// private session bus, unlocked or locked) and without one. run_keyring_tests.sh sets the session up
// and names it in ORVELLE_TEST_KEYRING; without that the tests skip, so they never touch a real keyring.
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "lib/secrets/secret_box.hpp"
#include "lib/secrets/secret_key.hpp"
#include "lib/shell/keyring.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_host.hpp"

namespace orvelle {
namespace {

using Outcome = shell::KeyringRead::Outcome;

// False when the variable is unset, so a plain test run skips all the tests here instead of
// failing.
bool session_is(const char* mode) {
  const char* set = std::getenv("ORVELLE_TEST_KEYRING");
  return set && std::string(set) == mode;
}

// The item as the application stores it, reached here without the application's code.
const SecretSchema* app_schema() {
  // The name and the attribute have to match those of the stored item, or `clear_item` would find
  // nothing and leave an old key for the next test. The entry with a null name ends the attribute
  // list.
  static const SecretSchema s = {"orvelle.studio.desk.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

void clear_item() {
  // The attribute pairs are variadic and end with a null pointer, and the values must be C
  // strings, hence the temporary `std::string`. The result is ignored because having no item to
  // clear is a normal start.
  secret_password_clear_sync(app_schema(), nullptr, nullptr, "name", std::string(secrets::keyring_item).c_str(),
                             nullptr);
}

std::string random_key() {
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

std::string base64(const std::string& bytes) {
  // The encoded length counts the terminating NUL: a 32-byte key needs 44 characters and 1 more.
  // Returning through `c_str()` drops that last byte, which would otherwise break the comparison
  // with the stored secret.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return out.c_str();
}

class SecretKeyKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_is("unlocked")) GTEST_SKIP() << "needs run_keyring_tests.sh unlocked";
    // `sodium_init` returns 1 when the library was already initialised, so only a negative result
    // is a failure.
    ASSERT_GE(sodium_init(), 0);
    // The keyring outlives a single test, unlike the temporary home, so an item left by an earlier
    // test has to go first.
    clear_item();
  }
  testing::TempHome home_;
  // Initialised from `home_`, which must therefore stay declared before it.
  std::filesystem::path key_file_ = home_.path() / "secret.key";
};

TEST_F(SecretKeyKeyring, ANewKeyIsMadeInTheKeyringAndNoFileIsWritten) {
  auto key = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->size(), crypto_secretbox_KEYBYTES);
  EXPECT_FALSE(std::filesystem::exists(key_file_));
  auto stored = shell::keyring_read(secrets::keyring_item);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->outcome, Outcome::found);
  EXPECT_EQ(stored->secret, base64(*key));
  // The second call must return the stored key; making another would leave values sealed with the
  // first one unreadable.
  auto again = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *key);
}

TEST_F(SecretKeyKeyring, AnEarlierKeyFileIsCopiedIntoTheKeyringOnceAndKept) {
  auto old_key = random_key();
  testing::write_file(key_file_, old_key);
  auto sealed = secrets::SecretBox(old_key).protect("gsk-sealed-before");

  // Opening the earlier value proves which key was chosen: a newly made key could not unseal it.
  auto box = secrets::SecretBox::open(key_file_);
  ASSERT_TRUE(box) << box.error();
  auto plain = box->unprotect(sealed);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, "gsk-sealed-before");
  auto stored = shell::keyring_read(secrets::keyring_item);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->secret, base64(old_key));
  EXPECT_EQ(testing::read_file(key_file_), old_key);  // kept for sessions without a keyring

  // From now on the keyring's item is the key, whatever the file holds.
  std::filesystem::remove(key_file_);
  testing::write_file(key_file_, random_key());
  auto later = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, old_key);
}

TEST_F(SecretKeyKeyring, DamagedItemsAndFilesAreErrorsNeverReplaced) {
  struct Case {
    const char* name;
    const char* item;       // planted in the keyring, or null
    std::string file;       // the key file's bytes, or empty for none
    const char* error;
  };
  // The second item is well-formed base64, but 8 characters with one pad hold only 5 bytes, not
  // the 32 of a key, so the length is checked as well as the encoding.
  const Case cases[] = {
      {"item not base64", "not a key!", "", "the secret key in the keyring is damaged"},
      {"item of the wrong length", "c2hvcnQ=", "", "the secret key in the keyring is damaged"},
      {"file of the wrong length", nullptr, "short", "the secret key file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_item();
    std::filesystem::remove(key_file_);
    if (c.item) {
      ASSERT_TRUE(shell::keyring_write(secrets::keyring_item, "test", c.item));
    }
    if (!c.file.empty()) testing::write_file(key_file_, c.file);
    auto key = secrets::load_or_create_key(key_file_);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), c.error);
    auto after = shell::keyring_read(secrets::keyring_item);
    ASSERT_TRUE(after);
    // A planted item must be unchanged after the error. In the file case none was planted, and an
    // empty secret shows that no new key was stored in place of the damaged one.
    EXPECT_EQ(after->secret, c.item ? c.item : "");
  }
}

TEST(SecretKeyLockedKeyring, ALockedKeyringIsAnErrorAndNoSecondKeyIsMade) {
  if (!session_is("locked")) GTEST_SKIP() << "needs run_keyring_tests.sh locked";
  testing::TempHome home;
  auto key_file = home.path() / "secret.key";
  // Runs while the keyring still accepts writes, so that a key exists before the collection is
  // locked below.
  auto first = secrets::load_or_create_key(key_file);
  ASSERT_TRUE(first) << first.error();

  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  // The message is evaluated only when the assertion fails, so the null `error` of a successful
  // call is not dereferenced.
  ASSERT_TRUE(service) << error->message;
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_TRUE(collection) << error->message;
  GList* list = g_list_append(nullptr, collection);
  ASSERT_EQ(secret_service_lock_sync(service, list, nullptr, nullptr, &error), 1);
  // Frees only the list node, not the collection it points to.
  g_list_free(list);

  // No prompt can be shown here (no display), as when the user dismisses the unlock prompt.
  auto key = secrets::load_or_create_key(key_file);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "the keyring is locked");
  // Falling back to a file here would make a second key that could not open values sealed with the
  // one in the keyring.
  EXPECT_FALSE(std::filesystem::exists(key_file));
  auto box = secrets::SecretBox::open(key_file);
  ASSERT_FALSE(box);
}

class SecretKeyNoKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_is("none")) GTEST_SKIP() << "needs run_keyring_tests.sh none";
  }
  testing::TempHome home_;
  std::filesystem::path key_file_ = home_.path() / "data" / "secret.key";
};

TEST_F(SecretKeyNoKeyring, TheKeyringIsUnavailableAndTheKeyLivesInAnOwnerOnlyFile) {
  auto read = shell::keyring_read(secrets::keyring_item);
  ASSERT_TRUE(read) << read.error();
  // A missing service is a successful read with its own outcome, unlike the locked keyring, which
  // is an error; only the missing service lets the key go to a file.
  EXPECT_EQ(read->outcome, Outcome::unavailable);
  EXPECT_NE(read->reason.find("no session bus"), std::string::npos) << read->reason;

  auto key = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(key) << key.error();
  struct stat st{};
  ASSERT_EQ(::stat(key_file_.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // The file holds the raw key bytes, whereas the keyring item holds them as base64.
  EXPECT_EQ(testing::read_file(key_file_), *key);
  auto again = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *key);
}

TEST_F(SecretKeyNoKeyring, AValueSealedWithAnotherKeyDoesNotOpen) {
  auto sealed = secrets::SecretBox(random_key()).protect("gsk-other-user");
  // No key file exists yet, so this makes a fresh key that differs from the random one used above.
  auto box = secrets::SecretBox::open(key_file_);
  ASSERT_TRUE(box) << box.error();
  auto plain = box->unprotect(sealed);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "the secret cannot be opened with this user's key");
  EXPECT_EQ(box->unprotect(box->protect("gsk-own")).value(), "gsk-own");
}

TEST_F(SecretKeyNoKeyring, AKeyFileThatCouldNotBeWrittenWholeIsNotLeftBehind) {
  {
    // A limit of 10 stops the 32-byte key partway. The inner scope ends the limit before the
    // second attempt, which has to succeed.
    testing::FileSizeLimit limit(10);
    auto key = secrets::load_or_create_key(key_file_);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error(), "cannot write the secret key file");
  }
  // A partial file left here would be taken for a damaged key by later calls, which is an error
  // and not a reason to make a new one.
  EXPECT_FALSE(std::filesystem::exists(key_file_));
  auto key = secrets::load_or_create_key(key_file_);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(testing::read_file(key_file_), *key);
}

TEST_F(SecretKeyNoKeyring, ADamagedKeyFileIsAnErrorAndStaysAsItWas) {
  testing::write_file(key_file_, "short");
  auto key = secrets::load_or_create_key(key_file_);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "the secret key file is damaged");
  EXPECT_EQ(testing::read_file(key_file_), "short");
}

}  // namespace
}  // namespace orvelle
