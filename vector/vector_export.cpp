// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/vector_export.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "files/atomic_file.h"
#include "scene/bezier_axis.h"

namespace {

// Where the players' pixel centres meet the renderer's sample points.
const char* const HALF_PIXEL = "0.5";

// How many frames before the next key an SVG hold jumps to it.
constexpr double HOLD_JUMP_EARLY = 0.01;

bool ends_with(const std::string& text, const std::string& ending) {
    if (text.size() < ending.size()) return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i])
            return false;
    return true;
}

template <typename Number>
std::string shortest(Number value) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// How a track runs from one of its stops to the next: a straight line, a timing curve
// (the inner control points x1, y1, x2, y2 of a cubic Bezier from (0, 0) to (1, 1),
// with the text each is written as), or a hold (the stop's shape until the next
// stop's time, which then shows its own).
enum class Motion { straight, curve, hold };

struct Timing {
    Motion motion = Motion::straight;
    std::string x1 = "0", y1 = "0", x2 = "1", y2 = "1";
};

// One object's shapes at its stops for the range (the frames of vector_key_frames,
// and for a curve a player could not follow in one stretch, points on it between),
// how each stretch between two stops runs, and whether the object moves at all.
struct ObjectTrack {
    std::vector<double> frames;
    std::vector<std::vector<Point2f>> shapes;
    std::vector<Timing> timings;  // timings[k]: from stop k to stop k + 1
    bool moves = false;
    bool eased = false;  // some stretch is not a straight line
};

// What a format takes as one stretch's timing curve. SMIL's keySplines values all
// lie in 0..1, or the animation does not run at all (Chromium shows the first value
// throughout); a Lottie keyframe's x lie in 0..1, its y anywhere.
enum class CurveRule { svg, lottie };

struct Bezier {
    BezierAxis x, y;
    explicit Bezier(const EasingCurve& curve) : x(curve.x1, curve.x2), y(curve.y1, curve.y2) {}

    // The parameter where x is `d`: x rises from 0 to 1 (x1, x2 in 0..1), so halving
    // the interval finds it, to the last bit of a double.
    double parameter(double d) const {
        if (!(d > 0.0)) return 0.0;
        if (d >= 1.0) return 1.0;
        double low = 0.0, high = 1.0;
        for (int step = 0; step < 64 && low < high; ++step) {
            const double middle = 0.5 * (low + high);
            if (middle <= low || middle >= high) break;
            if (x.at(middle) < d) low = middle;
            else high = middle;
        }
        return 0.5 * (low + high);
    }

    // Where y turns back, strictly between s0 and s1, ascending.
    std::vector<double> turns(double s0, double s1) const {
        std::vector<double> found;
        const double qa = 3.0 * y.a, qb = 2.0 * y.b, qc = y.c;
        std::vector<double> roots;
        if (std::fabs(qa) < 1e-15) {
            if (std::fabs(qb) > 1e-15) roots.push_back(-qc / qb);
        } else {
            const double discriminant = qb * qb - 4.0 * qa * qc;
            if (discriminant > 0.0) {
                const double root = std::sqrt(discriminant);
                roots.push_back((-qb - root) / (2.0 * qa));
                roots.push_back((-qb + root) / (2.0 * qa));
            }
        }
        std::sort(roots.begin(), roots.end());
        // A turn next to an end would leave a stretch too short to time.
        for (double s : roots)
            if (s > s0 + 1e-9 && s < s1 - 1e-9) found.push_back(s);
        return found;
    }
};

// The part of the curve from s0 to s1 as a timing curve of its own: its ends moved to
// (0, 0) and (1, 1), its inner control points where the split curve's lie.
EasingCurve part_of(const Bezier& bezier, double s0, double s1) {
    const double h = (s1 - s0) / 3.0;
    const double x0 = bezier.x.at(s0), x3 = bezier.x.at(s1);
    const double y0 = bezier.y.at(s0), y3 = bezier.y.at(s1);
    const double dx = x3 - x0, dy = y3 - y0;
    return {h * bezier.x.slope(s0) / dx, h * bezier.y.slope(s0) / dy, 1.0 - h * bezier.x.slope(s1) / dx,
            1.0 - h * bezier.y.slope(s1) / dy};
}

bool within_unit(double value) { return value >= -1e-12 && value <= 1.0 + 1e-12; }

bool takes(CurveRule rule, const EasingCurve& curve) {
    const bool x_taken = within_unit(curve.x1) && within_unit(curve.x2);
    return rule == CurveRule::lottie ? x_taken : x_taken && within_unit(curve.y1) && within_unit(curve.y2);
}

