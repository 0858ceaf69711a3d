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
//
// The plan reaches the disk without ever costing the user the plan that was
// there before, and without doing what a plain create-or-truncate of it would
// not have let this user do.
//
// An old plan this user may not open for writing (a read-only file, whatever
// its number of names, or a directory in its place) is refused, as the create
// would have been: nothing changes. A plan that is missing, or is an ordinary
// file with a single name, is replaced: the new plan goes to a temporary file
// beside it, takes what the old file had (owner, group, permissions and the
// attributes the platform keeps), is written in one call, synced and closed,
// and only then renamed over the old one, and the directory is synced. A first
// plan's temporary file is made as a plain create would make the plan. Two
// runs at once each rename a complete plan into place. A fatal signal on the
// way removes the temporary file.
//
// The replace is never worse than the create-or-truncate it stands for: where
// any of its steps fails over an old plan and both names still stand (the
// directory takes no new file or no rename by this user, the temporary file
// cannot take the old owner or attributes, the disk has no room for a second
// copy, the system fails a step), the temporary file goes and the plan is
// written in place, as the plain write would have written it; a temporary file
// that will not go stops the run, named in the report, with the old plan as it
// was. Without an old plan a failure writing the text is the failure: writing
// it in place would need the very room the temporary file lacked.
//
// Where the directory lets no name in it be replaced or removed (a temporary
// file could neither take the plan's place nor go again), and for anything
// that is not an ordinary file with one name (a symbolic link, which stays a
// link, a file with several names, a device or a FIFO), the plan is written in
// place from the start: room for the whole text is reserved before a byte
// changes, so a full disk or a size limit leaves the old plan as it was; where
// the file system can reserve nothing, what lies past the old end is written
// first, and the file cut back to its old length should that fail. Then the
// text goes over the old one from its start, the file is cut to the new length
// (signals that would end the program wait from the first byte to the cut) and
// synced.
//
// Before anything is asked, the same rule can tell whether the write is sure to
// be refused (check_plan_file): it asks only the questions that create nothing,
// and where the answer is not certain it lets the write find out.

// The refusal a create-or-truncate would have met at once, over whatever
// stands at the plan's name. The write and the check before the questions ask
// it alike, so both stop with the same words.
void refuse_if_not_writable(plan_file_ops& ops, const plan_file_ops::existing& old, const std::string& name,
                            const reports& say) {
  if (old.what == kind::missing) return;
  if (const int error = ops.write_refusal(name); error != 0) throw say.create(error);
}

void write_in_place(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                    const reports& say) {
  std::uint64_t old_length = 0;
  if (const int error = ops.open_in_place(name, old_length); error != 0) throw say.create(error);
  guard.opened();
  const int unreserved = ops.reserve(text.size());
  if (unreserved != 0 && !ops.cannot_reserve(unreserved)) throw say.write(unreserved);
  guard.hold_signals();
  std::string_view over_the_old = text;
  if (unreserved != 0 && text.size() > old_length) {
    // No room promised: what lies past the old end goes first.
    const auto end = static_cast<std::size_t>(old_length);
    if (const int error = ops.write(text.substr(end), end); error != 0) {
      ops.truncate(end);
      throw say.write(error);
    }
    over_the_old = text.substr(0, end);
  }
  if (const int error = ops.write(over_the_old, 0); error != 0) throw say.write(error);
  // The old plan may have been longer.
  if (const int error = ops.truncate(text.size()); error != 0) throw say.write(error);
  guard.release_signals();
  if (const int error = ops.sync(); error != 0) throw say.write(error);
  if (const int error = guard.close(); error != 0) throw say.close(error);
}

// How a replace ended: the plan is in place, or it is to be written in place.
enum class outcome { done, in_place };

// A failed step of the replace: the temporary file gone and the plan to be
// written in place, or the step's own stop (`stop`), or the stop of a
// temporary file that will not go.
outcome failed_step(plan_file_ops& ops, plan_file_guard& guard, const plan_file_ops::existing& old, step at,
                    int error, const program_stop& stop, const reports& say) {
  const bool writing_the_text = at == step::write || at == step::sync || at == step::close;
  if ((old.what == kind::missing && writing_the_text) || !ops.may_write_in_place_after(at, error)) throw stop;
  const std::string temporary = guard.temporary();
  if (const int kept = guard.drop_temporary(); kept != 0) throw say.remove(temporary, kept);
  return outcome::in_place;
}

// Everything goes to the temporary file, which the guard removes again on any
// failure; the old file is touched only by the rename.
outcome replace(plan_file_ops& ops, plan_file_guard& guard, const plan_file_ops::existing& old,
                const std::string& name, std::string_view text, const reports& say) {
  std::string temporary;
  if (const int error = ops.create_temporary(name, old, temporary); error != 0) {
    return failed_step(ops, guard, old, step::create_temporary, error, say.create(error), say);
  }
  guard.opened();
  guard.made(temporary);
  if (const int error = ops.take_over(old); error != 0) {
    return failed_step(ops, guard, old, step::take_over, error, say.create(error), say);
  }
  if (const int error = ops.write(text, 0); error != 0) {
    return failed_step(ops, guard, old, step::write, error, say.write(error), say);
  }
  if (const int error = ops.sync(); error != 0) {
    return failed_step(ops, guard, old, step::sync, error, say.write(error), say);
  }
  if (const int error = guard.close(); error != 0) {
    return failed_step(ops, guard, old, step::close, error, say.close(error), say);
  }
  if (const int error = ops.rename(temporary, name); error != 0) {
    return failed_step(ops, guard, old, step::rename, error, say.replace(error), say);
  }
  guard.committed();
  ops.sync_directory(name);
  return outcome::done;
}

void write_plan(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                const reports& say) {
  const plan_file_ops::existing old = ops.look(name);
  // A rename needs only the directory's permission; the file's own say whether
  // this user may overwrite it.
  refuse_if_not_writable(ops, old, name, say);
  if (old.what == kind::something_else || old.names_fixed) return write_in_place(ops, guard, name, text, say);
  if (replace(ops, guard, old, name, text, say) == outcome::in_place) write_in_place(ops, guard, name, text, say);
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
