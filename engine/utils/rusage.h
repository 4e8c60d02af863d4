#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace drvk {

// Processor time (user plus system) used by the process, in seconds.
double get_cpu_time_sec();
// Resident memory of the process, in bytes; 0 when unknown.
uint64_t get_mem_used_bytes();
// Private memory of the process (size - shared - text), in bytes.
uint64_t get_mem_allocated_bytes();
// Physical memory of the machine, in bytes; 0 when unknown.
uint64_t get_total_system_memory_bytes();
// Broken-down local time of *seconds; zeroed when the conversion fails.
struct tm get_local_time(const long* seconds);

// Field k (0 = size) of a /proc/<pid>/statm text, in pages: the number after
// the k-th space, or the first field when there are fewer spaces.
long statm_field(const char* text, size_t len, int k);
// The "MemTotal: N kB" line at the start of a /proc/meminfo text, in
// bytes; 0 when the text does not start with it.
uint64_t meminfo_total_bytes(const char* text);

}  // namespace drvk
