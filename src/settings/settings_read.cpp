// Record readers of the settings: one destination, the destination list, the settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "settings/indexed_member.h"
#include "settings/input_limits.h"
#include "settings/json_read.h"
#include "settings/json_read_steps.h"

using jsonsteps::ReadMember;
using jsonsteps::ReadRecord;

// Each step merges the report of one member, and the && chain stops at the first one that is not
// ok, so later members are not read. The chain's own value is discarded because the outcome is
// already in `report`. Fields filled before a failure are not restored here.
CJsonReport ReadJson(const JsonValue& value, CDestSettings& dest, JsonOptions options) {
  return ReadRecord(value, [&](const JsonValue& object) {
    CJsonReport report;
    (void)(report.Merge(ReadJson(object, options, "on", dest.on)).ok &&
           report.Merge(ReadJson(object, options, "host", dest.host, kMaxSettingTextBytes)).ok &&
           report.Merge(ReadJson(object, options, "port", dest.port, kPortScale)).ok &&
           report.Merge(ReadJson(object, options, "qos", dest.qos)).ok &&
           report.Merge(ReadJson(object, options, "iface", dest.iface, kMaxSettingTextBytes)).ok &&
           report.Merge(ReadJson(object, options, "ttl", dest.ttl, kTtlScale)).ok &&
           report.Merge(ReadJson(object, options, "descr", dest.descr, kMaxSettingTextBytes)).ok);
    return report;
  });
}

