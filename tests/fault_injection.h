// Test-only I/O faults: the Nth file write of SQLite's unix layer (every
// database, journal and backup file the program writes goes through it)
// fails as a failing disk or a full one would. The hook swaps the layer's
// write calls through SQLite's own system-call table, so it exists only in
// the test program; the program itself never carries it. On request, the
// files the program writes itself with write(2) (an export, a transfer
// file) take part too: the test program defines write(2) over the C
// library's, and it counts a write to a regular file only while armed so.
//
//   fault::arm(3, fault::Failure::disk_full, /*sticky=*/false);
//   auto r = h.call("save_invoice", ...);   // the third write fails with ENOSPC
//   fault::disarm();
//   if (!fault::fired()) { ... the call made fewer than 3 writes ... }
#pragma once

namespace qalix::test::fault {

enum class Failure {
  io_error,   // EIO: SQLite answers SQLITE_IOERR_WRITE
  disk_full,  // ENOSPC: SQLite answers SQLITE_FULL
};

// From now on, counts every write and positioned write (and, for an I/O
// error, truncation: a full disk does not refuse one); the `nth` (1-based)
// fails with `failure`, and with `sticky` every later one too until
// disarm(). With `program_files`, the program's own writes to regular
// files are counted among them, in the order they happen (the test's own
// files must then be written before arming). Installs the hook on first use.
void arm(long nth, Failure failure, bool sticky, bool program_files = false);
// Lets every write through again (counting stops).
void disarm();
// The writes counted since the last arm().
long writes_seen();
// True when a write was failed since the last arm().
bool fired();
// True when the first write failed since the last arm() was one of the
// program's own (not SQLite's).
bool fired_on_program_file();

}  // namespace qalix::test::fault
