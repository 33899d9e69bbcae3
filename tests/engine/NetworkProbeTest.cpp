// Network reachability read from the kernel's route and interface files, here a folder
// laid out as /proc/net and /sys/class/net are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/NetworkProbe.h"
#include "engine/platform/Platform.h"
#include "support/TempDir.h"

using VellumEngine::NetworkProbe;
using VellumEngine::NetworkReachability;
using VellumEngine::Platform;

namespace {

// The kernel puts this line of headings above the IPv4 routes; the IPv6 file has none.
const std::string kRouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// A default route (flags: up, gateway) and a local one, as the kernel lists them.
std::string DefaultRoute(const std::string& iface) {
    // A default route has zeros for both destination and mask. Its flags 0003 are up (1) plus
    // gateway (2), while the local route has up alone. The hex fields hold their bytes in reverse:
    // the mask 00FFFFFF is a /24 network.
    return iface + "\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" + iface +
           "\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
}
// An IPv6 address of 128 bits, written as 32 hex digits without colons.
const std::string kZeros(32, '0');
std::string DefaultRoute6(const std::string& iface, const std::string& flags) {
    // Zeros with the prefix length 00 make this a default route whatever the flags are, so a
    // usable route and a refusing one differ in the flags field alone.
    return kZeros + " 00 " + kZeros + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 " + flags + " " + iface + "\n";
}

// What the kernel tells about one interface; each of the first five strings becomes part of a file
// of the device's folder.
struct Device {
    std::string name, flags, operstate, type, uevent, wireless;  // wireless: the folder that marks a wireless device
};
// An Ethernet device that is up unless told otherwise.
Device Dev(std::string name, std::string flags = "0x1003", std::string operstate = "up", std::string type = "1",
           std::string uevent = "", std::string wireless = "") {
    return {std::move(name), std::move(flags), std::move(operstate), std::move(type), std::move(uevent), std::move(wireless)};
}

// One state of the machine and the answer expected for it. The routes go below the IPv4 headings,
// while routes6 is the whole IPv6 file.
struct Case {
    const char* what;
    std::string routes, routes6;
    std::vector<Device> devices;
    NetworkReachability expected;
};

void Lay(const std::string& root, const Case& c) {
    // Starting from nothing keeps the devices of the case before from being read again. WriteFile
    // then has to create the folders as well.
    std::filesystem::remove_all(root);
    QuillTest::WriteFile(root + "/proc/net/route", kRouteHeader + c.routes);
    QuillTest::WriteFile(root + "/proc/net/ipv6_route", c.routes6);
    for (const Device& d : c.devices) {
        const std::string dir = root + "/sys/class/net/" + d.name;
        QuillTest::WriteFile(dir + "/flags", d.flags + "\n");
        QuillTest::WriteFile(dir + "/operstate", d.operstate + "\n");
        QuillTest::WriteFile(dir + "/type", d.type + "\n");
        QuillTest::WriteFile(dir + "/uevent", "INTERFACE=" + d.name + "\n" + d.uevent);
        // The folder's presence is the mark; nothing is put into it.
        if (!d.wireless.empty()) std::filesystem::create_directories(dir + "/" + d.wireless);
    }
}

}  // namespace

