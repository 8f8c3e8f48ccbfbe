// The browser's HttpWorker: the page's fetch makes each call as soon as it is
// submitted (the page has no threads: the answer comes in its event loop) and
// the answer waits in the inbox until drain() runs its callback, as the
// desktop's worker thread hands them over. Same requests, same answers: status
// 0 with why when the server did not answer (refused, no such host, a server
// that does not let the page call it, timed out).
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/backends/online/http_worker.h"

namespace kb {

HttpWorker::HttpWorker(std::string base, double connectSeconds, double readSeconds)
    : base_(std::move(base)), connectSeconds_(connectSeconds), readSeconds_(readSeconds) {}

HttpWorker::~HttpWorker() {
    stopping_ = true;
    for (auto& job : todo_) {
        auto* f = static_cast<emscripten_fetch_t*>(job->fetch);
        if (!f) continue;
        job->fetch = nullptr;
        // The page's request is cut short first: a closed call's request must
        // not land later on memory that is gone.
        EM_ASM({
            var x = Fetch.xhrs[$0 - 1];
            if (x) x.abort();
        }, f->id);
        emscripten_fetch_close(f);
    }
    todo_.clear();
    done_.clear();
}

namespace {

double nowSeconds() { return emscripten_get_now() / 1000.0; }

// The value of one response header ("" when the server did not send it, or
// the page may not read it).
std::string responseHeader(emscripten_fetch_t* f, const char* name) {
    const size_t n = emscripten_fetch_get_response_headers_length(f);
    if (n == 0) return "";
    std::string all(n + 1, '\0');
    emscripten_fetch_get_response_headers(f, all.data(), all.size());
    const size_t len = std::strlen(name);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.size() <= len || line[len] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < len && same; ++i)
            same = std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (!same) continue;
        std::string v = line.substr(len + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\0')) v.pop_back();
        return v;
    }
    return "";
}

}  // namespace

void HttpWorker::submit(HttpRequest request, Done done) {
    auto owned = std::make_unique<Job>();
    Job* job = owned.get();
    job->request = std::move(request);
    job->done = std::move(done);
    job->owner = this;
    job->url = base_ + job->request.path;
    job->method = job->request.method.empty() ? "GET" : job->request.method;
    if (!job->request.token.empty()) {
        job->auth = "Bearer " + job->request.token;
        job->headers.insert(job->headers.end(), {"Authorization", job->auth.c_str()});
    }
    if (job->method == "POST") job->headers.insert(job->headers.end(), {"Content-Type", "application/json"});
    job->headers.push_back(nullptr);
    todo_.push_back(std::move(owned));
    ++pending_;

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, job->method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // The page cannot tell connecting from reading: one limit for both.
    attr.timeoutMSecs = static_cast<unsigned long>((connectSeconds_ + readSeconds_) * 1000);
    attr.requestHeaders = job->headers.data();
    if (job->method == "POST") {
        attr.requestData = job->request.body.data();
        attr.requestDataSize = job->request.body.size();
    }
    attr.userData = job;
    attr.onsuccess = [](emscripten_fetch_t* f) { landed(f); };
    attr.onerror = [](emscripten_fetch_t* f) { landed(f); };
    job->started = nowSeconds();
    job->flying = true;
    emscripten_fetch_t* f = emscripten_fetch(&attr, job->url.c_str());
    // (an answer the page gave at once has landed already)
    if (job->flying) job->fetch = f;
    if (!f && job->flying) {
        job->flying = false;
        job->answer.error = "the page cannot call " + job->url;
        finish(job, nullptr);
    }
}

void HttpWorker::landed(void* fetch) {
    auto* f = static_cast<emscripten_fetch_t*>(fetch);
    auto* job = static_cast<Job*>(f->userData);
    if (!job || !job->flying || job->owner->stopping_) return;  // closed while on its way
    job->flying = false;
    job->fetch = nullptr;
    HttpAnswer& a = job->answer;
    // 0: no answer; 65535: cut short.
    if (f->status != 0 && f->status < 600) {
        a.status = f->status;
        if (f->data && f->numBytes > 0) a.body.assign(f->data, static_cast<size_t>(f->numBytes));
        const std::string retry = responseHeader(f, "Retry-After");
        if (!retry.empty()) a.retryAfter = std::atof(retry.c_str());
    } else if (nowSeconds() - job->started >= job->owner->connectSeconds_ + job->owner->readSeconds_ - 0.05) {
        a.error = "timed out";
    } else {
        a.error = "could not reach " + job->owner->base_ + " (refused, no such host, or it does not let this page call it)";
    }
    f->userData = nullptr;
    emscripten_fetch_close(f);
    job->owner->finish(job, f);
}

void HttpWorker::finish(Job* job, void*) {
    auto at = std::find_if(todo_.begin(), todo_.end(), [job](const std::unique_ptr<Job>& j) { return j.get() == job; });
    if (at == todo_.end()) return;
    done_.push_back(std::move(*at));
    todo_.erase(at);
}

int HttpWorker::drain() {
    std::deque<std::unique_ptr<Job>> ready;
    ready.swap(done_);
    pending_ -= static_cast<int>(ready.size());
    for (auto& job : ready)
        if (job->done) job->done(job->answer);
    return pending_;
}

}  // namespace kb
