/*
 * Checks the byte buffer that holds saved state. It covers typed Put and Get round trips, with
 * each Get returning the position for the next one, and -1 from any read that would pass the end
 * or start at a bad position. It also covers little-endian words, refused text lengths, range
 * checks free of overflow, growth, moving and copying.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/iplug/state_chunk.h"

using iplug::StateChunk;

TEST(StateChunk, PutGetRoundTripAndReadsPastTheEndFail) {
  StateChunk c;
  double d = 12.5;
  int32_t i = -7;
  ASSERT_TRUE(c.Put(&d));
  ASSERT_TRUE(c.PutInt32LE(i));
  ASSERT_TRUE(c.PutStr("Init"));
  // 8 bytes for the double and 4 for the int, then a 4-byte length followed by the 4 characters of
  // "Init".
  EXPECT_EQ(c.ByteCount(), 8 + 4 + 4 + 4);
  double d2 = 0;
  int32_t i2 = 0;
  char name[16];
  int pos = c.Get(&d2, 0);
  pos = c.GetInt32LE(&i2, pos);
  pos = c.GetStr(name, sizeof name, pos);
  EXPECT_EQ(d2, 12.5);
  EXPECT_EQ(i2, -7);
  EXPECT_STREQ(name, "Init");
  EXPECT_EQ(pos, c.ByteCount());
  // A double needs 8 bytes, but only 4 remain.
  EXPECT_EQ(c.Get(&d2, c.ByteCount() - 4), -1);
  EXPECT_EQ(c.GetInt32LE(&i2, -1), -1);
  EXPECT_EQ(c.GetInt32LE(&i2, INT_MAX), -1);
}

TEST(StateChunk, LittleEndianWordsAndInPlacePatches) {
  StateChunk c;
  ASSERT_TRUE(c.PutInt32LE(0x00010000));
  EXPECT_EQ(0, std::memcmp(c.Bytes(), "\x00\x00\x01\x00", 4));
  EXPECT_TRUE(c.WriteInt32LEAt(0, 0x04030201));
  EXPECT_EQ(0, std::memcmp(c.Bytes(), "\x01\x02\x03\x04", 4));
  EXPECT_FALSE(c.WriteInt32LEAt(1, 0));
  EXPECT_FALSE(c.WriteInt32LEAt(-4, 0));
}

TEST(StateChunk, HostileLengthsInTextsAreRefused) {
  // 5 asks for more than the 4 bytes that follow, and the negatives and INT_MAX can never fit.
  for (int32_t n : {-1, INT_MIN, INT_MAX, 5}) {
    StateChunk c;
    c.PutInt32LE(n);
    c.AppendBytes("abcd", 4);
    char out[8] = "x";
    EXPECT_EQ(c.GetStr(out, sizeof out, 0), -1) << n;
  }
}

TEST(StateChunk, FitsUsesSixtyFourBitArithmetic) {
  StateChunk c;
  c.Resize(16);
  EXPECT_TRUE(c.Fits(0, 16));
  EXPECT_FALSE(c.Fits(1, 16));
  // 8 plus INT_MAX overflows 32 bits; the check must still see that it runs past 16 bytes.
  EXPECT_FALSE(c.Fits(8, INT_MAX));
  EXPECT_FALSE(c.Fits(INT_MAX, INT_MAX));
  EXPECT_FALSE(c.Fits(-1, 1));
  EXPECT_FALSE(c.Fits(0, -1));
}

TEST(StateChunk, GrowsAcrossItsStepAndMovesWhole) {
  StateChunk c(16);
  // 400 bytes, far past the initial 16.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(c.PutInt32LE(i));
  StateChunk moved(std::move(c));
  int32_t v = 0;
  // A Get returns the position after the value it read: 396 + 4 = 400.
  EXPECT_EQ(moved.GetInt32LE(&v, 99 * 4), 400);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(c.ByteCount(), 0);
  EXPECT_FALSE(moved.AppendBytes(nullptr, 4));
  EXPECT_FALSE(moved.AppendBytes("x", -1));
  StateChunk copy;
  ASSERT_TRUE(copy.CopyFrom(moved));
  EXPECT_EQ(0, std::memcmp(copy.Bytes(), moved.Bytes(), 400));
}
