// The receipt verification code and its QR symbol, without a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/ulid.h"
#include "services/receipt.h"

namespace qalix::test {
namespace {

using services::receipt::build_receipt_code;
using services::receipt::qr_svg;
using services::receipt::read_receipt_code;
using services::receipt::sign_receipt_message;

// Checks that a receipt's code can be signed, read back, drawn as a QR symbol and scanned. The
// signature is first pinned to known values; later tests then rely on sign_receipt_message to work
// out expected codes and to sign unusual totals for the reader. The drawing is checked twice, once
// as SVG text and once by rendering and scanning it with outside programs. The tests share no
// state, and only the scan writes to the disk.
TEST(ReceiptCode, SignatureIsTheStartOfTheHmacSha256) {
  struct Case {
    std::string key, message, signature;
  };
  // The first ten hex digits of the published HMAC-SHA256 test vectors, and
  // of the empty key and message.
  const Case cases[] = {
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf"},
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", "60e431591e"},
      {"", "", "b613679a08"},
  };
  for (const auto& c : cases) EXPECT_EQ(sign_receipt_message(c.key, c.message), c.signature) << c.message;
}

TEST(ReceiptCode, CodeCarriesNumberDateAndTotalThenTheSignature) {
  const std::string key = "01JF0000000000000000000000";
  struct Case {
    std::string no, date;
    std::int64_t total;
    std::string message;
  };
  const Case cases[] = {
      {"INV-00042", "2026-12-13", 150000, "ZUQ1|INV-00042|2026-12-13|150000"},
      {"INV-1", "2026-01-01", 0, "ZUQ1|INV-1|2026-01-01|0"},
      {"INV-2", "2026-01-01", -2500, "ZUQ1|INV-2|2026-01-01|-2500"},
  };
  for (const auto& c : cases) {
    const std::string code = build_receipt_code(key, c.no, c.date, c.total);
    // The message is a literal in each case, so the order of the fields and the bars between them
    // are checked independently of the builder.
    EXPECT_EQ(code, c.message + "|" + sign_receipt_message(key, c.message));
    auto read = read_receipt_code(key, code);
    ASSERT_TRUE(read) << code;
    EXPECT_EQ(read->invoice_no, c.no);
    EXPECT_EQ(read->business_date, c.date);
    EXPECT_EQ(read->total_paisa, c.total);
  }
}

// The reader accepts white space around the code and a signature in capitals, but the prefix must
// keep its case. A changed field, an extra field, a signature of 9 or 11 digits, or one made with
// another key gives no value.
TEST(ReceiptCode, OnlyTheUnchangedCodeOfThisShopReads) {
  const std::string key = "01JF0000000000000000000000";
  const std::string code = build_receipt_code(key, "INV-00042", "2026-12-13", 150000);
  // The signature is what follows the last bar; the cases below reuse it with altered fields, so
  // it no longer matches their message.
  const std::string sig = code.substr(code.rfind('|') + 1);
  std::string upper = sig;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    std::string code;
    bool genuine;
  };
  const Case cases[] = {
      {code, true},
      {"  " + code + "\n", true},
      {"ZUQ1|INV-00042|2026-12-13|150000|" + upper, true},
      {"zuq1|INV-00042|2026-12-13|150000|" + sig, false},
      {"ZUQ1|INV-00043|2026-12-13|150000|" + sig, false},
      {"ZUQ1|INV-00042|2026-12-14|150000|" + sig, false},
      {"ZUQ1|INV-00042|2026-12-13|150001|" + sig, false},
      // The same total written another way is another message.
      {"ZUQ1|INV-00042|2026-12-13|+150000|" + sig, false},
      {"ZUQ1|INV-00042|2026-12-13|0150000|" + sig, false},
      {"ZUQ1|INV-00042|2026-12-13|150000|" + sig.substr(0, 9), false},
      {"ZUQ1|INV-00042|2026-12-13|150000|" + sig + "0", false},
      {"ZUQ1|INV-00042|2026-12-13|150000", false},
      {"ZUQ1|X|INV-00042|2026-12-13|150000|" + sig, false},
      {"no bars at all", false},
      {"", false},
      {build_receipt_code("another shop", "INV-00042", "2026-12-13", 150000), false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_receipt_code(key, c.code).has_value(), c.genuine) << c.code;
}

TEST(ReceiptCode, SignedTotalsMustBeWholeSixtyFourBitNumbers) {
  const std::string key = "k";
  // Signs whatever text it is given, so the signature matches in every case and only the reading
  // of the total can refuse the code.
  auto signed_code = [&](const std::string& total) {
    const std::string message = "ZUQ1|INV-1|2026-12-13|" + total;
    return message + "|" + sign_receipt_message(key, message);
  };
  struct Case {
    std::string total;
    std::optional<std::int64_t> read;
  };
  // The first two totals are the ends of the 64-bit range and must read; 9223372036854775808 is
  // one above the top and must be refused, not wrapped. A leading plus is read here because it was
  // part of the signed text.
  const Case cases[] = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"+7", 7},
      {"9223372036854775808", {}},        {"1 2", {}},                        {"", {}},
      {"-", {}},                          {"0x10", {}},                       {"1.5", {}},
  };
  for (const auto& c : cases) {
    auto read = read_receipt_code(key, signed_code(c.total));
    // Stops the test on a mismatch, so below a value in read means there is one in c.read too.
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.total;
    if (read) {
      EXPECT_EQ(read->total_paisa, *c.read);
    }
  }
}

