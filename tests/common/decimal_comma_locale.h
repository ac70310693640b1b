#pragma once
// A host may run under a decimal-comma locale. This fixture switches to the
// first one installed that really prints "0,5" and skips the test when there
// is none; the build generates one into LOCPATH when the system has the
// locale sources.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace kolvane_test {

class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
                             "fr_FR.utf8", "ru_RU.UTF-8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        if (std::strcmp(probe, "0,5") == 0) return;
      }
    }
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no decimal-comma locale installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace kolvane_test