double unit_clamped(double value) { return std::min(1.0, std::max(0.0, value)); }

// A part's control point as written: a float's shortest text is plenty for a player.
// At a turn the slope is 0, which the arithmetic leaves a few 1e-17 off.
std::string part_text(double value, bool in_unit) {
    if (std::fabs(value) < 1e-9) value = 0.0;
    if (std::fabs(value - 1.0) < 1e-9) value = 1.0;
    return shortest(static_cast<float>(in_unit ? unit_clamped(value) : value));
}

// A key's own curve, written as the scene has it: a cubic-bezier's floats and the
// named curves' CSS numbers in their shortest forms.
Timing key_timing(const Easing& easing) {
    Timing timing;
    timing.motion = Motion::curve;
    if (easing.kind == EasingKind::cubic_bezier) {
        timing.x1 = shortest(easing.x1);
        timing.y1 = shortest(easing.y1);
        timing.x2 = shortest(easing.x2);
        timing.y2 = shortest(easing.y2);
    } else {
        const EasingCurve curve = easing_curve(easing);
        timing.x1 = shortest(curve.x1);
        timing.y1 = shortest(curve.y1);
        timing.x2 = shortest(curve.x2);
        timing.y2 = shortest(curve.y2);
    }
    return timing;
}

// The shape between keys p and n at eased progress e, as the renderer blends it.
std::vector<Point2f> blended(const Keyframe& p, const Keyframe& n, double e, int count) {
    const double dd = static_cast<float>(e);
    std::vector<Point2f> shape(count);
    for (int j = 0; j < count; ++j) {
        shape[j].x = static_cast<float>(dd * n.points[j].x + (1.0 - dd) * p.points[j].x);
        shape[j].y = static_cast<float>(dd * n.points[j].y + (1.0 - dd) * p.points[j].y);
    }
    return shape;
}

// Parts of the curve from s0 to s1 that the format takes, each cut in half until it
// does (a part short enough always does), as (parameter at its end, timing).
void add_parts(const Bezier& bezier, CurveRule rule, double s0, double s1, int depth,
               std::vector<std::pair<double, Timing>>& parts) {
    Timing timing;
    const double rise = bezier.y.at(s1) - bezier.y.at(s0);
    if (!(std::fabs(rise) > 1e-12) || !(bezier.x.at(s1) - bezier.x.at(s0) > 1e-9)) {
        // A part that barely moves (cut next to a turn) is as good as still, and one
        // that takes next to no time (where x stalls, as in cubic-bezier(1, 0, 0, 1))
        // as good as a jump: halving it further only finds rounding.
        parts.emplace_back(s1, timing);
        return;
    }
    const EasingCurve curve = part_of(bezier, s0, s1);
    if (!takes(rule, curve) && depth < 30) {
        const double middle = 0.5 * (s0 + s1);
        add_parts(bezier, rule, s0, middle, depth + 1, parts);
        add_parts(bezier, rule, middle, s1, depth + 1, parts);
        return;
    }
    timing.motion = Motion::curve;
    timing.x1 = part_text(curve.x1, true);
    timing.x2 = part_text(curve.x2, true);
    timing.y1 = part_text(curve.y1, rule == CurveRule::svg);
    timing.y2 = part_text(curve.y2, rule == CurveRule::svg);
    parts.emplace_back(s1, timing);
}

// The key an object's motion at `frame` leaves (of two at one frame the lower slot)
// and the key it goes to, as interpolation finds them; -1 for none.
void keys_around(const SceneObject& record, int frame, int& earlier, int& later) {
    earlier = earlier_key(record, frame);
    later = -1;
    if (frame >= LAST_FRAME) return;
    for (int k = 0; k < record.keyframe_count && k < MAX_KEYFRAMES; ++k) {
        const int f = record.keyframes[k].frame;
        if (f > frame && f <= LAST_FRAME && (later == -1 || f < record.keyframes[later].frame)) later = k;
    }
}

