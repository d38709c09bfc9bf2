#include "net/resolver.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/file_holders.h"
#include "net/http_message.h"

namespace tl {

namespace {

std::vector<PeerAddress> Lookup(const std::string& host, int flags) {
  std::vector<PeerAddress> addresses;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
        a->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    PeerAddress peer;
    std::memcpy(&peer.address, a->ai_addr, a->ai_addrlen);
    peer.length = a->ai_addrlen;
    addresses.push_back(peer);
  }
  freeaddrinfo(found);
  return addresses;
}

// What the helper thread and the waiting caller share; whichever lets go
// last frees it, so a caller that gave up leaves the thread nothing freed.
struct LookupState {
  std::mutex mutex;
  std::vector<PeerAddress> addresses;  // under the mutex
  UniqueFd ready;                      // an eventfd, signalled when the lookup has ended
};

// Starts `lookup` on a helper thread; null when no thread (or no eventfd)
// can be had.
std::shared_ptr<LookupState> StartLookup(const std::string& host, const NameLookup& lookup) {
  auto state = std::make_shared<LookupState>();
  state->ready.Reset(::eventfd(0, EFD_CLOEXEC));
  if (!state->ready.valid()) return nullptr;
  try {
    std::thread([state, host, lookup] {
      std::vector<PeerAddress> found = lookup(host);
      {
        std::lock_guard guard(state->mutex);
        state->addresses = std::move(found);
      }
      const std::uint64_t one = 1;
      while (::write(state->ready.get(), &one, sizeof one) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return state;
}

}  // namespace

std::vector<PeerAddress> SystemLookup(const std::string& host) { return Lookup(host, 0); }

std::vector<PeerAddress> ResolvePeer(std::string_view name, const NameLookup& lookup,
                                     const LookupWait& wait) {
  const std::string host(AddressName(name));
  if (host.empty()) return {};
  // A literal is its own answer, the one the resolver would give.
  if (std::vector<PeerAddress> literal = Lookup(host, AI_NUMERICHOST); !literal.empty())
    return literal;
  const NameLookup run = lookup ? lookup : NameLookup(SystemLookup);
  const std::shared_ptr<LookupState> state = StartLookup(host, run);
  // Without a helper the lookup runs here, unbounded as the resolver is.
  if (!state) return run(host);
  if (!wait(state->ready.get())) return {};
  std::lock_guard guard(state->mutex);
  return std::move(state->addresses);
}

}  // namespace tl
