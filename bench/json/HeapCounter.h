#pragma once

#include <cstddef>
#include <functional>

// The most heap memory that `run` had in use at any moment, in bytes (blocks
// it allocated and had not yet freed), counted by this program's own malloc.
std::size_t heapPeakWhile(const std::function<void()>& run);
