// RadozedOru: network sync. Running copies of the program form a group over UDP; every member
// sends one small status packet per second to each friend in turn, introduces friends to each
// other, and the member that has played longest undisturbed leads while the others take over
// its playback position.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// ---- Constants ----------------------------------------------------------------------------

constexpr int SN_COMMBUFFER_SIZE = 36;        // bytes of one status packet on the wire
constexpr int SN_DEFAULT_PORT = 7141;         // UDP port a member listens on when it is free
constexpr int SN_RECV_WINDOW_SECONDS = 1;     // how long each turn listens before it sends
constexpr unsigned SN_MAX_UNANSWERED = 6;     // turns a silent friend survives; dropped on the next
constexpr int SN_STOP_WAITS = 3;              // half-second waits for the service before forcing
constexpr int SN_MAX_FRIENDS = 64;            // records the friend list holds at most
constexpr int SN_NEW_FRIENDS_PER_SECOND = 4;  // strangers taken on as friends per second at most
constexpr int SN_INVITES_PER_SECOND = 2;      // invitations introductions may cause per second
constexpr uint16_t SN_MAX_SENIORITY = 65535;  // seniority in seconds saturates here, as sent
constexpr int SN_STATE_RUNNING = 0;           // SN_My.State: the service runs
constexpr int SN_STATE_STOPPED = 1;           // SN_My.State: no service (initial value)
constexpr int SN_STATE_STOPPING = 2;          // SN_My.State: stop requested, thread finishing

// ---- Records ------------------------------------------------------------------------------

// One status packet, decoded. Multi-byte values are plain host numbers, except InviteIP and
// InvitePort, which hold the introduced member's address and port in network byte order, just
// as the friend record they are copied from stores them. The wire layout is fixed by
// SN_CommBuffer_Encode / SN_CommBuffer_Decode.
struct SN_CommBuffer {
  uint8_t msgtype;               // 0 is the only type sent and processed
  uint8_t empty;                 // always 0
  uint16_t InvitePort;           // introduced member's port (network order), 0 for none
  uint32_t InviteIP;             // introduced member's address (network order), 0 for none
  uint32_t InviteID;             // introduced member's ID
  uint32_t ID;                   // the sender's ID
  uint32_t Time_DelayOnMe;       // microseconds the recipient's latest packet waited for this one
  uint32_t CurrentSampleCount;   // the sender's engine position when sending, frames
  uint16_t FriendCount;          // number of friends the sender knows
  uint16_t RunningSeniority;     // sender's undisturbed seconds, at most SN_MAX_SENIORITY
  uint16_t RunningID;            // always 0
  uint16_t ScheduleFingerprint;  // checksum of the sender's schedule
  uint16_t LoopCount;  // sender's loops still to play, clamped (32767 more, 65535 negative)
};

// One known member of the group. Times are wall-clock microseconds since the epoch.
struct SN_Friend {
  uint32_t ID;                   // the member's ID from its packets (0 until it has spoken)
  uint32_t IP;                   // its address, network byte order
  uint16_t Port;                 // its UDP port, network byte order
  uint32_t FriendCount;          // its own friend count from its latest packet
  uint32_t PacketsReceived;      // status packets received from it
  int64_t TimeLastReceived;      // when its latest packet arrived
  int64_t TimeLastSent;          // when our latest packet to it left
  int32_t PacketRoundTrip;       // microseconds from our latest send to its latest packet
  double Offset;                 // running average of half the round trip, microseconds
  uint32_t DelayOnMe;            // microseconds its latest packet waited for our answer
  uint16_t RunningID;            // from its latest packet
  uint16_t ScheduleFingerprint;  // from its latest packet
  uint32_t RunningSeniority;     // from its latest packet, seconds (16 bits on the wire)
  uint32_t CurrentSampleCount;   // its engine position from its latest packet
  uint32_t Unanswered;           // turns in a row it was addressed without answering
  SN_Friend *NextFriend;         // list links; null at either end
  SN_Friend *PrevFriend;
};

