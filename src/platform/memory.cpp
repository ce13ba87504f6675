#include "platform/memory.h"

#include <QTimer>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QTimer& ReturnTimer() {
  static QTimer* timer = [] {
    auto* t = new QTimer;
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [] { ReturnFreedMemory(); });
    return t;
  }();
  return *timer;
}

}  // namespace

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Blocks below 256 MiB come from the heap rather than their own mapping (the list of a
  // million snippets is about 140 MB), and the top of the heap is never trimmed on its own.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void ReturnFreedMemorySoon(std::size_t reserve, int holdMs) {
#if defined(__GLIBC__)
  // Trimming hands back every free page wherever it lies in the heap, not just the top: so
  // either all of it goes now or all of it waits.
  if (mallinfo2().fordblks > reserve) {
    CancelReturnOfFreedMemory();
    ReturnFreedMemory();
    return;
  }
  ReturnTimer().start(holdMs);
#else
  (void)reserve;
  (void)holdMs;
#endif
}

void CancelReturnOfFreedMemory() { ReturnTimer().stop(); }
