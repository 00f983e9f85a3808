// Names of table-driven test cases: the case's Name with everything but letters and digits as
// "_", as GoogleTest wants them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace mq::test {

struct TCaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& Info) const {
    std::string N = Info.param.Name;
    for (char& C : N)
      if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
    return N;
  }
};

}  // namespace mq::test
