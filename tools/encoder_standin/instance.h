// One instance of the stand-in encoder: its destinations, the datagrams it sends
// for each fed chunk, its logger thread and its interface list.
//
// Feeding (the plug-in's audio thread) runs beside destination, setting and
// interface calls (control threads), the sender thread and the logger thread. The feed
// is real-time safe, so that what the plug-in's audio path costs can be measured: it
// shares no lock with anyone. It reads the destinations through an atomic pointer to
// an immutable list, and hands each chunk's datagram to the instance's sender thread
// through a bounded lock-free queue (DatagramQueue); the sender thread calls sendto.
// When the queue is full the chunk's datagrams are dropped and counted, never waited
// for; their sequence numbers are used up all the same, so a receiver sees the gap.
// Control calls keep their own mutex and reclaim old destination lists once neither a
// feed nor a queued datagram can reach them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datagram_queue.h"
#include "encoder/encoder_api.h"
#include "udp_sender.h"

// One destination; shared by every list that holds it, closed with the last one.
class Destination {
 public:
  Destination(int id, std::unique_ptr<UdpSender> sender) : id(id), sender(std::move(sender)) {}
  const int id;
  const std::unique_ptr<UdpSender> sender;
  // The next datagram's number; the feed takes numbers, ResetStream sets it to 0.
  std::atomic<std::uint32_t> sequence{0};
};

class Instance {
 public:
  explicit Instance(int serial);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  // Stops the logger thread after it delivered what was queued: no callback runs
  // once the destructor has returned.
  ~Instance();

  std::string Name() const { return "#" + std::to_string(serial_); }

  int AddDestination(const char* host, const char* port, int ttl, const char* iface, bool qos);
  bool RemoveDestination(int id);
  bool SetDestinationQoS(int id, bool qos);
  void ClearDestinations();
  void ResetStream();

  // Queues the chunk as one datagram for every destination. Never blocks, locks,
  // allocates or makes a system call.
  void Feed(const float* samples, int frames);
  long long FedFrames() const { return fed_frames_.load(); }
  long long FedChunks() const { return fed_chunks_.load(); }
  // Datagrams dropped because the queue was full or the chunk too large for a cell.
  long long DroppedDatagrams() const { return dropped_.load(); }
  // Returns once every datagram queued before the call has been sent.
  void FlushDatagrams();
  // Free cells in the send queue; -1 before the first destination made the queue.
  int SendQueueRoom();
  float TakePeak();

  void SetLogger(QrnlLogCallback callback, void* user);
  void QueueLog(int type, const char* text);
  void FlushLog();

  void SetRds(QrnlRdsCallback callback, void* user);
  bool EmitRds(std::uint8_t value);

  void ReloadInterfaces();
  int InterfaceCount();
  const char* InterfaceName(int index);

 private:
  struct RetiredList {
    std::unique_ptr<DestinationList> list;
    std::uint64_t claimed;  // free once the sender has taken this many cells
  };
  // Under destination_mutex_: publishes `list` in place of the current one and retires
  // that one.
  void PublishDestinations(std::unique_ptr<DestinationList> list);
  // Under destination_mutex_: frees retired lists that nothing can reach any more.
  void ReclaimLists();
  // [feed] Claims a cell and fills it, or drops and counts.
  void QueueDatagram(const DestinationList& list, const float* samples, int frames);
  void SenderLoop();
  void StopSender();
  void LoggerLoop();

  const int serial_;

  std::mutex destination_mutex_;  // control calls only: lists, ids, the sender thread
  std::unique_ptr<DestinationList> current_;
  std::deque<RetiredList> retired_;
  int next_id_ = 0;
  std::atomic<const DestinationList*> published_{nullptr};
  std::atomic<int> feeding_{0};  // feeds between reading published_ and queueing
  std::unique_ptr<DatagramQueue> queue_;  // made with the first destination
  std::thread sender_thread_;
  std::atomic<bool> sender_stop_{false};
  std::atomic<float> peak_{0.0f};
  std::atomic<long long> fed_frames_{0};
  std::atomic<long long> fed_chunks_{0};
  std::atomic<long long> dropped_{0};

  std::mutex log_mutex_;  // callback, queue, thread state
  std::condition_variable log_wake_;
  std::condition_variable log_idle_;
  QrnlLogCallback log_callback_ = nullptr;
  void* log_user_ = nullptr;
  std::deque<std::pair<int, std::optional<std::string>>> log_queue_;
  bool log_busy_ = false;
  bool log_stop_ = false;
  std::thread log_thread_;

  std::mutex rds_mutex_;
  QrnlRdsCallback rds_callback_ = nullptr;
  void* rds_user_ = nullptr;

  std::mutex iface_mutex_;
  std::vector<std::string> interfaces_;
};

// The interface names that new instances and reloads see.
std::vector<std::string> ConfiguredInterfaces();
void SetConfiguredInterfaces(const char* names);  // null: the default list; "": none
