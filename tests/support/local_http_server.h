#pragma once
// A real HTTP(S) server on 127.0.0.1 for the HTTP client's tests and
// benchmark (cpp-httplib, on its own threads). Routes:
//   /ok                 200 "hello"
//   /status/N           status N, body "status N"
//   /redirect/N         N redirects, then /ok
//   /loop               redirects to itself for ever
//   /to-file            redirects to a file:// URL
//   /goto?url=URL       redirects to URL
//   /bytes/N            N bytes "x" with their length announced
//   /chunked/N          N bytes "x" in 100-byte chunks, length not announced
//   /trickle/N/MS       N bytes, one every MS milliseconds
//   /stall              answers nothing until the server stops
// Hits() counts the requests that reached a route.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class LocalHttpServer {
 public:
  // Plain HTTP; with `cert` and `key` (PEM files) HTTPS.
  explicit LocalHttpServer(const std::string& cert = {}, const std::string& key = {}) {
    if (cert.empty()) server_ = std::make_unique<httplib::Server>();
    else server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    scheme_ = cert.empty() ? "http" : "https";
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_->set_keep_alive_max_count(1);  // no idle connection delays the stop
    Routes();
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }
  int Hits() const { return hits_; }

 private:
  void Routes() {
    auto& s = *server_;
    auto count = [this] { ++hits_; };
    s.Get("/ok", [=, this](const httplib::Request&, httplib::Response& res) {
      count();
      res.set_content("hello", "text/plain");
    });
    s.Get(R"(/status/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      res.status = std::stoi(req.matches[1]);
      res.set_content("status " + std::string(req.matches[1]), "text/plain");
    });
    s.Get(R"(/redirect/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      int n = std::stoi(req.matches[1]);
      res.set_redirect(n <= 1 ? "/ok" : "/redirect/" + std::to_string(n - 1));
    });
    s.Get("/loop", [=, this](const httplib::Request&, httplib::Response& res) {
      count();
      res.set_redirect("/loop");
    });
    s.Get("/to-file", [=, this](const httplib::Request&, httplib::Response& res) {
      count();
      res.set_redirect("file:///etc/hostname");
    });
    s.Get("/goto", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      res.set_redirect(req.get_param_value("url"));
    });
    s.Get(R"(/bytes/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    s.Get(R"(/chunked/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      std::size_t n = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= n) {
          sink.done();
          return true;
        }
        std::string part(std::min<std::size_t>(100, n - offset), 'x');
        return sink.write(part.data(), part.size());
      });
    });
    s.Get(R"(/trickle/(\d+)/(\d+))", [=, this](const httplib::Request& req, httplib::Response& res) {
      count();
      std::size_t n = std::stoul(req.matches[1]);
      auto gap = std::chrono::milliseconds(std::stoi(req.matches[2]));
      res.set_chunked_content_provider("text/plain", [this, n, gap](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= n || Wait(gap)) {
          sink.done();
          return offset >= n;
        }
        return sink.write("x", 1);
      });
    });
    s.Get("/stall", [=, this](const httplib::Request&, httplib::Response& res) {
      count();
      Wait(std::chrono::hours(1));
      res.status = 503;
    });
  }

  // Sleeps for `d` or until the server stops; true when it stops.
  bool Wait(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, d, [this] { return stopping_; });
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> hits_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
};
