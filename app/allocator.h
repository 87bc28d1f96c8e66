#pragma once
// The process's heap policy, set first in main: memory freed is kept for
// reuse rather than handed back to the system and faulted in again. The GL
// driver allocates and frees buffers of a megabyte or so several times a
// frame (once a band of a multisampled frame); with the C library's default
// policy each came from fresh pages (about a thousand page faults a frame,
// milliseconds of system time). The peak is the same either way: what is kept
// was in use before.

// Large blocks from the heap (not a mapping each) and no trimming of its top
// below 64 MB; nothing where the C library has no such settings.
void KeepFreedMemoryForReuse();
