// SPDX-License-Identifier: GPL-3.0-or-later
// The SVG and Lottie writers, read back as a player reads them: each polygon's
// shapes, their times and the timing of each stretch between them (a straight line,
// a keySplines curve or Lottie handles, a hold), evaluated at every frame and
// compared with the renderer's own interpolation; numbers read back as the very
// floats of the scene; colours, drawing order, range, rate and loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mini_json.h"
#include "test_scenes.h"
#include "vector/vector_export.h"

namespace {

// How a player runs from one written shape to the next: along a timing curve from
// (0, 0) through (x1, y1), (x2, y2) to (1, 1) (a straight line is 0 0 1 1), or held
// until the next shape's time (Lottie's h).
struct Stretch {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    bool hold = false;
};

// A polygon as a player sees it: its colour, its shapes at their times, in units of
// `frames_per_unit` frames from the range's first (SVG: keyTimes, fractions of the
// range; Lottie: frames), and the stretches between them.
struct PlayedObject {
    int red = -1, green = -1, blue = -1;
    double frames_per_unit = 1;
    std::vector<double> times;
    std::vector<std::vector<Point2f>> shapes;
    std::vector<Stretch> stretches;         // stretches[k]: from shape k to shape k + 1
    std::vector<std::string> number_texts;  // every coordinate as written
    std::vector<std::string> timing_texts;  // every keySplines or handle number as written
};

// The progress a timing curve gives at time u (0..1) of its stretch, as a player
// solves it: the Bezier in Bernstein form, its x halved down to u.
double curve_progress(const Stretch& stretch, double u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    const auto bezier = [](double p1, double p2, double t) {
        const double m = 1 - t;
        return 3 * m * m * t * p1 + 3 * m * t * t * p2 + t * t * t;
    };
    double low = 0, high = 1;
    for (int step = 0; step < 200; ++step) {
        const double middle = 0.5 * (low + high);
        (bezier(stretch.x1, stretch.x2, middle) < u ? low : high) = middle;
    }
    return bezier(stretch.y1, stretch.y2, 0.5 * (low + high));
}

// The shape a player shows `offset` frames after the range's first: of two shapes
// at one time the later (a jump), a held one until the next time, the last one
// after the last time.
std::vector<Point2f> shape_at(const PlayedObject& object, double offset) {
    const double time = offset / object.frames_per_unit;
    size_t k = 0;
    while (k + 1 < object.times.size() && object.times[k + 1] <= time) ++k;
    if (k + 1 >= object.times.size() || object.stretches[k].hold) return object.shapes[k];
    const double d = (time - object.times[k]) / (object.times[k + 1] - object.times[k]);
    const double e = curve_progress(object.stretches[k], d);
    std::vector<Point2f> out(object.shapes[k].size());
    for (size_t j = 0; j < out.size(); ++j) {
        out[j].x = static_cast<float>(object.shapes[k][j].x + e * (object.shapes[k + 1][j].x - object.shapes[k][j].x));
        out[j].y = static_cast<float>(object.shapes[k][j].y + e * (object.shapes[k + 1][j].y - object.shapes[k][j].y));
    }
    return out;
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The first value of attribute `name` in `element` ("" for none). std::regex is not
// used: it recurses once a character, and an element of 100 vertices and 10 keys
// overflows the stack of a sanitizer build.
std::string attribute(const std::string& element, const std::string& name) {
    const std::string start = " " + name + "=\"";
    const size_t at = element.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return element.substr(from, element.find('"', from) - from);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::vector<Point2f> svg_shape(const std::string& points, std::vector<std::string>& texts) {
    std::vector<Point2f> shape;
    for (const std::string& pair : split(points, ' ')) {
        const std::vector<std::string> xy = split(pair, ',');
        EXPECT_EQ(xy.size(), 2u) << pair;
        if (xy.size() != 2) continue;
        texts.push_back(xy[0]);
        texts.push_back(xy[1]);
        shape.push_back({std::strtof(xy[0].c_str(), nullptr), std::strtof(xy[1].c_str(), nullptr)});
    }
    return shape;
}

struct PlayedSvg {
    std::vector<PlayedObject> objects;  // in drawing order, the first drawn first
    std::vector<std::string> repeat_counts;
    std::string head;  // everything before the first polygon
};

// `frames`: how many frames the range has.
PlayedSvg play_svg(const std::string& text, int frames = LAST_FRAME) {
    PlayedSvg played;
    played.head = text.substr(0, text.find("<polygon"));
    // A polygon ends at its own "/>" when still, else at "</polygon>".
    for (size_t at = text.find("<polygon"); at != std::string::npos; at = text.find("<polygon", at + 1)) {
        const size_t tag_end = text.find('>', at);
        const size_t end = text[tag_end - 1] == '/' ? tag_end + 1 : text.find("</polygon>", at);
        EXPECT_NE(end, std::string::npos) << "an unclosed polygon";
        if (end == std::string::npos) break;
        const std::string element = text.substr(at, end - at);
        PlayedObject object;
        EXPECT_EQ(std::sscanf(attribute(element, "fill").c_str(), "rgb(%d,%d,%d)", &object.red, &object.green,
                              &object.blue),
                  3)
            << element;
        const std::string values = attribute(element, "values");
        if (values.empty()) {
            object.times = {0};
            object.shapes = {svg_shape(attribute(element, "points"), object.number_texts)};
        } else {
            EXPECT_EQ(attribute(element, "attributeName"), "points");
            // keyTimes are fractions of the range's frames: (f - first) / frames.
            object.frames_per_unit = frames;
            for (const std::string& key_time : split(attribute(element, "keyTimes"), ';'))
                object.times.push_back(number(key_time));
            for (const std::string& shape : split(values, ';'))
                object.shapes.push_back(svg_shape(shape, object.number_texts));
            EXPECT_EQ(object.times.size(), object.shapes.size()) << element;
            EXPECT_EQ(object.times.front(), 0.0);
            EXPECT_TRUE(std::is_sorted(object.times.begin(), object.times.end())) << element;
            // A linear animation has no curves; a spline one a curve for each stretch,
            // each number within 0..1 (SMIL runs no animation with one outside).
            const std::string mode = attribute(element, "calcMode");
            object.stretches.assign(object.shapes.size() - 1, Stretch());
            if (mode == "spline") {
                const std::vector<std::string> splines = split(attribute(element, "keySplines"), ';');
                EXPECT_EQ(splines.size(), object.stretches.size()) << element;
                for (size_t k = 0; k < splines.size() && k < object.stretches.size(); ++k) {
                    const std::vector<std::string> parts = split(splines[k], ' ');
                    EXPECT_EQ(parts.size(), 4u) << splines[k];
                    if (parts.size() != 4) continue;
                    for (const std::string& part : parts) {
                        object.timing_texts.push_back(part);
                        EXPECT_GE(number(part), 0.0) << splines[k];
                        EXPECT_LE(number(part), 1.0) << splines[k];
                    }
                    object.stretches[k] = {number(parts[0]), number(parts[1]), number(parts[2]), number(parts[3])};
                }
            } else {
                EXPECT_EQ(mode, "linear");
                EXPECT_EQ(element.find("keySplines"), std::string::npos);
            }
            EXPECT_EQ(attribute(element, "keyTimes").substr(attribute(element, "keyTimes").rfind(';')), ";1");
            // The animated shape starts where the still one (for viewers without SMIL) is.
            std::vector<std::string> ignored;
            const std::vector<Point2f> still = svg_shape(attribute(element, "points"), ignored);
            EXPECT_EQ(std::memcmp(still.data(), object.shapes.front().data(), still.size() * sizeof(Point2f)), 0);
            played.repeat_counts.push_back(attribute(element, "repeatCount"));
        }
        played.objects.push_back(object);
    }
    return played;
}

std::vector<Point2f> lottie_shape(const Json& shape, std::vector<std::string>& texts) {
    EXPECT_EQ(shape["c"].text, "true");
    std::vector<Point2f> out;
    for (const Json& vertex : shape["v"].items) {
        texts.push_back(vertex[0].text);
        texts.push_back(vertex[1].text);
        out.push_back({vertex[0].float_value(), vertex[1].float_value()});
    }
    for (const char* tangents : {"i", "o"}) {
        EXPECT_EQ(shape[tangents].items.size(), out.size());
        for (const Json& tangent : shape[tangents].items) EXPECT_EQ(tangent[0].text + "," + tangent[1].text, "0,0");
    }
    return out;
}

struct PlayedLottie {
    Json document;
    std::vector<PlayedObject> objects;  // in drawing order, the first drawn first
};

PlayedLottie play_lottie(const std::string& text) {
    PlayedLottie played;
    played.document = JsonReader(text).read_document();
    const Json& layers = played.document["layers"];
    // The first layer is drawn on top: walk them from the bottom, skipping the background.
    EXPECT_GE(layers.items.size(), 1u);
    const Json& background = layers.items.back();
    EXPECT_EQ(background["ty"].text, "1");
    EXPECT_EQ(background["sc"].text, "#000000");
    EXPECT_EQ(background["sw"].text + "x" + background["sh"].text, "600x400");
    for (size_t l = layers.items.size() - 1; l-- > 0;) {
        const Json& layer = layers[l];
        EXPECT_EQ(layer["ty"].text, "4");
        // Shifted half a pixel, as the renderer's samples lie half a pixel from a player's.
        EXPECT_EQ(layer["ks"]["p"]["k"][0].text + "," + layer["ks"]["p"]["k"][1].text, "0.5,0.5");
        PlayedObject object;
        const Json& path = layer["shapes"][0];
        const Json& fill = layer["shapes"][1];
        EXPECT_EQ(path["ty"].text, "sh");
        EXPECT_EQ(fill["ty"].text, "fl");
        EXPECT_EQ(fill["r"].text, "2");  // even-odd
        // A colour part comes back as the same whole number from part * 255.
        const Json& color = fill["c"]["k"];
        const auto part = [](const Json& value) {
            const double scaled = value.number_value() * 255;
            EXPECT_LT(std::fabs(scaled - std::round(scaled)), 1e-9) << value.text;
            return static_cast<int>(std::round(scaled));
        };
        object.red = part(color[0]);
        object.green = part(color[1]);
        object.blue = part(color[2]);
        if (path["ks"]["a"].text == "0") {
            object.times = {0};
            object.shapes = {lottie_shape(path["ks"]["k"], object.number_texts)};
        } else {
            const Json& keys = path["ks"]["k"];
            for (size_t k = 0; k < keys.items.size(); ++k) {
                object.times.push_back(keys[k]["t"].number_value());
                object.shapes.push_back(lottie_shape(keys[k]["s"][0], object.number_texts));
                if (k + 1 == keys.items.size()) break;
                Stretch stretch;
                if (keys[k].has("h")) {
                    EXPECT_EQ(keys[k]["h"].text, "1");
                    EXPECT_FALSE(keys[k].has("o") || keys[k].has("i")) << "a hold has no handles";
                    stretch.hold = true;
                } else if (keys[k]["o"]["x"].kind != Json::array) {
                    // Linear easing: handles on the diagonal's ends, written as always.
                    EXPECT_EQ(keys[k]["o"]["x"].text + keys[k]["o"]["y"].text, "00");
                    EXPECT_EQ(keys[k]["i"]["x"].text + keys[k]["i"]["y"].text, "11");
                } else {
                    // A curve: one number each, x within 0..1 (the schema's bound).
                    double* handles[] = {&stretch.x1, &stretch.y1, &stretch.x2, &stretch.y2};
                    const Json* values[] = {&keys[k]["o"]["x"], &keys[k]["o"]["y"], &keys[k]["i"]["x"],
                                            &keys[k]["i"]["y"]};
                    for (int h = 0; h < 4; ++h) {
                        EXPECT_EQ(values[h]->items.size(), 1u);
                        object.timing_texts.push_back((*values[h])[0].text);
                        *handles[h] = (*values[h])[0].number_value();
                    }
                    EXPECT_GE(stretch.x1, 0.0);
                    EXPECT_LE(stretch.x1, 1.0);
                    EXPECT_GE(stretch.x2, 0.0);
                    EXPECT_LE(stretch.x2, 1.0);
                }
                object.stretches.push_back(stretch);
            }
            EXPECT_TRUE(std::is_sorted(object.times.begin(), object.times.end()));
        }
        played.objects.push_back(object);
    }
    return played;
}

// Fewest significant digits of `value` that read back as the same float.
int shortest_digits(float value) {
    for (int digits = 1;; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) return digits;
    }
}

int significant_digits(const std::string& text) {
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (char c : mantissa)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    while (digits.size() > 1 && digits.back() == '0' && mantissa.find('.') != std::string::npos) digits.pop_back();
    if (mantissa.find('.') == std::string::npos)
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits.empty() ? 1 : static_cast<int>(digits.size());
}

Easing timing(EasingKind kind) { return {kind, 0, 0, 0, 0}; }
Easing curve(float x1, float y1, float x2, float y2) { return {EasingKind::cubic_bezier, x1, y1, x2, y2}; }
const Easing OVERSHOOT = curve(0.68f, -0.55f, 0.27f, 1.55f);

// Sets the timing of the object's keys, slot by slot.
void time_keys(SceneObject* record, std::initializer_list<Easing> easings) {
    int slot = 0;
    for (const Easing& easing : easings) record->keyframes[slot++].easing = easing;
}

class VectorExportTest : public SceneTest {
protected:
    // Objects that make every kind of key timeline.
    void build_scene() {
        // Keys at 1, 20 and 100; partly outside the picture.
        add_object(scene, make_object({{1, {{-40, 10}, {90.25f, 20}, {30, 300}}},
                                       {20, {{560, 15}, {700, 390}, {0.1f, 0.2f}}},
                                       {100, {{100, -50}, {320, 450}, {1e-7f, 333.333f}}}},
                                      255, 0, 17));
        // Keys out of order in their slots, two at one frame (the lower slot counts),
        // the first key late (the shape holds before it), a self-intersecting bow.
        add_object(scene, make_object({{50, {{10, 10}, {200, 200}, {200, 10}, {10, 200}}},
                                       {30, {{50, 60}, {250, 260}, {250, 60}, {50, 260}}},
                                       {40, {{0, 0}, {100, 100}, {100, 0}, {0, 100}}},
                                       {30, {{9, 9}, {9, 9}, {9, 9}, {9, 9}}}},
                                      1, 254, 128));
        // A key after which nothing moves.
        add_object(scene, make_object({{1, rectangle(300, 300, 350, 350)},
                                       {30, rectangle(400, 200, 460, 260)},
                                       {60, rectangle(400, 200, 460, 260)}},
                                      37, 73, 200));
        // One key: still.
        add_object(scene, make_object({{1, rectangle(-700, -500, -650, -450)}}, 0, 0, 0));
        // 100 vertices and 10 keys.
        std::initializer_list<KeyShape> none{};
        SceneObject* many = make_object(none, 128, 128, 255);
        many->vertex_count = MAX_VERTICES;
        many->keyframe_count = MAX_KEYFRAMES;
        for (int k = 0; k < MAX_KEYFRAMES; ++k) {
            many->keyframes[k].frame = 1 + k * 11;
            for (int j = 0; j < MAX_VERTICES; ++j) {
                const double angle = j * 2 * 3.141592653589793 / MAX_VERTICES * (k + 3);
                many->keyframes[k].points[j] = {static_cast<float>(300 + (80 + 7 * k) * std::cos(angle)),
                                                static_cast<float>(200 + (60 + 5 * k) * std::sin(angle))};
            }
        }
        add_object(scene, many);
    }

    // Objects with every timing, and the cases where they meet the range and the keys.
    void build_eased_scene() {
        // Every timing in turn; the last key's hold moves nothing.
        SceneObject* turns = make_object({{1, rectangle(10, 10, 60, 40)},
                                          {12, rectangle(400, 30, 470, 90)},
                                          {25, rectangle(100, 200, 130, 260)},
                                          {37, rectangle(500, 300, 590, 390)},
                                          {50, rectangle(20, 330, 80, 390)},
                                          {70, rectangle(520, 20, 560, 60)},
                                          {85, rectangle(-30, 150, 40, 210)},
                                          {100, rectangle(300, 180, 340, 220)}},
                                         250, 40, 40);
        time_keys(turns, {timing(EasingKind::ease_in), timing(EasingKind::ease_out), timing(EasingKind::ease_in_out),
                          timing(EasingKind::hold), OVERSHOOT, curve(0.95f, 0.05f, 0.05f, 0.95f), timing(EasingKind::linear),
                          timing(EasingKind::hold)});
        add_object(scene, turns);
        // The first key late (the shape holds before it); the last key's overshoot moves nothing.
        SceneObject* late = make_object({{20, {{300, 10}, {420, 60}, {330, 150}}}, {60, {{40, 300}, {90, 390}, {10.5f, 350}}}},
                                        40, 250, 40);
        time_keys(late, {timing(EasingKind::ease_out), OVERSHOOT});
        add_object(scene, late);
        // Keys out of order in their slots, two at one frame timed differently (the
        // lower slot counts), a self-intersecting bow.
        SceneObject* bow = make_object({{50, {{10, 10}, {200, 200}, {200, 10}, {10, 200}}},
                                        {30, {{50, 60}, {250, 260}, {250, 60}, {50, 260}}},
                                        {40, {{0, 0}, {100, 100}, {100, 0}, {0, 100}}},
                                        {30, {{9, 9}, {9, 9}, {9, 9}, {9, 9}}}},
                                       1, 254, 128);
        time_keys(bow, {timing(EasingKind::hold), curve(0.25f, 0.1f, 0.25f, 1), OVERSHOOT, timing(EasingKind::hold)});
        add_object(scene, bow);
        // Curves at the ends of their bounds: swinging out 5 times the way and back.
        SceneObject* swing = make_object({{1, rectangle(250, 150, 300, 200)},
                                          {60, rectangle(280, 160, 330, 210)},
                                          {100, rectangle(200, 100, 260, 160)}},
                                         40, 40, 250);
        time_keys(swing, {curve(0.2f, -5, 0.8f, 5), curve(0, 5, 1, -5)});
        add_object(scene, swing);
        // 100 vertices and 10 keys, each timed its own way.
        std::initializer_list<KeyShape> none{};
        SceneObject* many = make_object(none, 128, 128, 255);
        many->vertex_count = MAX_VERTICES;
        many->keyframe_count = MAX_KEYFRAMES;
        const Easing easings[] = {OVERSHOOT, timing(EasingKind::ease_in_out), timing(EasingKind::hold),
                                  curve(0.9f, 0.1f, 0.1f, 0.9f), timing(EasingKind::ease_in), curve(0, 1.3f, 0.4f, 1),
                                  timing(EasingKind::linear), timing(EasingKind::ease_out), curve(0.5f, -0.4f, 1, 1)};
        for (int k = 0; k < MAX_KEYFRAMES; ++k) {
            many->keyframes[k].frame = 1 + k * 11;
            if (k < 9) many->keyframes[k].easing = easings[k];
            for (int j = 0; j < MAX_VERTICES; ++j) {
                const double angle = j * 2 * 3.141592653589793 / MAX_VERTICES * (k + 3);
                many->keyframes[k].points[j] = {static_cast<float>(300 + (80 + 7 * k) * std::cos(angle)),
                                                static_cast<float>(200 + (60 + 5 * k) * std::sin(angle))};
            }
        }
        add_object(scene, many);
    }

    // Every frame of the range, as a player shows it, against the renderer's shapes
    // (and with `between`, quarter frames too: the players' motion between frames
    // follows the same timing); every coordinate as the shortest text of its float.
    void expect_frames_agree(const std::vector<PlayedObject>& played, const VectorSettings& settings,
                             bool between = false) {
        ASSERT_EQ(played.size(), static_cast<size_t>(scene.object_count));
        for (int i = 0; i < scene.object_count; ++i) {
            const SceneObject& record = *scene.objects[i];
            const PlayedObject& object = played[i];
            EXPECT_EQ(object.red, record.red) << "object " << i;
            EXPECT_EQ(object.green, record.green) << "object " << i;
            EXPECT_EQ(object.blue, record.blue) << "object " << i;
            for (size_t k = 0; k < object.times.size(); ++k) {
                ASSERT_EQ(object.shapes[k].size(), static_cast<size_t>(record.vertex_count));
                const double offset = object.times[k] * object.frames_per_unit;
                if (k + 1 < object.times.size() && object.times[k + 1] == object.times[k]) {
                    // A hold's shape, given again where the next key's follows at once.
                    ASSERT_GT(k, 0u);
                    EXPECT_EQ(std::memcmp(object.shapes[k].data(), object.shapes[k - 1].data(),
                                          sizeof(Point2f) * record.vertex_count),
                              0)
                        << "object " << i << " at " << offset;
                } else if (std::fabs(offset - std::round(offset)) < 1e-9) {
                    // At a whole frame: exactly the renderer's float shape there.
                    const long frame =
                        std::min<long>(settings.first_frame + std::lround(offset), settings.last_frame);
                    Point2f expected[MAX_VERTICES];
                    interpolate_object(record, static_cast<float>(frame), expected);
                    EXPECT_EQ(std::memcmp(object.shapes[k].data(), expected, sizeof(Point2f) * record.vertex_count),
                              0)
                        << "object " << i << " frame " << frame;
                }
            }
            // At every frame the players' stretches meet the renderer's shape to rounding.
            const double step = between ? 0.25 : 1.0;
            for (double offset = 0; offset <= settings.last_frame - settings.first_frame; offset += step) {
                const double time = settings.first_frame + offset;
                Point2f expected[MAX_VERTICES];
                interpolate_object(record, static_cast<float>(time), expected);
                const std::vector<Point2f> shown = shape_at(object, offset);
                ASSERT_EQ(shown.size(), static_cast<size_t>(record.vertex_count));
                for (int j = 0; j < record.vertex_count; ++j) {
                    EXPECT_LE(std::fabs(shown[j].x - expected[j].x), 2e-4f)
                        << "object " << i << " time " << time << " vertex " << j;
                    EXPECT_LE(std::fabs(shown[j].y - expected[j].y), 2e-4f)
                        << "object " << i << " time " << time << " vertex " << j;
                }
            }
            for (const std::string& text : object.number_texts) {
                const float value = std::strtof(text.c_str(), nullptr);
                EXPECT_EQ(significant_digits(text), shortest_digits(value)) << text;
            }
            for (const std::string& text : object.timing_texts) {
                const float value = std::strtof(text.c_str(), nullptr);
                EXPECT_EQ(significant_digits(text), shortest_digits(value)) << text;
            }
        }
    }
};

const VectorSettings RANGES[] = {
    {24, 0, 1, 100}, {24, 0, 50, 50}, {10, 3, 10, 45}, {30, 1, 37, 100}, {1, 0, 1, 2}, {100, 0, 99, 100},
};

std::string range_name(const VectorSettings& settings) {
    return "frames " + std::to_string(settings.first_frame) + ".." + std::to_string(settings.last_frame) + " at " +
           std::to_string(settings.fps) + " fps";
}

TEST_F(VectorExportTest, SvgShowsTheRenderersShapesAtEveryFrameOfTheRange) {
    build_scene();
    for (const VectorSettings& settings : RANGES) {
        SCOPED_TRACE(range_name(settings));
        const std::string text = svg_text(scene, settings);
        const PlayedSvg played = play_svg(text, settings.last_frame - settings.first_frame + 1);
        expect_frames_agree(played.objects, settings);
        const std::string repeat = settings.loop == 0 ? "indefinite" : std::to_string(settings.loop);
        // A range of one frame holds still: no animation to repeat.
        EXPECT_EQ(played.repeat_counts.empty(), settings.first_frame == settings.last_frame);
        for (const std::string& count : played.repeat_counts) EXPECT_EQ(count, repeat);
        EXPECT_NE(played.head.find("width=\"600\" height=\"400\" viewBox=\"0 0 600 400\""), std::string::npos);
        EXPECT_NE(played.head.find("<rect width=\"600\" height=\"400\" fill=\"rgb(0,0,0)\"/>"), std::string::npos);
        EXPECT_NE(played.head.find("<g transform=\"translate(0.5 0.5)\" fill-rule=\"evenodd\">"), std::string::npos);
    }
}

TEST_F(VectorExportTest, LottieShowsTheRenderersShapesAtEveryFrameOfTheRange) {
    build_scene();
    for (const VectorSettings& settings : RANGES) {
        SCOPED_TRACE(range_name(settings));
        const PlayedLottie played = play_lottie(lottie_text(scene, settings));
        const Json& document = played.document;
        const std::string frames = std::to_string(settings.last_frame - settings.first_frame + 1);
        EXPECT_EQ(document["fr"].text, std::to_string(settings.fps));
        EXPECT_EQ(document["ip"].text + ".." + document["op"].text, "0.." + frames);
        EXPECT_EQ(document["w"].text + "x" + document["h"].text, "600x400");
        for (const Json& layer : document["layers"].items)
            EXPECT_EQ(layer["ip"].text + ".." + layer["op"].text, "0.." + frames);
        expect_frames_agree(played.objects, settings);
    }
}

// Every timing, wherever the range starts and ends: at every frame and between the
// frames, a player shows what the renderer shows.
TEST_F(VectorExportTest, EasedMotionIsTheRenderersAtEveryFrameOfTheRange) {
    build_eased_scene();
    for (const VectorSettings& settings : RANGES) {
        SCOPED_TRACE(range_name(settings));
        const PlayedSvg svg = play_svg(svg_text(scene, settings), settings.last_frame - settings.first_frame + 1);
        expect_frames_agree(svg.objects, settings, true);
        expect_frames_agree(play_lottie(lottie_text(scene, settings)).objects, settings, true);
    }
}

// Each timing as the formats write it, for a motion from frame 1 to 51 over frames 1
// to 100: SMIL's keySplines (a straight stretch "0 0 1 1", one a stretch, the last
// shape given again at 1), a hold by a repeated keyTime, Lottie's handles and h. The
// numbers are the scene's in their shortest forms (0.1, not 0.10000000149011612).
TEST_F(VectorExportTest, EachTimingIsWrittenAsTheFormatsOwnCurve) {
    struct Row {
        const char* name;
        int slot;  // whose timing: the first key's, or the last key's (which moves nothing)
        Easing easing;
        std::string mode, key_times, splines, values, handles;
    };
    const std::string a = "0,0 10,0 10,10 0,10", b = "100,50 110,50 110,60 100,60";
    const std::string still = ",\"o\":{\"x\":0,\"y\":0},\"i\":{\"x\":1,\"y\":1}";
    const std::string straight = "0 0 1 1";
    const Row rows[] = {
        {"linear", 0, timing(EasingKind::linear), "linear", "0;0.5;0.99;1", "", a + ";" + b + ";" + b + ";" + b, still},
        {"ease-in", 0, timing(EasingKind::ease_in), "spline", "0;0.5;0.99;1", "0.42 0 1 1;0 0 1 1;0 0 1 1",
         a + ";" + b + ";" + b + ";" + b, ",\"o\":{\"x\":[0.42],\"y\":[0]},\"i\":{\"x\":[1],\"y\":[1]}"},
        {"ease-out", 0, timing(EasingKind::ease_out), "spline", "0;0.5;0.99;1", "0 0 0.58 1;0 0 1 1;0 0 1 1",
         a + ";" + b + ";" + b + ";" + b, ",\"o\":{\"x\":[0],\"y\":[0]},\"i\":{\"x\":[0.58],\"y\":[1]}"},
        {"ease-in-out", 0, timing(EasingKind::ease_in_out), "spline", "0;0.5;0.99;1", "0.42 0 0.58 1;0 0 1 1;0 0 1 1",
         a + ";" + b + ";" + b + ";" + b, ",\"o\":{\"x\":[0.42],\"y\":[0]},\"i\":{\"x\":[0.58],\"y\":[1]}"},
        {"cubic-bezier", 0, curve(0.1f, 0.7f, 0.3f, 0.95f), "spline", "0;0.5;0.99;1", "0.1 0.7 0.3 0.95;0 0 1 1;0 0 1 1",
         a + ";" + b + ";" + b + ";" + b, ",\"o\":{\"x\":[0.1],\"y\":[0.7]},\"i\":{\"x\":[0.3],\"y\":[0.95]}"},
        {"overshoot in Lottie", 0, OVERSHOOT, "", "", "", "",
         ",\"o\":{\"x\":[0.68],\"y\":[-0.55]},\"i\":{\"x\":[0.27],\"y\":[1.55]}"},
        {"hold", 0, timing(EasingKind::hold), "spline", "0;0.4999;0.4999;0.5;0.99;1",
         "0 0 1 1;0 0 1 1;0 0 1 1;0 0 1 1;0 0 1 1", a + ";" + a + ";" + b + ";" + b + ";" + b + ";" + b, ",\"h\":1"},
        {"the last key's hold", 1, timing(EasingKind::hold), "linear", "0;0.5;0.99;1", "",
         a + ";" + b + ";" + b + ";" + b, still},
        {"the last key's curve", 1, OVERSHOOT, "linear", "0;0.5;0.99;1", "", a + ";" + b + ";" + b + ";" + b, still},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneObject* record = make_object({{1, rectangle(0, 0, 10, 10)}, {51, rectangle(100, 50, 110, 60)}});
        record->keyframes[row.slot].easing = row.easing;
        add_object(scene, record);
        const VectorSettings settings;
        const std::string svg = svg_text(scene, settings);
        if (!row.mode.empty()) {
            EXPECT_EQ(attribute(svg, "calcMode"), row.mode);
            EXPECT_EQ(attribute(svg, "keyTimes"), row.key_times);
            EXPECT_EQ(attribute(svg, "keySplines"), row.splines);
            EXPECT_EQ(attribute(svg, "values"), row.values);
        }
        const std::string lottie = lottie_text(scene, settings);
        EXPECT_NE(lottie.find("]" + row.handles + "},{\"t\":50,"), std::string::npos) << lottie;
        expect_frames_agree(play_svg(svg).objects, settings, true);
        expect_frames_agree(play_lottie(lottie).objects, settings, true);
        clear_scene(scene);
    }
}

// keySplines numbers lie within 0..1, or SMIL runs no animation at all: a curve that
// backs up and overshoots is cut where it turns, each part carrying its exact shape,
// beyond the keys' on both sides.
TEST_F(VectorExportTest, AnOvershootIsCutIntoPartsSmilTakes) {
    SceneObject* record = make_object({{1, rectangle(0, 0, 10, 10)}, {51, rectangle(100, 50, 110, 60)}});
    record->keyframes[0].easing = OVERSHOOT;
    add_object(scene, record);
    const VectorSettings settings;
    const PlayedSvg played = play_svg(svg_text(scene, settings));
    ASSERT_EQ(played.objects.size(), 1u);
    const PlayedObject& object = played.objects.front();
    // The keys, the two turns, the range's end and its repeat at 1.
    ASSERT_EQ(object.times.size(), 6u);
    EXPECT_GT(object.times[1], 0.0);
    EXPECT_LT(object.times[2], 0.5);
    EXPECT_LT(object.shapes[1][0].x, -5.0f) << "backs up before it starts";
    EXPECT_GT(object.shapes[2][0].x, 105.0f) << "swings past the key";
    // At a turn the motion stops: the parts meet there with a flat tangent.
    EXPECT_EQ(object.stretches[0].y2, 1.0);
    EXPECT_EQ(object.stretches[1].y1, 0.0);
    EXPECT_EQ(object.stretches[1].y2, 1.0);
    EXPECT_EQ(object.stretches[2].y1, 0.0);
    expect_frames_agree(played.objects, settings, true);
}

// Where a curve's x stalls (cubic-bezier(1, 0, 0, 1) halfway) a range that starts
// inside the motion cuts it next to the stall: the stops' times still never run back
// and a time has at most two stops (the Lottie schema's rule, and SMIL's keyTimes).
TEST_F(VectorExportTest, ACurveWhoseTimeStallsKeepsItsStopsInOrder) {
    SceneObject* record = make_object({{1, rectangle(0, 0, 100, 100)}, {12, rectangle(400, 300, 500, 400)}});
    record->keyframes[0].easing = curve(1, 0, 0, 1);
    add_object(scene, record);
    for (const VectorSettings& settings : {VectorSettings{60, 0, 5, 93}, VectorSettings{24, 0, 2, 11}}) {
        SCOPED_TRACE(range_name(settings));
        const PlayedSvg svg = play_svg(svg_text(scene, settings), settings.last_frame - settings.first_frame + 1);
        const PlayedLottie lottie = play_lottie(lottie_text(scene, settings));
        for (const std::vector<PlayedObject>* played : {&svg.objects, &lottie.objects}) {
            ASSERT_EQ(played->size(), 1u);
            const std::vector<double>& times = played->front().times;
            for (size_t k = 1; k < times.size(); ++k) {
                EXPECT_GE(times[k], times[k - 1]) << "stop " << k;
                if (k >= 2) {
                    EXPECT_FALSE(times[k] == times[k - 1] && times[k] == times[k - 2]) << "stop " << k;
                }
            }
            EXPECT_LT(times.size(), 40u) << "cut into parts no player needs";
        }
        // At whole frames only: at the stall itself the motion is all but a jump.
        expect_frames_agree(svg.objects, settings);
        expect_frames_agree(lottie.objects, settings);
    }
}

// A page seeks an SVG to a frame's time, (f - first) / fps seconds, and Chromium keeps
// its clock to whole microseconds: 11 / 24 s lands 0.33 us early. At the key a hold
// jumps to, the page must still show that key, not the held shape.
TEST_F(VectorExportTest, AHoldHasJumpedWhenAPageSeeksToTheNextKeysTime) {
    SceneObject* record = make_object({{1, rectangle(0, 0, 10, 10)}, {12, rectangle(100, 50, 110, 60)},
                                       {34, rectangle(300, 200, 310, 210)}, {35, rectangle(0, 300, 10, 310)}});
    record->keyframes[0].easing = timing(EasingKind::hold);
    record->keyframes[2].easing = timing(EasingKind::hold);
    add_object(scene, record);
    for (const VectorSettings& settings : {VectorSettings{24, 0, 1, 100}, VectorSettings{7, 0, 1, 100},
                                           VectorSettings{60, 0, 5, 93}, VectorSettings{13, 0, 2, 35}}) {
        SCOPED_TRACE(range_name(settings));
        const PlayedSvg svg = play_svg(svg_text(scene, settings), settings.last_frame - settings.first_frame + 1);
        ASSERT_EQ(svg.objects.size(), 1u);
        for (const int frame : {12, 34, 35}) {
            const double seconds = std::floor((frame - settings.first_frame) * 1e6 / settings.fps) / 1e6;
            const std::vector<Point2f> shown = shape_at(svg.objects.front(), seconds * settings.fps);
            Point2f expected[MAX_VERTICES];
            interpolate_object(*record, static_cast<float>(frame), expected);
            ASSERT_EQ(shown.size(), 4u);
            for (int j = 0; j < 4; ++j) {
                EXPECT_LE(std::fabs(shown[j].x - expected[j].x), 2e-4f) << "frame " << frame << " vertex " << j;
                EXPECT_LE(std::fabs(shown[j].y - expected[j].y), 2e-4f) << "frame " << frame << " vertex " << j;
            }
        }
        expect_frames_agree(svg.objects, settings, true);
    }
}

// Colours are exact: every value from 0 to 255 comes back.
TEST_F(VectorExportTest, EveryColourValueComesBack) {
    for (int value = 0; value < 256; value += 1) {
        add_object(scene, make_object({{1, rectangle(0, 0, 10, 10)}}, value, 255 - value, (value * 7) % 256));
        const VectorSettings settings;
        const PlayedSvg svg = play_svg(svg_text(scene, settings));
        const PlayedLottie lottie = play_lottie(lottie_text(scene, settings));
        for (const std::vector<PlayedObject>* objects : {&svg.objects, &lottie.objects}) {
            ASSERT_EQ(objects->size(), 1u);
            EXPECT_EQ(objects->front().red, value);
            EXPECT_EQ(objects->front().green, 255 - value);
            EXPECT_EQ(objects->front().blue, (value * 7) % 256);
        }
        clear_scene(scene);
    }
}

// A scene of one object, and one of none: the background alone.
TEST_F(VectorExportTest, AnEmptySceneIsTheBlackBackground) {
    const VectorSettings settings;
    EXPECT_TRUE(play_svg(svg_text(scene, settings)).objects.empty());
    const PlayedLottie lottie = play_lottie(lottie_text(scene, settings));
    EXPECT_EQ(lottie.document["layers"].items.size(), 1u);
    add_object(scene, make_object({{1, rectangle(0, 0, 10, 10)}, {9, rectangle(5, 5, 10, 10)}}));
    expect_frames_agree(play_svg(svg_text(scene, settings)).objects, settings);
    expect_frames_agree(play_lottie(lottie_text(scene, settings)).objects, settings);
}

TEST(VectorKeyFrames, AreTheRangesEndsAndTheKeysInsideItAscendingOnce) {
    SceneObject* record = make_object({{60, rectangle(0, 0, 1, 1)}, {1, rectangle(0, 0, 1, 1)},
                                       {30, rectangle(0, 0, 1, 1)}, {30, rectangle(0, 0, 1, 1)},
                                       {100, rectangle(0, 0, 1, 1)}, {0, rectangle(0, 0, 1, 1)}});
    EXPECT_EQ(vector_key_frames(*record, 1, 100), (std::vector<int>{1, 30, 60, 100}));
    EXPECT_EQ(vector_key_frames(*record, 30, 59), (std::vector<int>{30, 59}));
    EXPECT_EQ(vector_key_frames(*record, 20, 70), (std::vector<int>{20, 30, 60, 70}));
    EXPECT_EQ(vector_key_frames(*record, 50, 50), (std::vector<int>{50}));
    free_scene_object(record);
}

TEST(VectorFormats, AreTheExtensionsInAnyCase) {
    EXPECT_EQ(vector_format_for("a.svg"), VectorFormat::svg);
    EXPECT_EQ(vector_format_for("dir.json/A.SVG"), VectorFormat::svg);
    EXPECT_EQ(vector_format_for("walk.Json"), VectorFormat::lottie);
    EXPECT_EQ(vector_format_for("walk.svg.gif"), VectorFormat::none);
    EXPECT_EQ(vector_format_for("svg"), VectorFormat::none);
    EXPECT_EQ(vector_format_for(".json.list"), VectorFormat::none);
}

}  // namespace
