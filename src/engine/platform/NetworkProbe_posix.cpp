// Linux and Android: the kernel describes routes in /proc/net and interfaces in /sys/class/net.
#include "engine/platform/NetworkProbe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace VellumEngine {

namespace {
constexpr unsigned long kRouteUp = 0x0001;       // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;   // RTF_REJECT: a route that refuses traffic
constexpr unsigned long kInterfaceUp = 0x1;      // IFF_UP
constexpr int kRawIpDevice = 519;                // ARPHRD_RAWIP, the link type of modem data interfaces

std::string ReadWord(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

unsigned long Hex(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 16); }

// The interfaces that carry a default route (IPv4 or IPv6), in table order.
std::vector<std::string> DefaultRouteInterfaces(const std::string& root) {
    std::vector<std::string> names;
    std::string line;
    std::ifstream v4(root + "/proc/net/route");
    std::getline(v4, line);  // the header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        if (destination == "00000000" && mask == "00000000" && (Hex(flags) & kRouteUp)) names.push_back(iface);
    }
    std::ifstream v6(root + "/proc/net/ipv6_route");
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >> flags >> iface))
            continue;
        unsigned long f = Hex(flags);
        if (destination == std::string(32, '0') && prefix == "00" && (f & kRouteUp) && !(f & kRouteReject) && iface != "lo")
            names.push_back(iface);
    }
    return names;
}

bool IsUp(const std::string& device) {
    if (!(Hex(ReadWord(device + "/flags")) & kInterfaceUp)) return false;
    // "unknown": a device that keeps no link state (a tunnel), usable when it is up.
    std::string state = ReadWord(device + "/operstate");
    return state == "up" || state == "unknown";
}

bool IsModem(const std::string& name, const std::string& device) {
    std::ifstream uevent(device + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line == "DEVTYPE=wwan") return true;
    if (std::atoi(ReadWord(device + "/type").c_str()) == kRawIpDevice) return true;
    // The data interfaces of phone modems that do not say so.
    return name.starts_with("rmnet") || name.starts_with("ccmni");
}
}  // namespace

NetworkReachability NetworkProbe::Read(const std::string& root) {
    bool carrier = false;
    for (const std::string& name : DefaultRouteInterfaces(root)) {
        const std::string device = root + "/sys/class/net/" + name;
        if (!IsUp(device)) continue;
        if (!IsModem(name, device)) return NetworkReachability::ReachableViaLocalAreaNetwork;  // wired or wireless
        carrier = true;
    }
    return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

}  // namespace VellumEngine
