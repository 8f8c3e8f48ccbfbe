// The tests' small games server as a program of its own, for playing the
// online service by hand (two copies of the game on two data directories
// against one server): knobby_fake_games_server [PORT] serves on 127.0.0.1
// until it is stopped. It keeps everything in memory and takes any replay.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/fake_games_server.h"

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    test::FakeGamesServer server(port);
    std::printf("fake games server at %s\n", server.url().c_str());
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
