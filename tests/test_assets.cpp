// How a request of the window's page finds its file in the compressed table.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

#include "core/web_assets.h"

namespace qalix {
namespace {

using web_assets::serve;

// The size goes in as the buffer's capacity and comes back as the bytes written, hence the resize.
// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::string brotli(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The fixed seed gives the same bytes on every run, so the size comparison that depends on them
// cannot vary.
std::string random_bytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// A table laid out as the build writes it: names relative to the output
// folder, Brotli-compressed bytes, a null name at the end.
class AssetTable {
 public:
  void add(std::string name, const std::string& plain) { add_raw(std::move(name), brotli(plain)); }
  // Stores the bytes as given, which lets a test plant an entry that does not decompress.
  void add_raw(std::string name, std::string packed) {
    names_.push_back(std::move(name));
    packed_.push_back(std::move(packed));
  }
  // Rebuilds the list on each call, with pointers into names_ and packed_. A later add may move
  // those strings, so the result holds only until the next add or table() call. The null entry
  // marks the end, since the caller passes on a bare pointer without a count.
  const EmbeddedFile* table() {
    files_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i)
      files_.push_back({names_[i].c_str(), reinterpret_cast<const unsigned char*>(packed_[i].data()), packed_[i].size()});
    files_.push_back({nullptr, nullptr, 0});
    return files_.data();
  }
  std::size_t packed_size(std::size_t i) const { return packed_[i].size(); }

 private:
  std::vector<std::string> names_, packed_;
  std::vector<EmbeddedFile> files_;
};

const std::string kPage = "<!doctype html><html><head><title>Qalix</title></head><body><div id=\"root\"></div></body></html>";
const std::string kScript = "import './x.js'; export const main = () => 1;\n";

class ServeAsset : public ::testing::Test {
 protected:
  void SetUp() override {
    assets_.add("index.html", kPage);
    assets_.add("assets/index-BNK3T9z3.js", kScript);
    assets_.add("assets/index-oWbGiui7.css", "body{margin:0}");
    assets_.add("assets/my font.woff2", "font bytes");
    // A real entry outside assets/, so a path whose ".." was resolved would find it and fail the
    // traversal test instead of landing on the page by luck.
    assets_.add("secret.txt", "not for a traversal");
  }
  AssetTable assets_;
};

// A path that matches no entry gets the page, not an error, even when it looks like a file:
// /assets/missing.js answers text/html.
TEST_F(ServeAsset, RootAndEveryUnknownRouteAnswerThePageWithItsPolicyFlag) {
  for (const char* path : {"", "/", "/index.html", "index.html", "/pos", "/settings/", "/assets/missing.js"}) {
    SCOPED_TRACE(path);
    auto r = serve(assets_.table(), path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->name, "index.html");
    EXPECT_EQ(r->body, kPage);
    EXPECT_EQ(r->content_type, "text/html");
    EXPECT_TRUE(r->is_page);
  }
}

TEST_F(ServeAsset, AFileIsServedWholeWithItsTypeAndNoPolicy) {
  struct Case {
    const char* path;
    const char* name;
    const char* type;
  };
  // The query and the fragment are cut off before the lookup, and escapes are decoded, so %2F
  // works as a folder separator.
  for (const auto& c : std::initializer_list<Case>{
           {"/assets/index-BNK3T9z3.js", "assets/index-BNK3T9z3.js", "text/javascript"},
           {"/assets/index-BNK3T9z3.js?v=2", "assets/index-BNK3T9z3.js", "text/javascript"},
           {"/assets/index-oWbGiui7.css#x", "assets/index-oWbGiui7.css", "text/css"},
           {"/assets/my%20font.woff2", "assets/my font.woff2", "font/woff2"},
           {"/assets%2Findex-oWbGiui7.css", "assets/index-oWbGiui7.css", "text/css"},
       }) {
    SCOPED_TRACE(c.path);
    auto r = serve(assets_.table(), c.path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->name, c.name);
    EXPECT_EQ(r->content_type, c.type);
    EXPECT_FALSE(r->is_page);
  }
  EXPECT_EQ(serve(assets_.table(), "/assets/index-BNK3T9z3.js")->body, kScript);
}

TEST_F(ServeAsset, TraversalAndBrokenEscapesNeverLeaveTheTable) {
  // "/assets/%2e%2e%2fsecret.txt" decodes to "assets/../secret.txt", which matches no name as it
  // stands. The %00 case has a real name before the zero byte, so a comparison that stopped there
  // would wrongly serve the script.
  for (const char* path : {"/assets/../secret.txt/..", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                           "/assets/%2e%2e%2fsecret.txt", "/assets/..%2Findex-BNK3T9z3.js", "/%zz", "/assets/x%4",
                           "/assets/index-BNK3T9z3.js%00", "//etc/passwd", "/assets\\..\\secret.txt"}) {
    SCOPED_TRACE(path);
    auto r = serve(assets_.table(), path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->name, "index.html");
  }
}

TEST(ServeAssetFaults, AFileBiggerCompressedThanPlainIsServedWhole) {
  AssetTable assets;
  assets.add("index.html", kPage);
  const std::string font = random_bytes(20000);  // incompressible, like WOFF2
  assets.add("files/inter-latin-400.woff", font);
  // Guards the premise: if the bytes did compress, the test would pass without covering its case.
  // Index 1 is the second file added.
  ASSERT_GT(assets.packed_size(1), font.size());
  auto r = serve(assets.table(), "/files/inter-latin-400.woff");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body, font);
  EXPECT_EQ(r->content_type, "application/font-woff");
}

