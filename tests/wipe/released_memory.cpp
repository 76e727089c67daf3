/*
 * Replaces the global allocation functions so that, while a ReleasedMemoryWatch exists, each block
 * freed through operator delete is searched for the watch's secrets before it is returned to
 * malloc. The single pointer active_watch is the shared state: the watch's constructor sets it and
 * its destructor clears it. WipeCheckingResource is separate and works through std::pmr. It
 * records the blocks it hands out and, when each one is released, how many of its bytes are
 * neither 0 nor 0xFF.
 */
#include "wipe/released_memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vantrel::testing {

namespace {

// Constructing a second watch replaces the first, and destroying either one clears the pointer.
ReleasedMemoryWatch* active_watch = nullptr;

// A zero size becomes 1 so that each new returns a distinct block. aligned_alloc needs a size that
// is a multiple of the alignment: size 10 with alignment 16 becomes (10+15)/16*16 = 16.
void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (size == 0) size = 1;
  void* block = alignment == 0
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  if (ReleasedMemoryWatch* watch = active_watch) {
    // The watch's own work must not be watched.
    active_watch = nullptr;
    // The usable size can exceed the requested size, so the slack bytes at the end are searched
    // too.
    watch->Inspect(block, malloc_usable_size(block));
    active_watch = watch;
  }
  // The block is freed only after the inspection, so it is still readable while it is searched.
  std::free(block);
}

}  // namespace

ReleasedMemoryWatch::ReleasedMemoryWatch(std::vector<std::string> secrets)
    : secrets_(std::move(secrets)), hits_(secrets_.size(), 0) {
  active_watch = this;
}

ReleasedMemoryWatch::~ReleasedMemoryWatch() {
  active_watch = nullptr;
}

bool ReleasedMemoryWatch::Clean() const {
  return std::ranges::all_of(hits_, [](std::size_t hits) { return hits == 0; });
}

// Empty secrets are skipped. A block adds one hit per secret however often it holds that secret.
void ReleasedMemoryWatch::Inspect(const void* block, std::size_t size) noexcept {
  for (std::size_t i = 0; i < secrets_.size(); ++i) {
    const std::string& secret = secrets_[i];
    if (!secret.empty() && ::memmem(block, size, secret.data(), secret.size()) != nullptr) {
      ++hits_[i];
    }
  }
}

// For example, the bytes {0x00, 0xFF, 0x12} give 1.
std::size_t WipeCheckingResource::UnwipedBytes(const Block& block) {
  return static_cast<std::size_t>(std::ranges::count_if(
      block.data, block.data + block.size, [](std::uint8_t b) { return b != 0 && b != 0xFF; }));
}

void* WipeCheckingResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
  live_.push_back({static_cast<std::uint8_t*>(block), bytes});
  return block;
}

// A pointer this resource did not hand out records nothing but is still passed on to be freed.
void WipeCheckingResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  const auto found = std::ranges::find(live_, p, [](const Block& block) { return block.data; });
  if (found != live_.end()) {
    unwiped_.push_back(UnwipedBytes(*found));
    live_.erase(found);
  }
  std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
}

}  // namespace vantrel::testing

// Every allocation of the test program goes through these, so that blocks
// are inspected as they are released.
void* operator new(std::size_t size) {
  return vantrel::testing::Allocate(size);
}
void* operator new[](std::size_t size) {
  return vantrel::testing::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return vantrel::testing::Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return vantrel::testing::Allocate(size, static_cast<std::size_t>(alignment));
}
// Every delete form ignores the size and alignment, because std::free releases blocks from both
// malloc and aligned_alloc.
void operator delete(void* block) noexcept {
  vantrel::testing::Release(block);
}
void operator delete[](void* block) noexcept {
  vantrel::testing::Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  vantrel::testing::Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  vantrel::testing::Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  vantrel::testing::Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  vantrel::testing::Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  vantrel::testing::Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  vantrel::testing::Release(block);
}
