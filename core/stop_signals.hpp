#pragma once
// The signals a user sends to end a run (SIGINT, SIGTERM, SIGHUP) remove the run's temporaries.
// Every output's temporary is registered here while it exists; the handler, which may call only
// async-signal-safe functions, unlinks the registered names (prepared before, in fixed buffers),
// puts back the signal's default action and raises the signal again, so the run ends by it (a
// shell shows 128 + its number) and the earlier outputs stay as they were.
//
// The handler removes on the thread that installed it: a worker thread that receives one of
// these signals passes it on to that thread. So the installing thread's mask decides when the
// removal happens, and HeldStopSignals on it holds the signals off while the outputs are renamed
// into place: a signal sent then takes effect once every output is in place, not between two
// renames.

#include <signal.h>

#include <string_view>

namespace segfill {

// Installs the handlers for the calling thread (the run's main thread). A signal that was ignored
// when the run started (nohup, a background job of a shell without job control) stays ignored.
void install_stop_signal_handlers();

// The name of a temporary that the handler removes until release_temporary(slot). Returns the
// slot, or -1 should the name not fit (a name longer than a path may be, or more temporaries at
// one time than the registry holds). Called by the thread that opens and closes the outputs.
int register_temporary(std::string_view path) noexcept;
void release_temporary(int slot) noexcept;

// While one lives, the stop signals wait on the calling thread (the main thread) until it ends.
class HeldStopSignals {
 public:
  HeldStopSignals() noexcept;
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace segfill
