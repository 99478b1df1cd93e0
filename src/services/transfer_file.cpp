#include "services/transfer_file.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/log.h"
#include "core/stock_marks.h"
#include "core/text.h"
#include "core/ulid.h"

namespace qalix::services::transfer_file {

namespace {

// A JSON string with only the escapes the format allows: \" \\ \b \t \n \f \r
// and \u00xx (lower-case) for the other control characters; every other byte,
// including "/", U+007F and non-ASCII, as it is.
void put_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void put_opt(std::string& out, const std::optional<std::string>& s) {
  if (s)
    put_string(out, *s);
  else
    out += "null";
}

// One writer for both forms: `pretty` gives the file layout (two spaces per
// level, one entry per line), otherwise the compact canonical text.
class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
  }
  // Starts an element (of an array) or an entry (of an object).
  void item() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void key(std::string_view k) {
    item();
    put_string(out_, k);
    out_ += pretty_ ? ": " : ":";
  }
  void empty_list() { out_ += "[]"; }
  std::string& raw() { return out_; }
  void after_value() { first_ = false; }

  std::string take() { return std::move(out_); }

 private:
  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;
  std::string out_;
};

void write_strings(Writer& w, const std::vector<std::string>& list) {
  if (list.empty()) {
    w.empty_list();
    return;
  }
  w.open('[');
  for (const auto& s : list) {
    w.item();
    put_string(w.raw(), s);
  }
  w.close(']');
}

std::string write_file(const TransferFile& f, bool pretty, std::string_view checksum) {
  Writer w(pretty);
  auto text = [&](std::string_view k, std::string_view v) {
    w.key(k);
    put_string(w.raw(), v);
  };
  auto integer = [&](std::string_view k, std::int64_t v) {
    w.key(k);
    w.raw() += std::to_string(v);
  };
  w.open('{');
  text("format", f.format);
  text("fileId", f.fileId);
  text("fromShop", f.fromShop);
  text("toBranch", f.toBranch);
  text("transferNo", f.transferNo);
  text("businessDate", f.businessDate);
  w.key("lines");
  if (f.lines.empty()) {
    w.empty_list();
  } else {
    w.open('[');
    for (const auto& l : f.lines) {
      w.item();
      w.open('{');
      text("code", l.code);
      text("barcode", l.barcode);
      text("name", l.name);
      integer("qtyMilli", l.qtyMilli);
      integer("unitCostPaisa", l.unitCostPaisa);
      text("batchNo", l.batchNo);
      w.key("mfgDate");
      put_opt(w.raw(), l.mfgDate);
      w.key("expiryDate");
      put_opt(w.raw(), l.expiryDate);
      w.key("serials");
      write_strings(w, l.serials);
      w.close('}');
    }
    w.close(']');
  }
  text("notes", f.notes);
  text("checksum", checksum);
  w.close('}');
  return w.take();
}

std::string sha256_hex(std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx.get(), data.data(), data.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

AppError file_error() { return AppError::validation("errors.transferFile"); }

// The texts a file brings keep the rule every stored text keeps: no refused
// control character anywhere; the sending shop and the file's identity,
// which the import stores, within 80 characters (a shop name's limit); every
// batch and serial number a mark the stock rule makes (core/stock_marks).
// The notes keep their own limit where they are stored.
bool file_texts_pass(const TransferFile& f) {
  const auto plain = [](std::string_view t) { return !text::has_refused_control(t); };
  const auto short_text = [&](std::string_view t) { return plain(t) && text::char_count(t) <= 80; };
  if (!short_text(f.fromShop) || !short_text(f.fileId) || !plain(f.toBranch) || !plain(f.transferNo) ||
      !plain(f.businessDate) || !plain(f.notes))
    return false;
  for (const auto& l : f.lines) {
    if (!plain(l.code) || !plain(l.barcode) || !plain(l.name) || !BatchNo::check(l.batchNo).ok() ||
        (l.mfgDate && !plain(*l.mfgDate)) || (l.expiryDate && !plain(*l.expiryDate)))
      return false;
    for (const auto& s : l.serials)
      if (!Serial::check(s).ok()) return false;
  }
  return true;
}

}  // namespace

std::string render_transfer_file(const TransferFile& file) { return write_file(file, true, file.checksum); }

std::string canonical_transfer_text(const TransferFile& file) { return write_file(file, false, ""); }

std::string transfer_file_checksum(const TransferFile& file) { return sha256_hex(canonical_transfer_text(file)); }

namespace {

// The checks of read_transfer_file on the bytes read.
Result<TransferFile> parse_transfer_text(std::string_view bytes) {
  if (bytes.size() > kMaxFileBytes) return file_error();
  // The JSON reader would skip a byte-order mark; the format has none.
  if (bytes.starts_with("\xEF\xBB\xBF")) return file_error();
  wire::json doc;
  std::string err;
  if (!wire::parse_json(bytes, doc, err) || !doc.is_object()) return file_error();
  // Lines are objects too (the record reader would also take arrays).
  if (auto it = doc.find("lines"); it != doc.end() && it->is_array())
    for (const auto& l : *it)
      if (!l.is_object()) return file_error();
  TransferFile file;
  if (!wire::decode(doc, file, err)) return file_error();
  if (file.format != kFormatTag) return file_error();
  if (transfer_file_checksum(file) != file.checksum) return AppError::validation("errors.transferChecksum");
  if (!file_texts_pass(file)) return file_error();
  return file;
}

}  // namespace

Result<TransferFile> read_transfer_file(const ReadSource& source) {
  // A temporary file of this program (an export stopped before its rename)
  // never gets here: the ReadSource rule refuses its name.
  return parse_transfer_text(QX_TRY(source.read_all()));
}

namespace {

std::mutex g_rename_mu;
RenameFn g_rename;

RenameFn rename_for_testing() {
  std::lock_guard l(g_rename_mu);
  return g_rename;
}

}  // namespace

Result<ExportFile> write_beside(const ExportFolder& folder, const std::string& bytes) {
  auto temp = folder.begin_file();
  Status written = temp ? temp->write(bytes) : Status(temp.error());
  // A target the rename could not replace is found here, before the caller
  // commits the transfer.
  if (written) written = temp->finish();
  if (written) written = temp->check_placeable();
  if (!written) {
    log::warn("zuq_lib", "branch transfer file " + (folder.path() / folder.file_name()).string() +
                             " not written: " + written.error().text());
    return AppError::validation("errors.exportFailed");
  }
  return std::move(temp).value();
}

Status move_into_place(ExportFile& temp) {
  Status moved;
  if (const RenameFn fn = rename_for_testing()) {
    if (const std::error_code ec = fn(temp.temp_path(), temp.final_path())) {
      temp.discard();
      moved = AppError::io(ec.message());
    } else {
      temp.keep();
    }
  } else {
    moved = temp.place();
  }
  if (!moved) {
    log::error("zuq_lib", "branch transfer file " + temp.final_path().string() +
                              " not moved into place: " + moved.error().text());
    return AppError::validation("errors.exportFailed");
  }
  return {};
}

void set_transfer_rename_for_testing(RenameFn fn) {
  std::lock_guard l(g_rename_mu);
  g_rename = std::move(fn);
}

}  // namespace qalix::services::transfer_file
