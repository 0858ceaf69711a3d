#pragma once
// Names for the cases of a value-parameterised test, so each case is listed
// under a name of its own and `ctest -R` can pick it out.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace test_support {

// The case's own `name`, with anything but letters and digits turned into '_'.
struct case_name {
  template <class test_case>
  std::string operator()(const testing::TestParamInfo<test_case>& case_info) const {
    std::string name = case_info.param.name;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};

}  // namespace test_support
