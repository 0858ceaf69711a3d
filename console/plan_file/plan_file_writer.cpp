#include "console/plan_file/plan_file_writer.h"

#include "console/stop.h"

namespace versewright {

namespace {

using step = plan_file_ops::step;
using kind = plan_file_ops::kind;

// ==== The reports ====

// Every stop the rule gives, each worded once.
class reports {
 public:
  reports(const plan_file_ops& ops, const std::string& name) : ops_(ops), name_(name) {}

  program_stop create(int error) const { return stop(error, "cannot create " + name_, error); }
  program_stop write(int error) const { return stop(exit_write_failed, "cannot write " + name_, error); }
  program_stop close(int error) const { return stop(exit_write_failed, "cannot close " + name_, error); }
  program_stop replace(int error) const { return stop(error, "cannot replace " + name_, error); }
  program_stop remove(const std::string& temporary, int error) const {
    return stop(error, "cannot remove " + temporary, error);
  }
  // A failure on the way to a replace whose temporary file would not go: the
  // stop keeps its status and names the file, which holds a plan or part of
  // one under a name nothing else will remove.
  program_stop left_behind(const program_stop& failure, const std::string& temporary, int error) const {
    return program_stop(failure.status(),
                        std::string(failure.what()) + "; " + temporary + " is left behind: " + ops_.describe(error),
                        failure.stream());
  }

 private:
  program_stop stop(int status, const std::string& what, int error) const {
    return runtime_error_stop(status, what, std::string_view(ops_.describe(error)));
  }

  const plan_file_ops& ops_;
  const std::string& name_;
};

// ==== Clean-up, one object's job ====

// What the rule has open, held or made, given back on every way out: the open
// file closed, held signals let through, and a temporary file that was not
// renamed into place removed, as a lock file is rolled back unless it was
// committed. The rule's one catch rolls back itself, to hear whether the
// temporary file went.
class plan_file_guard {
 public:
  explicit plan_file_guard(plan_file_ops& ops) noexcept : ops_(ops) {}
  ~plan_file_guard() { roll_back(); }
  plan_file_guard(const plan_file_guard&) = delete;
  plan_file_guard& operator=(const plan_file_guard&) = delete;

  void opened() noexcept { open_ = true; }
  void made(const std::string& temporary) { temporary_ = temporary; }
  // The temporary file is the plan now: nothing of it to remove.
  void committed() noexcept { temporary_.clear(); }
  const std::string& temporary() const noexcept { return temporary_; }

  int close() {
    open_ = false;
    return ops_.close();
  }
  void hold_signals() {
    holding_ = true;
    ops_.hold_signals();
  }
  void release_signals() {
    holding_ = false;
    ops_.release_signals();
  }
  // Closes the open file, if any, and removes the temporary file, which is
  // forgotten either way: 0 once it is gone, or the error that kept it.
  int drop_temporary() {
    if (open_) close();
    const std::string temporary = std::move(temporary_);
    temporary_.clear();
    return temporary.empty() ? 0 : ops_.remove(temporary);
  }
  // Everything given back: 0, or the error that kept the temporary file.
  int roll_back() {
    if (open_) close();
    if (holding_) release_signals();
    return drop_temporary();
  }

