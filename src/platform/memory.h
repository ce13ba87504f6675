#pragma once
// How the process's heap treats memory it frees. A search over a large library builds a new
// Result list of tens of megabytes while the old one is released; handing those pages back to
// the system and faulting them in again on the next search costs more than the search's own
// work on them. So freed memory is kept while the window is in use and handed back in one go
// when the window closes and the program goes idle.

// Keeps freed memory for reuse instead of returning it to the system as it goes.
void KeepFreedMemoryForReuse();
// Returns the memory freed so far to the system.
void ReturnFreedMemory();
