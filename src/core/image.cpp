/*
 * Turns data URLs into typed image bytes and back, and carries the choice to keep, remove or set a
 * stored image over JSON. Decoding goes from cheap checks to costly ones: scheme, marker, payload
 * length, base64, then the leading bytes, which alone decide the media type. The JSON side takes a
 * set's data URL as a plain string and does not pass it to decode_image_data_url, so the caller
 * has to do that to learn whether it holds an image.
 */
#include "core/image.h"

#include "core/base64.h"
#include "core/text.h"

namespace qalix {
namespace {

bool starts_with(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view sig) {
  if (b.size() < at + sig.size()) return false;
  // The cast matters where char is signed: \x89 would otherwise compare as a negative number and
  // never equal the byte 137.
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (b[at + i] != static_cast<std::uint8_t>(sig[i])) return false;
  return true;
}

}  // namespace

std::string sniff_image_type(const std::vector<std::uint8_t>& b) {
  if (b.size() >= 8 && starts_with(b, 0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.size() >= 3 && starts_with(b, 0, "\xFF\xD8\xFF")) return "image/jpeg";
  // Bytes 4 to 7, between the two tags, are not looked at. The 12 bytes of the tags alone are not
  // enough; at least one more must follow.
  if (b.size() >= 13 && starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP")) return "image/webp";
  return {};
}

Result<Image> decode_image_data_url(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kMarker = ";base64,";
  if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme)
    return AppError::validation("errors.imageInvalid");
  // In "data:image/png;base64,AAAA" the marker is found at 14 and the payload starts at 22. The
  // type between scheme and marker is ignored.
  const auto marker = url.find(kMarker, kScheme.size());
  if (marker == std::string_view::npos) return AppError::validation("errors.imageInvalid");
  const auto payload = text::trim(url.substr(marker + kMarker.size()));
  // Whole groups of four keep the size arithmetic below exact.
  if (payload.size() % 4 != 0) return AppError::validation("errors.imageInvalid");
  // The decoded size follows from the length and the padding alone, so an
  // oversized upload is refused before any of it is decoded.
  std::size_t pad = 0;
  if (!payload.empty() && payload.back() == '=') pad = (payload.size() >= 2 && payload[payload.size() - 2] == '=') ? 2 : 1;
  // 699052 characters make 174763 groups, or 524289 bytes: one "=" brings that to the limit and
  // passes, no padding is refused.
  if (payload.size() / 4 * 3 - pad > kMaxImageBytes) return AppError::validation("errors.imageTooLarge");
  auto bytes = decode_base64(payload, Base64Padding::required);
  if (!bytes) return AppError::validation("errors.imageInvalid");
  auto mime = sniff_image_type(*bytes);
  // An empty payload passes the length checks and is refused here at the latest, since no bytes
  // match no signature.
  if (mime.empty()) return AppError::validation("errors.imageInvalid");
  return Image{std::move(*bytes), std::move(mime)};
}

std::string encode_image_data_url(std::string_view mime, const std::vector<std::uint8_t>& bytes) {
  std::string out = "data:";
  out.append(mime);
  out += ";base64,";
  out += encode_base64(bytes.data(), bytes.size(), Base64Padding::required);
  return out;
}

void qx_encode(wire::json& out, const ImageChange& v) {
  out = wire::json::object();
  if (v.is_keep()) {
    out["kind"] = "keep";
  } else if (v.is_remove()) {
    out["kind"] = "remove";
  } else {
    out["kind"] = "set";
    out["dataUrl"] = *v.data_url();
  }
}

// Assigns `out` only once the input has proved good, so a failure leaves it as it was. Keys other
// than those read are ignored.
bool qx_decode(const wire::json& in, ImageChange& out, std::string& err, const std::string& path) {
  const std::string at = path.empty() ? std::string() : " at " + path;
  if (!in.is_object()) return wire::detail::fail(err, path, "an object tagged by `kind`", in);
  auto kind = in.find("kind");
  if (kind == in.end()) {
    err = "missing field `kind`" + at;
    return false;
  }
  if (!kind->is_string()) return wire::detail::fail(err, wire::detail::join(path, "kind"), "a string", *kind);
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "keep") {
    out.change = ImageChange::Keep{};
  } else if (k == "remove") {
    out.change = ImageChange::Remove{};
  } else if (k == "set") {
    auto url = in.find("dataUrl");
    if (url == in.end()) {
      err = "missing field `dataUrl`" + at;
      return false;
    }
    ImageChange::Set s;
    if (!wire::decode(*url, s.dataUrl, err, wire::detail::join(path, "dataUrl"))) return false;
    out.change = std::move(s);
  } else {
    err = "unknown variant `" + k + "`, expected one of `keep`, `remove`, `set`" + at;
    return false;
  }
  return true;
}

// The TypeScript text is written by hand: a new kind has to be added here, in qx_encode and in
// qx_decode alike.
void qx_describe(wire::TypeCollection& types, const ImageChange*) {
  if (!types.begin("ImageChange")) return;
  types.add({"ImageChange", "src/commands/admin",
             "export type ImageChange = { kind: \"keep\" } | { kind: \"remove\" } | { kind: \"set\"; dataUrl: string };"});
}

Result<ImageChange> deserialize_image_change(const wire::json& in) {
  ImageChange out;
  std::string err;
  if (!qx_decode(in, out, err, "")) return AppError::json(err);
  return out;
}

}  // namespace qalix