 private:
  plan_file_ops& ops_;
  bool open_ = false;
  bool holding_ = false;
  std::string temporary_;
};

// ==== The rule ====

// The refusal a create-or-truncate would have met at once, over an old plan
// this user may not write. The write and the check before the questions ask
// it alike, so both stop with the same words.
void refuse_if_not_writable(plan_file_ops& ops, const plan_file_ops::existing& old, const std::string& name,
                            const reports& say) {
  if (old.what != kind::sole_regular) return;
  if (const int error = ops.write_refusal(name); error != 0) throw say.create(error);
}

// Nothing is cut before the whole text is safely on its way: with the room
// reserved first, only the device itself failing can stop the write halfway.
void write_in_place(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                    const reports& say) {
  if (const int error = ops.open_in_place(name); error != 0) throw say.create(error);
  guard.opened();
  if (const int error = ops.reserve(text.size()); error != 0 && !ops.cannot_reserve(error)) throw say.write(error);
  // Between the first byte and the cut the file holds the new plan followed by
  // the old one's tail; no signal may end the program there.
  guard.hold_signals();
  if (const int error = ops.write(text); error != 0) throw say.write(error);
  // The old plan may have been longer.
  if (const int error = ops.truncate(text.size()); error != 0) throw say.write(error);
  guard.release_signals();
  if (const int error = ops.sync(); error != 0) throw say.write(error);
  if (const int error = guard.close(); error != 0) throw say.close(error);
}

// How a replace ended: the plan is in place, or the system refused this user a
// step and the plan is to be written in place.
enum class outcome { done, refused };

// A refused step leaves the plan to be written in place, once the temporary
// file is gone; one that will not go stops the program here, with the old plan
// as it was.
outcome refused_after(plan_file_guard& guard, const reports& say) {
  const std::string temporary = guard.temporary();
  if (const int error = guard.drop_temporary(); error != 0) throw say.remove(temporary, error);
  return outcome::refused;
}

// The old file stays whatever happens here: everything goes to the temporary
// file, which the guard removes again on any failure.
outcome replace(plan_file_ops& ops, plan_file_guard& guard, const plan_file_ops::existing& old,
                const std::string& name, std::string_view text, const reports& say) {
  if (const int error = ops.take_over(old); error != 0) {
    if (ops.refused(step::take_over, error)) return refused_after(guard, say);
    throw say.create(error);
  }
  if (const int error = ops.write(text); error != 0) throw say.write(error);
  if (const int error = ops.sync(); error != 0) throw say.write(error);
  if (const int error = guard.close(); error != 0) throw say.close(error);
  if (const int error = ops.rename(guard.temporary(), name); error != 0) {
    if (ops.refused(step::rename, error)) return refused_after(guard, say);
    throw say.replace(error);
  }
  guard.committed();
  ops.sync_directory(name);
  return outcome::done;
}

void write_plan(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                const reports& say) {
  const plan_file_ops::existing old = ops.look(name);
  // A rename needs only the directory's permission; the file's own say whether
  // this user may overwrite it, as the create-or-truncate asked.
  refuse_if_not_writable(ops, old, name, say);
  if (old.what == kind::something_else || old.names_fixed) return write_in_place(ops, guard, name, text, say);
  std::string temporary;
  if (const int error = ops.create_temporary(name, old, temporary); error != 0) {
    // A directory we may not add a file to can still hold a plan file we may
    // write.
    if (!ops.refused(step::create_temporary, error)) throw say.create(error);
    return write_in_place(ops, guard, name, text, say);
  }
  guard.opened();
  guard.made(temporary);
  // Refused: a replacement this user cannot give the old owner or attributes,
  // or may not put there, would take the plan from its owner or fail; writing
  // it in place is what the create-or-truncate did.
  if (replace(ops, guard, old, name, text, say) == outcome::refused) write_in_place(ops, guard, name, text, say);
}

}  // namespace

void write_plan_file(plan_file_ops& ops, const std::string& name, std::string_view text) {
  const reports say(ops, name);
  plan_file_guard guard(ops);
  try {
    write_plan(ops, guard, name, text, say);
  } catch (const program_stop& stop) {
    // Giving up: everything given back, and a temporary file that will not go
    // named in the report.
    const std::string temporary = guard.temporary();
    if (const int error = guard.roll_back(); error != 0) throw say.left_behind(stop, temporary, error);
    throw;
  }
}

void check_plan_file(plan_file_ops& ops, const std::string& name) {
  const reports say(ops, name);
  const plan_file_ops::existing old = ops.look(name);
  refuse_if_not_writable(ops, old, name, say);
  // A missing plan is made by a create, in place or as a temporary file: where
  // the directory is sure to refuse it, both end with this report.
  if (old.what == kind::missing) {
    if (const int error = ops.create_refusal(name); error != 0) throw say.create(error);
  }
}

}  // namespace versewright
