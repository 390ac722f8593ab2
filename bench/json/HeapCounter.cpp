// Counts the heap in use while asked to, by standing in for malloc, calloc,
// realloc and free (the program's own definitions take the place of the C
// library's, which they call under their internal names).
#include "HeapCounter.h"

#include <malloc.h>

#include <algorithm>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

bool counting = false;
long long inUse = 0;
long long peak = 0;

void added(void* pointer) {
    if (!counting || !pointer) return;
    inUse += static_cast<long long>(malloc_usable_size(pointer));
    peak = std::max(peak, inUse);
}

void removed(void* pointer) {
    if (counting && pointer) inUse -= static_cast<long long>(malloc_usable_size(pointer));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* pointer, std::size_t size) {
    removed(pointer);
    void* p = __libc_realloc(pointer, size);
    added(p ? p : (size ? pointer : nullptr));
    return p;
}

void free(void* pointer) {
    removed(pointer);
    __libc_free(pointer);
}
}

std::size_t heapPeakWhile(const std::function<void()>& run) {
    inUse = 0;
    peak = 0;
    counting = true;
    run();
    counting = false;
    return static_cast<std::size_t>(std::max(peak, 0LL));
}
