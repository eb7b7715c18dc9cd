// How the C library's allocator keeps the memory of a conversion.
#ifndef BMP332_PLATFORM_HEAP_H
#define BMP332_PLATFORM_HEAP_H

// Asks the allocator to take blocks of up to a few MiB from its heap and
// keep them there when freed, rather than map each one from the system and
// unmap it when freed. A large conversion's text blocks (a few dozen, of a
// few hundred KiB) are freed just before its output is placed, and
// unmapping one interrupts every core the process ran on, to flush its
// view of the memory: 0.1 to 0.3 ms a block on a virtual machine. The
// system takes the heap back whole when the process ends. With the GNU C
// library; elsewhere nothing is asked. False where nothing was changed.
bool KeepBlocksInTheHeap();

#endif