namespace {

// Reads one element into dests[i] and merges its report, indexed, into the list's.
void ReadDestElement(const JsonValue& value, std::vector<CDestSettings>& dests, std::size_t i,
                     JsonOptions options, CJsonReport& list) {
  // dests[i] must already exist: ReadDests resizes the list or checks the index before it calls
  // this.
  CJsonReport element = ReadJson(value, dests[i], options);
  element.AddIndex(i);
  list.Merge(std::move(element));
  // With kJsonSetAside a bad element does not end the list: the failure is set aside so that the
  // loop in ReadDests, which runs only while list.ok holds, goes on to the next element.
  if (!list.ok && (options & kJsonSetAside)) list.IgnoreFailure();
}

// The member "dests" whole (the list takes the array's length first) or "dests[n]".
CJsonReport ReadDests(const JsonValue& targets, std::vector<CDestSettings>& dests,
                      JsonOptions options) {
  auto [it, index] = FindIndexedMember(targets, "dests");
  // An absent or null member leaves the list as it is; an empty array, in contrast, goes on to the
  // resize below and clears it.
  if (it == targets.MemberEnd() || it->value.IsNull()) return CJsonReport();
  const JsonValue& value = it->value;
  CJsonReport list;
  if (index < 0) {
    if (!value.IsArray()) {
      list = CJsonReport::Failure("JSON is not an array but ", JsonToText(value));
    } else {
      // The limit is applied before the resize, so an overlong array cannot grow the list beyond
      // kMaxDestinations. Elements that stay keep their old values as the starting point for
      // reading: an array of 3 read into a list of 5 drops the last two, and read into a list of 1
      // it adds two default destinations.
      const std::size_t count = std::min<std::size_t>(value.Size(), kMaxDestinations);
      dests.resize(count);
      for (std::size_t i = 0; i < count && list.ok; ++i)
        ReadDestElement(value[static_cast<rapidjson::SizeType>(i)], dests, i, options, list);
      // The elements within the limit have been read by now. The excess is reported only if they
      // went well, so an earlier element's failure is the one that is kept.
      if (list.ok && value.Size() > kMaxDestinations) {
        CJsonReport beyond = CJsonReport::Failure("JSON list of ", value.Size(),
                                                  " elements: longer than the limit of ",
                                                  kMaxDestinations, " elements");
        // Indexes count from 0, so kMaxDestinations is the index of the first element that did not
        // fit.
        beyond.AddIndex(kMaxDestinations);
        list.Merge(std::move(beyond));
      }
    }
  } else if (static_cast<std::uint64_t>(index) < dests.size()) {
    // An indexed member changes an existing element and never extends the list: with 2
    // destinations "dests[1]" is read, while "dests[2]" takes the branch below.
    ReadDestElement(value, dests, static_cast<std::size_t>(index), options, list);
  } else if (!(options & kJsonSkipBadIndex)) {
    // With kJsonSkipBadIndex this branch is not entered, and an index past the end is passed over
    // with the list unchanged.
    list = CJsonReport::Failure("JSON bad index ", index, " in a vector of size ", dests.size());
  }
  // The name is added while a failure still stands, before kJsonSetAside can set it aside.
  list.AddPath("dests");
  if (!list.ok && (options & kJsonSetAside)) list.IgnoreFailure();
  return list;
}

// Bitrate and version are looked up in enum tables instead of being checked against a range;
// WriteQuality uses the same bitrate table for the way out.
CJsonReport ReadQuality(const JsonValue& object, CQualitySettings& quality, JsonOptions options) {
  CJsonReport report;
  (void)(report.Merge(ReadJson(object, options, "bitrate", quality.bitrate, kBitrateEnum)).ok &&
         report.Merge(ReadJson(object, options, "version", quality.version, kEncodingVersionEnum))
             .ok &&
         report.Merge(ReadJson(object, options, "rtp", quality.rtp)).ok);
  return report;
}

// Every field here is read with its own scale from scales.h, for example 0 to 255 for
// redundancy_delay and 0 to 512 for limit_extra_rate. The members are independent of each other;
// their order only decides which failure is met first.
CJsonReport ReadRecovery(const JsonValue& object, CRecoverySettings& recovery,
                         JsonOptions options) {
  CJsonReport report;
  (void)(report
             .Merge(ReadJson(object, options, "redundancy_delay", recovery.redundancy_delay,
                             kRedundancyDelayScale))
             .ok &&
         report
             .Merge(ReadJson(object, options, "redundancy_overhead", recovery.redundancy_overhead,
                             kRedundancyOverheadScale))
             .ok &&
         report
             .Merge(ReadJson(object, options, "keyframe_interval", recovery.keyframe_interval,
                             kKeyframeIntervalScale))
             .ok &&
         report
             .Merge(ReadJson(object, options, "partial_keyframe_interval",
                             recovery.partial_keyframe_interval, kPartialKeyframeIntervalScale))
             .ok &&
         report
             .Merge(ReadJson(object, options, "limit_extra_rate", recovery.limit_extra_rate,
                             kLimitExtraRateScale))
             .ok);
  return report;
}

// An inner record read as a member of its enclosing object.
template <class Record, class ReadMembers>
CJsonReport ReadInner(const JsonValue& parent, JsonOptions options, const char* key, Record& record,
                      ReadMembers read_members) {
  // ReadMember looks up `key` in the parent, and ReadRecord then hands the inner object to
  // `read_members`. `record` is whatever that function fills, so it need not be the struct that
  // matches the JSON object.
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    return ReadRecord(
        value, [&](const JsonValue& object) { return read_members(object, record, options); });
  });
}

}  // namespace

// Reads the three parts in order and stops at the first failure; if "recovery" fails, "quality"
// has already been read into `settings` and "targets" is not looked at. For "targets" the
// destination vector itself is passed as the record, since ReadDests takes the enclosing object
// and finds "dests" in it.
CJsonReport ReadJson(const JsonValue& value, CSettings& settings, JsonOptions options) {
  return ReadRecord(value, [&](const JsonValue& object) {
    CJsonReport report;
    (void)(report.Merge(ReadInner(object, options, "quality", settings.quality, ReadQuality)).ok &&
           report.Merge(ReadInner(object, options, "recovery", settings.recovery, ReadRecovery))
               .ok &&
           report.Merge(ReadInner(object, options, "targets", settings.targets.dests, ReadDests))
               .ok);
    return report;
  });
}
