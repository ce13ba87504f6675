#pragma once
#include <cstddef>
// How the process's heap treats memory it frees. A search over a large library builds a new
// Result list of tens of megabytes while the old one is released; handing those pages back to
// the system and faulting them in again on the next search costs more than the search's own
// work on them. So freed memory is kept while the window is in use and handed back when the
// window closes; a bounded reserve of it is handed back only a while later, so an opening
// soon after finds its pages still there instead of faulting them in again.

// The most that waits to be handed back: the list of some 150,000 snippets. Faulting a
// list of 100,000 in again costs an opening soon after 40 % of its time; a larger one is
// rare enough, and long enough to load, to hand its memory back at once.
constexpr std::size_t kFreedMemoryReserve = std::size_t(160) << 20;
// How long it waits.
constexpr int kFreedMemoryHoldMs = 60 * 1000;

// Keeps freed memory for reuse instead of returning it to the system as it goes.
void KeepFreedMemoryForReuse();
// Returns the memory freed so far to the system.
void ReturnFreedMemory();
// Returns the memory freed so far to the system: at once when there is more of it than
// `reserve`, else after `holdMs` unless an opening takes it over first.
void ReturnFreedMemorySoon(std::size_t reserve, int holdMs);
// The memory waiting to be handed back is in use again: it stays.
void CancelReturnOfFreedMemory();
