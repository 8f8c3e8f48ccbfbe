#include <cstdio>

#include "app/session.h"

namespace knobby {

int runWindowed(Session&) {
    std::fprintf(stderr, "knobby: the window backend is not built yet; run with --headless\n");
    return 1;
}

}  // namespace knobby
