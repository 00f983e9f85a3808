// How two copies of the program meet. A running copy leaves one record per process in the
// private runtime folder ("instances/<name>.<pid>", holding the name's hash and the process's
// start time) and listens on a local socket beside it ("instances/<pid>.sock", mode 0600). A
// later copy finds the record, checks that its process still lives, and sends its request over
// the socket. The receiving copy accepts requests from its own user only.
// This header is free of Qt; the Qt side that serves requests on the event loop is
// InstanceReceiver.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mq {

// What one copy asks of another: alert its window and/or deliver a window message.
struct TInstanceRequest {
  bool Alert = false;
  bool HasMessage = false;
  uint32_t Msg = 0;
  uint64_t WParam = 0;
  int64_t LParam = 0;
};

// Publishes this process under Name with Hash: makes the listening socket first, then writes
// the record, so that a record found always has a socket behind it. Records of dead processes
// under the same name are removed on the way. False (with nothing left behind) when the runtime
// folder or the socket cannot be made. Publishing again first withdraws the earlier record.
bool PublishInstance(const std::string& Name, uint32_t Hash);
// Removes this process's record and socket; does nothing when none was published.
void WithdrawInstance();
bool InstancePublished();

// Calls Proc with the process id of every live copy published under Name, in name order of the
// records, until Proc answers false. Records whose process has ended are removed on the way;
// records of live processes are never touched.
void EnumInstances(const std::string& Name, const std::function<bool(int64_t Pid)>& Proc);
// The hash that the live copy Pid published under Name; false when it has no such record.
bool InstanceRecordHash(const std::string& Name, int64_t Pid, uint32_t& Hash);

// Sends R to the copy with process id Pid that published Hash. False when it cannot be reached
// or the socket's peer is not that process of this user.
bool SendInstanceRequest(int64_t Pid, uint32_t Hash, const TInstanceRequest& R);

// The receiving side: the listening socket (-1 while nothing is published) and one round of
// serving: every waiting connection is accepted, a complete request from this user is passed to
// Deliver, anything else is dropped. Never blocks for long: a connection that sends too little
// is given up after a short time. Returns the number of requests delivered.
int InstanceListenFd();
int ServeInstanceRequests(const std::function<void(const TInstanceRequest&)>& Deliver);

// The folder that holds the records (made when missing).
std::string InstanceFolder();

}  // namespace mq
