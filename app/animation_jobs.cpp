// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/animation_jobs.h"

#include "app/export_job.h"
#include "app/live_preview_job.h"
#include "app/range_render.h"

namespace {

struct BackgroundJob {
    bool (*poll)();   // takes what the job finished; true while it has more to come
    void (*reset)();  // ends its work, and the job is as new
};

// Polled in this order on every tick. The live preview comes after the range, so
// that a range ending in a tick gives the Render Window back to it in that tick.
constexpr BackgroundJob BACKGROUND_JOBS[] = {
    {poll_export_job, reset_export_job},
    {poll_range_render, reset_range_render},
    {poll_live_preview, reset_live_preview},
};

}  // namespace

bool poll_animation_jobs() {
    bool more = false;
    for (const BackgroundJob& job : BACKGROUND_JOBS) more |= job.poll();
    return more;
}

void reset_animation_jobs() {
    for (const BackgroundJob& job : BACKGROUND_JOBS) job.reset();
}
