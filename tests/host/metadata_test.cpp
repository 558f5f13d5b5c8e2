/*
 * Tests a store of named text values that tells its listeners about changes. A value that was set
 * or cleared counts as unread until a Get with true as its second argument consumes it. Names are
 * reduced and groups merged by helpers outside the store, and typed readers turn the stored text
 * into integers or flags.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/metadata_store.h"
#include "host/metadata_values.h"
#include "support/counting_event.h"

namespace {

class MetadataTest : public ::testing::Test {
 protected:
  MetadataTest() : event(std::make_shared<CountingEvent>()) { store.AddListener(event); }

  // The name is reduced here because the store looks names up as given: enc.level has to go in as
  // level to be found as level.
  void SetFull(const char* full_name, const char* value) {
    store.Set(std::string(ReduceMetadataName(full_name)), value);
  }

  CMetadataStore store;
  std::shared_ptr<CountingEvent> event;
};

TEST_F(MetadataTest, SetThenConsumeMarksReadAndKeepsTheValue) {
  SetFull("enc.level", "5");
  EXPECT_EQ(event->sets, 1);
  EXPECT_EQ(store.UnreadNames(), std::vector<std::string>{"level"});
  EXPECT_EQ(store.Get("level", true), "5");
  EXPECT_TRUE(store.UnreadNames().empty());
  EXPECT_EQ(store.Get("level", true), "5");
  EXPECT_EQ(store.Get("enc.level", true), std::nullopt);  // getters take names unchanged
  EXPECT_EQ(event->sets, 1);                              // reading never notifies
}

// Host values go out to clients as UTF-8: invalid bytes are stored as U+FFFD, and the
// same name given with the same invalid bytes still finds and clears its value.
TEST_F(MetadataTest, InvalidUtf8IsStoredAsReplacementCharacters) {
  store.Set("t\xFF", "a\xC3");
  MetadataList list = {{"u\xFE", "\xED\xA0\x80"}};
  store.ApplyList(list);
  EXPECT_EQ(store.Get("t\xFF", false), "a\xEF\xBF\xBD");
  // Each of the three bytes ED A0 80 becomes a U+FFFD of its own, while the lone C3 above gives
  // one.
  EXPECT_EQ(store.Get("u\xEF\xBF\xBD", false), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(store.Clear("t\xFF"));
  // This consuming read removes the cleared entry, which is why only the other name is unread
  // below.
  EXPECT_EQ(store.Get("t\xEF\xBF\xBD", true), std::nullopt);
  EXPECT_EQ(store.UnreadNames(), std::vector<std::string>{"u\xEF\xBF\xBD"});
}

TEST_F(MetadataTest, ClearedValueIsListedUntilAConsumerRemovesIt) {
  SetFull("enc.level", "5");
  ASSERT_EQ(store.Get("level", true), "5");
  EXPECT_TRUE(store.Clear(std::string(ReduceMetadataName("enc.level"))));
  EXPECT_EQ(event->sets, 2);
  EXPECT_EQ(store.UnreadNames(), std::vector<std::string>{"level"});
  EXPECT_EQ(store.Get("level", false), std::nullopt);
  EXPECT_EQ(store.UnreadNames(), std::vector<std::string>{"level"});  // peek keeps it
  EXPECT_EQ(store.Get("level", true), std::nullopt);
  EXPECT_TRUE(store.UnreadNames().empty());
  // The entry went with the consuming read, so there is nothing left to clear and no third
  // notification.
  EXPECT_FALSE(store.Clear("level"));
  EXPECT_EQ(event->sets, 2);
}

TEST_F(MetadataTest, SetRevivesAClearedValue) {
  store.Set("x", "1");
  store.Clear("x");
  store.Set("x", "2");
  EXPECT_EQ(store.Get("x", false), "2");
}

TEST_F(MetadataTest, ClearingAnUnknownNameChangesNothingAndNotifiesNobody) {
  EXPECT_FALSE(store.Clear("never"));
  EXPECT_EQ(event->sets, 0);
  EXPECT_TRUE(store.UnreadNames().empty());
}

TEST(MetadataNames, ReductionTakesThePartAfterTheFirstDot) {
  // Only the first dot splits: a.b.c gives b.c, a trailing dot gives an empty name, and a name
  // without a dot stays whole.
  const struct {
    const char* full;
    const char* reduced;
  } cases[] = {{"a.b", "b"}, {"x.b", "b"},       {"a.b.c", "b.c"},
               {"a.", ""},   {"plain", "plain"}, {".v", "v"}};
  for (const auto& c : cases) EXPECT_EQ(ReduceMetadataName(c.full), c.reduced) << c.full;
}

TEST_F(MetadataTest, MultiSetMergesGroupsClearsNullsAndNotifiesOnce) {
  store.Set("y", "old");
  event->sets = 0;
  // a.x gives x = 1, so .x is passed over; b.y clears y; .z gives z = 3, as no other group names
  // z; gone.w has nothing to clear. The five pairs cause one notification.
  ApplyMetadataValues(
      store, {{"a.x", "1"}, {".x", "2"}, {"b.y", nullptr}, {".z", "3"}, {"gone.w", nullptr}});
  EXPECT_EQ(event->sets, 1);
  EXPECT_EQ(store.Get("x", false), "1");  // ".x" only fills in for names nobody else gave
  EXPECT_EQ(store.Get("z", false), "3");
  EXPECT_EQ(store.Get("y", false), std::nullopt);
  EXPECT_EQ(store.Get("w", false), std::nullopt);
  EXPECT_FALSE(store.Clear("w"));  // a null for a missing name was skipped
}

TEST_F(MetadataTest, MultiSetKeepsTheFirstPairOfAReducedName) {
  // All three names reduce to level, and the first pair wins although it has no prefix.
  ApplyMetadataValues(store, {{"level", "1"}, {"obj.level", "2"}, {".level", "3"}});
  EXPECT_EQ(store.Get("level", false), "1");
}

TEST_F(MetadataTest, EmptyMultiSetTouchesNothing) {
  ApplyMetadataValues(store, {});
  EXPECT_EQ(event->sets, 0);
}

TEST_F(MetadataTest, ListOfOnlyUnknownClearsStillNotifiesOnce) {
  // Unlike a direct Clear of an unknown name, a list that changes nothing still notifies; an empty
  // list does not.
  ApplyMetadataValues(store, {{"a.nothing", nullptr}});
  EXPECT_EQ(event->sets, 1);
}

TEST_F(MetadataTest, RemovedListenerHearsNothing) {
  auto other = std::make_shared<CountingEvent>();
  store.AddListener(other);
  store.RemoveListener(event);
  store.RemoveListener(event);  // a second removal finds nothing
  store.Set("a", "1");
  EXPECT_EQ(event->sets, 0);
  EXPECT_EQ(other->sets, 1);
}

TEST_F(MetadataTest, IntegerReadingTable) {
  // Hexadecimal and octal prefixes count, so 010 is 8. Text after the number voids it, and a
  // number beyond 32 bits is held at the nearest limit.
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"42", 42},
      {"0x1F", 31},
      {" -7", -7},
      {"010", 8},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    store.Set("v", c.text);
    EXPECT_EQ(ReadMetadataInt(store, "v"), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ReadMetadataInt(store, "absent"), std::nullopt);
}

TEST_F(MetadataTest, FlagReadingTable) {
  // The rules differ from those of the integer reader: 0x10 is false here, and 1xyz is true
  // despite its tail. Empty text and off are true as well, so a word is not false merely because
  // it sounds negative.
  const struct {
    const char* text;
    bool value;
  } cases[] = {
      {"", true},     {"1xyz", true}, {"0x10", false}, {"5", true},   {"-3", false},
      {"TRUE", true}, {"Yes", true},  {"N", false},    {"off", true}, {"no", false},
  };
  for (const auto& c : cases) {
    store.Set("v", c.text);
    EXPECT_EQ(ReadMetadataBool(store, "v"), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ReadMetadataBool(store, "absent"), std::nullopt);
  // A cleared value must read like an absent one, not as false.
  store.Set("v", "1");
  store.Clear("v");
  EXPECT_EQ(ReadMetadataBool(store, "v"), std::nullopt);
}

}  // namespace
