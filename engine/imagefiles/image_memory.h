#pragma once

#include <cstdint>
#include <string>

// Memory the process can still take for images, in bytes: the least of the system's available
// memory (with free swap), what the process's memory cgroups still allow, and what is left under
// its address-space and data-size limits. Limits the system does not report count as unlimited.
// On Linux the system answers an allocation beyond this with success and later kills the
// process, so image buffers are checked against it before they are allocated.
std::uint64_t availableMemoryBytes();

// Caps what availableMemoryBytes reports; 0 removes the cap. For harnesses that run the engine in
// their own process and must keep each run small.
void capAvailableMemory(std::uint64_t bytes);

// Empty when `bytesNeeded` fit in availableMemoryBytes(); otherwise the message that refuses a
// `width` x `height` image, naming both amounts.
std::string memoryShortage(std::uint64_t bytesNeeded, unsigned int width, unsigned int height);
