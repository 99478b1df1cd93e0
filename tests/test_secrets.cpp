// Secret rules, Argon2 PHC hashing (checked against the Debian argon2 tool)
// and recovery codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "services/secrets.h"

using namespace qalix;
using namespace qalix::services::secrets;

namespace {

// Runs the argon2 command-line tool with the password on standard input and
// the salt passed as raw bytes in argv (no shell), and returns its encoded
// output line. Empty when the tool is missing or fails.
std::string argon2_cli(const std::string& password, const std::string& salt, std::vector<std::string> args) {
  // Two pipes: `in` carries the password to the child's standard input, `out` carries its standard
  // output back. Index 0 is the read end and index 1 the write end.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    // The child must drop its own copy of this write end; while it stayed open, reading standard
    // input would never reach end of file.
    close(in[1]);
    close(out[0]);
    std::vector<std::string> all = {"argon2", salt};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer to the buffers of the strings in `all`, so `all` must not grow or
    // change between here and execvp.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("argon2", argv.data());
    // Reached only when execvp fails. `_exit` skips the exit handlers and buffered output
    // inherited from the test process, and the non-zero status makes the parent return an empty
    // string.
    _exit(127);
  }
  // Without closing the parent's write end of `out`, the read loop below would wait forever for an
  // end of file.
  close(in[0]);
  close(out[1]);
  if (!password.empty()) {
    ssize_t written = write(in[1], password.data(), password.size());
    (void)written;
  }
  // Closing marks the end of the password. No newline is sent, since it would be hashed as part of
  // the password.
  close(in[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // The child is reaped only after its output has been drained, so it cannot block on a full pipe
  // while the parent waits for it.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

// Probes with a deliberately cheap hash, one pass over 64 KiB, so the check costs almost nothing.
bool cli_available() { return !argon2_cli("x", "saltsaltsalt", {"-id", "-t", "1", "-k", "64", "-e"}).empty(); }

// Raw salt bytes of a PHC string we wrote ("$argon2id$v=19$m=…$<salt>$<hash>").
std::string salt_bytes_of(const std::string& phc) {
  // Works from the back: the last '$' ends the salt and the one before it starts it, so the header
  // fields need no parsing. The second search begins one position earlier to avoid finding the
  // same '$' again.
  auto parts_end = phc.rfind('$');
  auto salt_start = phc.rfind('$', parts_end - 1) + 1;
  std::string b64 = phc.substr(salt_start, parts_end - salt_start);
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  // Each character adds six bits, and a byte is taken off once eight are held: the count runs 6,
  // 12 to 4, 10 to 2, 8 to 0. A 22-character salt has 132 bits, giving 16 bytes with four bits
  // left over and dropped. Old high bits in `acc` do no harm because of the 0xFF mask.
  for (char c : b64) {
    acc = (acc << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

TEST(SecretForm, PinsAndPasswords) {
  struct Case {
    AuthKind kind;
    std::string text;
    bool ok;
  };
  const std::string six_two_byte = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";          // éééééé
  const std::string six_four_byte = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                    "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80";  // six emoji
  // The PINs accepted here are four ASCII digits, leading zeros included. Passwords have limits of
  // 6 and 64, tested on both sides; a space inside is accepted, but whitespace at either end is
  // refused rather than trimmed.
  const std::vector<Case> cases = {
      {AuthKind::pin, "1234", true},
      {AuthKind::pin, "0000", true},
      {AuthKind::pin, "0071", true},
      {AuthKind::pin, "123", false},
      {AuthKind::pin, "12345", false},
      {AuthKind::pin, "12a4", false},
      {AuthKind::pin, " 1234", false},
      {AuthKind::pin, "", false},
      {AuthKind::pin, "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", false},  // Arabic-Indic digits
      {AuthKind::password, "abcdef", true},
      {AuthKind::password, "abcde", false},
      {AuthKind::password, std::string(64, 'x'), true},
      {AuthKind::password, std::string(65, 'x'), false},
      {AuthKind::password, six_two_byte, true},
      {AuthKind::password, six_four_byte, true},
      {AuthKind::password, "pass word", true},
      {AuthKind::password, "password ", false},
      {AuthKind::password, "\xC2\xA0password", false},      // leading no-break space
      {AuthKind::password, "password\xE3\x80\x80", false},  // trailing ideographic space
      {AuthKind::password, "\tpassword", false},
      {AuthKind::password, "", false},
  };
  for (const auto& c : cases) {
    auto r = validate_secret(c.kind, c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (!r.ok()) {
      // The error depends only on the kind of secret, not on which rule was broken.
      EXPECT_EQ(r.error(), AppError::validation(c.kind == AuthKind::pin ? "errors.pinFormat" : "errors.passwordFormat"));
    }
  }
}

TEST(SecretForm, UsernamesAreTrimmedLowerCasedAndFiltered) {
  struct Case {
    std::string raw;
    std::string stored;  // empty: refused
  };
  // Trimming and lower-casing come before the character filter, which is why the Kelvin sign
  // passes as "k". Lengths 3 and 32 are accepted, 2 and 33 refused. In new rows, a hex escape
  // swallows any hex digit that follows it, so split the literal if the next letter is a to f.
  const std::vector<Case> cases = {
      {"  Ali.Khan  ", "ali.khan"},
      {"abc", "abc"},
      {std::string(32, 'a'), std::string(32, 'a')},
      {"ab", ""},
      {std::string(33, 'a'), ""},
      {"ali khan", ""},
      {"", ""},
      {"   ", ""},
      {"under_score-1.x", "under_score-1.x"},
      {"\xE2\x80\x83zed\xC2\xA0", "zed"},          // em space and no-break space trimmed
      {"\xE2\x84\xAAhan", "khan"},                 // KELVIN SIGN lower-cases to k
      {"\xC4\xB0lyas", ""},                         // capital I with dot: "i" + combining dot
      {"caf\xC3\xA9", ""},                          // é stays é
      {"ALI@", ""},
  };
  for (const auto& c : cases) {
    auto r = normalize_username(c.raw);
    if (c.stored.empty()) {
      ASSERT_FALSE(r.ok()) << c.raw;
      EXPECT_EQ(r.error(), AppError::validation("errors.usernameFormat"));
    } else {
      // ASSERT rather than EXPECT, so that `*r` is not read from a failed result.
      ASSERT_TRUE(r.ok()) << c.raw;
      EXPECT_EQ(*r, c.stored);
    }
  }
}

TEST(SecretHash, FormAndSalt) {
  auto a = hash_secret("1234");
  auto b = hash_secret("1234");
  ASSERT_TRUE(a.ok() && b.ok());
  // 97 is a 30-character header, then '$' with 22 characters for a 16-byte salt, then '$' with 43
  // for a 32-byte hash, both unpadded.
  EXPECT_EQ(a->size(), 97u);
  EXPECT_TRUE(std::regex_match(*a, std::regex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})")));
  // The same secret gives different strings because each call uses a new salt.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(verify_secret("1234", *a));
  EXPECT_TRUE(verify_secret("1234", *b));
  EXPECT_FALSE(verify_secret("1235", *a));
  EXPECT_FALSE(verify_secret("", *a));
  EXPECT_FALSE(verify_secret("1234 ", *a));
  // The version may be left out; it is then 19.
  std::string no_version = *a;
  no_version.erase(no_version.find("$v=19"), 5);
  EXPECT_TRUE(verify_secret("1234", no_version));
}

TEST(SecretHash, MalformedOrUnboundedStoredHashesNeverVerify) {
  auto good = *hash_secret("secret-pass");
  // The header is 30 characters long, so the search starts exactly on the '$' before the salt.
  auto tail = good.substr(good.find("$", 30));  // "$salt$hash"
  // Rows ending in `tail` keep a valid salt and hash, so only the header can cause the refusal.
  // Cutting 30 characters from the end leaves 13 of the hash, or nine whole bytes.
  const std::vector<std::string> bad = {
      "",
      "plain text",
      "$argon2x$v=19$m=19456,t=2,p=1" + tail,
      "$scrypt$v=19$m=19456,t=2,p=1" + tail,
      "$argon2id$v=18$m=19456,t=2,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2" + tail,
      "$argon2id$v=19$m=19456,t=2,p=1,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2,p=1,x=1" + tail,
      "$argon2id$v=19$m=019456,t=2,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2,p=1",
      good.substr(0, good.rfind('$')),                 // no hash
      good + "=",                                      // padding is not B64 of PHC
      good.substr(0, good.size() - 30),                // hash shorter than 10 bytes
      // Absurd costs from a restored file: refused before anything is allocated.
      "$argon2id$v=19$m=4194304,t=2,p=1" + tail,
      "$argon2id$v=19$m=19456,t=4000000,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2,p=255" + tail,
      "$argon2id$v=19$m=4294967295,t=4294967295,p=1" + tail,
  };
  for (const auto& s : bad) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(verify_secret("secret-pass", s)) << s;
    // The time limit would expose a verifier that tried to do the work the string asks for.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << s;
  }
  // Confirms that the password itself is right, so the refusals above come from the altered
  // strings.
  EXPECT_TRUE(verify_secret("secret-pass", good));
}

TEST(SecretHash, OurHashVerifiesWithTheArgon2Tool) {
  if (!cli_available()) GTEST_SKIP() << "argon2 command-line tool not installed";
  // A salt holding a zero byte cannot travel in argv; draw until one does not.
  std::string phc, salt;
  for (int i = 0; i < 50; ++i) {
    phc = *hash_secret("Counter 7 pass");
    salt = salt_bytes_of(phc);
    if (salt.find('\0') == std::string::npos) break;
  }
  ASSERT_EQ(salt.size(), 16u);
  // Argon2 is deterministic, so equal salt, costs and length must give the same string. These
  // arguments mirror the costs used by hash_secret and have to change with them.
  auto cli = argon2_cli("Counter 7 pass", salt, {"-id", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-e"});
  EXPECT_EQ(cli, phc);
  auto other = argon2_cli("Counter 7 pasS", salt, {"-id", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-e"});
  EXPECT_NE(other, phc);
}

TEST(SecretHash, HashesFromTheArgon2ToolVerify) {
  if (!cli_available()) GTEST_SKIP() << "argon2 command-line tool not installed";
  struct Case {
    std::vector<std::string> args;
  };
  // The rows vary variant, passes, memory, lanes, hash length and version, so verify_secret has to
  // take them from the string instead of assuming its own settings. The tool reads `-v 10` as
  // hexadecimal, which appears as v=16 in the string.
  const std::vector<Case> cases = {
      {{"-id", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-e"}},
      {{"-i", "-t", "3", "-k", "4096", "-p", "2", "-l", "24", "-e"}},
      {{"-d", "-t", "1", "-k", "1024", "-p", "1", "-l", "64", "-e"}},
      {{"-id", "-t", "2", "-k", "2048", "-p", "1", "-l", "16", "-v", "10", "-e"}},
  };
  for (const auto& c : cases) {
    auto phc = argon2_cli("4821", "shop-salt-01", c.args);
    ASSERT_FALSE(phc.empty());
    EXPECT_TRUE(verify_secret("4821", phc)) << phc;
    EXPECT_FALSE(verify_secret("4822", phc)) << phc;
  }
}

TEST(RecoveryCode, ShapeAndAlphabet) {
  const std::regex shape("[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}");
  std::string first = generate_recovery_code();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(generate_recovery_code(), shape));
  EXPECT_NE(first, generate_recovery_code());
}
