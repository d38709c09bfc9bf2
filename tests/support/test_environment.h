// The environment every test program runs in, whoever starts it: local time
// is UTC and the locale is fixed, so dates, numbers and texts come out the
// same by hand as under CTest. Set in the environment too, so that programs
// a test starts (the command line) see the same.
//
// Threads: call first thing in main, before any other thread starts.
#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace tl::test {

inline void UseTestEnvironment(const char* locale) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("LC_ALL", locale, 1);
  std::setlocale(LC_ALL, locale);
}

}  // namespace tl::test
