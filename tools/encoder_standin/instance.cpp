#include "instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kMaxDestinations = 64;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kReservedFrames = 4096;

std::mutex g_iface_mutex;
std::vector<std::string> g_interfaces = {"lo", "eth0"};

void PutBigEndian32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

// Full scale is 1.0; NaN becomes silence.
std::int16_t ToPcm16(float sample) {
  if (!(sample == sample)) return 0;
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lrintf(clamped * 32767.0f));
}

}  // namespace

std::vector<std::string> ConfiguredInterfaces() {
  std::lock_guard lock(g_iface_mutex);
  return g_interfaces;
}

void SetConfiguredInterfaces(const char* names) {
  std::vector<std::string> list;
  if (!names) {
    list = {"lo", "eth0"};
  } else {
    std::string text(names);
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) list.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  std::lock_guard lock(g_iface_mutex);
  g_interfaces = std::move(list);
}

Instance::Instance(int serial) : serial_(serial), interfaces_(ConfiguredInterfaces()) {
  datagram_.reserve(kHeaderBytes + 2 * kReservedFrames);
  destinations_.reserve(kMaxDestinations);
}

Instance::~Instance() {
  {
    std::lock_guard lock(log_mutex_);
    log_stop_ = true;
  }
  log_wake_.notify_all();
  if (log_thread_.joinable()) log_thread_.join();
}

int Instance::AddDestination(const char* host, const char* port, int ttl, const char* iface,
                             bool qos) {
  (void)iface;  // sent through the system's routing whatever the name says
  auto sender = std::make_unique<UdpSender>();
  if (!sender->Open(host, port, ttl, qos)) return -1;
  std::lock_guard lock(feed_mutex_);
  if (destinations_.size() >= kMaxDestinations) return -1;
  const int id = next_id_++;
  destinations_.push_back(Destination{id, std::move(sender)});
  return id;
}

bool Instance::RemoveDestination(int id) {
  std::unique_ptr<UdpSender> closing;
  std::lock_guard lock(feed_mutex_);
  auto it = std::find_if(destinations_.begin(), destinations_.end(),
                         [id](const Destination& d) { return d.id == id; });
  if (it == destinations_.end()) return false;
  closing = std::move(it->sender);
  destinations_.erase(it);
  return true;
}

bool Instance::SetDestinationQoS(int id, bool qos) {
  std::lock_guard lock(feed_mutex_);
  for (auto& d : destinations_)
    if (d.id == id) return d.sender->SetQoS(qos);
  return false;
}

void Instance::ClearDestinations() {
  std::lock_guard lock(feed_mutex_);
  destinations_.clear();
}

void Instance::ResetStream() {
  std::lock_guard lock(feed_mutex_);
  for (auto& d : destinations_) d.sequence = 0;
}

void Instance::Feed(const float* samples, int frames) {
  if (!samples || frames <= 0) return;
  fed_frames_.fetch_add(frames, std::memory_order_relaxed);
  fed_chunks_.fetch_add(1, std::memory_order_relaxed);

  std::lock_guard lock(feed_mutex_);
  for (int i = 0; i < frames; ++i) peak_ = std::max(peak_, std::fabs(samples[i]));
  if (destinations_.empty()) return;

  datagram_.resize(kHeaderBytes + 2 * static_cast<std::size_t>(frames));
  unsigned char* out = datagram_.data();
  std::memcpy(out, "QRNL", 4);
  PutBigEndian32(out + 8, static_cast<std::uint32_t>(frames));
  unsigned char* pcm = out + kHeaderBytes;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::uint16_t>(ToPcm16(samples[i]));
    pcm[2 * i] = static_cast<unsigned char>(v >> 8);
    pcm[2 * i + 1] = static_cast<unsigned char>(v);
  }
  for (auto& d : destinations_) {
    PutBigEndian32(out + 4, d.sequence++);
    d.sender->Send(out, datagram_.size());
  }
}

float Instance::TakePeak() {
  std::lock_guard lock(feed_mutex_);
  const float peak = peak_;
  peak_ = 0.0f;
  return peak;
}

void Instance::SetLogger(QrnlLogCallback callback, void* user) {
  std::lock_guard lock(log_mutex_);
  log_callback_ = callback;
  log_user_ = user;
  if (callback && !log_thread_.joinable()) log_thread_ = std::thread([this] { LoggerLoop(); });
}

void Instance::QueueLog(int type, const char* text) {
  {
    std::lock_guard lock(log_mutex_);
    if (!log_callback_) return;
    log_queue_.emplace_back(type, text ? std::optional<std::string>(text) : std::nullopt);
  }
  log_wake_.notify_one();
}

void Instance::FlushLog() {
  std::unique_lock lock(log_mutex_);
  log_idle_.wait(lock, [this] {
    return (log_queue_.empty() && !log_busy_) || !log_thread_.joinable() || log_stop_;
  });
}

void Instance::LoggerLoop() {
  std::unique_lock lock(log_mutex_);
  for (;;) {
    log_wake_.wait(lock, [this] { return log_stop_ || !log_queue_.empty(); });
    if (log_queue_.empty()) break;  // stopping and nothing left to deliver
    auto [type, text] = std::move(log_queue_.front());
    log_queue_.pop_front();
    const QrnlLogCallback callback = log_callback_;
    void* const user = log_user_;
    log_busy_ = true;
    lock.unlock();
    if (callback) callback(type, text ? text->c_str() : nullptr, user);
    lock.lock();
    log_busy_ = false;
    log_idle_.notify_all();
  }
  log_idle_.notify_all();
}

void Instance::SetRds(QrnlRdsCallback callback, void* user) {
  std::lock_guard lock(rds_mutex_);
  rds_callback_ = callback;
  rds_user_ = user;
}

bool Instance::EmitRds(std::uint8_t value) {
  std::lock_guard lock(rds_mutex_);
  if (!rds_callback_) return false;
  int group = value;
  int block = 0;
  rds_callback_(value, rds_user_, &group, &block);
  return true;
}

void Instance::ReloadInterfaces() {
  auto list = ConfiguredInterfaces();
  std::lock_guard lock(iface_mutex_);
  interfaces_ = std::move(list);
}

int Instance::InterfaceCount() {
  std::lock_guard lock(iface_mutex_);
  return static_cast<int>(interfaces_.size());
}

const char* Instance::InterfaceName(int index) {
  std::lock_guard lock(iface_mutex_);
  if (index < 0 || index >= static_cast<int>(interfaces_.size())) return nullptr;
  return interfaces_[static_cast<std::size_t>(index)].c_str();
}
