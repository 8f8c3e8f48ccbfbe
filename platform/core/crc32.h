// CRC-32 (the polynomial of zlib and PNG): the checksum of the picture files
// the game writes and of its replay files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kb {

// The CRC-32 of n bytes; crc carries a sum over earlier bytes on (0 to begin).
uint32_t crc32(const void* data, size_t n, uint32_t crc = 0);

}  // namespace kb