TEST(ReceiptQr, SvgIsTheSymbolWithoutQuietZoneAtTheFixedScale) {
  const std::string text = "ZUQ1|INV-00042|2026-12-13|150000|0123456789";
  const std::string svg = qr_svg(text);
  EXPECT_TRUE(svg.starts_with(R"(<?xml version="1.0" standalone="yes"?><svg xmlns="http://www.w3.org/2000/svg")"))
      << svg.substr(0, 120);
  // n modules of s = ⌈120 / (n + 8)⌉ pixels, n = 17 + 4 × version.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(width="(\d+)" height="(\d+)")re")));
  const int size = std::stoi(m[1]);
  int n = 0, s = 0;
  // Finds the version by trying each one, since the size does not grow steadily with it: version 3
  // has 29 modules of 4 pixels, 116 in all, while version 4 has 33 of 3, only 99. If no version
  // fits, n stays 0 and the assertion below fails.
  for (int v = 1; v <= 40 && !n; ++v) {
    const int nn = 17 + 4 * v, ss = std::max(1, (120 + nn + 8 - 1) / (nn + 8));
    if (nn * ss == size) n = nn, s = ss;
  }
  ASSERT_GT(n, 0) << size;
  EXPECT_LE(n, 33);  // 44 bytes fit version 4 at level M
  const std::string px = std::to_string(size), sp = std::to_string(s);
  EXPECT_NE(svg.find("viewBox=\"0 0 " + px + " " + px + "\" shape-rendering=\"crispEdges\""), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"" + px + "\" height=\"" + px + "\" fill=\"#fff\"/>"),
            std::string::npos);
  // The top-left finder pattern starts at the picture's corner: its first
  // row is seven dark modules.
  std::string first_row = "<path fill=\"#000\" d=\"";
  // Each dark module is a closed square of its own: with s = 3 the path runs M0,0h3v3H0V0, then
  // M3,0h3v3H3V0, up to x = 18.
  for (int x = 0; x < 7; ++x) {
    const std::string left = std::to_string(x * s);
    first_row += "M" + left + ",0h" + sp + "v" + sp + "H" + left + "V0";
  }
  EXPECT_NE(svg.find(first_row), std::string::npos) << svg.substr(0, 400);
  EXPECT_EQ(qr_svg(text), svg);
  // More than version 40 holds at level M.
  EXPECT_EQ(qr_svg(std::string(2400, 'x')), "");
}

// std::system passes the line to the shell, where command -v exits with 0 when it finds the name;
// its output is thrown away.
bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What zbarimg reads from the SVG drawn by rsvg-convert on white paper (the
// paper is the quiet zone the symbol leaves out).
std::string scan_qr(const std::string& svg) {
  const auto dir = std::filesystem::temp_directory_path() / ("qalix-qr-" + new_ulid());
  std::filesystem::create_directories(dir);
  // Put the symbol on a page with a margin of white around it.
  const std::regex size_re(R"re(width="(\d+)")re");
  std::smatch m;
  // Needs a drawn symbol: for the empty string that qr_svg gives when a text is too long, nothing
  // matches and std::stoi throws.
  std::regex_search(svg, m, size_re);
  const int size = std::stoi(m[1]);
  // Leaves 32 pixels on each side, matching the translate(32,32) below; a symbol of 99 pixels gets
  // a page of 163.
  const int page = size + 64;
  // Drops the XML declaration, which may stand only at the start of a document and would make the
  // page invalid once nested in it.
  std::string body = svg.substr(svg.find("<svg"));
  const std::string page_svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + std::to_string(page) +
                               R"(" height=")" + std::to_string(page) + R"("><rect width="100%" height="100%" )"
                               R"svg(fill="#fff"/><g transform="translate(32,32)">)svg" + body + "</g></svg>";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // rsvg-convert opens it.
  std::ofstream(dir / "qr.svg") << page_svg;
  // The zoom of 3 enlarges the picture, so a module of 3 pixels becomes 9 and is easier to scan.
  // The quotes keep a temporary path with spaces in one piece.
  const std::string draw = "rsvg-convert -b white -z 3 -o '" + (dir / "qr.png").string() + "' '" +
                           (dir / "qr.svg").string() + "'";
  // Holds the stage that failed until a later one replaces it, so a failed comparison in the test
  // shows whether rendering or decoding went wrong.
  std::string got = "<render failed>";
  if (std::system(draw.c_str()) == 0) {
    const std::string read = "zbarimg --quiet --raw '" + (dir / "qr.png").string() + "' > '" +
                             (dir / "out.txt").string() + "' 2>/dev/null";
    got = "<not decoded>";
    if (std::system(read.c_str()) == 0) {
      std::ifstream in(dir / "out.txt");
      std::stringstream ss;
      ss << in.rdbuf();
      got = ss.str();
      // zbarimg ends the text of a symbol with a line break that is not part of the code; only
      // that one is taken off, so the comparison stays exact.
      if (!got.empty() && got.back() == '\n') got.pop_back();
    }
  }
  std::filesystem::remove_all(dir);
  return got;
}

TEST(ReceiptQr, ScannedSymbolGivesTheCodeThatVerifies) {
  if (!have_tool("rsvg-convert") || !have_tool("zbarimg"))
    GTEST_SKIP() << "rsvg-convert or zbarimg is not installed (scripts/deps.sh installs librsvg2-bin and zbar-tools)";
  const std::string key = "01JF0000000000000000000000";
  for (const auto& [no, total] : std::vector<std::pair<std::string, std::int64_t>>{
           {"INV-00042", 150000}, {"SHOP-2612-000123", -999}, {"INV-1", 0}}) {
    const std::string code = build_receipt_code(key, no, "2026-12-13", total);
    const std::string scanned = scan_qr(qr_svg(code));
    // The reader ignores white space around a code, so this exact comparison catches differences
    // that the check after it would let pass.
    EXPECT_EQ(scanned, code);
    EXPECT_TRUE(read_receipt_code(key, scanned)) << scanned;
  }
}

}  // namespace
}  // namespace qalix::test