// Adds the stretch from the stop at frame `from` to a stop at frame `to`, with no key
// between them, and that stop.
void add_stretch(ObjectTrack& track, const SceneObject& record, int from, int to, int count, CurveRule rule) {
    Point2f shape[MAX_VERTICES];
    interpolate_object(record, static_cast<float>(to), shape);
    std::vector<Point2f> end(shape, shape + count);

    int earlier, later;
    keys_around(record, from, earlier, later);
    Timing timing;
    if (earlier != -1 && later != -1) {
        const Keyframe& p = record.keyframes[earlier];
        const Keyframe& n = record.keyframes[later];
        const Easing& easing = p.easing;
        if (easing.kind == EasingKind::hold) {
            // Still until the next key, which shows at its own frame; a range that
            // ends before that key ends still.
            if (to == n.frame) timing.motion = Motion::hold;
        } else if (easing.kind != EasingKind::linear) {
            const Bezier bezier(easing_curve(easing));
            const double span = static_cast<double>(n.frame) - p.frame;
            const double s0 = bezier.parameter((from - p.frame) / span);
            const double s1 = bezier.parameter((to - p.frame) / span);
            if (s0 == 0.0 && s1 == 1.0 && takes(rule, easing_curve(easing))) {
                timing = key_timing(easing);
            } else {
                // Cut where the motion turns back, so that each part runs one way
                // only, then as the format needs.
                std::vector<double> cuts = bezier.turns(s0, s1);
                cuts.push_back(s1);
                std::vector<std::pair<double, Timing>> parts;
                double start = s0;
                for (double cut : cuts) {
                    add_parts(bezier, rule, start, cut, 0, parts);
                    start = cut;
                }
                for (size_t k = 0; k + 1 < parts.size(); ++k) {
                    // Rounding where x barely moves must not run a stop's time back
                    // (players refuse stops out of order, or take them as a jump).
                    track.timings.push_back(parts[k].second);
                    track.frames.push_back(
                        std::max(track.frames.back() + 1e-9, p.frame + bezier.x.at(parts[k].first) * span));
                    track.shapes.push_back(blended(p, n, bezier.y.at(parts[k].first), count));
                }
                timing = parts.back().second;
            }
        }
    }
    track.timings.push_back(timing);
    track.frames.push_back(to);
    track.shapes.push_back(end);
}

ObjectTrack track_of(const SceneObject& record, const VectorSettings& settings, CurveRule rule) {
    ObjectTrack track;
    const std::vector<int> frames = vector_key_frames(record, settings.first_frame, settings.last_frame);
    const int count = std::min(std::max(record.vertex_count, 0), MAX_VERTICES);
    Point2f shape[MAX_VERTICES];
    interpolate_object(record, static_cast<float>(frames.front()), shape);
    track.frames.push_back(frames.front());
    track.shapes.emplace_back(shape, shape + count);
    for (size_t k = 1; k < frames.size(); ++k) add_stretch(track, record, frames[k - 1], frames[k], count, rule);
    for (const Timing& timing : track.timings)
        if (timing.motion != Motion::straight) track.eased = true;
    for (const std::vector<Point2f>& later : track.shapes) {
        for (int j = 0; j < count; ++j) {
            const Point2f a = track.shapes.front()[j], b = later[j];
            // Compared as written: the same text is the same shape to a player.
            if (shortest(a.x) != shortest(b.x) || shortest(a.y) != shortest(b.y)) track.moves = true;
        }
    }
    return track;
}

int frame_count(const VectorSettings& settings) { return settings.last_frame - settings.first_frame + 1; }

// ---- SVG ----------------------------------------------------------------------------

std::string svg_points(const std::vector<Point2f>& shape) {
    std::string text;
    for (size_t j = 0; j < shape.size(); ++j) {
        if (j > 0) text += ' ';
        text += shortest(shape[j].x) + ',' + shortest(shape[j].y);
    }
    return text;
}

std::string svg_color(const SceneObject& record) {
    return "rgb(" + std::to_string(record.red) + "," + std::to_string(record.green) + "," +
           std::to_string(record.blue) + ")";
}

std::string svg_spline(const Timing& timing) {
    return timing.x1 + " " + timing.y1 + " " + timing.x2 + " " + timing.y2;
}

