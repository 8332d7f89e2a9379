// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/vector_export.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "files/atomic_file.h"

namespace {

// Where the players' pixel centres meet the renderer's sample points.
const char* const HALF_PIXEL = "0.5";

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

// One object's shapes at its key frames for the range, and whether it moves at all.
struct ObjectTrack {
    std::vector<int> frames;
    std::vector<std::vector<Point2f>> shapes;
    bool moves = false;
};

ObjectTrack track_of(const SceneObject& record, const VectorSettings& settings) {
    ObjectTrack track;
    track.frames = vector_key_frames(record, settings.first_frame, settings.last_frame);
    Point2f shape[MAX_VERTICES];
    const int count = std::min(std::max(record.vertex_count, 0), MAX_VERTICES);
    for (int frame : track.frames) {
        interpolate_object(record, static_cast<float>(frame), shape);
        track.shapes.emplace_back(shape, shape + count);
    }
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

std::string svg_polygon(const SceneObject& record, const VectorSettings& settings) {
    const ObjectTrack track = track_of(record, settings);
    std::string text = "<polygon fill=\"" + svg_color(record) + "\" points=\"" + svg_points(track.shapes.front()) + "\"";
    if (!track.moves) return text + "/>\n";

    // keyTimes are fractions of the whole duration; the last frame's shape holds from
    // its time to the end, so it is given again at 1.
    const double frames = frame_count(settings);
    std::string times, values;
    for (size_t k = 0; k < track.frames.size(); ++k) {
        times += shortest((track.frames[k] - settings.first_frame) / frames) + ";";
        values += svg_points(track.shapes[k]) + ";";
    }
    times += "1";
    values += svg_points(track.shapes.back());
    const std::string repeat = settings.loop == 0 ? "indefinite" : std::to_string(settings.loop);
    text += ">\n<animate attributeName=\"points\" begin=\"0s\" dur=\"" + shortest(frames / settings.fps) +
            "s\" repeatCount=\"" + repeat + "\" fill=\"freeze\" calcMode=\"linear\" keyTimes=\"" + times +
            "\" values=\"" + values + "\"/>\n</polygon>\n";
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

std::string lottie_path(const SceneObject& record, const VectorSettings& settings) {
    const ObjectTrack track = track_of(record, settings);
    if (!track.moves) return static_value(lottie_shape(track.shapes.front()));
    std::string keys;
    for (size_t k = 0; k < track.frames.size(); ++k) {
        if (k > 0) keys += ",";
        keys += "{\"t\":" + std::to_string(track.frames[k] - settings.first_frame) + ",\"s\":[" +
                lottie_shape(track.shapes[k]) + "]";
        // Linear easing towards the next key; the last key only holds.
        if (k + 1 < track.frames.size()) keys += ",\"o\":{\"x\":0,\"y\":0},\"i\":{\"x\":1,\"y\":1}";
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
