// Filling a NetServiceInfo from an entry of the system's service database
// (platform-neutral; the export does the look-up).
#pragma once

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// The parts of a service-database entry that the record reports.
struct ServiceEntry {
  const char* officialName;  // may be null
  const char* protocolName;  // may be null
  uint16_t port;             // network byte order, as the database gives it
};

// Names longer than their fields are cut to fit with their terminator. With
// no protocol name only the service name is written; `reserved` never is.
void FillNetServiceInfo(const ServiceEntry& entry, NetServiceInfo& info);

}  // namespace vantor
