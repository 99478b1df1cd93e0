// The names of files this program writes before they are whole.
//
// A file a writer of a named file (ExportTarget) is still writing is
// "<final name>.qalix-tmp-<ULID>" in the folder of its final name, and a new
// folder being filled the same. The infix is this program's own mark: a
// person's "thesis.docx.tmp-01HZZ…" is never taken for one of ours, so the
// writers remove only what carries the mark (see ExportFolder). Earlier
// versions of the program wrote "<final name>.tmp-<ULID>": such a name is
// still refused by every reader, and still put in place when a recorded
// export names it, but never removed by a sweep, since anyone may have made
// it.
//
// A copy of a database (the backup writer) passes through "<final>.db.tmp".
//
// None of these is ever a whole file: every reading door (ReadSource) refuses
// them.
#pragma once

#include <string>
#include <string_view>

namespace qalix {

// A new temporary name for `final_name`, with this program's mark.
std::string new_export_temp_name(std::string_view final_name);

// True when `name` is a temporary name with this program's mark: some final
// name, then ".qalix-tmp-" and a ULID.
bool is_export_temp_name(std::string_view name);

// True when `temp` is the temporary name of `final_name`'s own file, with
// this program's mark or in the earlier form (a name an export recorded).
bool is_export_temp_of(std::string_view temp, std::string_view final_name);

// True when `name` is a name this program gives a file before it is whole:
// its marked temporary names, the earlier ".tmp-<ULID>" form, and the backup
// writer's "….db.tmp" (with its "-journal", "-wal" and "-shm"). No reader
// takes such a file.
bool is_unfinished_name(std::string_view name);

}  // namespace qalix
