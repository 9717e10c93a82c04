// An in-process stand-in for a network printer, for the daemon's unit tests:
// it answers status queries on a UDP port with a fixed reply and takes one
// job at a time on a TCP port, storing the bytes and sending back replies
// once the data stops arriving or the client ends its side. Its ports are handed to the code under test
// through VPRINT_STATUS_PORT and VPRINT_DATA_PORT.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/seams.hpp"

namespace vprint::test {

// A status reply as the printer sends it: a 20-byte header, then the text.
inline std::string StatusReply(const std::string& text) {
  return std::string(20, 'h') + text;
}

class FakePrinter {
 public:
  struct Options {
    std::string statusReply = StatusReply("status: idle");
    bool answerQueries = true;
    int answerOnly = -1;  // only the first this many queries are answered; -1 all
    bool listen = true;
    std::string replies;  // sent once the job's data stops arriving
    bool closeAfterReplies = false;

    static Options Answering(std::string reply) {
      Options options;
      options.statusReply = std::move(reply);
      return options;
    }
    static Options Silent() {
      Options options;
      options.answerQueries = false;
      return options;
    }
    static Options Replying(std::string replies, bool close = false) {
      Options options;
      options.replies = std::move(replies);
      options.closeAfterReplies = close;
      return options;
    }
  };

  explicit FakePrinter(Options options) : options_(std::move(options)) {
    udp_ = Bind(SOCK_DGRAM);
    setenv("VPRINT_STATUS_PORT", std::to_string(PortOf(udp_)).c_str(), 1);
    tcp_ = Bind(SOCK_STREAM);
    setenv("VPRINT_DATA_PORT", std::to_string(PortOf(tcp_)).c_str(), 1);
    if (options_.listen) listen(tcp_, 4);
    ReloadSeams();
    udpThread_ = std::thread([this] { ServeQueries(); });
    if (options_.listen) tcpThread_ = std::thread([this] { ServeJobs(); });
  }
  ~FakePrinter() {
    stop_ = true;
    if (udpThread_.joinable()) udpThread_.join();
    if (tcpThread_.joinable()) tcpThread_.join();
    close(udp_);
    close(tcp_);
  }
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int queries() const { return queries_; }
  int connections() const { return connections_; }

  // A socket bound to a free loopback port, and that port: for tests'
  // own stand-in ports.
  static int Bind(int type) {
    int fd = socket(AF_INET, type, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
  }
  static int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

 private:
  static bool Readable(int fd, int millis) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, millis) > 0;
  }

  void ServeQueries() {
    while (!stop_) {
      if (!Readable(udp_, 20)) continue;
      char request[64];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t got = recvfrom(udp_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got != 10) continue;
      ++queries_;
      if (!options_.answerQueries || (options_.answerOnly >= 0 && queries_ > options_.answerOnly)) continue;
      sendto(udp_, options_.statusReply.data(), options_.statusReply.size(), 0,
             reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  void ServeJobs() {
    while (!stop_) {
      if (!Readable(tcp_, 20)) continue;
      int job = accept(tcp_, nullptr, nullptr);
      if (job < 0) continue;
      ++connections_;
      ReceiveJob(job);
      close(job);
    }
  }

  // Stores the job's bytes; after 50 ms without data the replies go out.
  void ReceiveJob(int job) {
    bool replied = false;
    char buffer[65536];
    while (!stop_) {
      if (!Readable(job, 50)) {
        if (!replied) {
          replied = true;
          if (!options_.replies.empty())
            send(job, options_.replies.data(), options_.replies.size(), MSG_NOSIGNAL);
          if (options_.closeAfterReplies) return;
        }
        continue;
      }
      ssize_t got = read(job, buffer, sizeof buffer);
      if (got == 0 && !replied && !options_.replies.empty())  // the job ended: the replies still go out
        send(job, options_.replies.data(), options_.replies.size(), MSG_NOSIGNAL);
      if (got <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(got));
    }
  }

  Options options_;
  int udp_ = -1;
  int tcp_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string received_;
  std::thread udpThread_;
  std::thread tcpThread_;
};

// A job port of a test's own on a free loopback port, handed to the code
// under test as VPRINT_DATA_PORT. It listens, so connections are taken even
// when nothing serves them; `serve`, when given, runs in a thread with the
// listening socket and a flag that turns true when the port is torn down.
class JobPort {
 public:
  using Serve = std::function<void(int listening, const std::atomic<bool>& stop)>;
  explicit JobPort(Serve serve = nullptr) : fd_(FakePrinter::Bind(SOCK_STREAM)) {
    listen(fd_, 4);
    setenv("VPRINT_DATA_PORT", std::to_string(FakePrinter::PortOf(fd_)).c_str(), 1);
    ReloadSeams();
    if (serve) thread_ = std::thread([this, serve] { serve(fd_, stop_); });
  }
  ~JobPort() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  JobPort(const JobPort&) = delete;
  JobPort& operator=(const JobPort&) = delete;

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vprint::test
