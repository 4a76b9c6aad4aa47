// Downloads of the host back end: local files, and HTTP against a small
// server of the test's own on the loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_file_service.h"
#include "platform/host/host_files.h"
#include "platform/host/host_text.h"
#include "temp_folder.h"

namespace quorven {
namespace {

const char kList[] = "[COUNTER]\r\nNUM=2\r\n";

// Serves one connection at a time: /list gives the list, /moved redirects
// to it, /silent accepts and never answers, anything else is 404. Broken
// transfers of the list: /slow_hops/N is /hops/N at 300 ms a hop; /cut sends half of what its Content-Length
// announces, /chunked sends it in two chunks and /chunked_cut without the
// terminating chunk, /unsized without a length, ended by the close. /hops/N
// is a chain of N redirects that ends at the list; /loop redirects to
// itself; /status/N answers with status N. Without end: /endless sends as
// fast as it can, /drip a byte every 20 ms, until the client goes;
// /unsized_drip drips so without a Content-Length.
class TinyServer {
 public:
  TinyServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
      return;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t bodyChunksSent() const { return bodyChunksSent_; }

 private:
  bool waitReadable(int socket) {
    while (!stop_) {
      pollfd poller = {socket, POLLIN, 0};
      int ready = poll(&poller, 1, 50);
      if (ready > 0) return true;
      if (ready < 0) return false;
    }
    return false;
  }

  void serve() {
    while (waitReadable(listener_)) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos && waitReadable(client)) {
        ssize_t got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      answer(client, request);
      close(client);
    }
  }

  static std::string redirectTo(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  // The list under a Content-Length of its whole size, but only `sent`
  // bytes of it.
  static std::string sizedList(size_t sent) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(strlen(kList)) +
           "\r\nConnection: close\r\n\r\n" + std::string(kList, sent);
  }
  static std::string chunkedList(bool terminated) {
    std::string list = kList;
    size_t half = list.size() / 2;
    std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const std::string& chunk : {list.substr(0, half), list.substr(half)}) {
      char size[16];
      snprintf(size, sizeof size, "%zx\r\n", chunk.size());
      reply += size + chunk + "\r\n";
    }
    return terminated ? reply + "0\r\n\r\n" : reply;
  }

  void answer(int client, const std::string& request) {
    std::string path;
    std::istringstream(request) >> path >> path;
    std::string reply;
    if (path == "/list") {
      reply = sizedList(strlen(kList));
    } else if (path == "/cut") {
      reply = sizedList(strlen(kList) / 2);
    } else if (path == "/chunked" || path == "/chunked_cut") {
      reply = chunkedList(path == "/chunked");
    } else if (path == "/unsized") {
      reply = std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + kList;
    } else if (path == "/loop") {
      reply = redirectTo("/loop");
    } else if (path.rfind("/hops/", 0) == 0) {
      int left = atoi(path.c_str() + 6);
      reply = left > 0 ? redirectTo("/hops/" + std::to_string(left - 1))
                       : sizedList(strlen(kList));
    } else if (path == "/moved") {
      reply = "HTTP/1.1 302 Found\r\nLocation: /list\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n";
    } else if (path.rfind("/status/", 0) == 0) {
      reply = "HTTP/1.1 " + path.substr(8) +
              " Failed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (path.rfind("/slow_hops/", 0) == 0) {
      // A chain of redirects, each answered after 300 ms: every hop well
      // within the stall limit, the chain not within a short deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      int left = atoi(path.c_str() + 11);
      reply = left == 0 ? sizedList(strlen(kList))
                        : redirectTo("/slow_hops/" + std::to_string(left - 1));
    } else if (path == "/endless" || path == "/drip" ||
               path == "/unsized_drip") {
      const bool drip = path != "/endless";
      const std::string head =
          path == "/unsized_drip"
              ? "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\nConnection: close\r\n\r\n";
      send(client, head.data(), head.size(), MSG_NOSIGNAL);
      const std::string chunk(drip ? 1 : 65536, ';');
      while (!stop_ &&
             send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        ++bodyChunksSent_;
        if (drip) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    } else if (path == "/silent") {
      // Holds the connection until the client gives up.
      char chunk[256];
      while (waitReadable(client) && recv(client, chunk, sizeof chunk, 0) > 0) {
      }
      return;
    } else {
      const char body[] = "<html>not here</html>";
      reply = "HTTP/1.1 404 Not Found\r\nContent-Length: " +
              std::to_string(strlen(body)) + "\r\nConnection: close\r\n\r\n" + body;
    }
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> bodyChunksSent_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

class HostDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder_ + "/temp");
    files_.setTempDir(folder_ + "/temp");
    // As the checks compose it: the folder, a backslash, the name.
    listPath_ = files_.tempDir() + "\\instpage.ini";
    landed_ = folder_ + "/temp/instpage.ini";
  }

