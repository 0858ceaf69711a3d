#include "console/plan_file/plan_file_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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
    if (holding_) return;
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
// place from the start. Before a byte changes, room for the whole text is
// reserved, so a full disk or a size limit leaves the old plan as it was, and
// the old bytes are kept (where this user may read them: a plain
// create-or-truncate needs only write access, and so does this write, which
// then goes on without an undo). The cut to a shorter plan comes first, where
// a refusal changes nothing, as a plain create's truncate would have been
// refused; where the platform's cut may be refused for a reason of its own (a
// view mapped on Windows), a plan that needs no cut asks one all the same, by
// the last byte, put back at once. Where the file system can reserve nothing,
// what lies past the old end is written next, so a full disk shows before a
// byte of the old plan changes. Then the text goes over the old one from its
// start, and the file is synced and closed; signals that would end the program
// wait while the file holds neither plan whole. Whatever fails after the first
// byte changed (the write, the cut, the sync, the close), the kept bytes are
// written back and the old length restored, each step tried again where it
// may pass, and the report says the old plan stands; where even that fails,
// the report says what the file holds.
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

// ==== Writing in place, and its undo ====

// The most of an old file kept to be put back: many times any plan, and
// little memory. Whatever stands at the plan's name longer than that is no
// plan of this program's.
constexpr std::uint64_t most_kept = std::uint64_t{1} << 20;

// What the plan's file holds after a failure that could not be undone.
enum class left_holding { parts_of_both, old_then_part_of_new, new_plan_unsynced, old_plan_unsynced };

const char* words_for(left_holding what) {
  switch (what) {
    case left_holding::parts_of_both: return "part of the new plan and part of the old one";
    case left_holding::old_then_part_of_new: return "the old plan followed by part of the new one";
    case left_holding::new_plan_unsynced: return "the new plan, which may not all have reached the disk";
    case left_holding::old_plan_unsynced: return "the old plan again, which may not all have reached the disk";
  }
  return "";
}

// The plan written over the file at its name, each step checked, and on a
// failure after the first byte changed the old bytes written back.
class in_place_write {
 public:
  in_place_write(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                 const reports& say)
      : ops_(ops), guard_(guard), name_(name), text_(text), say_(say) {}

  void run() {
    if (const int error = ops_.open_in_place(name_, old_length_); error != 0) throw say_.create(error);
    guard_.opened();
    const int unreserved = ops_.reserve(text_.size());
    if (unreserved != 0 && !ops_.cannot_reserve(unreserved)) throw say_.write(unreserved);
    if (!old_length_) return write_to_a_device();
    const auto old_end = static_cast<std::size_t>(*old_length_);
    keep();
    guard_.hold_signals();
    if (text_.size() < old_end) {
      // The cut first, where a refusal changes nothing, as a plain create's
      // truncate would have been refused.
      if (const int error = ops_.truncate(text_.size()); error != 0) throw say_.create(error);
      changed_to_ = old_end;
    } else if (old_end > 0 && kept_ && ops_.cut_may_be_refused()) {
      // Nothing to cut, but a cut this platform may refuse is asked all the
      // same, by the last byte, which goes back at once.
      if (const int error = ops_.truncate(old_end - 1); error != 0) throw say_.create(error);
      changed_to_ = old_end;
      if (const int error = ops_.write(std::string_view(*kept_).substr(old_end - 1), old_end - 1); error != 0) {
        undo_and_stop(say_.write(error));
      }
      changed_to_ = 0;
    }
    std::string_view over_the_old = text_;
    if (text_.size() > old_end) {
      grew_ = true;
      if (unreserved != 0) {
        // No room promised: what lies past the old end goes first, so a full
        // disk shows before a byte of the old plan changes.
        if (const int error = ops_.write(text_.substr(old_end), old_end); error != 0) undo_and_stop(say_.write(error));
        over_the_old = text_.substr(0, old_end);
      }
    }
    changed_to_ = old_end;
    if (!over_the_old.empty()) {
      if (const int error = ops_.write(over_the_old, 0); error != 0) undo_and_stop(say_.write(error));
    }
    new_whole_ = true;
    guard_.release_signals();
    if (const int error = ops_.sync(); error != 0) undo_and_stop(say_.write(error));
    if (const int error = guard_.close(); error != 0) {
      // The descriptor went with the failure: the file is opened again to be
      // put back.
      if (const int reopened = retried([this] { return ops_.reopen_in_place(); }); reopened != 0) {
        throw left(say_.close(error), "the file could not be opened again to put the old plan back (" +
                                          ops_.describe(reopened) + ")");
      }
      guard_.opened();
      undo_and_stop(say_.close(error));
    }
  }

