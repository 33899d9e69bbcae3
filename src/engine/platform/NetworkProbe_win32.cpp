// Windows: the adapters with their gateways from the IP helper API.
#include "engine/platform/NetworkProbe.h"

// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

namespace VellumEngine {

namespace {
// Mobile-broadband adapters (IF_TYPE_WWANPP, IF_TYPE_WWANPP2; mingw's ipifcons.h lacks them).
constexpr IFTYPE kWwanAdapter = 243, kWwanAdapter2 = 244;
}  // namespace

NetworkReachability NetworkProbe::Read(const std::string&) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER,
                                      nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) return NetworkReachability::NotReachable;
    bool carrier = false;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        // An adapter that is up and has a gateway carries a default route.
        if (a->OperStatus != IfOperStatusUp || !a->FirstGatewayAddress) continue;
        if (a->IfType == kWwanAdapter || a->IfType == kWwanAdapter2) carrier = true;  // mobile broadband
        else return NetworkReachability::ReachableViaLocalAreaNetwork;                     // wired or wireless
    }
    return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

}  // namespace VellumEngine