  // The calls with host texts (UTF-8 in the Unicode flavours), as the
  // checks would compose them.
  // The body that the last download handed over stays in body_.
  DownloadResult download(const std::string& url, const std::string& path) {
    body_ = std::make_unique<ListBody>();
    return files_.download(coreText(url).c_str(), coreText(path).c_str(),
                           body_.get());
  }
  void deleteFile(const std::string& path) {
    files_.deleteFile(coreText(path).c_str());
  }

  std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the temporary folder: a failed download leaves none behind,
  // not even a part file.
  std::vector<std::string> tempFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/temp")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::string writeSource(const std::string& text) {
    return temp_.write("source.ini", text);
  }

  HostFiles files_;
  TempFolder temp_;
  const std::string folder_ = temp_.path();
  std::string listPath_;
  std::string landed_;
  std::unique_ptr<ListBody> body_;
};

TEST_F(HostDownload, LocalFilesByPathAndFileUrl) {
  std::string source = writeSource(kList);
  // A name may hold any byte but zero: control characters are decoded from
  // a file URL as every other byte is.
  std::string controls = temp_.write("tab\tand\nnewline.ini", kList);
  const std::string urls[] = {
      source, "file://" + source, controls,
      "file://" + folder_ + "/tab%09and%0Anewline.ini"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(download(url, listPath_));
    EXPECT_EQ(contents(landed_), kList);
    EXPECT_EQ(std::string(body_->data, body_->size), kList);
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"instpage.ini"});
    deleteFile(listPath_);
  }
  EXPECT_EQ(files_.downloads(), std::vector<std::string>(4, listPath_));
}

#if defined(QUORVEN_UNICODE)
// The Unicode flavours compose paths and URLs in UTF-16; on Linux they
// name files in UTF-8.
TEST_F(HostDownload, PathsBeyondTheCodePageAreUtf8) {
  const std::string folder = folder_ + "/\xE5\x88\x97\xE8\xA1\xA8";  // 列表
  std::filesystem::create_directory(folder);
  const std::string source = folder + "/\xCE\xA9.ini";              // Ω.ini
  std::ofstream(source, std::ios::binary) << kList;
  const std::string target = folder + "\\\xE6\xBA\x90.ini";       // \源.ini
  const std::string fileUrl = "file://" + folder_ + "/%E5%88%97%E8%A1%A8/%CE%A9.ini";
  for (const std::string& url : {source, fileUrl}) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(download(url, target));
    EXPECT_EQ(contents(folder + "/\xE6\xBA\x90.ini"), kList);
    EXPECT_EQ(std::string(body_->data, body_->size), kList);
    deleteFile(target);
    EXPECT_FALSE(std::filesystem::exists(folder + "/\xE6\xBA\x90.ini"));
  }
  EXPECT_EQ(files_.downloads(), (std::vector<std::string>{target, target}));
}
#endif

TEST_F(HostDownload, FailuresLeaveNoFileAndSayWhy) {
  std::string missing = folder_ + "/missing.ini";
  std::string tooLarge = folder_ + "/large.ini";
  { std::ofstream(tooLarge, std::ios::binary) << ""; }
  ASSERT_EQ(truncate(tooLarge.c_str(), kMaxListBytes + 1), 0);
  const struct {
    std::string url;
    DownloadFailure failure;
  } cases[] = {
      {missing, DownloadFailure::Unreadable},
      {"file://" + missing, DownloadFailure::Unreadable},
      {folder_, DownloadFailure::Unreadable},  // a folder is no file
      {tooLarge, DownloadFailure::TooLarge},
      {"file://" + tooLarge, DownloadFailure::TooLarge},
      // No path holds a zero: the URL names no file.
      {"file://" + folder_ + "/large.ini%00.txt", DownloadFailure::NotAUrl},
      {"ftp://127.0.0.1:1/list", DownloadFailure::NotAUrl},
      {"", DownloadFailure::NotAUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadResult result = download(c.url, listPath_);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.httpStatus, 0);
    EXPECT_TRUE(tempFiles().empty());
  }
  // A target folder that does not exist.
  std::string source = writeSource(kList);
  EXPECT_EQ(download(source, (folder_ + "/nowhere/x.ini")).failure,
            DownloadFailure::NotWritten);
  EXPECT_TRUE(files_.downloads().empty());
}