 private:
  // A device or a FIFO takes the text as it comes: nothing to keep, cut or
  // put back.
  void write_to_a_device() {
    if (const int error = ops_.write(text_, 0); error != 0) throw say_.write(error);
    if (const int error = ops_.sync(); error != 0) throw say_.write(error);
    if (const int error = guard_.close(); error != 0) throw say_.close(error);
  }

  // The old bytes, before any of them changes: all of them, as the cut first
  // removes what lies past the new plan's end, and a failure after it needs
  // them back. Where they cannot be read (a file this user may write but not
  // read), the write goes on without an undo, as a plain create-or-truncate
  // would have.
  void keep() {
    const std::uint64_t length = *old_length_;
    if (length > most_kept) {
      not_kept_ = "the old file was too long to keep a copy of";
      return;
    }
    std::string bytes;
    if (length > 0 && ops_.read(static_cast<std::size_t>(length), bytes) != 0) {
      not_kept_ = "the old plan could not be read to be kept";
      return;
    }
    kept_ = std::move(bytes);
  }

  template <class Attempt>
  int retried(Attempt attempt) {
    for (unsigned tries = 1;; ++tries) {
      const int error = attempt();
      if (error == 0 || !ops_.try_again_after(error, tries)) return error;
    }
  }

  // `failure`'s report, and what the file holds now that the old plan could
  // not be put back, and why.
  program_stop left(const program_stop& failure, const std::string& why,
                    left_holding what = left_holding::parts_of_both) const {
    if (new_whole_ && what == left_holding::parts_of_both) what = left_holding::new_plan_unsynced;
    return program_stop(failure.status(),
                        std::string(failure.what()) + "; " + why + ", so " + name_ + " holds " + words_for(what),
                        failure.stream());
  }

  // Writes the old bytes back over what may have changed and cuts the file
  // to its old length, each step tried again where it may pass, then stops
  // with `failure`'s report and what the file holds.
  [[noreturn]] void undo_and_stop(const program_stop& failure) {
    guard_.hold_signals();
    const auto old_end = static_cast<std::size_t>(*old_length_);
    if (changed_to_ > 0 && !kept_) throw left(failure, not_kept_);
    const auto failed_too = [this](int error) {
      return "putting the old plan back failed too (" + ops_.describe(error) + ")";
    };
    if (changed_to_ > 0) {
      const std::string_view back = std::string_view(*kept_).substr(0, changed_to_);
      if (const int error = retried([&] { return ops_.write(back, 0); }); error != 0) {
        throw left(failure, failed_too(error));
      }
    }
    if (grew_) {
      if (const int error = retried([&] { return ops_.truncate(old_end); }); error != 0) {
        throw left(failure, failed_too(error), left_holding::old_then_part_of_new);
      }
    }
    guard_.release_signals();
    if (const int error = retried([this] { return ops_.sync(); }); error != 0) {
      throw left(failure, failed_too(error), left_holding::old_plan_unsynced);
    }
    const std::string now = old_end == 0 ? " is left empty" : " still holds the old plan";
    throw program_stop(failure.status(), std::string(failure.what()) + "; " + name_ + now, failure.stream());
  }

  plan_file_ops& ops_;
  plan_file_guard& guard_;
  const std::string& name_;
  std::string_view text_;
  const reports& say_;
  std::optional<std::uint64_t> old_length_;  // none for a device or a FIFO
  std::optional<std::string> kept_;
  const char* not_kept_ = "";
  // From the start of the old plan, the bytes a step may have changed (cut or
  // written over); and whether the file may be longer than it was.
  std::size_t changed_to_ = 0;
  bool grew_ = false;
  bool new_whole_ = false;  // the whole new plan written, though not yet synced
};

void write_in_place(plan_file_ops& ops, plan_file_guard& guard, const std::string& name, std::string_view text,
                    const reports& say) {
  in_place_write(ops, guard, name, text, say).run();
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
