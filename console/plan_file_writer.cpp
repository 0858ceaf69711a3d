#include "console/plan_file_writer.h"

#include "console/stop.h"

namespace versewright {

namespace {

using step = plan_file_ops::step;

program_stop failed(const plan_file_ops& ops, int status, const std::string& what, int error) {
  return runtime_error_stop(status, what, std::string_view(ops.describe(error)));
}

program_stop failed_write(const plan_file_ops& ops, const std::string& name, int error) {
  return failed(ops, exit_write_failed, "cannot write " + name, error);
}

// Nothing is cut before the whole text is safely on its way: with the room
// reserved first, only the device itself failing can stop the write halfway.
void write_in_place(plan_file_ops& ops, const std::string& name, std::string_view text) {
  if (const int error = ops.open_in_place(name); error != 0) {
    throw failed(ops, error, "cannot create " + name, error);
  }
  if (const int error = ops.reserve(text.size()); error != 0 && !ops.cannot_reserve(error)) {
    ops.close();
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    throw failed_write(ops, name, error);
  }
  // The old plan may have been longer.
  if (const int error = ops.truncate(text.size()); error != 0) {
    ops.close();
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.sync(); error != 0) {
    ops.close();
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.close(); error != 0) {
    throw failed(ops, exit_write_failed, "cannot close " + name, error);
  }
}

// How a replace ended when it did not stop the program: the plan is in place, or
// the system refused this user a step and the plan is to be written in place.
enum class outcome { done, refused };

// The old file stays whatever happens here: everything goes to the temporary
// file, which is removed again on any failure.
outcome replace(plan_file_ops& ops, const plan_file_ops::existing& old, const std::string& name,
                const std::string& temporary, std::string_view text) {
  if (const int error = ops.take_over(old); error != 0) {
    ops.close();
    ops.remove(temporary);
    if (ops.refused(step::take_over, error)) return outcome::refused;
    throw failed(ops, error, "cannot create " + name, error);
  }
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    ops.remove(temporary);
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.sync(); error != 0) {
    ops.close();
    ops.remove(temporary);
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.close(); error != 0) {
    ops.remove(temporary);
    throw failed(ops, exit_write_failed, "cannot close " + name, error);
  }
  if (const int error = ops.rename(temporary, name); error != 0) {
    ops.remove(temporary);
    if (ops.refused(step::rename, error)) return outcome::refused;
    throw failed(ops, error, "cannot replace " + name, error);
  }
  ops.sync_directory(name);
  return outcome::done;
}

}  // namespace

void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text) {
  const plan_file_ops::existing old = ops.look(name);
  if (old.what == plan_file_ops::kind::something_else) {
    write_in_place(ops, name, text);
    return;
  }
  // A rename needs only the directory's permission; the file's own say whether
  // this user may overwrite it, as the create-or-truncate asked.
  if (old.what == plan_file_ops::kind::sole_regular) {
    if (const int error = ops.write_refused(name); error != 0) {
      throw failed(ops, error, "cannot create " + name, error);
    }
  }
  std::string temporary;
  if (const int error = ops.create_temporary(name, temporary); error != 0) {
    // A directory we may not add a file to can still hold a plan file we may
    // write.
    if (ops.refused(step::create_temporary, error)) {
      write_in_place(ops, name, text);
      return;
    }
    throw failed(ops, error, "cannot create " + name, error);
  }
  // Refused: a replacement this user cannot give the old owner, or may not put
  // there, would take the plan from its owner or fail; writing it in place is
  // what the create-or-truncate did.
  if (replace(ops, old, name, temporary, text) == outcome::refused) write_in_place(ops, name, text);
}

}  // namespace versewright