TEST_F(HostDownload, FailureKeepsAFileThatWasThere) {
  std::ofstream(landed_, std::ios::binary) << "earlier";
  EXPECT_FALSE(download(folder_ + "/missing.ini", listPath_));
  EXPECT_EQ(contents(landed_), "earlier");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"instpage.ini"});
}

// The list is made as a new file: whatever holds its name already, a
// file, a link to one or a dangling link, fails a whole download and stays
// as it was; the link's target is not written either, and no hidden name
// that the body went through is left.
TEST_F(HostDownload, NameThatIsTakenFailsAndStays) {
  const std::string target = folder_ + "/target.txt";
  const std::string source = writeSource(kList);
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"file", [&] { std::ofstream(landed_, std::ios::binary) << "earlier"; }},
      {"link", [&] { std::filesystem::create_symlink(target, landed_); }},
      {"dangling link",
       [&] { std::filesystem::create_symlink(folder_ + "/gone", landed_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target, std::ios::binary) << "target";
    c.plant();
    EXPECT_EQ(download(source, listPath_).failure, DownloadFailure::NotWritten);
    EXPECT_EQ(body_->data, nullptr);
    EXPECT_EQ(contents(target), "target");
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"instpage.ini"});
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/gone"));
    std::filesystem::remove(landed_);
  }
  EXPECT_TRUE(files_.downloads().empty());
}

TEST_F(HostDownload, OverHttp) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  struct Case {
    const char* path;
    DownloadFailure failure;
    uint16_t status;
  } cases[] = {{"/list", DownloadFailure::None, 0},
               {"/moved", DownloadFailure::None, 0},
               {"/missing", DownloadFailure::HttpStatus, 404},
               {"/status/503", DownloadFailure::HttpStatus, 503}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DownloadResult result = download(server.url(c.path), listPath_);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.httpStatus, c.status);
    if (result) {
      EXPECT_EQ(contents(landed_), kList);
      deleteFile(listPath_);
    }
    EXPECT_TRUE(tempFiles().empty());
  }
  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 5u) << "the redirect is followed";
  EXPECT_EQ(requests[1].rfind("GET /moved ", 0), 0u);
  EXPECT_EQ(requests[2].rfind("GET /list ", 0), 0u);
  for (const std::string& request : requests) {
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Pragma: no-cache\r\n"), std::string::npos) << request;
  }
}

// What the plug-in refuses, the tool must refuse too: a body cut short
// (CutBody), and one whose end nothing marks but the chunking or the close,
// since WinINet lets a missing terminating chunk pass unseen (NoLength,
// whole or cut alike).
TEST_F(HostDownload, OnlyABodyThatFillsItsContentLengthCounts) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  std::ofstream(landed_, std::ios::binary) << "earlier";
  const struct {
    const char* path;
    DownloadFailure failure;
  } cases[] = {{"/cut", DownloadFailure::CutBody},
               {"/chunked_cut", DownloadFailure::NoLength},
               {"/chunked", DownloadFailure::NoLength},
               {"/unsized", DownloadFailure::NoLength}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DownloadResult result = download(server.url(c.path), listPath_);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(contents(landed_), "earlier");
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"instpage.ini"});
  }
  EXPECT_TRUE(files_.downloads().empty());
}