// The module's own state.
struct SN_MyRecord {
  std::atomic<int> State{SN_STATE_STOPPED};  // SN_STATE_RUNNING, _STOPPED or _STOPPING
  uint16_t LoopCount = 0;                    // clamped loop count for the next packet
  uint32_t IP = 0;                           // local address of the bound socket, network order
  uint16_t Port = 0;                         // local port of the bound socket, network order
  uint32_t ID = 0;                           // this member's identity in the group
  uint16_t FriendCount = 0;                  // number of records in the friend list
  uint16_t RunningID = 0;                    // always 0
  uint16_t ScheduleFingerprint = 0;          // SN_ScheduleFingerprint when the service started
  std::atomic<int64_t> SeniorityStart{0};    // wall-clock microseconds seniority counts from
  uint32_t CurrentSampleCount = 0;           // engine position for the next packet
  int Socket = -1;                           // the UDP socket, -1 when none
  SN_Friend *FirstFriend = nullptr;          // head of the friend list, null when empty
};

// ---- Globals ------------------------------------------------------------------------------
// Threads: the service thread (SN_MainLoop) receives, sends and keeps the friend list; the main
// thread starts and stops it, sends invitations (SN_FriendList_Invite) and resets seniority.
// SN_Mutex is held by whichever thread fills or sends SN_SendBuffer, reads or changes the
// friend list, or the per-packet fields of SN_My; the service thread never holds it while it
// waits for datagrams. SN_My.State and SN_My.SeniorityStart are atomic words (State is written
// by the main thread to request a stop and by the service thread to report it). Everything
// else in SN_My is set by SN_init before the thread starts. SN_RecvBuffer is the service
// thread's alone.

extern SN_MyRecord SN_My;                // this member's state
extern SN_CommBuffer SN_SendBuffer;      // the packet being sent (under SN_Mutex)
extern SN_CommBuffer SN_RecvBuffer;      // the packet last received (service thread)
extern uint16_t SN_ScheduleFingerprint;  // checksum of the schedule last loaded (main thread)
extern int SN_DebugFlag;                 // non-zero: diagnostic lines on standard error
// The monotonic clock, in microseconds, that the admission and invitation rates are counted
// by; a test may install its own before the service starts.
extern int64_t (*SN_RateClock)();
// Exclusion between the main thread's invitations and the service thread. Recursive because
// an introduction received on the service thread sends its invitation through the same
// SN_FriendList_Invite the main thread uses.
extern std::recursive_mutex SN_Mutex;

// ---- Packets and sockets ------------------------------------------------------------------

// Writes the packet's 36 wire bytes into `out`.
void SN_CommBuffer_Encode(const SN_CommBuffer *packet, unsigned char *out);
// Reads a packet from 36 wire bytes.
void SN_CommBuffer_Decode(const unsigned char *in, SN_CommBuffer *packet);
// A UDP socket bound to all local interfaces on `port` (0: the system chooses), or -1.
int SN_Socket_MakeUDP(int port);
// Switches the socket to non-blocking mode (blocking 0) or to blocking mode (anything else).
void SN_Socket_SetBlocking(int socket, int blocking);
// Reads SN_My.Socket's local address into SN_My.IP/Port and draws a fresh SN_My.ID; 0 or -1.
int SN_Socket_SetLocalInfo();
// 1 when a datagram can be read from the socket within the timeout, else 0.
int SN_Socket_IsReadyForRead(int socket, int seconds, int microseconds);
// Listens on SN_My.Socket for the whole period, reading every datagram into `buffer` and
// handing each one that fits its `size` bytes to SN_ProcessIncomingData; ends early only when
// a stop is requested.
int SN_Socket_RecvMessage(int socket, unsigned char *buffer, int size, int seconds,
                          int microseconds);
