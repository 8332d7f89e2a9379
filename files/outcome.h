// SPDX-License-Identifier: GPL-3.0-or-later
// How something that can fail came out, for everything that reads or writes files:
// ok, or not with the reason why. The reason is short text for a message ("No space
// left on device", "line 4: ..."), which a caller may wrap in more (the file's name,
// say). A result that carries more (a scene's refusing line, an export's frame count)
// is an Outcome with its own fields added.
#pragma once

#include <string>
#include <utility>

struct Outcome {
    bool ok = false;
    std::string reason;  // why not, when !ok; empty when ok (and for a failure that needs no words)

    static Outcome success() {
        Outcome outcome;
        outcome.ok = true;
        return outcome;
    }
    static Outcome failure(std::string reason) {
        Outcome outcome;
        outcome.reason = std::move(reason);
        return outcome;
    }
    explicit operator bool() const { return ok; }
};
