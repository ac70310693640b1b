/*
 * Gives each test a fresh TestPlug behind the fake host, reached only through the effect record a
 * host would hold. SetUp creates it with a host product string and TearDown closes it through the
 * dispatcher; Close followed by Create gives a test a second, empty instance.
 */
#pragma once

#include <gtest/gtest.h>

#include "tests/iplug/test_plug.h"

namespace testplug {

// One in-process instance, reached through its effect record as a host would.
class PlugFixture : public ::testing::Test {
 protected:
  void SetUp() override { Create("Ardour"); }
  void TearDown() override { Close(); }

  void Create(const char* product) {
    FakeHost::Reset(product);
    plug = new TestPlug(&FakeHost::Callback);
    effect = plug->EffectForHost();
  }
  void Close() {
    if (effect) effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);  // deletes the instance
    // Both pointers are cleared so that a second Close, such as TearDown after a test's own Close,
    // sends nothing to a deleted instance.
    effect = nullptr;
    plug = nullptr;
  }
  intptr_t D(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  double Value(int index) { return plug->ParameterAt(index)->CurrentValue(); }

  TestPlug* plug = nullptr;
  vst2::AEffect* effect = nullptr;
};

}  // namespace testplug
