// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file (".obs"): line-oriented text holding every object with its colour,
// vertex count and keys.
//
//   Number of Objects: %d
//   Object Number: %d                  (not read back; objects load in file order)
//   Color: r: %d, g: %d, b: %d
//   Number of Vertices: %d
//   Number of Keyframes: %d
//   Keyframe for Frame %d              (per key)
//   Easing: %s                         (optional; written only for a key that is not
//                                       linear: ease-in, ease-out, ease-in-out, hold
//                                       or cubic-bezier(x1, y1, x2, y2), each the
//                                       shortest text of its float)
//   Vertex %d, x: %g, y: %g            (per vertex of each key)
//
// Reading follows scanf's rules: a blank or line end in a pattern matches any run of
// white space (CR included), other characters must match exactly.
#pragma once

#include <cstdio>
#include <string>

#include "files/outcome.h"
#include "scene/scene.h"

// The reason is short, for a message: "line 4: expected ..." and the like.
struct LoadResult : Outcome {
    int line = 0;  // the line a refusal names (1-based); 0 when the file could not be opened
};

// Writes `scene` to `path`, replacing the file only after a complete, checked write.
// A scene that load_scene would refuse (a coordinate of 1e7 or more in magnitude as
// written, or not finite; a count or colour out of range) is not saved: the file is
// left untouched and the reason says what is out of range.
Outcome save_scene(const Scene& scene, const char* path);
// Why save_scene would refuse `scene` ("" when it would save it): what is out of range.
std::string unsaveable_part(const Scene& scene);
// Writes `scene` as text to an open stream.
void write_scene(const Scene& scene, std::FILE* stream);
// The text a save would write: equal texts, equal scenes.
std::string scene_file_text(const Scene& scene);

// Replaces `scene` (freeing its records) with the file's scene. A file that cannot
// be opened, breaks the format or breaks the limits leaves `scene` exactly as it was.
LoadResult load_scene(Scene& scene, const char* path);
// Parses a whole scene from a stream into `out` (records freshly allocated). On
// refusal `out` is left empty and every record allocated on the way is freed.
LoadResult read_scene(std::FILE* stream, Scene& out);
