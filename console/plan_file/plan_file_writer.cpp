#include "console/plan_file/plan_file_writer.h"

#include "console/stop.h"

namespace versewright {

namespace {

using step = plan_file_ops::step;
using kind = plan_file_ops::kind;

program_stop failed(const plan_file_ops& ops, int status, const std::string& what, int error) {
  return runtime_error_stop(status, what, std::string_view(ops.describe(error)));
}

program_stop failed_write(const plan_file_ops& ops, const std::string& name, int error) {
  return failed(ops, exit_write_failed, "cannot write " + name, error);
}

// The refusal a create-or-truncate would have met at once, over an old plan
// this user may not write. The write and the check before the questions ask
// it alike, so both stop with the same words.
void refuse_if_not_writable(plan_file_ops& ops, const plan_file_ops::existing& old, const std::string& name) {
  if (old.what != kind::sole_regular) return;
  if (const int error = ops.write_refused(name); error != 0) {
    throw failed(ops, error, "cannot create " + name, error);
  }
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
  // Between the first byte and the cut the file holds the new plan followed by
  // the old one's tail; no signal may end the program there.
  ops.hold_signals();
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    ops.release_signals();
    throw failed_write(ops, name, error);
  }
  // The old plan may have been longer.
  if (const int error = ops.truncate(text.size()); error != 0) {
    ops.close();
    ops.release_signals();
    throw failed_write(ops, name, error);
  }
  ops.release_signals();
  if (const int error = ops.sync(); error != 0) {
    ops.close();
    throw failed_write(ops, name, error);
  }
  if (const int error = ops.close(); error != 0) {
    throw failed(ops, exit_write_failed, "cannot close " + name, error);
  }
}

// After a failure on the way to a replace: the temporary file goes, and the
// stop says so when it will not (it holds a plan, or part of one, under a name
// nothing else will remove).
[[noreturn]] void give_up(plan_file_ops& ops, const std::string& temporary, const program_stop& stop) {
  if (const int error = ops.remove(temporary); error != 0) {
    throw program_stop(stop.status(),
                       std::string(stop.what()) + "; " + temporary + " is left behind: " + ops.describe(error),
                       stop.stream());
  }
  throw stop;
}

// How a replace ended when it did not stop the program: the plan is in place, or
// the system refused this user a step and the plan is to be written in place.
enum class outcome { done, refused };

// A refused step leaves the plan to be written in place, once the temporary
// file is gone; one that will not go stops the program here, with the old plan
// as it was.
outcome refused_after(plan_file_ops& ops, const std::string& temporary) {
  if (const int error = ops.remove(temporary); error != 0) {
    throw failed(ops, error, "cannot remove " + temporary, error);
  }
  return outcome::refused;
}

// The old file stays whatever happens here: everything goes to the temporary
// file, which is removed again on any failure.
outcome replace(plan_file_ops& ops, const plan_file_ops::existing& old, const std::string& name,
                const std::string& temporary, std::string_view text) {
  if (const int error = ops.take_over(old); error != 0) {
    ops.close();
    if (ops.refused(step::take_over, error)) return refused_after(ops, temporary);
    give_up(ops, temporary, failed(ops, error, "cannot create " + name, error));
  }
  if (const int error = ops.write(text); error != 0) {
    ops.close();
    give_up(ops, temporary, failed_write(ops, name, error));
  }
  if (const int error = ops.sync(); error != 0) {
    ops.close();
    give_up(ops, temporary, failed_write(ops, name, error));
  }
  if (const int error = ops.close(); error != 0) {
    give_up(ops, temporary, failed(ops, exit_write_failed, "cannot close " + name, error));
  }
  if (const int error = ops.rename(temporary, name); error != 0) {
    if (ops.refused(step::rename, error)) return refused_after(ops, temporary);
    give_up(ops, temporary, failed(ops, error, "cannot replace " + name, error));
  }
  ops.sync_directory(name);
  return outcome::done;
}

}  // namespace

void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text) {
  const plan_file_ops::existing old = ops.look(name);
  // A rename needs only the directory's permission; the file's own say whether
  // this user may overwrite it, as the create-or-truncate asked.
  refuse_if_not_writable(ops, old, name);
  if (old.what == kind::something_else || old.names_fixed) {
    write_in_place(ops, name, text);
    return;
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
  // Refused: a replacement this user cannot give the old owner or attributes,
  // or may not put there, would take the plan from its owner or fail; writing
  // it in place is what the create-or-truncate did.
  if (replace(ops, old, name, temporary, text) == outcome::refused) write_in_place(ops, name, text);
}

void check_plan_file(plan_file_ops& ops, const std::string& name) {
  const plan_file_ops::existing old = ops.look(name);
  refuse_if_not_writable(ops, old, name);
  // A missing plan is made by a create, in place or as a temporary file: where
  // the directory is sure to refuse it, both end with this report.
  if (old.what == kind::missing) {
    if (const int error = ops.create_refused(name); error != 0) {
      throw failed(ops, error, "cannot create " + name, error);
    }
  }
}

}  // namespace versewright
