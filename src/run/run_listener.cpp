/*
 * Keeps arrays of listener pointers, packed at the front in the order they were added, and one
 * process-wide list whose entries add_joiners copies into another list.
 */
#include "run/run_listener.h"

#include <algorithm>

namespace hs {

namespace {
// Set up once at registration, before any scene runs; read by every engine's thread after.
RunListeners& joiners() {
    static RunListeners list;
    return list;
}
}  // namespace

bool RunListeners::add(RunListener& listener) {
    const auto end = list_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (count_ == kMax || std::find(list_.begin(), end, &listener) != end) return false;
    list_[count_++] = &listener;
    return true;
}

void RunListeners::remove(RunListener& listener) {
    const auto end = list_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto at = std::find(list_.begin(), end, &listener);
    if (at == end) return;
    // Shifts the later pointers down one so the order is kept: removing B from A, B, C leaves A, C
    // and a null slot.
    std::copy(at + 1, end, at);
    list_[--count_] = nullptr;
}

void RunListeners::add_joiners() {
    const RunListeners& every = joiners();
    for (std::size_t i = 0; i < every.count_; ++i) add(*every.list_[i]);
}

bool RunListeners::join_every_run(RunListener& listener) { return joiners().add(listener); }

}  // namespace hs
