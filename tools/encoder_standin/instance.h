// One instance of the stand-in encoder: its destinations, the datagrams it sends
// for each fed chunk, its logger thread and its interface list.
//
// Feeding (the plug-in's audio thread) runs beside destination, setting and
// interface calls (control threads) and the logger thread; every member that two of
// them share is guarded.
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

#include "encoder/encoder_api.h"
#include "udp_sender.h"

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

  // Sends the chunk to every destination as one datagram; no allocation once the
  // datagram buffer is as large as the largest chunk fed so far.
  void Feed(const float* samples, int frames);
  long long FedFrames() const { return fed_frames_.load(); }
  long long FedChunks() const { return fed_chunks_.load(); }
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
  struct Destination {
    int id;
    std::unique_ptr<UdpSender> sender;
    std::uint32_t sequence = 0;
  };
  void LoggerLoop();

  const int serial_;

  std::mutex feed_mutex_;  // destinations, sequence numbers, datagram buffer, peak
  std::vector<Destination> destinations_;
  int next_id_ = 0;
  std::vector<unsigned char> datagram_;
  float peak_ = 0.0f;
  std::atomic<long long> fed_frames_{0};
  std::atomic<long long> fed_chunks_{0};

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