TEST(NetworkProbeTest, AnInterfaceThatIsUpWithADefaultRouteMakesTheNetworkReachable) {
    using R = NetworkReachability;
    // This wireless device carries both marks, the DEVTYPE line and the phy80211 folder. The case
    // that is not yet associated has just a folder called wireless.
    const Device eth = Dev("eth0"), wlan = Dev("wlan0", "0x1003", "up", "1", "DEVTYPE=wlan\n", "phy80211");
    // Neighbouring cases differ in little, to show what decides. An operstate of "unknown" counts
    // as usable for the tunnel, but not for the device whose flags 0x1002 lack the up bit (1). The
    // tunnel and the broadband modem share flags, state and type, and DEVTYPE=wwan alone makes the
    // second one carrier data. With a modem and Wi-Fi together the local network wins, although
    // the modem's route is listed first.
    const Case cases[] = {
        {"no default route", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", {eth}, R::NotReachable},
        {"cable", DefaultRoute("eth0"), "", {eth}, R::ReachableViaLocalAreaNetwork},
        {"wireless", DefaultRoute("wlan0"), "", {wlan}, R::ReachableViaLocalAreaNetwork},
        {"link down", DefaultRoute("eth0"), "", {Dev("eth0", "0x1003", "down")}, R::NotReachable},
        {"Wi-Fi not yet associated", DefaultRoute("wlan0"), "", {Dev("wlan0", "0x1003", "dormant", "1", "", "wireless")}, R::NotReachable},
        {"switched off", DefaultRoute("eth0"), "", {Dev("eth0", "0x1002", "unknown")}, R::NotReachable},
        {"a tunnel without link state", DefaultRoute("tun0"), "", {Dev("tun0", "0x1091", "unknown", "65534")},
         R::ReachableViaLocalAreaNetwork},
        {"mobile broadband modem", DefaultRoute("wwan0"), "", {Dev("wwan0", "0x1091", "unknown", "65534", "DEVTYPE=wwan\n")},
         R::ReachableViaCarrierDataNetwork},
        {"phone modem data", DefaultRoute("rmnet_data0"), "", {Dev("rmnet_data0", "0x1091", "unknown", "519")},
         R::ReachableViaCarrierDataNetwork},
        {"modem and Wi-Fi", DefaultRoute("rmnet_data0") + DefaultRoute("wlan0"), "",
         {Dev("rmnet_data0", "0x1091", "unknown", "519"), wlan}, R::ReachableViaLocalAreaNetwork},
        {"IPv6 only", "", DefaultRoute6("wlan0", "00000003"), {wlan}, R::ReachableViaLocalAreaNetwork},
        // The kernel's own refusing default route on the loopback device is no way out.
        {"IPv6 reject route only", "", DefaultRoute6("lo", "00200200") + DefaultRoute6("eth0", "00200200"),
         {Dev("lo", "0x9", "unknown", "772"), eth}, R::NotReachable},
        {"route through a device that is gone", DefaultRoute("eth9"), "", {eth}, R::NotReachable},
    };
    QuillTest::TempDir dir;
    const std::string root = dir / "root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(root, c);
        EXPECT_EQ(NetworkProbe::Read(root), c.expected);
    }
    // With the whole tree gone the probe has to answer "not reachable" instead of failing.
    std::filesystem::remove_all(root);
    EXPECT_EQ(NetworkProbe::Read(root), R::NotReachable) << "no files to read";
}

TEST(NetworkProbeTest, TheMachineIsReadAtMostOnceASecond) {
    QuillTest::TempDir dir;
    const std::string root = dir / "root";
    Lay(root, {"cable", DefaultRoute("eth0"), "", {Dev("eth0")}, NetworkReachability::ReachableViaLocalAreaNetwork});
    NetworkProbe probe(root);
    // The time is passed in, so the test moves the clock without waiting.
    const auto start = NetworkProbe::Clock::now();
    EXPECT_EQ(probe.Current(start), NetworkReachability::ReachableViaLocalAreaNetwork);
    Lay(root, {"unplugged", DefaultRoute("eth0"), "", {Dev("eth0", "0x1003", "down")}, NetworkReachability::NotReachable});
    // The files already say that the link is down, yet 999 ms after the first reading the old
    // answer stands. At exactly 1000 ms they are read again.
    EXPECT_EQ(probe.Current(start + std::chrono::milliseconds(999)), NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(probe.Current(start + std::chrono::seconds(1)), NetworkReachability::NotReachable);
}

TEST(NetworkProbeTest, ThePlatformAnswersFromTheMachineUnlessAValueIsSet) {
    Platform::SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Platform::Reachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    // Drops the value set above. What this machine will answer is not known beforehand, so the
    // expectation is a fresh reading of the same machine.
    Platform::ReadReachabilityFromMachine();
    EXPECT_EQ(Platform::Reachability(), NetworkProbe::Read());
}
