#include "settings/json_parse.h"

#include <string>

#include <rapidjson/error/en.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "platform/never_destroyed.h"
#include "settings/input_limits.h"
#include "settings/json_text.h"

namespace {

// Iterative: the parser keeps its nesting on the heap, so the text's depth never
// reaches the stack while it is parsed. Encoding validation refuses raw bytes that
// are not UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// Passes every event on to the document and stops the parse at the first array or
// object one level deeper than kMaxJsonDepth, before the document holds it.
class DepthLimit {
 public:
  explicit DepthLimit(JsonDocument& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned i) { return document_.Uint(i); }
  bool Int64(std::int64_t i) { return document_.Int64(i); }
  bool Uint64(std::uint64_t i) { return document_.Uint64(i); }
  bool Double(double d) { return document_.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.RawNumber(text, length, copy);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.Key(text, length, copy);
  }
  bool StartObject() { return Enter() && document_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return document_.EndObject(members);
  }
  bool StartArray() { return Enter() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return document_.EndArray(elements);
  }

  bool TooDeep() const { return too_deep_; }

 private:
  bool Enter() {
    if (depth_ == kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  JsonDocument& document_;
  int depth_ = 0;
  bool too_deep_ = false;
};

// Runs the parse as the generator of JsonDocument::Populate, which hands over the
// document's own building events and frees what was built when the parse fails.
template <class InputStream>
class LimitedParse {
 public:
  explicit LimitedParse(InputStream& input) : input_(input) {}

  bool operator()(JsonDocument& document) {
    DepthLimit limit(document);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> reader;
    const rapidjson::ParseResult parsed = reader.Parse<kParseFlags>(input_, limit);
    if (!parsed.IsError()) return true;
    result_.code = parsed.Code();
    result_.offset = parsed.Offset();
    if (limit.TooDeep()) {
      result_.failure = JsonParseFailure::kTooDeep;
      return false;
    }
    result_.failure = JsonParseFailure::kSyntax;
    // The iterative parser calls a text whose first character cannot start a value
    // (a closing bracket, a comma, a colon) empty; what it holds is an invalid value,
    // as every other position in the text reports it.
    if (result_.code == rapidjson::kParseErrorDocumentEmpty && input_.Peek() != '\0')
      result_.code = rapidjson::kParseErrorValueInvalid;
    return false;
  }

  const JsonParseResult& Result() const { return result_; }

 private:
  InputStream& input_;
  JsonParseResult result_;
};

// The bytes of a text with a leading byte-order mark taken off: the three bytes EF BB
// BF together, and only those. A text that begins with part of a mark keeps every byte,
// so the parser meets the first of them and refuses it as it refuses any other byte
// that cannot start a value. (RapidJSON's own skipping drops each of the three bytes on
// its own, and over a stream reads one byte ahead, which moves its offsets.) Tell
// counts from the start of the text, a mark included, up to the byte that Peek shows.
template <class ByteStream>
class MarkSkippingStream {
 public:
  using Ch = char;

  explicit MarkSkippingStream(ByteStream& bytes) : bytes_(bytes) {
    while (held_ < kMarkSize && bytes_.Peek() == kMark[held_]) held_bytes_[held_++] = bytes_.Take();
    if (held_ == kMarkSize) held_ = 0;  // a whole mark: gone
  }

  Ch Peek() const { return next_ < held_ ? held_bytes_[next_] : bytes_.Peek(); }
  Ch Take() { return next_ < held_ ? held_bytes_[next_++] : bytes_.Take(); }
  std::size_t Tell() const { return bytes_.Tell() - (held_ - next_); }

  // Output, which the reader never uses on an input stream.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  static constexpr std::size_t kMarkSize = 3;
  static constexpr char kMark[kMarkSize] = {'\xEF', '\xBB', '\xBF'};

  ByteStream& bytes_;
  char held_bytes_[kMarkSize] = {};  // the bytes taken while looking for a mark
  std::size_t held_ = 0;
  std::size_t next_ = 0;
};

template <class ByteStream>
JsonParseResult Parse(ByteStream& bytes, JsonDocument& document) {
  MarkSkippingStream<ByteStream> input(bytes);
  LimitedParse<decltype(input)> parse(input);
  JsonDocument parsed;
  parsed.Populate(parse);
  JsonParseResult result = parse.Result();
  if (result && !JsonTextsAreValidUtf8(parsed)) {
    // The parser takes a lone surrogate escape such as "\udc00" even while it
    // validates the encoding, and stores bytes that are not UTF-8.
    result.failure = JsonParseFailure::kBadText;
    result.code = rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
  }
  if (result) document.Swap(parsed);
  return result;
}

}  // namespace

JsonParseResult ParseJson(std::string_view text, JsonDocument& document) {
  rapidjson::MemoryStream memory(text.data(), text.size());
  return Parse(memory, document);
}

JsonParseResult ParseJson(std::istream& text, JsonDocument& document) {
  rapidjson::IStreamWrapper wrapper(text);
  return Parse(wrapper, document);
}

const char* JsonParseErrorText(const JsonParseResult& result) {
  if (result.failure == JsonParseFailure::kTooDeep) {
    static const NeverDestroyed<std::string> kTooDeep(
        "Nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
    return kTooDeep.Get().c_str();
  }
  return rapidjson::GetParseError_En(result.code);
}