// The headers alone refuse a body without a length, as the plug-in does:
// the download ends there, not when the body has come or stalled.
TEST_F(HostDownload, ABodyWithoutALengthIsRefusedAtItsHeaders) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(download(server.url("/unsized_drip"), listPath_).failure,
            DownloadFailure::NoLength);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(HostDownload, RedirectsUpToTheLimit) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  std::string within = "/hops/" + std::to_string(kMaxRedirects);
  ASSERT_TRUE(download(server.url(within), listPath_));
  EXPECT_EQ(contents(landed_), kList);
  deleteFile(listPath_);
  EXPECT_EQ(server.requests().size(), kMaxRedirects + 1);

  std::string beyond = "/hops/" + std::to_string(kMaxRedirects + 1);
  EXPECT_EQ(download(server.url(beyond), listPath_).failure,
            DownloadFailure::TooManyRedirects);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(download(server.url("/loop"), listPath_).failure,
            DownloadFailure::TooManyRedirects);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(tempFiles().empty());
  // Each of the three took kMaxRedirects + 1 requests.
  EXPECT_EQ(server.requests().size(), 3 * (kMaxRedirects + 1));
}

TEST_F(HostDownload, SilentServerIsAbandoned) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  files_.setDownloadStallSeconds(1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(download(server.url("/silent"), listPath_).failure,
            DownloadFailure::Stalled);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_LT(seconds, 10);
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

// The deadline bounds the whole download, whatever keeps each step within
// the stall limit: a trickle of bytes, a chain of slow redirects.
TEST_F(HostDownload, DeadlineEndsWhatTheStallLimitAllows) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  files_.setDownloadStallSeconds(1);
  files_.setDownloadDeadlineSeconds(1);
  // Taken within the deadline: two hops of 300 ms and the list.
  EXPECT_TRUE(download(server.url("/slow_hops/2"), listPath_));
  deleteFile(listPath_);
  for (const char* path : {"/drip", "/slow_hops/6"}) {
    SCOPED_TRACE(path);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download(server.url(path), listPath_).failure,
              DownloadFailure::DeadlinePassed);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::milliseconds(1800));
    EXPECT_TRUE(tempFiles().empty());
  }
}

// A body without end stops at the plug-in's limit; nothing is left.
TEST_F(HostDownload, EndlessBodyStopsAtTheLimit) {
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  std::ofstream(landed_, std::ios::binary) << "earlier";
  DownloadResult result = download(server.url("/endless"), listPath_);
  EXPECT_EQ(result.failure, DownloadFailure::TooLarge);
  EXPECT_EQ(contents(landed_), "earlier");
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"instpage.ini"});
  // Not much beyond the limit was taken (the sends in flight).
  EXPECT_LT(server.bodyChunksSent() * 65536, 2 * kMaxListBytes);
  EXPECT_TRUE(files_.downloads().empty());
}

// What is no regular file is refused at once, never waited for or read
// without end: a FIFO without a writer, /dev/zero.
TEST_F(HostDownload, StreamsAreRefusedAtOnce) {
  const std::string fifo = folder_ + "/list.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& url :
       {fifo, "file://" + fifo, std::string("/dev/zero"), std::string("file:///dev/zero")}) {
    SCOPED_TRACE(url);
    auto call = std::async(std::launch::async, [&] { return download(url, listPath_); });
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after 10 s";
      // A writer that comes and goes lets the waiting open return.
      close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(call.get().failure, DownloadFailure::Unreadable);
    EXPECT_TRUE(tempFiles().empty());
  }
  std::string bytes;
  auto read = std::async(std::launch::async, [&] {
    return readWholeFile(fifo, &bytes, kMaxListBytes);
  });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "readWholeFile still waiting after 10 s";
    close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  }
  EXPECT_FALSE(read.get());
  EXPECT_TRUE(bytes.empty());
}

// A run killed while the body comes leaves no file: the body is not on
// disk until it is whole.
TEST_F(HostDownload, KilledDownloadLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  // The child is forked while the server's thread allocates: it may start
  // with the sanitizer's allocator locked, and hang. The plain build runs it.
  GTEST_SKIP() << "fork beside a running thread, under AddressSanitizer";
#endif
  TinyServer server;
  ASSERT_NE(server.port(), 0);
  const size_t before = server.bodyChunksSent();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    download(server.url("/drip"), listPath_);
    _exit(0);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.bodyChunksSent() < before + 10 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(server.bodyChunksSent(), before + 10) << "the body never came";
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(HostDownload, NothingListening) {
  int port = 0;
  {
    TinyServer closed;
    port = closed.port();
  }
  ASSERT_NE(port, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/list";
  EXPECT_EQ(download(url, listPath_).failure, DownloadFailure::NoConnection);
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
}  // namespace quorven
