#pragma once

// The station's connections, kept so that nobody without the token can slow
// the engineer down. One reception thread waits, with poll, on every
// connection that has not sent a whole request head yet, however many there
// are (up to a budget, then the longest waiting goes) and however slowly they
// send: a head must come whole, within the head limits and in time. Only a
// connection with its head in takes a thread: a request worker, or for the
// event stream one of the stream threads (a budget of its own), so streams
// never hold the threads that answer the page's inputs. The request is then
// answered by httplib over the connection's stream, which bounds the body's
// bytes and time and notices a page that went away.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/jobs/FileDescriptor.h"
#include "server/RequestLimits.h"

namespace solvane::server {

// A connection between requests: its socket, what it sent that is not yet
// taken, and by when its next head must be in.
struct TConnection {
  TFileDescriptor Socket;
  std::string Pending;
  std::chrono::steady_clock::time_point Deadline;
  std::size_t Requests = 0;  // answered on it so far
  // Its last answer is sent: what it still sends is read and dropped until it
  // closes or the deadline passes, so that closing does not reset the
  // connection before the peer read the answer.
  bool Draining = false;
};

// One request's view of its connection, as httplib reads and writes it.
class TConnectionStream final : public httplib::Stream {
 public:
  TConnectionStream(TConnection& Connection, const TDoorLimits& Limits, int StopFd);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* Data, size_t Size) override;
  ssize_t write(const char* Data, size_t Size) override;
  void get_remote_ip_and_port(std::string& Ip, int& Port) const override;
  void get_local_ip_and_port(std::string& Ip, int& Port) const override;
  socket_t socket() const override { return FConnection.Socket.Get(); }

  // The connection cannot carry another request: a read failed or ran out of
  // time or bytes, a write failed, or the response said it closes.
  bool Spent() const { return FSpent; }

 private:
  bool Fill();

  TConnection& FConnection;
  const TDoorLimits& FLimits;
  int FStopFd;
  std::size_t FTaken = 0;  // read from the socket during this request
  bool FSpent = false;
  bool FHeadWritten = false;
};

class TFrontDoor {
 public:
  // Answers one request on Stream; false when the connection is broken.
  // Closed: the request asked to close the connection.
  using TAnswer = std::function<bool(httplib::Stream& Stream, bool& Closed)>;

  TFrontDoor(TDoorLimits Limits, TAnswer Answer);
  ~TFrontDoor();
  TFrontDoor(const TFrontDoor&) = delete;
  TFrontDoor& operator=(const TFrontDoor&) = delete;

  // A new connection; the door owns the socket from now on. Never blocks.
  void Admit(int Socket);
  // Ends every connection and joins the threads; any thread may call it.
  void Stop();

 private:
  class TWorkers;
  void Receive();
  void Wake();
  void Take(TConnection Connection);
  void Dispatch(TConnection Connection);
  void Serve(TConnection Connection, bool Stream);
  void Refuse(TConnection Connection, int Status, const char* Text);
  void Linger(TConnection Connection);

  const TDoorLimits FLimits;
  const TAnswer FAnswer;
  TFileDescriptor FStop;  // readable once the door stops
  TFileDescriptor FWake;  // readable when the reception has connections to take
  std::mutex FMutex;
  std::deque<TConnection> FArriving;  // for the reception to take
  bool FStopped = false;
  std::unique_ptr<TWorkers> FRequests;
  std::unique_ptr<TWorkers> FStreams;
  std::jthread FReception;  // last: it uses the members above
};

// httplib's server with the front door before it: every accepted socket goes
// to the door, which hands whole requests back to be answered.
class THttpServer final : public httplib::Server {
 public:
  explicit THttpServer(const TDoorLimits& Limits = {});
  ~THttpServer() override;
  // Stops listening and ends every connection.
  void StopAll();
  // Answers one request read from Stream, as the door does for each.
  bool Answer(httplib::Stream& Stream, bool& Closed);

 private:
  bool process_and_close_socket(socket_t Socket) override;

  TFrontDoor FDoor;
};

}  // namespace solvane::server
