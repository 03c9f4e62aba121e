// Conversions between the two address records, Zebaddr and Pyxaddr.
//
// Platform-neutral: the exports forward here, and the native build tests and
// fuzzes the same code. Every function takes the caller's records by pointer,
// reads the source whole before writing, and so tolerates overlapping or
// unaligned records.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// The number in a port name, 0 to 255: the first run of decimal digits,
// modulo 256; 0 for a null or empty name or one without digits. At most
// `capacity` bytes are read, fewer if a NUL comes first.
uint8_t ParsePortNumber(const char* name, size_t capacity);

// The `protocolClass` of a local Pyxaddr for a Zebaddr's protocol code.
uint16_t ProtocolClass(uint16_t protocol);

// The family of the first slot (the 16-bit value at offset 2); 0 for null.
uint16_t GetAddrId(const void* record);

VantorResult ZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination);
VantorResult PyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination);

}  // namespace vantor
