// Basic integer types, status_t and helpers shared by the whole kit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Errors.h"

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef uint8_t uchar;

typedef int32 status_t;
typedef int64 bigtime_t; // microseconds
typedef uint32 type_code;
typedef uint32 perform_code;
typedef int64 off_t_kit;

typedef int32 thread_id;
typedef int32 sem_id;

#define B_INFINITE_TIMEOUT (INT64_MAX)

// A four-character code, the first character in the most significant byte: 'mUPS'.
constexpr uint32 MakeCode(const char (&s)[5])
{
	return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) |
	       uint32(uint8(s[3]));
}

template <typename T> constexpr T min_c(T a, T b)
{
	return a < b ? a : b;
}
template <typename T> constexpr T max_c(T a, T b)
{
	return a > b ? a : b;
}
