#include "console/plan_file_writer.h"

#include "console/stop.h"

namespace versewright {

namespace {

program_stop failed(const plan_file_ops& ops, int status, const std::string& what, int error) {
  return runtime_error_stop(status, what, std::string_view(ops.describe(error)));
}

// The old file stays whatever happens here: everything goes to the temporary
// file, which is removed again on any failure.
void replace(plan_file_ops& ops, const std::string& name, const std::string& temporary, std::string_view text) {
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    ops.remove(temporary);
    throw failed(ops, exit_write_failed, "cannot write " + name, error);
  }
  if (const int error = ops.sync(); error != 0) {
    ops.close();
    ops.remove(temporary);
    throw failed(ops, exit_write_failed, "cannot write " + name, error);
  }
  if (const int error = ops.close(); error != 0) {
    ops.remove(temporary);
    throw failed(ops, exit_write_failed, "cannot close " + name, error);
  }
  if (const int error = ops.rename(temporary, name); error != 0) {
    ops.remove(temporary);
    throw failed(ops, error, "cannot replace " + name, error);
  }
}

void write_in_place(plan_file_ops& ops, const std::string& name, std::string_view text) {
  if (const int error = ops.open_in_place(name); error != 0) {
    throw failed(ops, error, "cannot create " + name, error);
  }
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    throw failed(ops, exit_write_failed, "cannot write " + name, error);
  }
  if (const int error = ops.close(); error != 0) {
    throw failed(ops, exit_write_failed, "cannot close " + name, error);
  }
}

}  // namespace

void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text) {
  const plan_file_ops::existing old = ops.look(name);
  if (old.what == plan_file_ops::kind::something_else) {
    write_in_place(ops, name, text);
    return;
  }
  std::string temporary;
  const int error = ops.create_temporary(name, old.permissions, temporary);
  if (error != 0 && ops.refuses_new_files(error)) {
    // A directory we may not add a file to can still hold a plan file we may
    // write: that is how it worked before, so it keeps working.
    write_in_place(ops, name, text);
    return;
  }
  if (error != 0) throw failed(ops, error, "cannot create " + name, error);
  replace(ops, name, temporary, text);
}

}  // namespace versewright
