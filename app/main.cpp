// Knobby: a side-view motorbike game.
#include "app/session.h"

int main(int argc, char** argv) { return knobby::runMain(argc, argv); }
