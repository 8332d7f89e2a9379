// SPDX-License-Identifier: GPL-3.0-or-later
// The scene as vectors: an animated SVG (SMIL <animate> of each polygon's points) or
// a Lottie file (one shape layer per object), made from the keys themselves, so the
// animation is sharp at any size and a player shows at each frame what the renderer
// shows there.
//
// What a viewer sees at frame f of the range first..last, shown at (f - first) / fps
// seconds (Lottie: frame f - first of `last - first + 1`): a black 600 x 400
// background, each object a closed polygon filled with the even-odd rule in its own
// colour, later objects over earlier ones. A shape is written at the range's ends and
// at every key inside it, each the exact interpolated shape there; in between, at
// whole frames, the renderer's shapes lie on the straight line between those, which
// is what the players draw. A key that eases carries its timing: the players follow
// its curve (SVG keySplines, Lottie keyframe handles), a hold stays and then jumps at
// the next key (a repeated keyTime; Lottie's h). Where a format cannot take a curve
// in one stretch (keySplines stay within 0..1, so an overshoot; a range that starts
// or ends inside an eased motion), the curve is cut into parts that it can, each
// with its exact shape at the cut. A scene without easing is written as it always
// was. The drawing is shifted by half a pixel: the renderer samples pixel (c, r) at
// the point (c, r), players at (c + 0.5, r + 0.5).
//
// Numbers are written in their shortest form that reads back as the same value
// (coordinates as 32-bit floats, Lottie's colour parts r / 255 as doubles).
// Antialiasing and motion blur are render settings: a player draws with its own
// antialiasing and without motion blur.
#pragma once

#include <string>
#include <vector>

#include "files/outcome.h"
#include "scene/scene.h"

enum class VectorFormat { none, svg, lottie };

// By the extension of `output_path`, letters in any case: ".svg", ".json".
VectorFormat vector_format_for(const std::string& output_path);

struct VectorSettings {
    int fps = 24;  // frames per second, 1 and up
    int loop = 0;  // SVG: times the animation plays, 0 for ever (a Lottie player chooses its own)
    int first_frame = 1;  // the range, 1 <= first_frame <= last_frame <= LAST_FRAME
    int last_frame = LAST_FRAME;
};

// The frames at which an object's shape is written for the range: its ends and the
// frames of its keys inside it, ascending, each once.
std::vector<int> vector_key_frames(const SceneObject& record, int first_frame, int last_frame);

// The shortest decimal text that reads back as `value` ("0.1", "1e+07", "-3.5").
std::string shortest_text(float value);
std::string shortest_text(double value);

// The whole file's text.
std::string svg_text(const Scene& scene, const VectorSettings& settings);
std::string lottie_text(const Scene& scene, const VectorSettings& settings);

// Writes `scene` to `output_path` in the format of its extension, whole or not at all.
// A range or rate out of bounds, or a name that is neither .svg nor .json, is refused
// with the reason and nothing is written.
Outcome export_vector(const Scene& scene, const std::string& output_path, const VectorSettings& settings);
