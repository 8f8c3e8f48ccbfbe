// knobby-server: the online games service. PostgreSQL holds the record
// (players, sessions, best runs with their replays, achievements); Redis holds
// each board as a sorted set for ranks, rebuilt from PostgreSQL at start; the
// HTTP API (server/API.md) speaks JSON. Every reported time is the time its
// replay gives when the server plays it again (server/checks.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <thread>

namespace server {

struct Config {
    std::string host = "127.0.0.1";
    int port = 8787;                 // 0: any free port (port() says which)
    std::string postgres;            // libpq connection string
    std::string redisHost = "127.0.0.1";
    int redisPort = 6379;
    std::string redisPrefix = "knobby:";  // every key the server makes starts so
    std::string assetsDir;           // the game's assets: levels, bike, achievements
    std::string program;             // this binary, started as the check workers
    int workers = 4;                 // check worker processes
    int threads = 16;                // HTTP threads
    int maxWaitingChecks = 64;       // checks beyond the workers that may wait
    int64_t sessionSeconds = 30 * 24 * 3600;
    int64_t reportIdSeconds = 30 * 24 * 3600;  // how long a report id's answer is kept
    int reportsPerMinutePlayer = 12; // score reports per minute, per player
    int reportsPerMinuteAddress = 60;  // and per address
    size_t maxBodyBytes = 1u << 20;  // a request's body
    size_t maxReplayBytes = 512u << 10;  // a replay file, decoded
    bool quiet = false;              // no line per refused report (the load test)
    // The pages of other origins ("https://host[:port]", exactly as a browser
    // sends its Origin) that may call the server: the browser version of the
    // game served from another site. None by default: no page of another
    // origin may read an answer.
    std::vector<std::string> corsOrigins;
};

class GamesServer {
public:
    // Connects to PostgreSQL (creating the schema) and Redis (rebuilding the
    // boards), starts the check workers. Throws std::runtime_error naming what failed.
    explicit GamesServer(Config config);
    ~GamesServer();
    GamesServer(const GamesServer&) = delete;
    GamesServer& operator=(const GamesServer&) = delete;

    // Binds and serves on a thread of its own; throws when the port cannot be bound.
    void start();
    // Serves on this thread until stop().
    void run();
    void stop();
    int port() const { return port_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace server
