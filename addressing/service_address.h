// Service addresses: a Zebaddr turned into the address of one of the suite's
// services at the same node (platform-neutral, see address_conversion.h).
#pragma once

#include <stdint.h>

#include "exports/vantor.h"

namespace vantor {

// Copies the source into the destination (they may be one record), then
// writes the service's protocol and port. A refused family, service or socket
// type gives VANTOR_ERROR and leaves the unchanged copy.
VantorResult MakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                               Zebaddr* destination);

}  // namespace vantor
