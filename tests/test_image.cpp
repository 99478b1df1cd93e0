/*
 * These tests cover the path of an uploaded image: bytes become a base64 data URL, and the decoder
 * checks shape, size and leading bytes before it hands back the type and the bytes. The URL tests
 * mostly build their input with the encoder, so both directions must agree; malformed URLs are
 * written out by hand. The base64 codec is then tested alone in its two padding modes, and last
 * comes the tagged JSON form that says whether to keep, remove or set an image.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/image.h"

namespace qalix {
namespace {

// The filler is 0x41, and a head longer than the total is cut, so a case can ask for a signature
// alone, one with data after it, or no bytes.
std::vector<std::uint8_t> bytes_of(std::string_view head, std::size_t total) {
  std::vector<std::uint8_t> b(total, 0x41);
  for (std::size_t i = 0; i < head.size() && i < total; ++i) b[i] = static_cast<std::uint8_t>(head[i]);
  return b;
}

const std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
const std::string_view kJpeg("\xFF\xD8\xFF", 3);
// The length must be given: built from the bare literal, the view would stop at the first zero
// byte and hold only "RIFF".
const std::string_view kWebp("RIFF\0\0\0\0WEBP", 12);

TEST(ImageDataUrl, TypeComesFromTheBytes) {
  struct Case {
    std::string_view head;
    std::size_t size;
    const char* claimed;
    const char* mime;  // empty: refused as invalid
  };
  // A PNG or JPEG signature is enough by itself, at 8 and 3 bytes, but WebP needs at least one
  // byte after its 12-byte head.
  const Case cases[] = {
      {kPng, 8, "image/png", "image/png"},
      {kJpeg, 3, "image/png", "image/jpeg"},  // a JPEG sent as PNG is stored as JPEG
      {kWebp, 13, "image/webp", "image/webp"},
      {kWebp, 12, "image/webp", ""},
      {"GIF89a", 20, "image/gif", ""},
      {"<svg xmlns", 20, "image/svg+xml", ""},
      {"\xFF\xD8", 2, "image/jpeg", ""},
      {"", 0, "image/png", ""},
  };
  for (const auto& c : cases) {
    const auto b = bytes_of(c.head, c.size);
    std::string url = encode_image_data_url(c.claimed, b);
    auto r = decode_image_data_url(url);
    if (*c.mime) {
      ASSERT_TRUE(r.ok()) << c.head;
      EXPECT_EQ(r->mime, c.mime);
      EXPECT_EQ(r->bytes, b);
    } else {
      ASSERT_FALSE(r.ok()) << c.head;
      EXPECT_EQ(r.error(), AppError::validation("errors.imageInvalid"));
    }
  }
}

TEST(ImageDataUrl, SizeLimit) {
  // The limit is inclusive: exactly kMaxImageBytes decoded bytes still pass.
  auto ok = decode_image_data_url(encode_image_data_url("image/png", bytes_of(kPng, kMaxImageBytes)));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->bytes.size(), kMaxImageBytes);
  // One byte more is too large even when the bytes are no image at all.
  for (auto b : {bytes_of(kPng, kMaxImageBytes + 1), bytes_of("zz", kMaxImageBytes + 1)}) {
    auto r = decode_image_data_url(encode_image_data_url("image/png", b));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::validation("errors.imageTooLarge"));
  }
  // A huge payload is refused from its length: the symbols are never read.
  std::string huge = "data:image/png;base64," + std::string(4 * 1024 * 1024, '!');
  // "!" is no base64 symbol, so a decoder that read the payload first would answer imageInvalid.
  // The imageTooLarge error proves the order of the checks.
  EXPECT_EQ(decode_image_data_url(huge).error(), AppError::validation("errors.imageTooLarge"));
}

TEST(ImageDataUrl, StrictBase64AndUrlShape) {
  const std::string good = encode_image_data_url("image/jpeg", bytes_of(kJpeg, 4));  // "/9j/QQ=="
  ASSERT_TRUE(decode_image_data_url(good).ok());
  const auto payload = good.substr(good.find(',') + 1);
  // In "QR==" the R is 17, binary 010001; only its top two bits belong to the byte, so the low
  // four must be zero, as in "QQ==".
  const char* bad[] = {
      "",
      "data",
      "image/png;base64,AAAA",
      "data:image/png,AAAA",
      "data:image/png;base64,/9j/QQ=",   // length not a multiple of four
      "data:image/png;base64,/9j/QR==",  // unused low bits set
      "data:image/png;base64,/9j/\nQQ==",
      "data:image/png;base64,/9j/QQ==QQ==",
      "data:image/png;base64,/9j-QQ==",
  };
  for (const char* b : bad) EXPECT_EQ(decode_image_data_url(b).error(), AppError::validation("errors.imageInvalid")) << b;
  // White space around the payload is accepted; the claimed type is ignored.
  EXPECT_TRUE(decode_image_data_url("data:text/plain;charset=x;base64,  " + payload + " \n").ok());
}

// The one decoder serves padded data URLs and unpadded hash strings: each
// text is read in both modes, and every accepted text encodes back to itself.
TEST(Base64, OneTextFormPerByteStringInEachMode) {
  using P = Base64Padding;
  struct Case {
    std::string_view text;
    // An empty string here means accepted as zero bytes, while nullopt means refused.
    std::optional<std::string_view> padded, unpadded;  // the bytes, or refused
  };
  // "TWE=" passes because E is 000100 and its two spare bits are zero; F is 000101, so "TWF="
  // would be a second spelling of the same bytes. A lone "T" carries 6 bits, less than one byte.
  const Case cases[] = {
      {"", "", ""},
      {"TWFu", "Man", "Man"},
      {"TWE=", "Ma", std::nullopt},
      {"TWE", std::nullopt, "Ma"},
      {"TQ==", "M", std::nullopt},
      {"TQ", std::nullopt, "M"},
      {"TR==", std::nullopt, std::nullopt},   // unused bits not zero
      {"TWF=", std::nullopt, std::nullopt},
      {"TR", std::nullopt, std::nullopt},
      {"T", std::nullopt, std::nullopt},      // no byte
      {"T===", std::nullopt, std::nullopt},
      {"TQ=A", std::nullopt, std::nullopt},   // "=" inside
      {"TQ==TWFu", std::nullopt, std::nullopt},
      {"TW-u", std::nullopt, std::nullopt},   // another alphabet
      {"TW u", std::nullopt, std::nullopt},
      {"+/+/", "\xfb\xff\xbf", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (auto [mode, want] : {std::pair{P::required, c.padded}, std::pair{P::none, c.unpadded}}) {
      const auto got = decode_base64(c.text, mode);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!got) continue;
      EXPECT_EQ(std::string(got->begin(), got->end()), std::string(*want));
      // Encoding must give back the exact input, so stored texts can be compared as strings.
      EXPECT_EQ(encode_base64(got->data(), got->size(), mode), c.text);
    }
  }
}

TEST(ImageChangeWire, TaggedUnion) {
  using wire::json;
  struct Case {
    const char* text;
    bool ok;
  };
  // Unknown extra keys are ignored, but the tag must be present and known, and "set" needs a
  // string. The URL itself is not judged here: "data:x" decodes.
  const Case cases[] = {
      {R"({"kind":"keep"})", true},
      {R"({"kind":"remove","extra":1})", true},
      {R"({"kind":"set","dataUrl":"data:x"})", true},
      {R"({"kind":"set"})", false},
      {R"({"kind":"set","dataUrl":5})", false},
      {R"({"kind":"replace"})", false},
      {R"({"dataUrl":"x"})", false},
      {R"("keep")", false},
  };
  for (const auto& c : cases) {
    ImageChange v;
    std::string err;
    EXPECT_EQ(wire::decode(json::parse(c.text), v, err), c.ok) << c.text << " " << err;
  }
  ImageChange set{ImageChange::Set{"data:abc"}};
  EXPECT_EQ(wire::to_json(set).dump(), R"({"kind":"set","dataUrl":"data:abc"})");
  EXPECT_EQ(wire::to_json(ImageChange{ImageChange::Remove{}}).dump(), R"({"kind":"remove"})");
  ImageChange back;
  std::string err;
  ASSERT_TRUE(wire::decode(wire::to_json(set), back, err));
  EXPECT_EQ(back, set);
  // The pointer is the way to ask for the URL, and it must not be null for a set.
  ASSERT_NE(back.data_url(), nullptr);
  wire::TypeCollection types;
  // Describing the type yields its name and also registers it in the collection, which is why one
  // entry is found next.
  EXPECT_EQ(types.describe<ImageChange>(), "ImageChange");
  ASSERT_EQ(types.types().size(), 1u);
  EXPECT_EQ(types.types()[0].module, "src/commands/admin");
}

}  // namespace
}  // namespace qalix
