// SPDX-License-Identifier: GPL-3.0-or-later
// Painted lane words made at random, and the sums read back as totals: what the tests
// of adding rows up (packed_sums_test.cpp) and of keeping sub-frames
// (kept_subframes_test.cpp) compare with the plain form.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <type_traits>
#include <vector>

#include "render/object_rows.h"

namespace lane_words {

using Totals = std::vector<std::array<int64_t, 3>>;  // a pixel's three channels, row-major

constexpr int FIELD_BITS = 21;

template <typename Word>
void set_lane_id(RenderWorkspace& ws, int row, int c, int k, int id) {
    auto set = [&](auto* word, int lane) {
        using W = std::remove_pointer_t<decltype(word)>;
        *word = static_cast<W>((*word & ~(W{0xF} << (LANE_BITS * lane))) | static_cast<W>(W(id) << (LANE_BITS * lane)));
    };
    if constexpr (std::is_same_v<Word, WideWord>) {
        if (k >= MAX_GROUP_LANES)
            set(high_lane_row(ws, row) + c, k - MAX_GROUP_LANES);
        else
            set(lane_row<uint32_t>(ws, row) + c, k);
    } else {
        set(lane_row<Word>(ws, row) + c, k);
    }
}

template <typename Word>
constexpr int WORD_LANE_COUNT = std::is_same_v<Word, WideWord> ? MAX_WIDE_LANES : static_cast<int>(sizeof(Word)) * 2;

// Paints runs of random object numbers into random rows of lane words of type Word
// (every lane of the word, those past `lanes` too: they weigh nothing) and answers
// what the plain form adds for them: weight[k] x colour of lane k's object.
template <typename Word>
Totals paint_random_rows(RenderWorkspace& ws, const Scene& scene, std::mt19937& rng, const int64_t weight[],
                         int lanes) {
    Totals added(IMAGE_PIXELS, {0, 0, 0});
    std::uniform_int_distribution<int> id(0, scene.object_count), run(1, 40), column(0, IMAGE_WIDTH - 1);
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (rng() % 3 == 0) continue;  // some rows painted nowhere
        int lo = column(rng), hi = column(rng);
        if (lo > hi) std::swap(lo, hi);
        ws.painted_first[row] = static_cast<int16_t>(lo);
        ws.painted_last[row] = static_cast<int16_t>(hi);
        int ids[MAX_WIDE_LANES] = {};
        for (int c = lo, left = 0; c <= hi; ++c, --left) {
            if (left <= 0) {  // a new run: some lanes change
                for (int k = 0; k < WORD_LANE_COUNT<Word>; ++k)
                    if (rng() % 2) ids[k] = id(rng);
                left = run(rng);
            }
            for (int k = 0; k < WORD_LANE_COUNT<Word>; ++k) {
                set_lane_id<Word>(ws, row, c, k, ids[k]);
                if (k >= lanes || ids[k] == 0) continue;
                const SceneObject& record = *scene.objects[ids[k] - 1];
                const int colour[3] = {record.red, record.green, record.blue};
                for (int channel = 0; channel < 3; ++channel)
                    added[row * IMAGE_WIDTH + c][channel] += weight[k] * colour[channel];
            }
        }
    }
    return added;
}

// Every column's totals as the sums hold them: the running sums of both levels of
// packed words, and the wide totals a spill left.
inline Totals totals_of(const RenderWorkspace& ws) {
    Totals totals(IMAGE_PIXELS, {0, 0, 0});
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        for (int level = 0; level < 2; ++level) {
            uint64_t running = 0;
            for (int c = 0; c < IMAGE_WIDTH; ++c) {
                running += ws.packed_sums[level][row][c];
                for (int channel = 0; channel < 3; ++channel)
                    totals[row * IMAGE_WIDTH + c][channel] +=
                        static_cast<int64_t>(running >> (FIELD_BITS * channel) & ((1u << FIELD_BITS) - 1));
            }
        }
        if (ws.totals_used[row])
            for (int c = 0; c < IMAGE_WIDTH; ++c)
                for (int channel = 0; channel < 3; ++channel) totals[row * IMAGE_WIDTH + c][channel] += ws.totals[row][c][channel];
    }
    return totals;
}

inline void expect_same_totals(const Totals& expected, const Totals& got, const char* what) {
    int wrong = 0;
    for (int p = 0; p < IMAGE_PIXELS && wrong < 5; ++p) {
        if (expected[p] == got[p]) continue;
        ADD_FAILURE() << what << ": row " << p / IMAGE_WIDTH << ", column " << p % IMAGE_WIDTH << ": sums hold "
                      << got[p][0] << "/" << got[p][1] << "/" << got[p][2] << ", the plain form " << expected[p][0]
                      << "/" << expected[p][1] << "/" << expected[p][2];
        ++wrong;
    }
}

// A row added up is emptied for the next grid row: no bounds, every word 0.
inline bool row_cleared(RenderWorkspace& ws, int row) {
    if (ws.painted_first[row] <= ws.painted_last[row]) return false;
    for (int c = 0; c < IMAGE_WIDTH; ++c)
        if (lane_row<uint32_t>(ws, row)[c] != 0 || lane_row<uint16_t>(ws, row)[c] != 0 || high_lane_row(ws, row)[c] != 0)
            return false;
    return true;
}


inline void add_totals(Totals& into, const Totals& more, int64_t factor = 1) {
    for (int p = 0; p < IMAGE_PIXELS; ++p)
        for (int channel = 0; channel < 3; ++channel) into[p][channel] += factor * more[p][channel];
}

// A fresh workspace with every row's painted bounds empty.
inline RenderWorkspacePtr fresh_workspace() {
    RenderWorkspacePtr ws = create_render_workspace();
    std::fill(ws->painted_first, ws->painted_first + IMAGE_HEIGHT, static_cast<int16_t>(IMAGE_WIDTH));
    std::fill(ws->painted_last, ws->painted_last + IMAGE_HEIGHT, static_cast<int16_t>(-1));
    return ws;
}

// Resolving empties the sums, for the next case.
inline void empty_sums(RenderWorkspace& ws) {
    FrameImage* image = create_frame_image();
    resolve(ws, *image, 1);
    delete[] image->pixels;
    delete image;
}

}  // namespace lane_words
