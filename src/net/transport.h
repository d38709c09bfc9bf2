// The byte streams under the HTTP client. The client talks to a Transport
// and never asks which one it has: the plain TCP socket (HttpConnection) or
// TLS over that socket (TlsTransport, net/tls_transport.h). The time-outs,
// the request's deadline, the connection probe and the stop check live
// here; the request and the status rules live above, in the client.
//
// Every wait (resolving a name, connecting, receiving, the pause between
// chunks) runs in steps of kStopCheckStep and checks the stop mark and the
// deadline between them, so a stop ends a request quickly even while the
// peer or its name server sends nothing; the receive time-out still counts
// from the start of the wait.
//
// Threads: a transport lives on its caller's stack and is used by that
// thread only. The stop check may read state that other threads change.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_holders.h"
#include "net/resolver.h"

namespace tl {

// True when the user asked to stop the request; may be empty (never).
using StopCheck = std::function<bool()>;

using SteadyClock = std::chrono::steady_clock;

// The longest a wait goes without looking at the stop mark and the deadline.
inline constexpr std::chrono::milliseconds kStopCheckStep{50};

// How a wait ended.
enum class WaitEnd {
  kReady,     // the socket can be read (data, end of stream or an error)
  kTimedOut,  // the receive time-out passed
  kStopped,   // the stop check answered true
  kDeadline,  // the request's deadline passed
};

class Transport {
 public:
  virtual ~Transport() = default;

  // The probe: false only when the connection is known to be lost.
  virtual bool Probe() = 0;
  // Sends all of `bytes`; false when a send reports an error.
  virtual bool SendAll(std::string_view bytes) = 0;
  // One receive of up to `size` bytes: the count, 0 when the peer closed,
  // -1 on an error or when the wait for data ended early (the socket's
  // last_wait() tells why).
  virtual long Receive(char* buffer, std::size_t size) = 0;
  // The probe, then one receive, as a response is read: 0 when the probe
  // finds the connection lost, else what Receive answers.
  virtual long ProbeAndReceive(char* buffer, std::size_t size) {
    return Probe() ? Receive(buffer, size) : 0;
  }

  virtual bool StopRequested() const = 0;
};

// The probe on a socket: peeks one byte without waiting. Only "not
// connected" counts as lost; no data, end of stream and other errors count
// as connected (the following receive reports them).
bool ProbeConnected(int socket);

// The one TCP socket of one request: blocking with send and receive
// time-outs. A receive first waits for data in steps (Wait) and then reads
// what is there without blocking; the probe is the other non-blocking
// call. Closing happens in the destructor, so every path that returns from
// a request closes it.
class HttpConnection final : public Transport {
 public:
  // `deadline`: the moment the whole request must have ended by, not
  // counting the time spent in Pause.
  HttpConnection(int send_timeout_ms, int receive_timeout_ms, StopCheck stop = {},
                 SteadyClock::time_point deadline = SteadyClock::time_point::max())
      : sendTimeout(send_timeout_ms),
        receiveTimeout(receive_timeout_ms),
        stop_(std::move(stop)),
        deadline_(deadline) {}
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Tries each address in turn until one connects, all within the send
  // time-out and the deadline: each attempt gets an even share of the time
  // left. The socket gets both time-outs right after it is created. False
  // when no socket could be made or no address connects (also for a port
  // outside 1..65535); last_wait() then tells whether a stop or the
  // deadline ended the attempts.
  bool Connect(const std::vector<PeerAddress>& addresses, std::int32_t remote_port);
  // The peer's addresses (ResolvePeer with `lookup`), waiting for the
  // resolver as for the socket: in steps, checking the stop mark and the
  // deadline. Empty when the name cannot be resolved or the wait ended
  // early; last_wait() then tells whether a stop or the deadline ended it.
  std::vector<PeerAddress> Resolve(std::string_view name, const NameLookup& lookup);

  bool Probe() override { return ProbeConnected(socket.get()); }
  bool SendAll(std::string_view bytes) override;
  long Receive(char* buffer, std::size_t size) override;
  // The probe's peek is a non-blocking receive that takes what has come at
  // once: one call where data waits, with the same outcomes as the probe
  // followed by Receive (the stop mark and the deadline are looked at
  // first, as the wait would).
  long ProbeAndReceive(char* buffer, std::size_t size) override;
  bool StopRequested() const override { return stop_ && stop_(); }

  // Sleeps `duration` in the same steps, checking only the stop mark, and
  // moves the deadline on by the time slept; kReady when it slept it all.
  WaitEnd Pause(std::chrono::milliseconds duration);
  // How the last wait ended; kReady also after a receive that failed for
  // another reason.
  WaitEnd last_wait() const { return last_wait_; }

  void Close() { socket.Reset(); }

  std::int32_t port = 0;
  std::string address;  // the connected address, dotted or IPv6 form
  UniqueFd socket;      // closed when the connection goes
  sockaddr_storage peer{};
  std::int32_t sendTimeout;
  std::int32_t receiveTimeout;

 private:
  bool ConnectOne(const PeerAddress& candidate, std::chrono::milliseconds budget);
  // Waits for `events` on the socket (nothing but the time with no socket)
  // until `end`, in steps; kTimedOut when `end` came first.
  WaitEnd Wait(pollfd* socket_events, SteadyClock::time_point end) const;

  StopCheck stop_;
  SteadyClock::time_point deadline_;
  WaitEnd last_wait_ = WaitEnd::kReady;
};

}  // namespace tl