// The page is the fallback for unknown names, so without it they fail, while files that exist are
// still served. The error carries the requested path, not index.html.
TEST(ServeAssetFaults, AMissingPageOrACorruptEntryFailsWithThePath) {
  AssetTable no_page;
  no_page.add("assets/a.js", kScript);
  auto r = serve(no_page.table(), "/pos");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detail(), "asset not found: /pos");
  EXPECT_TRUE(serve(no_page.table(), "/assets/a.js").ok());

  AssetTable corrupt;
  corrupt.add("index.html", kPage);
  std::string truncated = brotli(kScript);
  truncated.resize(truncated.size() / 2);
  corrupt.add_raw("assets/a.js", truncated);
  corrupt.add_raw("assets/b.js", "not brotli at all");
  // A complete stream followed by extra bytes counts as corrupt too, not as a good file with a
  // tail.
  corrupt.add_raw("assets/c.js", brotli(kScript) + "trailing");
  // These names are in the table, so a failed decompression is reported and not hidden behind the
  // page, although index.html is there.
  for (const char* path : {"/assets/a.js", "/assets/b.js", "/assets/c.js"}) {
    auto bad = serve(corrupt.table(), path);
    ASSERT_FALSE(bad.ok()) << path;
    EXPECT_EQ(bad.error().detail(), std::string("asset not found: ") + path);
  }
}

// An empty body is a success, distinct from a missing or corrupt entry.
TEST(ServeAssetFaults, AnEmptyFileIsServedEmpty) {
  AssetTable assets;
  assets.add("index.html", kPage);
  assets.add("empty.css", "");
  auto r = serve(assets.table(), "/empty.css");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body, "");
}

TEST(PagePolicy, IsTheConfiguredTextWithNoNonce) {
  const std::string policy = web_assets::page_policy();
  EXPECT_EQ(policy.size(), 239u);
  EXPECT_EQ(policy, web_assets::kPolicy);
  EXPECT_EQ(policy.find("'nonce-"), std::string::npos);
  EXPECT_NE(policy.find("connect-src ipc: http://ipc.localhost;"), std::string::npos);
}

TEST(PagePolicy, GlobalScriptHashesJoinScriptSrcOnly) {
  const std::string_view hashes[] = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::string policy = web_assets::page_policy(hashes);
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; connect-src"), std::string::npos);
  // Each hash is 13 characters plus a space, so two add 28 and the total is 267. The exact length
  // shows that no other directive grew.
  EXPECT_EQ(policy.size(), 239u + 2 * 14);
}

TEST(RequestName, DecodesAndTrimsTheUrlPath) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // A cut-off or non-hexadecimal escape gives no name at all, which differs from an empty path,
  // whose name is the page's.
  for (const auto& c : std::initializer_list<Case>{
           {"", "index.html"},
           {"/", "index.html"},
           {"/assets/a%20b.js", "assets/a b.js"},
           {"/assets/a.js/", "assets/a.js"},
           {"/a%2", std::nullopt},
           {"/a%g0", std::nullopt},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(web_assets::request_name(c.path), c.name);
  }
}

}  // namespace
}  // namespace qalix
