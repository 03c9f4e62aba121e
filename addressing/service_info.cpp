#include "addressing/service_info.h"

#include <string.h>

#include "core/bounded_text.h"

namespace vantor {
namespace {

// The protocol names that make an entry an Internet one, compared exactly.
constexpr const char* kInternetProtocolNames[] = {"udp", "UDP", "tcp", "TCP"};
constexpr uint16_t kNoFamily = 0;

// Copies the text with its NUL, cut to fit the field.
template <size_t N>
void CopyTerminated(char (&field)[N], const char* text) {
  CopyCutString(field, N, text);
}

bool IsInternetProtocol(const char* name) {
  for (const char* candidate : kInternetProtocolNames) {
    if (strcmp(name, candidate) == 0) return true;
  }
  return false;
}

}  // namespace

void FillNetServiceInfo(const ServiceEntry& entry, NetServiceInfo& info) {
  if (entry.officialName != nullptr) CopyTerminated(info.serviceName, entry.officialName);
  if (entry.protocolName == nullptr) return;
  CopyTerminated(info.protocolName, entry.protocolName);
  info.family = IsInternetProtocol(info.protocolName) ? ZEB_FAMILY_INET : kNoFamily;
  info.port = entry.port;
}

VantorResult GetNetServiceInfo(const char* serviceName, const char* protocolName, NetServiceInfo* info,
                               ServiceLookup lookup) {
  // A null protocol name is legal (any protocol); a null service name is not.
  if (info == nullptr || serviceName == nullptr) return VANTOR_ERROR_PARAM;
  ServiceEntry entry = {nullptr, nullptr, 0};
  if (!lookup(serviceName, protocolName, entry)) return VANTOR_ERROR_SYSTEM;
  // Filled in a copy: the caller's record may lie at any address. Bytes the
  // fill leaves alone go back as they were.
  NetServiceInfo record;
  memcpy(&record, info, sizeof record);
  FillNetServiceInfo(entry, record);
  memcpy(info, &record, sizeof record);
  return VANTOR_OK;
}

}  // namespace vantor
