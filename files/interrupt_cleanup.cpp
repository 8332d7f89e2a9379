// SPDX-License-Identifier: GPL-3.0-or-later
// Removing named temporary files when a signal ends the process. The handler may
// run on any thread at any moment, so the table is a fixed array of slots claimed
// and released with atomic operations, and the handler calls only unlink, signal
// and raise.
#include "files/interrupt_cleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace {

constexpr int SLOTS = 64;
enum SlotState : int { FREE, FILLING, IN_USE };

struct Slot {
    std::atomic<int> state;  // FREE: the table is in zero-filled static storage
    char path[PATH_MAX];
};
static_assert(FREE == 0, "a zero-filled slot is free");

// Zero-filled by the loader, with no code run at start: its 256 KB are not touched
// until a slot is used.
Slot slots[SLOTS];
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temp_files_and_die(int signal_number) {
    for (Slot& slot : slots)
        if (slot.state.load() == IN_USE) unlink(slot.path);
    // The usual end for this signal: the parent sees the process killed by it.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_handlers() {
    for (int signal_number : CLEANUP_SIGNALS) {
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup stays ignored
        if (current.sa_handler != SIG_DFL) continue;  // someone else's handler stays
        struct sigaction action {};
        action.sa_handler = remove_temp_files_and_die;
        sigemptyset(&action.sa_mask);
        for (int other : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

int remember_temp_file(const char* path) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    if (std::strlen(path) >= PATH_MAX) return -1;
    for (int i = 0; i < SLOTS; ++i) {
        int expected = FREE;
        if (slots[i].state.compare_exchange_strong(expected, FILLING)) {
            std::strcpy(slots[i].path, path);
            slots[i].state.store(IN_USE);
            return i;
        }
    }
    return -1;
}

void forget_temp_file(int slot) {
    if (slot >= 0 && slot < SLOTS) slots[slot].state.store(FREE);
}

void ignore_write_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
