// The allocation counter of the test hosts: malloc, calloc, realloc, free, operator new and
// delete replaced in the test program (which exports them, so the loaded plug-in calls these
// too), counting every call between Start and Stop.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t n, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void __libc_free(void* p);

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void Count() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  Count();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}
extern "C" void free(void* p) {
  if (p) Count();
  __libc_free(p);
}

void* operator new(std::size_t size) {
  Count();
  if (void* p = __libc_malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p) Count();
  __libc_free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace alloccount {

void Start() {
  gAllocations.store(0);
  gCounting.store(true);
}

long Stop() {
  gCounting.store(false);
  return gAllocations.exchange(0);
}

void NewAndDelete() { delete new int(1); }

}  // namespace alloccount
