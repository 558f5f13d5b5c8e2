/*
 * Turns fed audio into numbered datagrams and runs the threads around that work. A control call
 * builds a changed copy of the destination list and swaps it in; a feed picks up the swapped-in
 * list, converts its samples into one queue cell and leaves; the sender thread stamps and sends
 * that cell once per destination. An old list may go only when feeds have left it and the sender
 * has passed the cells that point to it. Log lines take a similar route through a second thread,
 * which calls the logger without holding the lock.
 */
#include "instance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "registry.h"

namespace {

std::mutex g_iface_mutex;
std::vector<std::string> g_interfaces = {"lo", "eth0"};

// Shifting makes the result independent of the host's byte order: 0x01020304 is stored as 01 02 03
// 04.
void PutBigEndian32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

// Full scale is 1.0; NaN becomes silence.
std::int16_t ToPcm16(float sample) {
  // Only NaN differs from itself. It has to be caught before the conversion, since lrintf has no
  // defined result for it.
  if (!(sample == sample)) return 0;
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  // Scaling by 32767 keeps both ends in range: 1.0 gives 32767, and -1.0 gives -32767, so -32768
  // never occurs.
  return static_cast<std::int16_t>(std::lrintf(clamped * 32767.0f));
}

}  // namespace

std::vector<std::string> ConfiguredInterfaces() {
  std::lock_guard lock(g_iface_mutex);
  return g_interfaces;
}

