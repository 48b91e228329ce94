#pragma once
// Letting the window's waiting events run in the middle of a routine, as the program always has.

namespace velorix::base {

// Runs the events waiting on the window's (the application's main) thread, when called there.
// Elsewhere it does nothing: on the engine's thread it would start the next job inside this one.
void ProcessWindowEvents();

}  // namespace velorix::base