// Sends one datagram to ip:port (network byte order); failures are printed, the result is 0.
int SN_Socket_SendMessage(int socket, const void *data, int size, uint32_t ip, uint16_t port);
// With the debug flag, prints one address line: address, port and ID.
void SN_PrintAddressInfo(uint32_t id, uint32_t ip, uint16_t port);

// ---- Friend list --------------------------------------------------------------------------

// Appends a member to the friend list; the new record, or null when the list is full
// (SN_MAX_FRIENDS) or memory ran out.
SN_Friend *SN_FriendList_AddFriend(uint32_t id, uint32_t ip, uint16_t port);
// Removes a member from the friend list and frees it; null does nothing.
void SN_FriendList_DeleteFriend(SN_Friend *friend_);
// Empties the friend list.
void SN_FriendList_DeleteAll();
// Counts the friends (also into SN_My.FriendCount).
int SN_FriendList_FriendCount();
// The next friend in turn; null when there are none. Friends that have answered (sent a second
// packet) and newcomers take turns alternately, each group round robin in list order.
SN_Friend *SN_FriendList_NextFriend();
// A random friend other than `avoid`; null with fewer than two friends.
SN_Friend *SN_FriendList_RandomFriend(const SN_Friend *avoid);
// The friend with this ID (or, for ID 0, with this address and port), or null.
SN_Friend *SN_FriendList_GetFriend(uint32_t id, uint32_t ip, uint16_t port);
// Invites the member at ip:port (network byte order) with one status packet; refused for an
// address that is not unicast (0.0.0.0/8, multicast, reserved, broadcast) or port 0.
void SN_FriendList_Invite(uint32_t ip, uint16_t port);
// With the debug flag, lists the friends with address, port, ID and clock offset.
void SN_PrintFriends();

// ---- Service ------------------------------------------------------------------------------

// Starts the network service on its own thread; 0, or -1 when it could not start.
int SN_start();
// Stops the service, waits for its thread and releases the socket and the friend list.
void SN_stop();
// Prepares the state and the socket (port 7141, else one the system chooses); 0 or -1.
int SN_init();
// Closes the socket and empties the friend list.
void SN_cleanup();
// The service thread: a one-second receive window, then a packet to the next friend.
void SN_MainLoop();
// Builds and sends one status packet to the friend; null does nothing.
void SN_ProcessOutgoingData(SN_Friend *friend_);
// Handles one received datagram of `size` bytes from the sender at ip:port (network byte order).
void SN_ProcessIncomingData(const unsigned char *buffer, int size, uint32_t ip, uint16_t port);
// Records a new member and answers it at once; the record, or null when it was not taken on
// (more than SN_NEW_FRIENDS_PER_SECOND strangers, or a full list of friends that all answered).
SN_Friend *SN_ProcessNewFriend(uint32_t id, uint32_t ip, uint16_t port);
// Invites the member a packet introduced, unless it is known, absent or this member itself, or
// more than SN_INVITES_PER_SECOND introductions were followed in the last second.
void SN_ProcessInviteData(uint32_t id, uint32_t ip, uint16_t port);
// Sleeps for the given time, at millisecond resolution.
void SN_sleep(unsigned long microseconds);

// ---- Clock and playback -------------------------------------------------------------------

// Makes this member the most junior: seniority counts from now.
void SN_Time_ResetSeniority();
// Timing before a packet to the friend is built; null does nothing.
void SN_Time_ProcessOutgoingData(SN_Friend *friend_);
// Timing after a packet from the friend was recorded; 0, or -1 when nothing was done.
int SN_Time_ProcessIncomingData(SN_Friend *friend_);
// Takes the engine's position and clamped loop count for the next packet; null does nothing.
void SN_Running_ProcessOutgoingData(SN_Friend *friend_);
// Follows the friend's position when it is more senior and the position lies within one pass
// of this member's schedule; null does nothing.
void SN_Running_ProcessIncomingData(SN_Friend *friend_);
// Checksum of the schedule loaded into the engine, also stored in SN_ScheduleFingerprint.
uint16_t SN_Running_GetScheduleFingerprint();
