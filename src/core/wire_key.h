// The right to the text of a named text (core/wire.h NamedText) whose rule
// keeps it to itself, as a file named for reading (core/read_path.h): only
// the wire's readers and writers hold it, to send the text back as it came.
#pragma once

namespace qalix::wire {

namespace detail {
struct NamedTextWriter;
}

class NamedTextKey {
  constexpr NamedTextKey() = default;
  friend struct detail::NamedTextWriter;
};

}  // namespace qalix::wire
