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
    // Started in the body, once all members exist, because run() uses them straight away.
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set before the wake and the stop, so the worker sees it whether it was waiting or
// in a call. Callbacks not yet drained never run.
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
    // Callbacks run without mutex_ held, so they may call submit themselves; such new requests are
    // included in the count returned below.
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
        // No lock is held during the call, so submit and drain don't wait for the network.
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
        // Made on the first request and kept, so later ones can reuse its connection.
        if (!client_->client) {
            client_->client = std::make_unique<httplib::Client>(base_);
            auto usec = [](double s) { return static_cast<time_t>(s * 1e6); };
            client_->client->set_connection_timeout(0, usec(connectSeconds_));
            client_->client->set_read_timeout(static_cast<time_t>(readSeconds_), 0);
            client_->client->set_write_timeout(static_cast<time_t>(readSeconds_), 0);
            client_->client->set_keep_alive(true);
        }
        // The call uses this pointer after the lock is released; holding the lock would block the
        // destructor's stop() until the call ended.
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
    // No response leaves status at 0 with the reason in error. A reply such as 404 is still an
    // answer and passes on with its status and body.
    if (!res) {
        a.error = httplib::to_string(res.error());
        return a;
    }
    a.status = res->status;
    a.body = res->body;
    if (res->has_header("Retry-After")) a.retryAfter = std::atof(res->get_header_value("Retry-After").c_str());
    return a;
}

}  // namespace kb
