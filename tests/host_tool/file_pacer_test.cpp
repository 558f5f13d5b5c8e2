// File mode's pacing: the host waits for the encoder to start after the first chunk,
// for room in the encoder's send queue and for the receiver and its WAV file's writer,
// and gives up on a party
// that stands still, saying so. A fake clock: nothing here really waits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "file_pacer.h"

namespace {

using namespace std::chrono_literals;

// The encoder and the receiver as the pacer sees them; `on_sleep` moves them while the
// pacer waits.
struct World {
  bool operating = false;
  int room = -1;
  std::uint64_t received = 0;
  std::uint64_t wav_held = 0, wav_taken = 0;
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  std::function<void(World&)> on_sleep = [](World&) {};

  FilePacer Pacer(bool with_queue = true, bool with_receiver = true,
                  std::function<std::optional<std::uint64_t>(std::uint64_t)> sent = {}) {
    PaceProbes probes;
    probes.sent = std::move(sent);
    probes.operating = [this] { return operating; };
    if (with_queue) probes.send_queue_room = [this] { return room; };
    if (with_receiver) {
      probes.received = [this] { return received; };
      probes.wav_held = [this] { return wav_held; };
      probes.wav_taken = [this] { return wav_taken; };
    }
    PaceClock clock{[this] { return now; },
                    [this](std::chrono::microseconds d) {
                      now += d;
                      ++sleeps;
                      on_sleep(*this);
                    }};
    return FilePacer(probes, clock);
  }
};

TEST(FilePacer, TheEncoderStartsAfterTheFirstChunkBeforeTheSecondIsFed) {
  World w;
  FilePacer pacer = w.Pacer();
  pacer.BeforeChunk(0);  // the first chunk is what starts the encoder: no wait
  EXPECT_EQ(w.sleeps, 0);
  // The plug-in operates after 3 polls, the encoder's queue exists 2 polls later.
  w.on_sleep = [](World& x) {
    if (x.sleeps == 3) x.operating = true;
    if (x.sleeps == 5) x.room = 512;
  };
  pacer.BeforeChunk(1);
  EXPECT_EQ(w.sleeps, 5);
  EXPECT_EQ(pacer.WaitedFor().start, 5 * FilePacer::kPoll);
  EXPECT_TRUE(pacer.Notes().empty());
}

TEST(FilePacer, AFullSendQueueAndASlowReceiverHoldTheFeed) {
  World w;
  w.operating = true;
  w.room = 0;
  FilePacer pacer = w.Pacer();
  w.on_sleep = [](World& x) { x.room = 1; };
  pacer.BeforeChunk(1);
  EXPECT_EQ(w.sleeps, 1);
  EXPECT_GT(pacer.WaitedFor().queue.count(), 0);

  // Chunks 1 .. k-1 made a datagram each: with kWindow of them on the way, chunk k
  // waits until the receiver took one more.
  w.sleeps = 0;
  w.on_sleep = [](World& x) { ++x.received; };
  pacer.BeforeChunk(FilePacer::kWindow + 1);
  EXPECT_EQ(w.sleeps, 1);
  EXPECT_EQ(w.received, 1u);
  w.sleeps = 0;
  w.received = 10;
  pacer.BeforeChunk(FilePacer::kWindow + 20);  // 10 more on the way than the window allows
  EXPECT_EQ(w.sleeps, 10);
  EXPECT_EQ(w.received, 20u);

  // A WAV file's reader slower than file mode (a player) holds the feed while the
  // writer holds more than a second of audio.
  w.sleeps = 0;
  w.wav_held = FilePacer::kWavBacklog + 3000;
  w.on_sleep = [](World& x) {
    x.wav_held -= 1000;
    x.wav_taken += 1000;
  };
  pacer.BeforeChunk(FilePacer::kWindow + 20);  // the receiver keeps up
  EXPECT_EQ(w.sleeps, 3);
  EXPECT_EQ(w.wav_held, FilePacer::kWavBacklog);
  EXPECT_TRUE(pacer.Notes().empty());
}

TEST(FilePacer, APartyThatStandsStillIsGivenUpOnAndNamedUnlessTheHostStops) {
  const struct {
    const char* what;
    bool operating;
    int room;
    std::uint64_t received, wav_held;
    const char* note;
  } cases[] = {
      {"no start", false, -1, 0, 0, "the encoder did not start within 10 s of the first chunk; the host fed on"},
      {"queue stuck", true, 0, 1000, 0,
       "the encoder's send queue stayed full for 10 s; the host fed on without waiting for it"},
      {"receiver stuck", true, 512, 0, 0,
       "the receiver took no datagram for 10 s; the host fed on without waiting for it"},
      {"WAV reader stuck", true, 512, 1000, FilePacer::kWavBacklog + 1,
       "the WAV file's reader took nothing for 10 s; the host fed on without waiting for it"},
  };
  for (const auto& c : cases) {
    World w;
    w.operating = c.operating;
    w.room = c.room;
    w.received = c.received;
    w.wav_held = c.wav_held;
    FilePacer pacer = w.Pacer();
    pacer.BeforeChunk(1);
    pacer.BeforeChunk(FilePacer::kWindow + 1);
    ASSERT_EQ(pacer.Notes().size(), 1u) << c.what;
    EXPECT_EQ(pacer.Notes()[0], c.note) << c.what;
    const int sleeps = w.sleeps;
    EXPECT_GE(w.now - std::chrono::steady_clock::time_point{}, FilePacer::kStallLimit) << c.what;
    // Given up once, that party holds the feed no more.
    pacer.BeforeChunk(FilePacer::kWindow + 2);
    EXPECT_EQ(w.sleeps, sleeps) << c.what;

    // A stop (the host got SIGINT, on another thread) ends the same wait at once rather
    // than after 10 s, gives up on nobody, and no later chunk waits.
    World halted;
    halted.operating = c.operating;
    halted.room = c.room;
    halted.received = c.received;
    halted.wav_held = c.wav_held;
    FilePacer stopping = halted.Pacer();
    halted.on_sleep = [&stopping](World& x) {
      if (x.sleeps == 3) stopping.Stop();
    };
    stopping.BeforeChunk(1);
    stopping.BeforeChunk(FilePacer::kWindow + 1);
    stopping.BeforeChunk(FilePacer::kWindow + 2);
    EXPECT_EQ(halted.sleeps, 3) << c.what;
    EXPECT_TRUE(stopping.Notes().empty()) << c.what;
  }
}

TEST(FilePacer, ChunksFedBeforeTheEncoderTookThemAreNotAwaited) {
  // On a loaded machine the encoder may adopt its configuration only at chunk 65: the
  // receiver, keeping up with every datagram sent, must not hold the feed.
  World w;
  w.operating = true;
  w.room = 512;
  FilePacer pacer = w.Pacer(true, true, [](std::uint64_t fed) -> std::optional<std::uint64_t> {
    return fed > 65 ? fed - 65 : 0;
  });
  pacer.BeforeChunk(1);
  for (std::uint64_t k = 66; k < 300; ++k) {
    w.received = k - 65;
    pacer.BeforeChunk(k);
  }
  EXPECT_EQ(w.sleeps, 0);
  EXPECT_TRUE(pacer.Notes().empty());
  // Until the first datagram tells the count, only the send queue bounds the feed.
  World unknown;
  unknown.operating = true;
  unknown.room = 512;
  FilePacer early = unknown.Pacer(true, true, [](std::uint64_t) { return std::optional<std::uint64_t>(); });
  for (std::uint64_t k = 0; k < 300; ++k) early.BeforeChunk(k);
  EXPECT_EQ(unknown.sleeps, 0);
}

TEST(FilePacer, ProgressKeepsAWaitGoing) {
  // A receiver that takes one datagram every second never stalls for 10 s at a time.
  World w;
  w.operating = true;
  w.room = 512;
  FilePacer pacer = w.Pacer();
  pacer.BeforeChunk(1);
  w.on_sleep = [](World& x) {
    if (x.sleeps % 10000 == 0) ++x.received;  // 10000 polls of 100 us: a second
  };
  pacer.BeforeChunk(FilePacer::kWindow + 15);  // 15 datagrams behind: 15 s in all
  EXPECT_EQ(w.received, 15u);
  EXPECT_TRUE(pacer.Notes().empty());
}

TEST(FilePacer, WithoutQueueQueryOrReceiverOnlyTheStartIsAwaited) {
  World w;
  w.operating = true;
  FilePacer pacer = w.Pacer(false, false);
  for (std::uint64_t k = 0; k < 1000; ++k) pacer.BeforeChunk(k);
  EXPECT_EQ(w.sleeps, 0);
  EXPECT_TRUE(pacer.Notes().empty());
}

}  // namespace