std::string svg_polygon(const SceneObject& record, const VectorSettings& settings) {
    const ObjectTrack track = track_of(record, settings, CurveRule::svg);
    std::string text = "<polygon fill=\"" + svg_color(record) + "\" points=\"" + svg_points(track.shapes.front()) + "\"";
    if (!track.moves) return text + "/>\n";

    // keyTimes are fractions of the whole duration; the last frame's shape holds from
    // its time to the end, so it is given again at 1. An eased track times each
    // stretch with a keySplines curve (a straight one "0 0 1 1"); a hold repeats its
    // shape just before the next stop's time, where that stop's shape follows at once.
    const double frames = frame_count(settings);
    std::string times, values, splines;
    const auto add = [&](double frame, const std::vector<Point2f>& shape) {
        times += shortest((frame - settings.first_frame) / frames) + ";";
        values += svg_points(shape) + ";";
    };
    for (size_t k = 0; k < track.frames.size(); ++k) {
        add(track.frames[k], track.shapes[k]);
        if (k + 1 == track.frames.size()) break;
        const Timing& timing = track.timings[k];
        if (timing.motion == Motion::hold) {
            // The jump comes a hundredth of a frame early: a player keeps its clock
            // to the microsecond, so a page seeking to the next stop's time may land
            // just before it, and must still see that stop's shape.
            const double jump = track.frames[k + 1] - HOLD_JUMP_EARLY;
            add(jump, track.shapes[k]);
            add(jump, track.shapes[k + 1]);
            splines += svg_spline(Timing()) + ";" + svg_spline(Timing()) + ";";
        }
        splines += svg_spline(timing) + ";";
    }
    times += "1";
    values += svg_points(track.shapes.back());
    splines += svg_spline(Timing());
    const std::string repeat = settings.loop == 0 ? "indefinite" : std::to_string(settings.loop);
    text += ">\n<animate attributeName=\"points\" begin=\"0s\" dur=\"" + shortest(frames / settings.fps) +
            "s\" repeatCount=\"" + repeat + "\" fill=\"freeze\" calcMode=\"" +
            (track.eased ? "spline" : "linear") + "\" keyTimes=\"" + times + "\"" +
            (track.eased ? " keySplines=\"" + splines + "\"" : "") + " values=\"" + values + "\"/>\n</polygon>\n";
    return text;
}

// ---- Lottie -------------------------------------------------------------------------

std::string lottie_points(const std::vector<Point2f>& shape) {
    std::string text = "[";
    for (size_t j = 0; j < shape.size(); ++j) {
        if (j > 0) text += ',';
        text += "[" + shortest(shape[j].x) + "," + shortest(shape[j].y) + "]";
    }
    return text + "]";
}

// A closed path with straight edges: every tangent zero.
std::string lottie_shape(const std::vector<Point2f>& shape) {
    std::string tangents = "[";
    for (size_t j = 0; j < shape.size(); ++j) tangents += j > 0 ? ",[0,0]" : "[0,0]";
    tangents += "]";
    return "{\"c\":true,\"v\":" + lottie_points(shape) + ",\"i\":" + tangents + ",\"o\":" + tangents + "}";
}

std::string static_value(const std::string& value) { return "{\"a\":0,\"k\":" + value + "}"; }

// The layer's transform; `offset` moves its content.
std::string lottie_transform(const std::string& offset) {
    return "\"ks\":{\"o\":" + static_value("100") + ",\"r\":" + static_value("0") + ",\"p\":" +
           static_value("[" + offset + "," + offset + ",0]") + ",\"a\":" + static_value("[0,0,0]") +
           ",\"s\":" + static_value("[100,100,100]") + "}";
}

std::string lottie_layer_head(int index, const std::string& name, int type, const std::string& offset) {
    return "{\"ddd\":0,\"ind\":" + std::to_string(index) + ",\"ty\":" + std::to_string(type) + ",\"nm\":\"" + name +
           "\",\"sr\":1," + lottie_transform(offset) + ",\"ao\":0,";
}

std::string lottie_layer_tail(const VectorSettings& settings) {
    return ",\"ip\":0,\"op\":" + std::to_string(frame_count(settings)) + ",\"st\":0,\"bm\":0}";
}

// A stop's time in the range's frames: whole at keys, between them for the points of
// a curve cut into parts.
std::string lottie_time(double frame, const VectorSettings& settings) {
    const double t = frame - settings.first_frame;
    return t == std::floor(t) ? std::to_string(static_cast<int>(t)) : shortest(t);
}

