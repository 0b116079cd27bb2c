// Overwriting secrets (key text, key bytes, round keys) so they do not outlive their use.
#pragma once

#include <cstddef>
#include <cstdint>

// Volatile stores: the compiler may not drop them as dead writes.
inline void wipe_memory(void* memory, size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(memory);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// How much of the stack wipe_stack overwrites: far more than the filter's deepest calls use
// (a few KiB), far less than any thread's stack.
constexpr size_t STACK_WIPE_SIZE = size_t{64} << 10;

// Overwrites the stack below the caller's frame. The cipher and the filter leave copies of
// round keys and data there that no wipe_memory reaches: registers the compiler spilled, and
// temporaries of functions that have returned. Called where those functions were called from,
// its own frame covers theirs.
[[gnu::noinline]] inline void wipe_stack() {
    uint8_t area[STACK_WIPE_SIZE];
    wipe_memory(area, sizeof area);
}

// Wipes an object when its scope ends, whichever way the scope is left.
template <typename T>
struct WipeOnExit {
    T& object;
    ~WipeOnExit() { wipe_memory(&object, sizeof object); }
};
