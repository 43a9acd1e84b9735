/*
 * Keeps a per-thread count of nested host callbacks, which insideCallback reads and the callback
 * slots raise and lower.
 */
#include "callbackslot.h"

namespace upgrade {

namespace {
thread_local int tlDepth = 0;
}  // namespace

bool insideCallback() { return tlDepth > 0; }

namespace callbackdepth {
void enter() { ++tlDepth; }
void leave() { --tlDepth; }
}  // namespace callbackdepth

}  // namespace upgrade
