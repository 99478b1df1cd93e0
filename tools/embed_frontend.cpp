// Build tool: compresses every file of the front end's build output with
// Brotli and writes a C++ source holding them as the table
// qalix::frontend_files::files() ({name relative to the folder, bytes, size}).
//
//   qalix_embed_frontend OUT.cpp DIST_DIR   the real front end
//   qalix_embed_frontend OUT.cpp            a minimal built-in page, for
//                                           builds without the front end
//
// The output is only rewritten when it changes, so an unchanged front end
// does not recompile the program.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Shown when the program is built without the front end (the sanitizer
// build). No inline script or style: the page runs under the same policy.
constexpr const char* kFallbackPage =
    "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\" />\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n<title>Qalix</title>\n"
    "<script type=\"module\" crossorigin src=\"/assets/fallback.js\"></script>\n</head>\n"
    "<body>\n<div id=\"root\">Qalix: this build carries no front end.</div>\n</body>\n</html>\n";

// Asks the back end for its status once, so the window's command channel
// can be seen working even without the real front end.
constexpr const char* kFallbackScript =
    "const root = document.getElementById('root');\n"
    "if (location.protocol === 'qalix:') {\n"
    "  fetch('ipc://localhost/app_status', { method: 'POST', body: '{}' })\n"
    "    .then(async (r) => { root.textContent += (r.ok ? ' Back end answered: ' : ' Back end refused: ') + (await r.text()); })\n"
    "    .catch((e) => { root.textContent += ' Back end unreachable: ' + e; });\n"
    "}\n";

std::string compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::cerr << "brotli compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) {
    std::cerr << "cannot read " << p << "\n";
    std::exit(1);
  }
  return s.str();
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: qalix_embed_frontend OUT.cpp [DIST_DIR]\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files;  // name, plain bytes
  if (argc >= 3) {
    fs::path dist = argv[2];
    if (!fs::exists(dist / "index.html")) {
      std::cerr << "no index.html in " << dist << ": the front end did not build\n";
      return 1;
    }
    for (const auto& e : fs::recursive_directory_iterator(dist))
      if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), dist).generic_string(), read_file(e.path()));
  } else {
    files.emplace_back("index.html", kFallbackPage);
    files.emplace_back("assets/fallback.js", kFallbackScript);
  }
  std::sort(files.begin(), files.end());

  std::ostringstream code;
  code << "// Generated at build time from the front end's build output. Do not edit.\n"
          "#include \"core/embedded.h\"\n\nnamespace qalix::frontend_files {\nnamespace {\n";
  std::ostringstream table;
  std::size_t plain_total = 0, packed_total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string packed = compress(files[i].second);
    plain_total += files[i].second.size();
    packed_total += packed.size();
    code << "const unsigned char d" << i << "[] = {";
    for (std::size_t j = 0; j < packed.size(); ++j) {
      if (j % 24 == 0) code << "\n";
      code << static_cast<unsigned>(static_cast<unsigned char>(packed[j])) << ',';
    }
    code << "0};\n";
    table << "  {" << quote(files[i].first) << ", d" << i << ", " << packed.size() << "},\n";
  }
  code << "const ::qalix::EmbeddedFile kTable[] = {\n" << table.str() << "  {nullptr, nullptr, 0}};\n}  // namespace\n\n"
       << "const ::qalix::EmbeddedFile* files() { return kTable; }\n\n}  // namespace qalix::frontend_files\n";

  const fs::path out = argv[1];
  const std::string text = code.str();
  if (!fs::exists(out) || read_file(out) != text) {
    fs::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary) << text;
  }
  std::printf("embedded %zu front-end files: %zu bytes, %zu compressed\n", files.size(), plain_total, packed_total);
  return 0;
}
