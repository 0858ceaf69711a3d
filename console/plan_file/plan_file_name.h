#pragma once
// The plan file lives in the working directory under this one name: the
// old-plan warning looks for it and the plan builder writes it.

namespace versewright {

inline constexpr const char* plan_file_name = "Reading_Schedule.txt";

}  // namespace versewright
