#include "core/stop_signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace segfill {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A run has ten outputs open at a time; the rest is room for the tests' own files.
constexpr int kSlots = 32;
constexpr size_t kPathBytes = 4096;

// An entry's states: free, being written (the handler passes it over) and registered.
enum : int { kFree, kWriting, kRegistered };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

Slot g_slots[kSlots];
pthread_t g_main;  // the thread that removes: set before any handler is installed

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void on_stop_signal(int sig) {
  if (!pthread_equal(pthread_self(), g_main)) {
    // The main thread's mask holds the signal during the final renames; this thread's does not.
    const int saved = errno;
    pthread_kill(g_main, sig);
    errno = saved;
    return;
  }
  for (Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == kRegistered) ::unlink(s.path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked until the handler returns; then the default action ends the process.
  raise(sig);
}

}  // namespace

void install_stop_signal_handlers() {
  g_main = pthread_self();
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sa.sa_mask = stop_signal_set();
  // A worker interrupted only to pass the signal on goes on with what it was doing.
  sa.sa_flags = SA_RESTART;
  for (const int sig : kStopSignals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int register_temporary(std::string_view path) noexcept {
  if (path.size() >= kPathBytes) return -1;
  for (int k = 0; k < kSlots; ++k) {
    Slot& s = g_slots[k];
    int free = kFree;
    if (!s.state.compare_exchange_strong(free, kWriting, std::memory_order_acquire)) continue;
    std::memcpy(s.path, path.data(), path.size());
    s.path[path.size()] = '\0';
    s.state.store(kRegistered, std::memory_order_release);
    return k;
  }
  return -1;
}

void release_temporary(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree, std::memory_order_release);
}

HeldStopSignals::HeldStopSignals() noexcept {
  const sigset_t set = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

HeldStopSignals::~HeldStopSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace segfill
