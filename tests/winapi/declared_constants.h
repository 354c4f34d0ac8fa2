// The numeric constants winapi.h declares, read from the header's text, so that tests can check all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winapi_test {

struct DeclaredConstant {
  std::string name;
  // The literal as written ("0x000700A0u").
  std::string literal;
  std::uint64_t value;
};

// Every "constexpr DWORD NAME = number;" line of winapi.h, in order.
std::vector<DeclaredConstant> declaredConstants();

}  // namespace winapi_test
