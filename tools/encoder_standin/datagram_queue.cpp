#include "datagram_queue.h"

// A cell's turn says whose it is: `position` while free for the feed that claims that
// position, `position + 1` once published for the sender, `position + kCells` again
// once sent.

DatagramQueue::DatagramQueue() : cells_(new Cell[kCells]) {
  for (std::uint64_t i = 0; i < kCells; ++i) cells_[i].turn.store(i, std::memory_order_relaxed);
}

DatagramQueue::Cell* DatagramQueue::Claim() noexcept {
  std::uint64_t position = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[position % kCells];
    const std::uint64_t turn = cell.turn.load(std::memory_order_acquire);
    const auto diff = static_cast<std::int64_t>(turn - position);
    if (diff == 0) {
      if (claimed_.compare_exchange_weak(position, position + 1, std::memory_order_acq_rel))
        return &cell;
    } else if (diff < 0) {
      return nullptr;  // the sender has not freed this cell yet: full
    } else {
      position = claimed_.load(std::memory_order_relaxed);
    }
  }
}

void DatagramQueue::Publish(Cell* cell) noexcept {
  cell->turn.store(cell->turn.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

DatagramQueue::Cell* DatagramQueue::Front() noexcept {
  const std::uint64_t position = taken_.load(std::memory_order_relaxed);
  Cell& cell = cells_[position % kCells];
  return cell.turn.load(std::memory_order_acquire) == position + 1 ? &cell : nullptr;
}

void DatagramQueue::PopFront(Cell* cell) noexcept {
  const std::uint64_t position = taken_.load(std::memory_order_relaxed);
  cell->turn.store(position + kCells, std::memory_order_release);
  taken_.store(position + 1, std::memory_order_release);
}
