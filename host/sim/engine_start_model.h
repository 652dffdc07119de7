// The engine start as the workbench models it, behind the key events of the
// engine start buttons.
//
// Each starter key event cranks the engine: its start progress (token 625 for
// engine 1, 644 for engine 2) rises by 2.5, up to 25, the most the starter
// alone brings it to. The buttons send one starter event per update while a
// start is armed, so from rest the progress passes their 21.5 threshold with
// the ninth event (22.5). The start-end key event lights a cranking engine
// (progress above 0), which settles at 60, its running value; it leaves an
// engine at rest, or already running, where it is. Nothing winds down.
#pragma once

namespace kestrin::engine_start {

constexpr double kStarterStep = 2.5;
constexpr double kCrankingLimit = 25.0;
constexpr double kRunning = 60.0;

// The start progress after one starter key event; above the cranking limit it is unchanged.
double after_starter(double progress);
// The start progress after the start-end key event.
double after_start_end(double progress);

} // namespace kestrin::engine_start
