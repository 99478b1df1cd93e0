// One running `qalix --serve` on a temporary XDG_DATA_HOME, for the tests
// that speak to the loopback bridge over HTTP (libcurl).
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace qalix::test {

struct Http {
  long status = 0;
  std::string body;
  std::string content_type;
  std::string headers;  // the raw header block
};

inline std::size_t collect(char* p, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

// Starts `qalix --serve --port 0` with its data under `root` and the file
// actions `fa` (where its standard output goes). The process id, or -1.
inline pid_t spawn_serve_with(const std::filesystem::path& root, const posix_spawn_file_actions_t& fa) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env_store.emplace_back(*e);
  env_store.push_back("XDG_DATA_HOME=" + root.string());
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = QALIX_BINARY, flag = "--serve", port = "--port", zero = "0";
  char* argv[] = {bin.data(), flag.data(), port.data(), zero.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid = -1;
  return pid;
}

// Starts `qalix --serve` with its data under `root`, its standard output
// going to `out`, and leaves it to the caller (no bridge is waited for).
// The process id, or -1.
inline pid_t spawn_serve(const std::filesystem::path& root, const std::filesystem::path& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = spawn_serve_with(root, fa);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

class BridgeProcess {
 public:
  // `root` empty: a fresh temporary folder, removed at the end; else that
  // folder (a restart on the same data), left in place.
  explicit BridgeProcess(std::filesystem::path root = {}) : root_(std::move(root)), own_root_(root_.empty()) {
    std::random_device rd;
    if (own_root_)
      root_ = std::filesystem::temp_directory_path() /
              ("qalix-bridge-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_ = spawn_serve_with(root_, fa);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      pid_ = -1;
      return;
    }
    out_ = fds[0];
    read_url();
    // Keep draining its output so its log lines never block it.
    drain_ = std::thread([fd = out_] {
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    });
  }

  ~BridgeProcess() {
    if (pid_ > 0 && !stopped_) stop();
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) close(out_);
    std::error_code ec;
    if (own_root_) std::filesystem::remove_all(root_, ec);
  }

  // Sends SIGTERM and returns the exit status (-1 if it did not end within
  // `patience`, when it is killed). The patience only stops a hang: on a
  // busy machine, under the sanitizers, a closing backup takes its time.
  int stop(std::chrono::milliseconds patience = std::chrono::minutes(2)) {
    stopped_ = true;
    kill(pid_, SIGTERM);
    for (const auto give_up = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < give_up;) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) return WIFEXITED(st) ? WEXITSTATUS(st) : -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    return -1;
  }

  // Sends SIGKILL and reaps it: the program gets no chance to finish
  // anything. Answers whether it died of the signal.
  bool kill_now() {
    stopped_ = true;
    kill(pid_, SIGKILL);
    int st = 0;
    if (waitpid(pid_, &st, 0) != pid_) return false;
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
  }

  bool ready() const { return port_ > 0 && token_.size() >= 32; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& url() const { return url_; }
  // How its start went: when its URL came, or why it never did.
  const std::string& start_note() const { return start_note_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path db_path() const { return root_ / "com.qalix.pos" / "zuq.db"; }

 private:
  // Waits for what the start does: the URL line, or the end of its output
  // (it stopped). The deadline only stops a hang; a start that applies a
  // staged restore checks the whole file first, and under the sanitizers on
  // a machine held at a load of five times its cores that took over 30 s.
  void read_url() {
    std::string line;
    const auto t0 = std::chrono::steady_clock::now();
    const auto deadline = t0 + std::chrono::minutes(5);
    auto waited = [&] {
      return std::to_string(
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count()) +
             " ms";
    };
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) {
        int st = 0;
        const pid_t w = waitpid(pid_, &st, 0);
        stopped_ = true;
        start_note_ = "its output ended after " + waited() + " without a URL; " +
                      (w != pid_            ? std::string("its status is unknown")
                       : WIFEXITED(st)      ? "it exited with status " + std::to_string(WEXITSTATUS(st))
                       : WIFSIGNALED(st)    ? "it died of signal " + std::to_string(WTERMSIG(st))
                                            : std::string("it ended"));
        return;
      }
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.starts_with("http://127.0.0.1:")) {
        url_ = line;
        port_ = std::stoi(line.substr(17));
        auto t = line.find("/?token=");
        if (t != std::string::npos) token_ = line.substr(t + 8);
        start_note_ = "its URL came after " + waited();
        return;
      }
      line.clear();
    }
    start_note_ = "no URL within " + waited() + "; it is still running";
  }

  std::filesystem::path root_;
  bool own_root_ = true;
  pid_t pid_ = -1;
  int out_ = -1;
  bool stopped_ = false;
  std::thread drain_;
  int port_ = 0;
  std::string token_;
  std::string url_;
  std::string start_note_ = "it was never started";
};


// One call to the bridge's command door with the start-up token (and the
// `extra` header lines).
inline Http post_command(const BridgeProcess& p, const std::string& name, const std::string& body,
                         const std::vector<std::string>& extra = {}) {
  Http h;
  CURL* c = curl_easy_init();
  const std::string url = p.base() + "/ipc/" + name;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_slist* list = curl_slist_append(nullptr, ("Authorization: Bearer " + p.token()).c_str());
  list = curl_slist_append(list, "Expect:");
  for (const auto& line : extra) list = curl_slist_append(list, line.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &h.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  EXPECT_EQ(curl_easy_perform(c), CURLE_OK) << name;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &h.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return h;
}

// One client's kept-alive connection to the bridge, sending the token of a
// signed-in session.
class BridgeClient {
 public:
  BridgeClient(int port, const std::string& token) : base_("http://127.0.0.1:" + std::to_string(port) + "/ipc/") {
    curl_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    headers_ = curl_slist_append(headers_, "Expect:");
  }
  ~BridgeClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  // The answer to command `name` with the argument object `args`; status -1
  // when none came (the connection refused, reset or closed before a whole
  // answer, or no answer within 60 s, which is how a deadlock shows).
  Http call(const std::string& name, const nlohmann::json& args) {
    Http h;
    const std::string url = base_ + name, body = args.dump();
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &h.body);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    const CURLcode rc = curl_easy_perform(curl_);
    if (rc != CURLE_OK) {
      h.status = -1;
      h.body = curl_easy_strerror(rc);
      return h;
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &h.status);
    return h;
  }

 private:
  std::string base_;
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
};


}  // namespace qalix::test
