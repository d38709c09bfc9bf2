// Name resolution for the HTTP client. An address literal (dotted IPv4 or
// IPv6) stands for itself and asks no resolver. A name goes to the system
// resolver on a helper thread of its own, so the request can stop waiting
// for it (a stop, its deadline) instead of waiting out the resolver's own
// time-outs when a name server does not answer.
//
// Threads: ResolvePeer runs on the caller's thread, the lookup on the helper
// thread. A lookup the caller gave up on runs to its end on that thread and
// then frees everything it holds; it shares nothing with the caller but the
// lookup function's copy and a block they both own.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// One address of a resolved peer, port not yet set.
struct PeerAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// A blocking lookup of a host name: its IPv6 and IPv4 addresses in the
// resolver's order, empty when it has none. Runs on the helper thread, so
// it must not refer to anything the caller owns.
using NameLookup = std::function<std::vector<PeerAddress>(const std::string& host)>;

// The system resolver (getaddrinfo, both families, stream sockets).
std::vector<PeerAddress> SystemLookup(const std::string& host);

// Waits until `ready` (a descriptor) becomes readable: true then, false when
// the wait was given up.
using LookupWait = std::function<bool(int ready)>;

// The peer's addresses: the name without user information (up to the last
// "@") and without the brackets of an IPv6 address; a dotted or IPv6
// address stands for itself. Any other name is looked up with `lookup` (the
// system resolver when empty) while `wait` waits. Empty when the name
// cannot be resolved or the wait was given up.
std::vector<PeerAddress> ResolvePeer(std::string_view name, const NameLookup& lookup,
                                     const LookupWait& wait);

}  // namespace tl
