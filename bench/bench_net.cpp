// The network service under a flood of forged senders: 20,000 status packets, each with an ID
// never seen before, from 200 source ports, handed one by one to the service as its receive
// window does. Reports the time per packet and the friend list's size after the flood: with the
// service's own clock (argument 0), and with a clock that moves a second per reading, so that
// every stranger is taken on and only the size of the list bounds the work (argument 1).
#include "net/RadozedOru.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kPackets = 20000;
constexpr int kPorts = 200;

// Sockets of this process on 127.0.0.1 whose ports the forged packets claim to come from, so
// that the answers land here and nowhere else on the machine.
struct SourcePorts {
  std::vector<int> fds;
  std::vector<in_port_t> ports;
  SourcePorts() {
    for (int i = 0; i < kPorts; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
      socklen_t len = sizeof a;
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
      fds.push_back(fd);
      ports.push_back(a.sin_port);
    }
  }
  ~SourcePorts() {
    for (int fd : fds) close(fd);
  }
};

int64_t fakeNow = 0;
int64_t secondPerReading() { return fakeNow += 1000000; }

void BM_ForgedFlood(benchmark::State &state) {
  int64_t (*serviceClock)() = SN_RateClock;
  if (state.range(0) != 0) SN_RateClock = secondPerReading;
  SourcePorts sources;
  SN_My.Socket = SN_Socket_MakeUDP(0);
  SN_Socket_SetLocalInfo();
  for (auto _ : state) {
    state.PauseTiming();
    SN_FriendList_DeleteAll();
    state.ResumeTiming();
    for (int i = 0; i < kPackets; ++i) {
      SN_CommBuffer p{};
      p.ID = 0x40000000u + static_cast<uint32_t>(i);
      unsigned char wire[SN_COMMBUFFER_SIZE];
      SN_CommBuffer_Encode(&p, wire);
      SN_ProcessIncomingData(wire, SN_COMMBUFFER_SIZE, htonl(INADDR_LOOPBACK),
                             sources.ports[i % kPorts]);
    }
  }
  state.counters["friends"] = SN_FriendList_FriendCount();
  state.counters["packets"] =
      benchmark::Counter(kPackets, benchmark::Counter::kIsIterationInvariantRate);
  SN_FriendList_DeleteAll();
  close(SN_My.Socket);
  SN_My.Socket = -1;
  SN_RateClock = serviceClock;
}
BENCHMARK(BM_ForgedFlood)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
