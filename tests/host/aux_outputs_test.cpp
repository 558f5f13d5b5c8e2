/*
 * Checks the list of named auxiliary outputs: Setup takes the descriptions and gives the usable
 * ones a buffer, and Activate and IsActive then find an entry by its name. A buffer's length is
 * the main chunk length scaled to the output's own rate, times its channels. One test calls the
 * buffer functions without the list, so it has to release the buffer itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/aux_outputs.h"
#include "support/log_capture.h"

namespace {

AuxOutput Output(const char* name, std::int32_t rate, std::int32_t channels = 1) {
  AuxOutput output;
  output.name = name;
  output.sample_rate = rate;
  output.channels = channels;
  return output;
}

TEST(AuxOutputs, EmptyListFindsNothing) {
  CAuxOutputs outputs;
  outputs.Setup({}, 1024, 192000);
  EXPECT_TRUE(outputs.List().empty());
  EXPECT_FALSE(outputs.Activate("mpx", true));
  EXPECT_FALSE(outputs.IsActive("mpx"));
}

TEST(AuxOutputs, BufferIsScaledToTheOutputsRate) {
  LogCapture log(LL_ERROR);
  CAuxOutputs outputs;
  // At 48000 the 1024 frames become 256. At 44100 they would be 235.2, so "b" gets an error and no
  // buffer, while a rate of 0 gets no buffer and no error.
  outputs.Setup({Output("a", 48000, 2), Output("b", 44100), Output("c", 0), Output("d", 192000)},
                1024, 192000);
  const AuxOutputList& list = outputs.List();
  ASSERT_EQ(list.size(), 4u);
  ASSERT_NE(list[0].buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list[0].buffer) % 64, 0u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(list[0].buffer[i], 0.0f) << i;  // 256 frames x 2
  EXPECT_EQ(list[1].buffer, nullptr);
  EXPECT_EQ(list[2].buffer, nullptr);
  ASSERT_NE(list[3].buffer, nullptr);
  list[3].buffer[1023] = 1.0f;  // 1024 frames: the last one is inside the buffer (ASan checks)
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"Bad auxiliary output sample rate ratio 44100/192000"});
}

TEST(AuxOutputs, SettingUpAgainReleasesTheFirstBuffer) {
  AuxOutput output = Output("a", 48000);
  SetupAuxOutputBuffer(output, 1024, 192000);
  float* first = output.buffer;
  ASSERT_NE(first, nullptr);
  SetupAuxOutputBuffer(output, 512, 192000);  // a leak here fails under ASan
  // The address is not compared with the first one, since an allocator may hand out the same block
  // again.
  ASSERT_NE(output.buffer, nullptr);
  ReleaseAuxOutputBuffer(output);
  EXPECT_EQ(output.buffer, nullptr);
}

TEST(AuxOutputs, LookupIsExactAndTakesTheFirstOfAName) {
  CAuxOutputs outputs;
  outputs.Setup({Output("mpx", 0), Output("mpx", 0), Output("mpx2", 0)}, 1024, 192000);
  EXPECT_TRUE(outputs.Activate("mpx", true));
  EXPECT_TRUE(outputs.IsActive("mpx"));
  EXPECT_FALSE(outputs.List()[1].active);
  EXPECT_FALSE(outputs.IsActive("MPX"));
  EXPECT_FALSE(outputs.IsActive("mp"));
  EXPECT_FALSE(outputs.Activate("MPX", true));
  // The result tells whether the name was found, not the new state, so switching off returns true
  // as well.
  EXPECT_TRUE(outputs.Activate("mpx", false));
  EXPECT_FALSE(outputs.IsActive("mpx"));
}

}  // namespace
