// HTTP calls to the games server on a thread of their own, so no frame ever
// waits on the network: the game thread submits a request, the worker makes
// it, and the answer waits in an inbox until the game thread drains it (at a
// frame boundary) and runs the request's callback there. In the browser the
// page's own fetch makes the calls (no thread: its answers come in the page's
// event loop) and they wait in the same inbox.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kb {

// What came back: status 0 when the server did not answer at all (refused,
// timed out, no such host), with why in error.
struct HttpAnswer {
    int status = 0;
    std::string body;
    double retryAfter = 0;  // seconds the server asked to wait (429), 0 when it did not say
    std::string error;
    bool answered() const { return status != 0; }
};

struct HttpRequest {
    std::string method;  // "GET", "POST"
    std::string path;    // with its query
    std::string body;    // JSON, sent for POST
    std::string token;   // the session's, sent as a bearer token when not empty
};

class HttpWorker {
public:
    using Done = std::function<void(const HttpAnswer&)>;
    // base: "http://host:port" (https too when the library has it).
    explicit HttpWorker(std::string base, double connectSeconds = 2, double readSeconds = 15);
    // Drops what has not been sent, cuts the call being made short and joins the thread.
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Queues a request; done runs in a later drain() on the calling thread.
    void submit(HttpRequest request, Done done);
    // Runs the callbacks of the answers that came back; returns how many
    // requests are still on their way (queued or being made).
    int drain();
    const std::string& base() const { return base_; }

private:
    struct Job {
        HttpRequest request;
        Done done;
        HttpAnswer answer;
#ifdef __EMSCRIPTEN__
        HttpWorker* owner = nullptr;
        void* fetch = nullptr;  // the page's call while it is on its way
        std::string url, method, auth;
        std::vector<const char*> headers;
        double started = 0;
        bool flying = false;
#endif
    };

    std::string base_;
    double connectSeconds_, readSeconds_;
    std::deque<std::unique_ptr<Job>> todo_, done_;
    int pending_ = 0;  // submitted and not drained yet
    bool stopping_ = false;
#ifdef __EMSCRIPTEN__
    static void landed(void* fetch);
    void finish(Job* job, void* fetch);
#else
    void run();
    HttpAnswer perform(const HttpRequest& r);
    std::mutex mutex_;
    std::condition_variable wake_;
    struct ClientBox;
    std::unique_ptr<ClientBox> client_;
    std::thread thread_;
#endif
};

// Base64 of bytes (standard alphabet, padded), and back (false for anything else).
std::string base64Encode(const std::string& bytes);
bool base64Decode(const std::string& text, std::string& out);

}  // namespace kb
