// Filling a NetServiceInfo from an entry of the system's service database
// (platform-neutral; the export hands in the system's look-up).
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

// Finds a service by name and protocol (a null protocol matches any); false
// when the database holds no such service. The entry's texts need only live
// until the caller has copied them.
using ServiceLookup = bool (*)(const char* serviceName, const char* protocolName, ServiceEntry& entry);

// A null record or service name gives VANTOR_ERROR_PARAM without a look-up;
// a failed look-up gives VANTOR_ERROR_SYSTEM and leaves the record alone.
VantorResult GetNetServiceInfo(const char* serviceName, const char* protocolName, NetServiceInfo* info,
                               ServiceLookup lookup);

}  // namespace vantor
