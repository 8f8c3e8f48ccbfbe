// A database and a Redis key prefix of one test's own, on the PostgreSQL and
// Redis that ./test starts (KNOBBY_TEST_POSTGRES, KNOBBY_TEST_REDIS), and a
// games server's settings over them; dropped again when the test ends.
#pragma once

#include <hiredis/hiredis.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <pqxx/pqxx>
#include <string>

#include "server/server.h"

namespace test {

struct ScratchServices {
    std::string admin;     // the connection to PostgreSQL's server, without a database
    std::string database;  // this test's database; empty until opened
    server::Config config;

    // Why the server's tests cannot run here, or empty when they can.
    static std::string missing() {
        const char* pg = std::getenv("KNOBBY_TEST_POSTGRES");
        const char* redis = std::getenv("KNOBBY_TEST_REDIS");
        if (pg && *pg && redis && *redis) return "";
        return "PostgreSQL and Redis are not running for the server's tests (KNOBBY_TEST_POSTGRES, KNOBBY_TEST_REDIS): "
               "./test starts them; or leave these tests out with ctest -LE server";
    }
    // Under CI the server's tests must run: there a missing service is a failure, elsewhere a skip.
    static bool mustRun() {
        const char* ci = std::getenv("CI");
        return ci && *ci;
    }

    // Makes the database (named after tag) and fills config for a server on it,
    // on a free port, with the game's assets and 2 check workers.
    void open(const std::string& tag) {
        static std::atomic<int> n{0};
        const std::string name = tag + std::to_string(::getpid()) + "_" + std::to_string(n++);
        admin = std::getenv("KNOBBY_TEST_POSTGRES");
        const std::string redis = std::getenv("KNOBBY_TEST_REDIS");
        database = "knobby_test_" + name;
        {
            pqxx::connection c(admin);
            pqxx::nontransaction t(c);
            t.exec("CREATE DATABASE " + database);
        }
        config.postgres = admin + " dbname=" + database;
        const size_t colon = redis.rfind(':');
        config.redisHost = redis.substr(0, colon);
        config.redisPort = std::stoi(redis.substr(colon + 1));
        config.redisPrefix = "test_" + name + ":";
        config.port = 0;
        config.assetsDir = KNOBBY_ASSETS;
        config.program = KNOBBY_SERVER_BIN;
        config.workers = 2;
        config.threads = 8;
        config.quiet = true;
    }

    // Every key of this test's prefix gone: Redis forgets the boards. False if Redis did not answer.
    bool dropRedisKeys() const {
        redisContext* r = redisConnect(config.redisHost.c_str(), config.redisPort);
        if (!r || r->err) {
            if (r) redisFree(r);
            return false;
        }
        auto* keys = static_cast<redisReply*>(redisCommand(r, "KEYS %s*", config.redisPrefix.c_str()));
        for (size_t i = 0; keys && i < keys->elements; ++i) freeReplyObject(redisCommand(r, "DEL %s", keys->element[i]->str));
        if (keys) freeReplyObject(keys);
        redisFree(r);
        return true;
    }

    // The database and the keys gone; the error's text if the database would not go.
    std::string close() {
        if (database.empty()) return "";
        std::string error;
        try {
            pqxx::connection c(admin);
            pqxx::nontransaction t(c);
            t.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        } catch (const std::exception& e) {
            error = e.what();
        }
        dropRedisKeys();
        database.clear();
        return error;
    }
};

}  // namespace test
