#pragma once
// The plan store on the file system the program runs on. Each platform has its
// own behind this header (posix/, windows/) and the build picks one.

#include <memory>

#include "console/plan_file/plan_store.h"

namespace versewright {

// Opened once at start. A temporary file on its way to the disk is removed
// should a fatal signal, Ctrl-C or a closed window end the program.
std::unique_ptr<plan_store> open_system_plan_store();

}  // namespace versewright
