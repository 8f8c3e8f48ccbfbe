/*
 * Zeroes the class-wide pickup counts when the component starts, then rewrites its label only when
 * the text has changed.
 */
#include "ride/score.h"

#include <cstdio>

namespace ride {

int Score::scoreAmount = 0;
int Score::scoreAmounttotal = 0;

void Score::onStart() {
    scoreText = object().get<kb::TextLabel>();
    scoreAmount = 0;
    scoreAmounttotal = 0;
}

void Score::onUpdate() {
    if (!scoreText) return;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d / 3", scoreAmount);
    if (scoreText->text != buf) scoreText->text = buf;
}

}  // namespace ride
