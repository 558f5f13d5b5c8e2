// The steady audio path takes no heap memory: encoder running, settings unchanged.
#include <cstdlib>
#include <new>

#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"

namespace {

// Counts the heap allocations of the thread that set `counting`.
thread_local bool t_counting = false;
thread_local long long t_allocations = 0;

void* Allocate(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using StageAllocation = StageTest;

long long AllocationsOf(const std::function<void()>& work) {
  t_allocations = 0;
  t_counting = true;
  work();
  t_counting = false;
  return t_allocations;
}

TEST_F(StageAllocation, TheCounterSeesAllocations) {
  EXPECT_GE(AllocationsOf([] { delete new int(1); }), 1);
}

TEST_F(StageAllocation, TheSteadyAudioPathAllocatesNothing) {
  for (int frames : {128, 1024}) {
    SCOPED_TRACE(frames);
    qrnlTestReset();
    TestOwner owner(Tables().process, frames);
    owner.StartRunning({Dest(true, "127.0.0.1", 9), Dest(true, "127.0.0.1", 10)});
    std::vector<float> chunk(static_cast<std::size_t>(frames), 0.25f);
    owner.Chunk(chunk);
    // A configuration left pending: the first counted chunk adopts it, which must not
    // allocate either.
    owner.Apply([](CSettings& s) { s.quality.bitrate = 400; });
    const long long count = AllocationsOf([&] {
      for (int i = 0; i < 1000; ++i) {
        chunk[static_cast<std::size_t>(i % frames)] = static_cast<float>(i % 17) / 17.0f;
        owner.Stage().ProcessAudioChunk(chunk.data(), nullptr);
      }
      const float* in = chunk.data();
      float* out = nullptr;
      owner.Stage().ProcessAudioChunkBuffered(in, out);
    });
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
