// Null-terminated arrays of C-heap blocks handed to the host: built so that a failure
// part-way frees everything made so far and hands out nothing, released through the
// matching release callback only.
#pragma once

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// Releases a block from the C heap.
struct FreeHeapBlock {
  void operator()(void* block) const { std::free(block); }
};

// `Free` releases one block: free() for C-heap texts, the record's own release for
// records that hold blocks.
template <typename Element, typename Free = FreeHeapBlock>
class HeapBlockList {
 public:
  // [any-thread] Takes ownership of `block` until Release.
  void Add(Element* block) {
    std::unique_ptr<Element, Free> owned(block);
    blocks_.push_back(std::move(owned));
  }

  // [any-thread] A new array of the blocks, in order, then a null pointer; the array is
  // the plug-in's own allocation (new[]) and owns the blocks from now on. Null when the
  // list is empty. Throws std::bad_alloc, keeping the blocks, when the array cannot be made.
  Element** Release() {
    if (blocks_.empty()) return nullptr;
    auto* array = new Element*[blocks_.size() + 1];
    for (std::size_t i = 0; i < blocks_.size(); ++i) array[i] = blocks_[i].release();
    array[blocks_.size()] = nullptr;
    return array;
  }

 private:
  std::vector<std::unique_ptr<Element, Free>> blocks_;
};

// [any-thread] Frees an array that HeapBlockList::Release made: each block up to the
// first null pointer, then the array. A null array is ignored.
template <typename Element, typename Free = FreeHeapBlock>
void FreeHeapBlockArray(Element** array, Free free_block = {}) {
  if (array == nullptr) return;
  for (Element** entry = array; *entry != nullptr; ++entry) free_block(*entry);
  delete[] array;
}
