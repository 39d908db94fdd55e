/*
 * Checks IsLocalAddress on addresses with and without a scheme, expecting true only when the host
 * part names this machine or the local network.
 */
#include "platform/LocalAddress.h"

#include <gtest/gtest.h>

// The local rows cover loopback, private and link-local IPv4 and IPv6, an IPv4-mapped address,
// .local names, mixed case and a trailing dot. The outside rows put a local-looking string where
// it is not the host: inside a longer name, in the query, in the user part or after a slash. They
// also break the brackets or give an empty string.
TEST(LocalAddressTest, ThisMachineAndTheLocalNetwork) {
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"http://127.0.0.1:8380/qelomedia3.0/GetHomePage.php", true},
        {"http://127.45.6.7/", true},
        {"http://localhost:8380/idx", true},
        {"http://LocalHost./", true},
        {"http://[::1]:8380/", true},
        {"http://10.1.2.3/", true},
        {"http://172.16.0.1/", true},
        {"http://172.31.255.255/", true},
        {"http://192.168.1.20:8080/a?b=http://8.8.8.8/", true},
        {"http://169.254.10.1/", true},
        {"http://[fe80::1%25eth0]/", true},
        {"http://[fe80::1]/", true},
        {"http://[fd12:3456::1]/", true},
        {"http://[::ffff:192.168.0.1]/", true},
        {"http://media-box.local/page", true},
        {"http://user@192.168.0.9:81/", true},
        {"192.168.0.9", true},
        {"localhost:8380/a", true},
        // Outside: everything that needs a data connection.
        {"http://172.32.0.1/", false},
        {"http://172.15.255.255/", false},
        {"http://11.0.0.1/", false},
        {"http://192.169.0.1/", false},
        {"http://198.51.100.1:8380/", false},
        {"http://[2001:db8::1]/", false},
        {"http://[::ffff:8.8.8.8]/", false},
        {"http://example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://local/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://evil.com/?127.0.0.1", false},
        {"http://127.0.0.1@evil.com/", false},
        {"", false},
        {"http://[::1/", false},
        {"evil.com/x://127.0.0.1/", false},  // no scheme: the host comes first
    };
    // Every row is checked even after a failure, and the address streamed with it names the row
    // that failed.
    for (const auto& c : cases) EXPECT_EQ(IsLocalAddress(c.address), c.local) << c.address;
}
