// qalix_bindgen: writes the front end's typed view of the command interface.
//
//   qalix_bindgen <output .ts file>
//
// Walks the program's command list (the same list the router serves) and
// writes one TypeScript type per record and enum the commands reach, and
// makeCommandBindings(invoke): one method per command, named in lower camel
// case, taking the arguments positionally and sending them as the camel-case
// argument object. Each method resolves to the command's result and rejects
// as the channel it is given rejects (the page's channel throws a
// CommandError for a refused command). The file is rewritten only when its content changes, so an unchanged interface
// does not rebuild the front end.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "commands/registry/bindings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qalix_bindgen <output .ts file>\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::string conflict;
  const std::string text = qalix::commands::registry::generate_interface_bindings(
      qalix::commands::registry::command_list(), qalix::commands::registry::interface_commands(), &conflict);
  if (text.empty()) {
    std::cerr << "qalix_bindgen: a type name is claimed by two types: " << conflict << "\n";
    return 1;
  }
  {
    std::ifstream in(out, std::ios::binary);
    std::stringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == text) return 0;
  }
  std::error_code ec;
  std::filesystem::create_directories(out.parent_path(), ec);
  const auto tmp = out.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) {
      std::cerr << "qalix_bindgen: cannot write " << tmp << "\n";
      return 1;
    }
  }
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "qalix_bindgen: cannot write " << out << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
