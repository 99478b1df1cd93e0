// Images as they travel to and from the front end: data URLs, decoded
// strictly, at most 512 KiB, typed by their bytes (PNG, JPEG, WebP), never by
// what the URL claims.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/wire.h"

namespace qalix {

inline constexpr std::size_t kMaxImageBytes = 524288;

struct Image {
  std::vector<std::uint8_t> bytes;
  std::string mime;  // "image/png", "image/jpeg" or "image/webp"
  bool operator==(const Image&) const = default;
};

// Decodes "data:<anything>;base64,<payload>" (payload trimmed of white space
// at both ends, then strict standard base64 with padding). Validation
// "errors.imageInvalid" for a malformed URL, bad base64 or bytes that are not
// PNG/JPEG/WebP; "errors.imageTooLarge" above kMaxImageBytes (tested before
// the type, and refused from the payload length before decoding).
Result<Image> decode_image_data_url(std::string_view text);

// "data:" + mime + ";base64," + padded standard base64 of the bytes.
std::string encode_image_data_url(std::string_view mime, const std::vector<std::uint8_t>& bytes);

// The media type the bytes carry, or empty when they are none of the three.
std::string sniff_image_type(const std::vector<std::uint8_t>& bytes);

// What to do with a stored image: JSON {"kind":"keep"}, {"kind":"remove"} or
// {"kind":"set","dataUrl":"data:..."}. Anything else refuses the argument.
struct ImageChange {
  struct Keep {
    bool operator==(const Keep&) const = default;
  };
  struct Remove {
    bool operator==(const Remove&) const = default;
  };
  struct Set {
    std::string dataUrl;
    bool operator==(const Set&) const = default;
  };
  std::variant<Keep, Remove, Set> change;

  bool is_keep() const { return std::holds_alternative<Keep>(change); }
  bool is_remove() const { return std::holds_alternative<Remove>(change); }
  // The data URL of a "set"; nullptr otherwise.
  const std::string* data_url() const {
    auto* s = std::get_if<Set>(&change);
    return s ? &s->dataUrl : nullptr;
  }
  bool operator==(const ImageChange&) const = default;
};

// Wire customisation (see core/wire.h).
inline constexpr std::string_view qx_custom_name(const ImageChange*) { return "ImageChange"; }
void qx_encode(wire::json& out, const ImageChange& v);
bool qx_decode(const wire::json& in, ImageChange& out, std::string& err, const std::string& path);
void qx_describe(wire::TypeCollection& types, const ImageChange*);

// The reader of an ImageChange from a command's JSON argument.
Result<ImageChange> deserialize_image_change(const wire::json& in);

}  // namespace qalix
