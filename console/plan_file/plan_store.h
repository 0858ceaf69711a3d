#pragma once
// The plan file as the screens and the plan builder see it: whether an old plan
// is there to be announced, whether the write is sure to be refused, and the
// write itself. The program's start opens the real store (system_plan_store.h)
// and hands it to CHECKIT and BUILD1; tests hand them a scripted one
// (scripted_plan_store.h).

#include <string>
#include <string_view>

namespace versewright {

class plan_store {
 public:
  virtual ~plan_store() = default;

  // Whether `name` opens for reading. It is closed again at once and never
  // read; a failed close stops the program. Anything that will not open (a
  // missing file, a directory, no read access) counts as no file.
  virtual bool readable(const std::string& name) = 0;
  // Stops the program, with the report the write would give, where writing
  // `name` is sure to be refused; creates and changes nothing.
  virtual void check_writable(const std::string& name) = 0;
  // Puts the whole of `text` into `name`, stopping on any failure.
  virtual void write(const std::string& name, std::string_view text) = 0;
};

}  // namespace versewright
