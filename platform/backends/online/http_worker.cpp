#include "platform/backends/online/http_worker.h"

#include <httplib.h>

#include <cstdlib>

namespace kb {

struct HttpWorker::ClientBox {
    std::mutex mutex;  // guards client against stop() from the game thread
    std::unique_ptr<httplib::Client> client;
};

HttpWorker::HttpWorker(std::string base, double connectSeconds, double readSeconds)
    : base_(std::move(base)), connectSeconds_(connectSeconds), readSeconds_(readSeconds),
      client_(std::make_unique<ClientBox>()) {
    thread_ = std::thread([this] { run(); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        todo_.clear();
    }
    wake_.notify_all();
    {
        std::lock_guard<std::mutex> lock(client_->mutex);
        if (client_->client) client_->client->stop();
    }
    thread_.join();
}

void HttpWorker::submit(HttpRequest request, Done done) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        todo_.push_back(std::move(job));
        ++pending_;
    }
    wake_.notify_one();
}

int HttpWorker::drain() {
    std::deque<std::unique_ptr<Job>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(done_);
        pending_ -= static_cast<int>(ready.size());
    }
    for (auto& job : ready)
        if (job->done) job->done(job->answer);
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void HttpWorker::run() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
            if (stopping_) return;
            job = std::move(todo_.front());
            todo_.pop_front();
        }
        job->answer = perform(job->request);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        done_.push_back(std::move(job));
    }
}

HttpAnswer HttpWorker::perform(const HttpRequest& r) {
    HttpAnswer a;
    httplib::Client* c = nullptr;
    {
        std::lock_guard<std::mutex> lock(client_->mutex);
        if (!client_->client) {
            client_->client = std::make_unique<httplib::Client>(base_);
            auto usec = [](double s) { return static_cast<time_t>(s * 1e6); };
            client_->client->set_connection_timeout(0, usec(connectSeconds_));
            client_->client->set_read_timeout(static_cast<time_t>(readSeconds_), 0);
            client_->client->set_write_timeout(static_cast<time_t>(readSeconds_), 0);
            client_->client->set_keep_alive(true);
        }
        c = client_->client.get();
    }
    if (!c->is_valid()) {
        a.error = "not a server address: " + base_;
        return a;
    }
    httplib::Headers headers;
    if (!r.token.empty()) headers.emplace("Authorization", "Bearer " + r.token);
    httplib::Result res = r.method == "POST" ? c->Post(r.path.c_str(), headers, r.body, "application/json")
                                             : c->Get(r.path.c_str(), headers);
    if (!res) {
        a.error = httplib::to_string(res.error());
        return a;
    }
    a.status = res->status;
    a.body = res->body;
    if (res->has_header("Retry-After")) a.retryAfter = std::atof(res->get_header_value("Retry-After").c_str());
    return a;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64Decode(const std::string& text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char ch = text[i + k];
            int d;
            if (ch == '=' && last && k >= 2) {
                d = 0;
                ++pad;
            } else {
                if (pad > 0) return false;
                d = value(ch);
                if (d < 0) return false;
            }
            v = v << 6 | static_cast<uint32_t>(d);
        }
        out += static_cast<char>(v >> 16);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return true;
}

}  // namespace kb