// Replaces the list for later instances and reloads; existing instances keep their own copy until
// ReloadInterfaces. Empty lines are skipped: "eth1\n\nwlan0" gives two names.
void SetConfiguredInterfaces(const char* names) {
  std::vector<std::string> list;
  if (!names) {
    list = {"lo", "eth0"};
  } else {
    std::string text(names);
    std::size_t start = 0;
    while (start <= text.size()) {
      // Without a further '\n', find returns npos. Capping it at the text's size keeps `end + 1`
      // from wrapping to 0 and starting the scan again.
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) list.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  std::lock_guard lock(g_iface_mutex);
  g_interfaces = std::move(list);
}

// An empty list is published from the start, so Feed can dereference published_ without a null
// check.
Instance::Instance(int serial)
    : serial_(serial), current_(std::make_unique<DestinationList>()), interfaces_(ConfiguredInterfaces()) {
  published_.store(current_.get(), std::memory_order_release);
}

// The order matters. The parting line needs a running logger thread, and the sender must be joined
// while the queue and the lists it reads still exist. log_stop_ is set under the mutex so that the
// logger cannot miss it between testing its condition and going to sleep.
Instance::~Instance() {
  // A parting line, as a library may log while it takes an instance apart: the logger
  // thread delivers it before the destructor returns.
  if (const std::optional<std::string> line = PartingLogLine()) QueueLog(1, line->c_str());
  StopSender();
  {
    std::lock_guard lock(log_mutex_);
    log_stop_ = true;
  }
  log_wake_.notify_all();
  if (log_thread_.joinable()) log_thread_.join();
}

void Instance::PublishDestinations(std::unique_ptr<DestinationList> list) {
  // Sequential consistency pairs this store and the load below with Feed's increment and load.
  // Either the feed sees the new list or this thread sees the feed; with weaker ordering both
  // could miss each other.
  published_.store(list.get(), std::memory_order_seq_cst);
  // A feed that read the old list has announced itself before it read; once none is
  // left, no later feed can reach the old list except through cells already claimed.
  while (feeding_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  // Read after the wait, so the count covers each cell a feed filled from the old list. Counting
  // later cells too would only delay the release.
  const std::uint64_t claimed = queue_ ? queue_->Claimed() : 0;
  retired_.push_back(RetiredList{std::move(current_), claimed});
  current_ = std::move(list);
  ReclaimLists();
}

void Instance::ReclaimLists() {
  // Claim counts never fall from front to back, so the loop can stop at the first list still in
  // use: one retired at 12 claimed cells stays while 10 are taken. Without a queue no cell refers
  // to a list, and the maximum value frees them all.
  const std::uint64_t taken = queue_ ? queue_->Taken() : ~std::uint64_t{0};
  while (!retired_.empty() && retired_.front().claimed <= taken) retired_.pop_front();
}

int Instance::AddDestination(const char* host, const char* port, int ttl, const char* iface,
                             bool qos) {
  (void)iface;  // sent through the system's routing whatever the name says
  // Opened before the lock is taken, so a failure changes nothing and other control calls do not
  // wait for it.
  auto sender = std::make_unique<UdpSender>();
  if (!sender->Open(host, port, ttl, qos)) return -1;
  std::lock_guard lock(destination_mutex_);
  if (current_->size() >= DatagramQueue::kMaxDestinations) return -1;
  // The queue must exist before a non-empty list is published, because QueueDatagram uses queue_
  // unchecked.
  if (!queue_) {
    queue_ = std::make_unique<DatagramQueue>();
    sender_thread_ = std::thread([this] { SenderLoop(); });
  }
  const int id = next_id_++;
  // The copy shares the Destination objects, so existing destinations carry on with their sequence
  // numbers after the swap.
  auto list = std::make_unique<DestinationList>(*current_);
  list->push_back(std::make_shared<Destination>(id, std::move(sender)));
  PublishDestinations(std::move(list));
  return id;
}

// Datagrams already queued still go to the removed destination: their cells point to the retired
// list, which keeps its sender open. An unknown id publishes nothing.
bool Instance::RemoveDestination(int id) {
  std::lock_guard lock(destination_mutex_);
  auto list = std::make_unique<DestinationList>(*current_);
  auto it = std::find_if(list->begin(), list->end(),
                         [id](const std::shared_ptr<Destination>& d) { return d->id == id; });
  if (it == list->end()) return false;
  list->erase(it);
  PublishDestinations(std::move(list));
  return true;
}

bool Instance::SetDestinationQoS(int id, bool qos) {
  std::lock_guard lock(destination_mutex_);
  for (const auto& d : *current_)
    if (d->id == id) return d->sender->SetQoS(qos);
  return false;
}

void Instance::ClearDestinations() {
  std::lock_guard lock(destination_mutex_);
  PublishDestinations(std::make_unique<DestinationList>());
}

// Queued datagrams keep their old numbers, which were copied into the cells when they were filled.
void Instance::ResetStream() {
  std::lock_guard lock(destination_mutex_);
  for (const auto& d : *current_) d->sequence.store(0, std::memory_order_relaxed);
}

void Instance::Feed(const float* samples, int frames) {
  if (!samples || frames <= 0) return;
  fed_frames_.fetch_add(frames, std::memory_order_relaxed);
  fed_chunks_.fetch_add(1, std::memory_order_relaxed);

  float peak = 0.0f;
  // With peak as the first argument, std::max ignores a NaN sample, as the comparison is false.
  for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
  float seen = peak_.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored a peak
  // at least as high.
  while (peak > seen && !peak_.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
  }

  feeding_.fetch_add(1, std::memory_order_seq_cst);
  const DestinationList& list = *published_.load(std::memory_order_seq_cst);
  if (!list.empty()) QueueDatagram(list, samples, frames);
  // Lowered only after queueing, so that PublishDestinations finds this feed's cell in the claimed
  // count.
  feeding_.fetch_sub(1, std::memory_order_release);
}

void Instance::QueueDatagram(const DestinationList& list, const float* samples, int frames) {
  DatagramQueue::Cell* cell =
      static_cast<std::size_t>(frames) <= DatagramQueue::kMaxFrames ? queue_->Claim() : nullptr;
  // One dropped chunk counts once per destination: with three destinations, dropped_ rises by 3
  // and each sequence by 1.
  if (!cell) {
    for (const auto& d : list) d->sequence.fetch_add(1, std::memory_order_relaxed);
    dropped_.fetch_add(static_cast<long long>(list.size()), std::memory_order_relaxed);
    return;
  }
  unsigned char* out = cell->datagram;
  std::memcpy(out, "QRNL", 4);
  // Bytes 4 to 7 stay open for the sequence number, which differs per destination and is written
  // by the sender.
  PutBigEndian32(out + 8, static_cast<std::uint32_t>(frames));
  unsigned char* pcm = out + DatagramQueue::kHeaderBytes;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::uint16_t>(ToPcm16(samples[i]));
    pcm[2 * i] = static_cast<unsigned char>(v >> 8);
    pcm[2 * i + 1] = static_cast<unsigned char>(v);
  }
  cell->size = DatagramQueue::kHeaderBytes + 2 * static_cast<std::size_t>(frames);
  cell->destinations = &list;
  for (std::size_t i = 0; i < list.size(); ++i)
    cell->sequences[i] = list[i]->sequence.fetch_add(1, std::memory_order_relaxed);
  queue_->Publish(cell);
}

void Instance::SenderLoop() {
  // Polls: the feed must not wake this thread, since waking is a system call.
  for (;;) {
    // Read before draining. If it were read afterwards, a datagram queued between the last Front
    // and the stop could be left behind.
    const bool stopping = sender_stop_.load(std::memory_order_acquire);
    // Stopping overrides a pause; otherwise the join in StopSender could wait for as long as the
    // senders are held.
    while (DatagramQueue::Cell* cell = stopping || !SendersPaused() ? queue_->Front() : nullptr) {
      const DestinationList& list = *cell->destinations;
      for (std::size_t i = 0; i < list.size(); ++i) {
        PutBigEndian32(cell->datagram + 4, cell->sequences[i]);
        list[i]->sender->Send(cell->datagram, cell->size);
      }
      // Released only after the last send, since the cell's buffer and its list are in use until
      // then.
      queue_->PopFront(cell);
    }
    if (stopping) return;  // everything queued before the stop was sent
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Instance::StopSender() {
  if (!sender_thread_.joinable()) return;
  sender_stop_.store(true, std::memory_order_release);
  sender_thread_.join();
}

int Instance::SendQueueRoom() {
  std::lock_guard lock(destination_mutex_);
  if (!queue_) return -1;
  // Taken first: a feed or a send between the two reads can then only make the room
  // look smaller than it is, never larger.
  const std::uint64_t taken = queue_->Taken();
  const std::uint64_t used = queue_->Claimed() - taken;
  // `taken` may be out of date by the second read, so `used` can exceed the cell count; the test
  // keeps the subtraction from wrapping.
  return used >= DatagramQueue::kCells ? 0 : static_cast<int>(DatagramQueue::kCells - used);
}

// Waits for a fixed claim count, so a steady feed cannot prolong it. With datagrams queued and the
// senders paused, it returns only after they are released.
void Instance::FlushDatagrams() {
  std::lock_guard lock(destination_mutex_);
  if (!queue_) return;
  const std::uint64_t claimed = queue_->Claimed();
  while (queue_->Taken() < claimed) std::this_thread::sleep_for(std::chrono::microseconds(100));
  ReclaimLists();
}

float Instance::TakePeak() { return peak_.exchange(0.0f, std::memory_order_relaxed); }

// The thread starts with the first non-null callback and runs until destruction. Lines still
// queued go to whichever callback is set when their turn comes, or are discarded if it is null.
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

// log_busy_ covers the line already taken off the queue but still being delivered. Calling this
// from the log callback would therefore wait for itself.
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
    // Unlocked during the callback, so that it can call QueueLog or SetLogger without a deadlock.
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

// The callback runs under rds_mutex_, so after SetRds returns the previous one is no longer
// running. It must not call SetRds or EmitRds on the same instance.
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

// The text belongs to interfaces_ and lasts until the next ReloadInterfaces or the instance's end.
const char* Instance::InterfaceName(int index) {
  std::lock_guard lock(iface_mutex_);
  if (index < 0 || index >= static_cast<int>(interfaces_.size())) return nullptr;
  return interfaces_[static_cast<std::size_t>(index)].c_str();
}
