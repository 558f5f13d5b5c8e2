// The stand-in's queue between the feed (the plug-in's audio thread) and an
// instance's sender thread: a bounded lock-free ring of datagram cells.
//
// The feed claims a cell, writes one chunk's datagram and the sequence numbers of its
// destinations into it, and publishes it; it never waits, locks, allocates or enters
// the kernel, and when every cell is taken it gets none (the caller drops and counts).
// The sender thread takes the cells in claim order and sends them. Several threads may
// feed at once; one thread takes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Destination;

// The destinations of an instance at one moment; never changed once published.
using DestinationList = std::vector<std::shared_ptr<Destination>>;

class DatagramQueue {
 public:
  static constexpr std::size_t kCells = 512;
  static constexpr std::size_t kMaxDestinations = 64;
  static constexpr std::size_t kHeaderBytes = 12;
  // Larger chunks are dropped (and counted) by the feed.
  static constexpr std::size_t kMaxFrames = 4096;

  struct Cell {
    std::atomic<std::uint64_t> turn;
    const DestinationList* destinations;
    std::uint32_t sequences[kMaxDestinations];
    std::size_t size;  // bytes of the datagram
    unsigned char datagram[kHeaderBytes + 2 * kMaxFrames];
  };

  DatagramQueue();
  DatagramQueue(const DatagramQueue&) = delete;
  DatagramQueue& operator=(const DatagramQueue&) = delete;

  // [feed] A free cell to fill, or null when all are taken. Every claimed cell must be
  // published.
  Cell* Claim() noexcept;
  // [feed] Hands the filled cell to the taker.
  void Publish(Cell* cell) noexcept;

  // [sender] The oldest published cell, or null when none is ready.
  Cell* Front() noexcept;
  // [sender] Frees the cell Front returned.
  void PopFront(Cell* cell) noexcept;

  // [any-thread] Cells claimed so far, and cells sent and freed so far.
  std::uint64_t Claimed() const noexcept { return claimed_.load(std::memory_order_acquire); }
  std::uint64_t Taken() const noexcept { return taken_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::uint64_t> claimed_{0};
  alignas(64) std::atomic<std::uint64_t> taken_{0};
};