std::string lottie_path(const SceneObject& record, const VectorSettings& settings) {
    const ObjectTrack track = track_of(record, settings, CurveRule::lottie);
    if (!track.moves) return static_value(lottie_shape(track.shapes.front()));
    std::string keys;
    for (size_t k = 0; k < track.frames.size(); ++k) {
        if (k > 0) keys += ",";
        keys += "{\"t\":" + lottie_time(track.frames[k], settings) + ",\"s\":[" + lottie_shape(track.shapes[k]) + "]";
        // The easing towards the next stop: straight, a hold, or the curve's handles;
        // the last stop only holds.
        if (k + 1 < track.frames.size()) {
            const Timing& timing = track.timings[k];
            if (timing.motion == Motion::straight) keys += ",\"o\":{\"x\":0,\"y\":0},\"i\":{\"x\":1,\"y\":1}";
            else if (timing.motion == Motion::hold) keys += ",\"h\":1";
            else
                keys += ",\"o\":{\"x\":[" + timing.x1 + "],\"y\":[" + timing.y1 + "]},\"i\":{\"x\":[" + timing.x2 +
                        "],\"y\":[" + timing.y2 + "]}";
        }
        keys += "}";
    }
    return "{\"a\":1,\"k\":[" + keys + "]}";
}

std::string lottie_color(const SceneObject& record) {
    return "[" + shortest(record.red / 255.0) + "," + shortest(record.green / 255.0) + "," +
           shortest(record.blue / 255.0) + ",1]";
}

}  // namespace

VectorFormat vector_format_for(const std::string& output_path) {
    if (ends_with(output_path, ".svg")) return VectorFormat::svg;
    if (ends_with(output_path, ".json")) return VectorFormat::lottie;
    return VectorFormat::none;
}

std::vector<int> vector_key_frames(const SceneObject& record, int first_frame, int last_frame) {
    std::vector<int> frames{first_frame, last_frame};
    for (int k = 0; k < record.keyframe_count && k < MAX_KEYFRAMES; ++k) {
        const int frame = record.keyframes[k].frame;
        if (frame > first_frame && frame < last_frame) frames.push_back(frame);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

std::string shortest_text(float value) { return shortest(value); }
std::string shortest_text(double value) { return shortest(value); }

std::string svg_text(const Scene& scene, const VectorSettings& settings) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" viewBox=\"0 0 600 400\">\n"
        "<rect width=\"600\" height=\"400\" fill=\"rgb(0,0,0)\"/>\n";
    text += std::string("<g transform=\"translate(") + HALF_PIXEL + " " + HALF_PIXEL + ")\" fill-rule=\"evenodd\">\n";
    for (int i = 0; i < scene.object_count; ++i) text += svg_polygon(*scene.objects[i], settings);
    return text + "</g>\n</svg>\n";
}

std::string lottie_text(const Scene& scene, const VectorSettings& settings) {
    const std::string frames = std::to_string(frame_count(settings));
    std::string text = "{\"v\":\"5.7.0\",\"fr\":" + std::to_string(settings.fps) + ",\"ip\":0,\"op\":" + frames +
                       ",\"w\":600,\"h\":400,\"nm\":\"tweenly\",\"ddd\":0,\"assets\":[],\"layers\":[";
    // The first layer is drawn on top: the table's last object comes first.
    int index = 1;
    for (int i = scene.object_count - 1; i >= 0; --i, ++index) {
        const SceneObject& record = *scene.objects[i];
        text += lottie_layer_head(index, "object " + std::to_string(i), 4, HALF_PIXEL) +
                "\"shapes\":[{\"ty\":\"sh\",\"nm\":\"outline\",\"ks\":" + lottie_path(record, settings) +
                "},{\"ty\":\"fl\",\"nm\":\"colour\",\"c\":" + static_value(lottie_color(record)) +
                ",\"o\":" + static_value("100") + ",\"r\":2}]" + lottie_layer_tail(settings) + ",";
    }
    text += lottie_layer_head(index, "background", 1, "0") +
            "\"sw\":600,\"sh\":400,\"sc\":\"#000000\"" + lottie_layer_tail(settings);
    return text + "]}\n";
}

Outcome export_vector(const Scene& scene, const std::string& output_path, const VectorSettings& settings) {
    const VectorFormat format = vector_format_for(output_path);
    if (format == VectorFormat::none) return Outcome::failure(output_path + ": name it .svg or .json");
    if (settings.first_frame < 1 || settings.first_frame > settings.last_frame || settings.last_frame > LAST_FRAME)
        return Outcome::failure("the frames run from 1 to " + std::to_string(LAST_FRAME));
    if (settings.fps < 1 || settings.loop < 0) return Outcome::failure("the rate is 1 frame per second or more, the loop count 0 or more");
    const std::string text = format == VectorFormat::svg ? svg_text(scene, settings) : lottie_text(scene, settings);
    const Outcome written = write_file_atomically(output_path, text, false);
    if (!written) return Outcome::failure("cannot write " + output_path + ": " + written.reason);
    return written;
}
