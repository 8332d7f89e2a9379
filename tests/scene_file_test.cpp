// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file: exact lines on save, scanf-style tolerant reading, refusal of
// files that break the format or the limits, and saves that never destroy a file.
#include "files/scene_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "file_test_support.h"
#include "test_scenes.h"

namespace {

// The one-triangle scene keyed at frames 1 and 12, as a file.
const std::string TRIANGLE_FILE =
    "Number of Objects: 1\n"
    "Object Number: 0\n"
    "Color: r: 200, g: 41, b: 17\n"
    "Number of Vertices: 3\n"
    "Number of Keyframes: 2\n"
    "Keyframe for Frame 1\n"
    "Vertex 0, x: 120, y: 80\n"
    "Vertex 1, x: 260, y: 95.5\n"
    "Vertex 2, x: 180, y: 210\n"
    "Keyframe for Frame 12\n"
    "Vertex 0, x: 320, y: 180.25\n"
    "Vertex 1, x: 460, y: 195.75\n"
    "Vertex 2, x: 380, y: 310\n";

// Must describe the same scene as TRIANGLE_FILE, since tests compare text saved from this object
// with that constant. Its coordinates are whole numbers, halves and quarters, which a float holds
// exactly, so no digit is lost between the two. Each call makes a new record, so a test may add it
// to a scene twice.
SceneObject* make_triangle() {
    return make_object({{1, {{120, 80}, {260, 95.5f}, {180, 210}}},
                        {12, {{320, 180.25f}, {460, 195.75f}, {380, 310}}}},
                       200, 41, 17);
}

// `from` must not be empty: an empty string is found at every position, so the loop would go on
// inserting for ever.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so `to` may contain `from`. With "\n" replaced
    // by "\r\n", a line feed found at 20 is searched past from 22; starting again at 20 would find
    // the same line feed at 21 and never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `text` with its 1-based line `line` replaced by `replacement` (which brings its own line end).
std::string replace_line(const std::string& text, int line, const std::string& replacement) {
    size_t begin = 0;
    for (int i = 1; i < line; ++i) begin = text.find('\n', begin) + 1;
    size_t end = text.find('\n', begin);
    // The old line goes together with its line feed. An empty replacement therefore deletes the
    // line, and "\n\n\n" turns one line into three blank ones, moving everything behind it down by
    // two.
    return text.substr(0, begin) + replacement + text.substr(end + 1);
}

// A file of one object with one vertex whose x is written as `token`.
std::string one_vertex_file(const std::string& token) {
    // The token goes in as it stands, so a caller can try any spelling of a number. The value read
    // ends up in object 0, key 0, point 0.
    return "Number of Objects: 1\nObject Number: 0\nColor: r: 1, g: 2, b: 3\n"
           "Number of Vertices: 1\nNumber of Keyframes: 1\nKeyframe for Frame 1\n"
           "Vertex 0, x: " + token + ", y: 0\n";
}

// Loads and saves go through real files in a directory of the test's own, and act on the fixture's
// `scene`. GoogleTest builds a new fixture for each test, so neither files nor objects carry over
// from one test to the next. Within a test they do, which is why loops over cases clear the scene
// first.
class SceneFileTest : public SceneTest {
protected:
    // Hands back the result unchecked, because tests of refused files need the failure itself. The
    // file name is the same on every call.
    LoadResult load_text(const std::string& text) {
        const std::string path = dir / "scene.obs";
        write_file(path, text);
        return load_scene(scene, path.c_str());
    }
    std::string save_and_read() {
        const std::string path = dir / "saved.obs";
        Outcome saved = save_scene(scene, path.c_str());
        // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value, which a
        // function returning a string cannot do. After a failed save the file is still read, and
        // the comparison in the caller fails as well.
        EXPECT_TRUE(saved.ok) << saved.reason;
        return read_file(path);
    }

    TempDirectory dir;
};

// ---- writing -----------------------------------------------------------------------

TEST_F(SceneFileTest, SavesTheTriangleExampleByteForByte) {
    add_object(scene, make_triangle());
    EXPECT_EQ(save_and_read(), TRIANGLE_FILE);
}

// Two objects are added before the load, so a loader that merely adds what it reads, or drops just
// one object, would leave a count other than 0.
TEST_F(SceneFileTest, EmptySceneIsOneLineAndLoadingItEmptiesTheScene) {
    EXPECT_EQ(save_and_read(), "Number of Objects: 0\n");
    add_object(scene, make_triangle());
    add_object(scene, make_triangle());
    LoadResult loaded = load_text("Number of Objects: 0\n");
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    EXPECT_EQ(scene.object_count, 0);
}

// Saved text carries six significant digits, so `loaded` differs from `value` where digits are
// lost: 1234567 is written as 1.23457e+06 and comes back as 1234570. The loss happens once,
// because saving the loaded value gives the same text again.
TEST_F(SceneFileTest, CoordinatesKeepSixSignificantDigits) {
    struct Case {
        float value;
        const char* written;
        float loaded;
    };
    const Case cases[] = {
        {123.4567f, "123.457", 123.457f},   {100.0f, "100", 100.0f},
        {0.5f, "0.5", 0.5f},                {-0.25f, "-0.25", -0.25f},
        {999999.0f, "999999", 999999.0f},   {1234567.0f, "1.23457e+06", 1234570.0f},
        {0.0001f, "0.0001", 0.0001f},       {1.5e-05f, "1.5e-05", 1.5e-05f},
        {1.0f / 3.0f, "0.333333", 0.333333f}, {-0.0f, "-0", -0.0f},
    };
    for (const Case& c : cases) {
        // The load at the end of the previous round left its object in the scene. Without
        // clearing, objects[0] would be that old one.
        clear_scene(scene);
        add_object(scene, make_object({{1, {{c.value, 7}}}}));
        const std::string text = save_and_read();
        // With the comma and line end included, the search cannot succeed on a longer number that
        // merely begins with the expected digits.
        const std::string line = std::string("Vertex 0, x: ") + c.written + ", y: 7\n";
        EXPECT_NE(text.find(line), std::string::npos) << c.written << " in\n" << text;
        LoadResult loaded = load_text(text);
        ASSERT_TRUE(loaded.ok) << loaded.reason;
        // A float comparison treats -0 and 0 as equal, so for the last case the sign is checked by
        // the comparison of the texts that follows, where "-0" and "0" differ.
        EXPECT_EQ(scene.objects[0]->keyframes[0].points[0].x, c.loaded) << c.written;
        EXPECT_EQ(scene_file_text(scene), text) << "a second save changes " << c.written;
    }
}

// ---- reading -----------------------------------------------------------------------

TEST_F(SceneFileTest, LoadsTheTriangleExample) {
    LoadResult loaded = load_text(TRIANGLE_FILE);
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    // The counts here and below are asserted, not just expected, so that a wrong one ends the test
    // before a missing object, vertex or key is indexed.
    ASSERT_EQ(scene.object_count, 1);
    const SceneObject& triangle = *scene.objects[0];
    EXPECT_EQ(triangle.red, 200);
    EXPECT_EQ(triangle.green, 41);
    EXPECT_EQ(triangle.blue, 17);
    ASSERT_EQ(triangle.vertex_count, 3);
    ASSERT_EQ(triangle.keyframe_count, 2);
    EXPECT_EQ(triangle.keyframes[0].frame, 1);
    EXPECT_EQ(triangle.keyframes[1].frame, 12);
    // Exact comparison is right here: 95.5 and 180.25 are sums of powers of two, so reading them
    // involves no rounding.
    EXPECT_EQ(triangle.keyframes[0].points[1].y, 95.5f);
    EXPECT_EQ(triangle.keyframes[1].points[0].y, 180.25f);
    EXPECT_EQ(triangle.keyframes[1].points[2].x, 380.0f);
}

// Each case is a distortion of one canonical text. It must load, and the scene must then save as
// the canonical text again, which checks counts, colours, frames and coordinates in one
// comparison.
TEST_F(SceneFileTest, ReadingToleratesWhatScanfTolerates) {
    SceneObject* square = make_object({{1, rectangle(10, 20, 30, 40)}}, 1, 2, 3);
    add_object(scene, make_triangle());
    add_object(scene, square);
    const std::string canonical = scene_file_text(scene);
    // The second object is there so that two different object numbers occur in the text. If the
    // line were worded otherwise, the regular expression below would match nothing and its cases
    // would pass without trying anything.
    ASSERT_NE(canonical.find("Object Number: 1\n"), std::string::npos);
    clear_scene(scene);

    struct Case {
        const char* name;
        std::string text;
    };
    const std::regex object_number("Object Number: [0-9]+");
    // The object number cases show that the number in the file is not kept: 7 and 7 come back as 0
    // and 1, from the objects' order. The leading blanks case puts blanks behind each line feed
    // and so leaves the first line alone, where a leading blank is refused. In the last case
    // 9550E-0002 is another spelling of 95.5.
    const Case cases[] = {
        {"CR LF line ends", replace_all(canonical, "\n", "\r\n")},
        {"blank lines and trailing white space", replace_all(canonical, "\n", " \t\n\n\r\n")},
        {"leading blanks on later lines", replace_all(canonical, "\n", "\n   \t")},
        {"extra blanks between words", replace_all(canonical, " ", "  \t ")},
        {"no blank after a colon", replace_all(canonical, ": ", ":")},
        {"all object numbers 7", std::regex_replace(canonical, object_number, "Object Number: 7")},
        {"object number lines of any text", std::regex_replace(canonical, object_number, "whatever, 12")},
        {"text after the last vertex", canonical + "Vertex 9, x: junk\nmore junk"},
        {"no final line feed", canonical.substr(0, canonical.size() - 1)},
        {"signs and leading zeros", replace_all(replace_all(canonical, "r: 200", "r: +0200"),
                                                "x: 120,", "x: +000120.000,")},
        {"exponent forms", replace_all(replace_all(canonical, "x: 260,", "x: 2.6e2,"),
                                       "y: 95.5\n", "y: 9550E-0002\n")},
    };
    for (const Case& c : cases) {
        clear_scene(scene);
        LoadResult loaded = load_text(c.text);
        ASSERT_TRUE(loaded.ok) << c.name << ": " << loaded.reason;
        EXPECT_EQ(scene_file_text(scene), canonical) << c.name;
    }
}

TEST_F(SceneFileTest, OverlongObjectNumberLineIsSkippedToItsLineFeed) {
    // A hundred thousand nines fit no integer type, so the load succeeds only if the line is
    // passed over without converting it. The line after it must still be found, or the colour
    // would not match.
    const std::string text =
        replace_line(TRIANGLE_FILE, 2, "Object Number: " + std::string(100000, '9') + "\n");
    LoadResult loaded = load_text(text);
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    EXPECT_EQ(scene_file_text(scene), TRIANGLE_FILE);
}

// A coordinate is converted as scanf's %g into a float would, whatever its length:
// long runs of digits, sticky digits far behind a rounding tie, huge exponents.
TEST_F(SceneFileTest, CoordinatesRoundLikeScanfIntoAFloat) {
    const std::string tie_above_one = "1.000000059604644775390625";  // 1 + 2^-24, halfway
    // From 8388608 (2^23) on, floats are 1 apart, so 8388608.5 is a tie that goes to the even
    // 8388608 and 8388609.5 one that goes to 8388610, while 8388608.50000000001 is just past the
    // tie and gives 8388609. The long tokens are plain numbers in disguise: 400 zeros, a 1 and
    // e405 make 10^-401 * 10^405 = 10000, and 1 with 300 zeros and e-297 makes 1000.
    const std::string tokens[] = {
        "0.1", "95.5", "-.5", "+5.", "5E-1", "123456789e-2", "8388608.5", "8388609.5",
        "8388608.50000000001", "9999994.5", "1.4e-45", "7.006492321624085e-46", "1e-50", "-0",
        tie_above_one, tie_above_one + std::string(150, '0') + "1",
        tie_above_one + std::string(400, '0') + "1", std::string(500, '0') + "123.25",
        "0." + std::string(400, '0') + "1e405", "1" + std::string(300, '0') + "e-297",
        "1e+0000000000000000000000002",
    };
    for (const std::string& token : tokens) {
        float expected = 0.0f;
        // The C library's own conversion supplies the expected value, so no rounded result has to
        // be written down by hand.
        ASSERT_EQ(std::sscanf(token.c_str(), "%g", &expected), 1) << token;
        clear_scene(scene);
        LoadResult loaded = load_text(one_vertex_file(token));
        ASSERT_TRUE(loaded.ok) << token.substr(0, 60) << ": " << loaded.reason;
        const float x = scene.objects[0]->keyframes[0].points[0].x;
        // Compares the bits, since == would let a lost minus sign on "-0" pass.
        EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0)
            << token.substr(0, 60) << " read as " << x << ", scanf gives " << expected;
    }
}

// Short coordinates (what a save writes) take a shortcut past the text conversion:
// around its edges (7 and 8 digits, powers of ten of 10 and 11, both signs, digits
// on either side of the point, with and without exponents) every value must still
// round exactly as scanf rounds it.
TEST_F(SceneFileTest, ShortCoordinatesRoundLikeScanfAroundTheShortcutsEdges) {
    // A fixed seed makes the C library produce the same sequence on every run, so a failure can be
    // repeated.
    std::srand(20261216);
    std::string file = "Number of Objects: 1\nObject Number: 0\nColor: r: 1, g: 2, b: 3\n"
                       "Number of Vertices: 100\nNumber of Keyframes: 10\n";
    // Holds the accepted tokens in file order: key by key, vertex by vertex, x before y. The
    // checking loop below walks the loaded points in the same order and relies on it.
    std::vector<std::string> tokens;
    for (int k = 0; k < 10; ++k) {
        file += "Keyframe for Frame " + std::to_string(k + 1) + "\n";
        for (int v = 0; v < 100; ++v) {
            std::string pair[2];
            for (std::string& token : pair) {
                // Starts outside the accepted range so that the loop below draws at least one
                // token.
                float value = 1e7f;
                // Draws again until the token's value is small enough: "5e12" or "99999999" is
                // thrown away. The bound lies a little under 1e7 because values from 9999995 up
                // are refused too, and one refused coordinate would fail the whole file.
                while (!(std::fabs(value) < 9999990.0f)) {  // a file holds coordinates below 1e7
                    const int digits = 1 + std::rand() % 8;
                    std::string mantissa;
                    for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + std::rand() % 10);
                    // Picks where the point goes. For the digits 123, 0 gives ".123", 2 gives
                    // "12.3", 3 gives "123." and 4 leaves the number without a point.
                    const int point = std::rand() % (digits + 2);  // digits + 1: no point
                    if (point <= digits) mantissa.insert(static_cast<size_t>(point), ".");
                    if (mantissa == ".") mantissa = "0.";
                    token = (std::rand() % 3 == 0 ? "-" : "") + mantissa;
                    // Half the tokens get an exponent from -12 to 12, a range that reaches past 10
                    // and 11 on both sides. A positive one is written without a plus sign, as in
                    // "e7".
                    if (std::rand() % 2 == 0) token += "e" + std::to_string(std::rand() % 25 - 12);
                    std::sscanf(token.c_str(), "%g", &value);
                }
                // Reached only with the token that passed the range check, so the list holds
                // exactly what the file holds, 10 * 100 * 2 = 2000 entries.
                tokens.push_back(token);
            }
            file += "Vertex " + std::to_string(v) + ", x: " + pair[0] + ", y: " + pair[1] + "\n";
        }
    }
    LoadResult loaded = load_text(file);
    ASSERT_TRUE(loaded.ok) << loaded.reason;
    size_t next = 0;
    for (int k = 0; k < 10; ++k)
        for (int v = 0; v < 100; ++v)
            for (const float read : {scene.objects[0]->keyframes[k].points[v].x,
                                     scene.objects[0]->keyframes[k].points[v].y}) {
                // Advances once for each coordinate read. Leaving out or reordering a read here
                // would compare every later value with the wrong token.
                const std::string& token = tokens[next++];
                float expected = 0.0f;
                ASSERT_EQ(std::sscanf(token.c_str(), "%g", &expected), 1) << token;
                EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
                    << token << " read as " << read << ", scanf gives " << expected;
            }
}

// ---- refusals ----------------------------------------------------------------------

TEST_F(SceneFileTest, RefusedFilesLeaveTheSceneExactlyAsItWas) {
    // The scene starts with two objects of different vertex and key counts, so a partly applied
    // load would show in the count, the records or the saved text.
    add_object(scene, make_object({{1, rectangle(1, 2, 3, 4)}, {5, rectangle(5, 6, 7, 8)}}, 9, 8, 7));
    add_object(scene, make_triangle());
    const std::string before = scene_file_text(scene);
    // The addresses are kept as well as the text: a loader that emptied the scene and rebuilt
    // equal objects would pass the text comparison but fail this one.
    const SceneObject* first = scene.objects[0];
    const SceneObject* second = scene.objects[1];

    struct Case {
        const char* name;
        std::string text;
        // The line the refusal must name, counted from 1, with blank lines counted too.
        int line;
        const char* reason;  // a part of the reason
    };
    const std::string& t = TRIANGLE_FILE;
    const Case cases[] = {
        {"empty file", "", 1, "ends before"},
        {"blank before the first letter", " " + t, 1, "does not match \"Number of Objects: %d\""},
        {"misspelt first line", replace_line(t, 1, "Number of objects: 1\n"), 1, "does not match"},
        {"object count above 10", replace_line(t, 1, "Number of Objects: 11\n"), 1,
         "object count 11 is outside 0..10"},
        {"negative object count", replace_line(t, 1, "Number of Objects: -1\n"), 1, "object count -1"},
        {"count too large for an int", replace_line(t, 1, "Number of Objects: 4294967297\n"), 1,
         "does not fit an int"},
        {"red above 255", replace_line(t, 3, "Color: r: 256, g: 41, b: 17\n"), 3,
         "colour component 256 is outside 0..255"},
        {"green negative", replace_line(t, 3, "Color: r: 200, g: -1, b: 17\n"), 3, "colour component -1"},
        {"blue above 255", replace_line(t, 3, "Color: r: 200, g: 41, b: 1000\n"), 3, "colour component 1000"},
        {"blank before a comma", replace_line(t, 3, "Color: r: 200 , g: 41, b: 17\n"), 3,
         "does not match \"Color: r: %d, g: %d, b: %d\""},
        {"no vertices", replace_line(t, 4, "Number of Vertices: 0\n"), 4, "vertex count 0 is outside 1..100"},
        {"101 vertices", replace_line(t, 4, "Number of Vertices: 101\n"), 4, "vertex count 101"},
        {"no keys", replace_line(t, 5, "Number of Keyframes: 0\n"), 5, "keyframe count 0 is outside 1..10"},
        {"11 keys", replace_line(t, 5, "Number of Keyframes: 11\n"), 5, "keyframe count 11"},
        {"key line misspelt", replace_line(t, 6, "Keyframe at Frame 1\n"), 6, "does not match"},
        {"x of 1e7", replace_line(t, 7, "Vertex 0, x: 1e7, y: 80\n"), 7, "coordinate 1e+07"},
        {"y of -1e7", replace_line(t, 7, "Vertex 0, x: 120, y: -10000000\n"), 7, "coordinate -1e+07"},
        {"x rounding up to 1e7", replace_line(t, 7, "Vertex 0, x: 9999999.5, y: 80\n"), 7, "coordinate"},
        // Below 1e7, but a save would write it as 1e+07, which could not be loaded again.
        {"x written as 1e7", replace_line(t, 7, "Vertex 0, x: 9999995, y: 80\n"), 7, "coordinate 1e+07"},
        {"y written as -1e7", replace_line(t, 7, "Vertex 0, x: 120, y: -9999996\n"), 7, "coordinate -1e+07"},
        {"x overflowing a float", replace_line(t, 7, "Vertex 0, x: 1e39, y: 80\n"), 7, "coordinate inf"},
        {"nan", replace_line(t, 7, "Vertex 0, x: nan, y: 80\n"), 7, "does not match"},
        {"inf", replace_line(t, 7, "Vertex 0, x: 120, y: inf\n"), 7, "does not match"},
        {"exponent without digits", replace_line(t, 7, "Vertex 0, x: 1e, y: 80\n"), 7, "does not match"},
        {"hexadecimal", replace_line(t, 7, "Vertex 0, x: 0x10, y: 80\n"), 7, "does not match"},
        {"blank before the vertex comma", replace_line(t, 7, "Vertex 0 , x: 120, y: 80\n"), 7, "does not match"},
        {"one vertex short", replace_line(t, 13, ""), 13, "ends before its announced data"},
        {"cut in a line", t.substr(0, t.size() - 5), 13, "ends before"},
        {"an object short", replace_line(t, 1, "Number of Objects: 2\n"), 14, "ends before"},
        {"blank lines, then short", replace_line(t, 13, "\n\n\n"), 16, "ends before"},
    };
    // The scene is deliberately not cleared between the cases: every refusal must leave it fit for
    // the next one.
    for (const Case& c : cases) {
        LoadResult loaded = load_text(c.text);
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.line, c.line) << c.name << ": " << loaded.reason;
        EXPECT_NE(loaded.reason.find(c.reason), std::string::npos) << c.name << ": " << loaded.reason;
        // rfind with position 0 can match only at the start, so this asks whether the reason
        // begins with the line number.
        EXPECT_EQ(loaded.reason.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << loaded.reason;
        ASSERT_EQ(scene.object_count, 2) << c.name;
        EXPECT_EQ(scene.objects[0], first) << c.name;
        EXPECT_EQ(scene.objects[1], second) << c.name;
        EXPECT_EQ(scene_file_text(scene), before) << c.name;
    }
}

TEST_F(SceneFileTest, FilesThatCannotBeReadChangeNothing) {
    add_object(scene, make_triangle());
    const SceneObject* record = scene.objects[0];
    struct Case {
        std::string path;
        const char* reason;
    };
    std::filesystem::create_directory(dir / "folder.obs");
    // The two fail at different steps with fopen on Linux: a missing file cannot be opened,
    // whereas a directory opens for reading and the first read reports the error. Both must end in
    // a refusal that carries the system's message.
    const Case cases[] = {
        {dir / "missing.obs", "No such file or directory"},
        {dir / "folder.obs", "Is a directory"},
    };
    for (const Case& c : cases) {
        LoadResult loaded = load_scene(scene, c.path.c_str());
        EXPECT_FALSE(loaded.ok) << c.path;
        EXPECT_NE(loaded.reason.find(c.reason), std::string::npos) << loaded.reason;
        ASSERT_EQ(scene.object_count, 1);
        EXPECT_EQ(scene.objects[0], record);
        EXPECT_EQ(scene_file_text(scene), TRIANGLE_FILE);
    }
}

TEST_F(SceneFileTest, ReadSceneLeavesItsOutputEmptyOnRefusal) {
    // Leaving out the last 8 bytes, " y: 310\n", ends the input right after "x: 380,". By then the
    // first key and most of the second have been read, so there is a half-built object that must
    // not reach the output. The const_cast is needed for fmemopen's signature; opened with "r",
    // the stream does not write to the constant.
    std::FILE* stream = fmemopen(const_cast<char*>(TRIANGLE_FILE.data()), TRIANGLE_FILE.size() - 8, "r");
    Scene out;
    LoadResult loaded = read_scene(stream, out);
    std::fclose(stream);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(out.object_count, 0);
}

// ---- saving safely -----------------------------------------------------------------

TEST_F(SceneFileTest, FailedSaveLeavesTheOldFileByteIdentical) {
    add_object(scene, make_triangle());
    const std::string old_content = "Number of Objects: 0\n";
    write_file(dir / "old.obs", old_content);
    std::filesystem::create_directory(dir / "folder.obs");

    // One way for a save to fail, with the system's message expected as the whole reason.
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        bool limit_file_size;
    };
    const Case cases[] = {
        {"target is a directory", dir / "folder.obs", "Is a directory", false},
        {"directory missing", dir / "no/such/dir.obs", "No such file or directory", false},
        {"write error part-way", dir / "old.obs", "File too large", true},
    };
    // Taken after old.obs and folder.obs exist, so any further name found later was left behind by
    // a save.
    const std::set<std::string> files_before = files_in(dir.path());
    for (const Case& c : cases) {
        Outcome saved;
        if (c.limit_file_size) {
            // The limit lives in this block alone, around the one save. The triangle's first two
            // lines already take 21 + 17 = 38 bytes, so its file is far longer than 40 and the
            // failure comes while writing, not on opening.
            FileSizeLimit limit(40);
            saved = save_scene(scene, c.path.c_str());
        } else {
            saved = save_scene(scene, c.path.c_str());
        }
        EXPECT_FALSE(saved.ok) << c.name;
        EXPECT_EQ(saved.reason, c.reason) << c.name;
        // Comparing the whole set of names finds a leftover file whatever it is called.
        EXPECT_EQ(files_in(dir.path()), files_before) << c.name << ": a temporary file is left";
        EXPECT_EQ(read_file(dir / "old.obs"), old_content) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.obs")) << c.name;
    }
    // And the same save succeeds once nothing is in the way.
    ASSERT_TRUE(save_scene(scene, (dir / "old.obs").c_str()).ok);
    EXPECT_EQ(read_file(dir / "old.obs"), TRIANGLE_FILE);
}

// Edits can take a vertex where no file may go (scaling up again and again gives
// 1e7 and then infinity). Such a scene is not saved: a load would refuse the file,
// so writing it would replace a good file with one that cannot be read.
TEST_F(SceneFileTest, SceneThatCouldNotBeLoadedAgainIsNotSaved) {
    const std::string old_content = "Number of Objects: 0\n";
    struct Case {
        const char* name;
        float x;
        bool saved;
    };
    // The limit applies to the text a save would write, not to the float itself. With six digits
    // 9999994 becomes 9.99999e+06, which loads as 9999990. 9999995 is halfway between two such
    // texts and rounds to 1e+07, which the loader refuses.
    const Case cases[] = {
        {"9999994 is written as 9.99999e+06", 9999994.0f, true},
        {"-9999994", -9999994.0f, true},
        {"9999995 would be written as 1e+07", 9999995.0f, false},
        {"-2e7", -2e7f, false},
        {"infinity", INFINITY, false},
        {"NaN", NAN, false},
    };
    for (const Case& c : cases) {
        clear_scene(scene);
        add_object(scene, make_triangle());
        add_object(scene, make_object({{1, rectangle(1, 2, 3, 4)}, {7, rectangle(5, 6, 7, 8)}}));
        // Spoils one coordinate in the second object's second key, so a check that looked only at
        // the first object or the first key would miss it. The message counts objects and vertices
        // from 0 but names the key by its frame: object 1, frame 7, vertex 2.
        scene.objects[1]->keyframes[1].points[2].x = c.x;
        // Written anew for each case, because a case that saves replaces the file.
        write_file(dir / "old.obs", old_content);
        const Outcome saved = save_scene(scene, (dir / "old.obs").c_str());
        EXPECT_EQ(saved.ok, c.saved) << c.name << ": " << saved.reason;
        if (c.saved) {
            // Asks only that the file loads: the value itself may have lost digits, as 9999994
            // does.
            EXPECT_TRUE(load_scene(scene, (dir / "old.obs").c_str()).ok) << c.name;
        } else {
            EXPECT_NE(saved.reason.find("object 1: key at frame 7, vertex 2"), std::string::npos)
                << c.name << ": " << saved.reason;
            EXPECT_EQ(read_file(dir / "old.obs"), old_content) << c.name;
        }
    }
}

TEST_F(SceneFileTest, SavedFilesHaveOrdinaryPermissions) {
    // The umask belongs to the whole process. It is set so that the expected mode does not depend
    // on who runs the test, and put back before the first ASSERT, which could leave the function
    // early.
    const mode_t saved_mask = umask(022);
    const std::string fresh = dir / "fresh.obs";
    const std::string existing = dir / "existing.obs";
    write_file(existing, "old");
    // 0640 differs from the 0644 that a new file gets under this umask, so a replacement that took
    // the default permissions would be noticed.
    chmod(existing.c_str(), 0640);
    const bool saved = save_scene(scene, fresh.c_str()).ok && save_scene(scene, existing.c_str()).ok;
    umask(saved_mask);
    ASSERT_TRUE(saved);
    struct stat status;
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    // The mask 0777 drops the file type bits that stat also puts into st_mode. 0666 without the
    // bits of 022 is 0644.
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "a new file gets 0666 less the umask";
    ASSERT_EQ(stat(existing.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

// ---- the example scenes ------------------------------------------------------------

TEST_F(SceneFileTest, ExampleScenesLoadAndSaveBackByteForByte) {
    for (const char* name : {"walk", "star", "bounce", "heavy"}) {
        const std::string path = std::string(TWEENLY_SOURCE_DIR) + "/examples/" + name + ".obs";
        clear_scene(scene);
        LoadResult loaded = load_scene(scene, path.c_str());
        ASSERT_TRUE(loaded.ok) << name << ": " << loaded.reason;
        // Holds only while the example files are in exactly the form a save writes. One edited by
        // hand with an extra blank or a trailing zero would load and still fail here.
        EXPECT_EQ(save_and_read(), read_file(path)) << name;
        for (int i = 0; i < scene.object_count; ++i) {
            const SceneObject& record = *scene.objects[i];
            EXPECT_EQ(record.keyframes[0].frame, 1) << name << " object " << i;
            // Frames must rise strictly, so two keys on the same frame fail as well. Starting at 1
            // lets each key be compared with the one before it.
            for (int k = 1; k < record.keyframe_count; ++k)
                EXPECT_LT(record.keyframes[k - 1].frame, record.keyframes[k].frame) << name;
        }
    }
    clear_scene(scene);
    const std::string heavy = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
    ASSERT_TRUE(load_scene(scene, heavy.c_str()).ok);
    // The heavy scene is meant to fill the object and vertex limits, so raising either constant
    // calls for a new example file.
    ASSERT_EQ(scene.object_count, MAX_OBJECTS);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        EXPECT_EQ(record.vertex_count, MAX_VERTICES);
        ASSERT_EQ(record.keyframe_count, 5);
        const int frames[] = {1, 25, 50, 75, 100};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(record.keyframes[k].frame, frames[k]);
    }
}

// ---- easing lines ------------------------------------------------------------------

// The triangle file with `line` put after the first key's "Keyframe for Frame 1".
std::string with_first_key_line(const std::string& line) { return replace_all(TRIANGLE_FILE, "Frame 1\n", "Frame 1\n" + line); }

TEST_F(SceneFileTest, EasingLinesFollowTheKeyLineAndComeBackAsTheyWere) {
    struct Case {
        Easing easing;
        const char* line;  // "" for none
    };
    // Control values are compared more strictly than coordinates: up to eight digits are expected
    // in the text, where a coordinate keeps six. A linear key gets no line at all, hence the empty
    // string.
    const Case cases[] = {
        {{EasingKind::linear, 0, 0, 0, 0}, ""},
        {{EasingKind::ease_in, 0, 0, 0, 0}, "Easing: ease-in\n"},
        {{EasingKind::ease_out, 0, 0, 0, 0}, "Easing: ease-out\n"},
        {{EasingKind::ease_in_out, 0, 0, 0, 0}, "Easing: ease-in-out\n"},
        {{EasingKind::hold, 0, 0, 0, 0}, "Easing: hold\n"},
        {{EasingKind::cubic_bezier, 0.68f, -0.55f, 0.27f, 1.55f}, "Easing: cubic-bezier(0.68, -0.55, 0.27, 1.55)\n"},
        {{EasingKind::cubic_bezier, 0, -5, 1, 5}, "Easing: cubic-bezier(0, -5, 1, 5)\n"},
        {{EasingKind::cubic_bezier, 0.42f, 0, 1, 1}, "Easing: cubic-bezier(0.42, 0, 1, 1)\n"},
        // A curve shaped by dragging: every bit of each float comes back.
        {{EasingKind::cubic_bezier, 0.123456791f, -4.99999952f, 0.987654328f, 1e-7f},
         "Easing: cubic-bezier(0.12345679, -4.9999995, 0.9876543, 1e-07)\n"},
    };
    for (const Case& c : cases) {
        clear_scene(scene);
        add_object(scene, make_triangle());
        scene.objects[0]->keyframes[0].easing = c.easing;
        scene.objects[0]->keyframes[1].easing = Easing{EasingKind::hold, 0, 0, 0, 0};  // the last key's, kept
        // Only the first key gets the case's line, although "Frame 12" begins like "Frame 1": the
        // text searched for ends in a line feed, which follows the 1 in one place only. The second
        // replacement adds the hold line of the last key.
        const std::string expected =
            replace_all(with_first_key_line(c.line), "Frame 12\n", "Frame 12\nEasing: hold\n");
        EXPECT_EQ(save_and_read(), expected) << c.line;

        clear_scene(scene);
        LoadResult loaded = load_text(expected);
        ASSERT_TRUE(loaded.ok) << c.line << loaded.reason;
        EXPECT_TRUE(same_easing(scene.objects[0]->keyframes[0].easing, c.easing)) << c.line;
        EXPECT_EQ(scene.objects[0]->keyframes[1].easing.kind, EasingKind::hold) << c.line;
        // The last coordinate in the file is right only if both easing lines were taken as lines
        // of their own and no vertex line was lost to them.
        EXPECT_EQ(scene.objects[0]->keyframes[1].points[2].y, 310.0f);
    }
}

TEST_F(SceneFileTest, EasingLinesReadWithBlanksAndCarriageReturns) {
    struct Case {
        std::string line;
        Easing easing;
    };
    // The numbers go through the same spellings as coordinates: a missing leading zero, a plus
    // sign, an exponent. The bounds themselves, 0 and 1 for x and -5 and 5 for y, are allowed.
    const Case cases[] = {
        {"Easing:hold\n", {EasingKind::hold, 0, 0, 0, 0}},
        {"Easing: \t ease-out \t\r\n", {EasingKind::ease_out, 0, 0, 0, 0}},
        {"Easing: cubic-bezier ( 0.1 ,0.2,  .3 , +4E-1 )\n", {EasingKind::cubic_bezier, 0.1f, 0.2f, 0.3f, 0.4f}},
        {"Easing: cubic-bezier(1, -5.0, 0, 5e0)\n", {EasingKind::cubic_bezier, 1, -5, 0, 5}},
        {"Easing: linear\n", {EasingKind::linear, 0, 0, 0, 0}},
        {"\n\nEasing: ease-in\n\n", {EasingKind::ease_in, 0, 0, 0, 0}},
        // Blanks around the line, however many, are not part of it.
        {"Easing:" + std::string(300, ' ') + "hold" + std::string(300, '\t') + "\n", {EasingKind::hold, 0, 0, 0, 0}},
        {"Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4)" + std::string(5000, ' ') + "\n",
         {EasingKind::cubic_bezier, 0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        // Each case runs with both kinds of line end. The case that already contains "\r\n"
        // becomes "\r\r\n" in the second run, so more than one carriage return at the end must be
        // accepted.
        for (bool crlf : {false, true}) {
            const std::string text = with_first_key_line(c.line);
            LoadResult loaded = load_text(crlf ? replace_all(text, "\n", "\r\n") : text);
            ASSERT_TRUE(loaded.ok) << c.line << loaded.reason;
            EXPECT_TRUE(same_easing(scene.objects[0]->keyframes[0].easing, c.easing)) << c.line;
            // The first vertex follows directly on the easing line, and any blank lines around it,
            // so it shows that reading went on at the right place.
            EXPECT_EQ(scene.objects[0]->keyframes[0].points[0].x, 120.0f) << c.line;
        }
    }
    // A linear key written out loud is saved as every linear key: without the line.
    ASSERT_TRUE(load_text(with_first_key_line("Easing: linear\n")).ok);
    EXPECT_EQ(save_and_read(), TRIANGLE_FILE);
}

TEST_F(SceneFileTest, BadEasingLinesAreRefusedWithTheirLineAndWhatWasExpected) {
    add_object(scene, make_triangle());
    const std::string before = scene_file_text(scene);
    // Begins with a blank because it follows the quoted text directly. For a line with nothing
    // after the colon the message therefore has two blanks in a row.
    const std::string expected = " is not linear, ease-in, ease-out, ease-in-out, hold or cubic-bezier(x1, y1, x2, y2)";
    struct Case {
        std::string line;
        std::string reason;  // the whole reason after "line 7: "
    };
    // A timing of the wrong form gets the list of what is allowed, while a well-formed curve with
    // a bad number gets a message naming that number. The quote holds 60 characters after "Easing:
    // ". With 56 letters the four characters of \x7f just fit; with 58 they would make 62, so the
    // byte is left out whole and dots follow. Likewise "cubic-bezier(" has 13 characters, which
    // leaves room for 47 blanks.
    const Case cases[] = {
        {"Easing: wobble\n", "Easing: wobble" + expected},
        {"Easing:\n", "Easing: " + expected},
        {"Easing: Ease-In\n", "Easing: Ease-In" + expected},
        {"Easing: hold on\n", "Easing: hold on" + expected},
        {"Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4\n", "Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4" + expected},
        {"Easing: cubic-bezier 0.1, 0.2, 0.3, 0.4)\n", "Easing: cubic-bezier 0.1, 0.2, 0.3, 0.4)" + expected},
        {"Easing: cubic-bezier(0.1, 0.2, 0.3)\n", "Easing: cubic-bezier(0.1, 0.2, 0.3)" + expected},
        {"Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4, 0.5)\n", "Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4, 0.5)" + expected},
        {"Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4) x\n", "Easing: cubic-bezier(0.1, 0.2, 0.3, 0.4) x" + expected},
        {"Easing: cubic-bezier(0.1 0.2, 0.3, 0.4)\n", "Easing: cubic-bezier(0.1 0.2, 0.3, 0.4)" + expected},
        {"Easing: cubic-bezier(inf, 0, 1, 1)\n", "Easing: cubic-bezier(inf, 0, 1, 1)" + expected},
        {"Easing: cubic-bezier(0, nan, 1, 1)\n", "Easing: cubic-bezier(0, nan, 1, 1)" + expected},
        {"Easing: cubic-bezier(0x1, 0, 1, 1)\n", "Easing: cubic-bezier(0x1, 0, 1, 1)" + expected},
        {"Easing: cubic-bezier(1e, 0, 1, 1)\n", "Easing: cubic-bezier(1e, 0, 1, 1)" + expected},
        {"Easing: cubic-bezier(1.5, 0, 1, 1)\n", "Easing: cubic-bezier(1.5, 0, 1, 1): x1 1.5 is outside 0..1"},
        {"Easing: cubic-bezier(0, 0, -0.01, 1)\n", "Easing: cubic-bezier(0, 0, -0.01, 1): x2 -0.01 is outside 0..1"},
        {"Easing: cubic-bezier(0, 5.5, 1, 1)\n", "Easing: cubic-bezier(0, 5.5, 1, 1): y1 5.5 is outside -5..5"},
        {"Easing: cubic-bezier(0, 0, 1, -6)\n", "Easing: cubic-bezier(0, 0, 1, -6): y2 -6 is outside -5..5"},
        {"Easing: cubic-bezier(0, 1e999, 1, 1)\n", "Easing: cubic-bezier(0, 1e999, 1, 1): y1 is not a finite number"},
        {"Easing: cubic-bezier(0, 0, 1, -1e400)\n", "Easing: cubic-bezier(0, 0, 1, -1e400): y2 is not a finite number"},
        // What the message quotes is printable ASCII, a longer line cut after 60
        // characters, never inside a byte written as \xNN.
        {"Easing: \x1b[2Jho\x01ld\a\n", "Easing: \\x1b[2Jho\\x01ld\\x07" + expected},
        {"Easing: h\xc3\xb6ld\n", "Easing: h\\xc3\\xb6ld" + expected},
        {"Easing: " + std::string(60, 'w') + "\n", "Easing: " + std::string(60, 'w') + expected},
        {"Easing: " + std::string(61, 'w') + "\n", "Easing: " + std::string(60, 'w') + "..." + expected},
        {"Easing: " + std::string(58, 'w') + "\x7f\n", "Easing: " + std::string(58, 'w') + "..." + expected},
        {"Easing: " + std::string(56, 'w') + "\x7f\n", "Easing: " + std::string(56, 'w') + "\\x7f" + expected},
        // Blanks between its words count towards what a timing may hold.
        {"Easing: hold" + std::string(300, ' ') + "x\n", "Easing: hold" + std::string(56, ' ') + "..." + expected},
        {"Easing: cubic-bezier(" + std::string(300, ' ') + "0, 0, 1, 1)\n",
         "Easing: cubic-bezier(" + std::string(47, ' ') + "..." + expected},
    };
    for (const Case& c : cases) {
        LoadResult loaded = load_text(with_first_key_line(c.line));
        EXPECT_FALSE(loaded.ok) << c.line;
        EXPECT_EQ(loaded.line, 7) << c.line;
        // The whole reason is compared, so a change to the wording or the quoting has to be made
        // in these cases too.
        EXPECT_EQ(loaded.reason, "line 7: " + c.reason);
        EXPECT_EQ(scene_file_text(scene), before) << c.line;
    }
}

// A line in the easing line's place that does not begin with "Easing:", and one in
// any other place, is refused as a reader that knows no easing refuses it.
TEST_F(SceneFileTest, LinesThatAreNoEasingLineAreRefusedAsBefore) {
    const std::string vertex_expected = "does not match \"Vertex %d, x: %g, y: %g\"";
    struct Case {
        const char* name;
        std::string text;
        int line;
        std::string reason;
    };
    const Case cases[] = {
        {"another word", with_first_key_line("Edge: hold\n"), 7, vertex_expected},
        {"the word cut", with_first_key_line("Easin: hold\n"), 7, vertex_expected},
        {"the word in lower case", with_first_key_line("easing: hold\n"), 7, vertex_expected},
        {"the word without its colon", with_first_key_line("Easing hold\n"), 7, vertex_expected},
        {"the file ends in the word", TRIANGLE_FILE.substr(0, TRIANGLE_FILE.find("Frame 1\n") + 8) + "Eas", 7,
         vertex_expected},
        {"two easing lines", with_first_key_line("Easing: hold\nEasing: hold\n"), 8, vertex_expected},
        {"between vertex lines", replace_all(TRIANGLE_FILE, "y: 80\n", "y: 80\nEasing: hold\n"), 8,
         vertex_expected},
        {"before the key line", replace_all(TRIANGLE_FILE, "Keyframe for Frame 1\n", "Easing: hold\nKeyframe for Frame 1\n"),
         6, "does not match \"Keyframe for Frame %d\""},
        {"in the colour line's place", replace_all(TRIANGLE_FILE, "Color:", "Easing: hold\nColor:"), 3,
         "does not match \"Color: r: %d, g: %d, b: %d\""},
        {"a megabyte beginning with the word", with_first_key_line("Easing" + std::string(1 << 20, 'x') + "\n"), 7,
         vertex_expected},
        {"at the second key, with CR LF", replace_all(replace_all(TRIANGLE_FILE, "Frame 12\n", "Frame 12\nEasy\n"), "\n", "\r\n"),
         11, vertex_expected},
    };
    for (const Case& c : cases) {
        LoadResult loaded = load_text(c.text);
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.line, c.line) << c.name << ": " << loaded.reason;
        EXPECT_EQ(loaded.reason, "line " + std::to_string(c.line) + ": " + c.reason) << c.name;
    }
}

TEST_F(SceneFileTest, AnEasingOutOfRangeIsNotSaved) {
    // The first three have one control value out of range or not a number; the last is a kind that
    // is none of the named ones. A save has to check the kind as well as the numbers.
    const Easing bad[] = {{EasingKind::cubic_bezier, 1.5f, 0, 1, 1},
                          {EasingKind::cubic_bezier, 0, 0, 1, -5.5f},
                          {EasingKind::cubic_bezier, 0, NAN, 1, 1},
                          {static_cast<EasingKind>(17), 0, 0, 0, 0}};
    const std::string path = dir / "kept.obs";
    write_file(path, TRIANGLE_FILE);
    for (const Easing& easing : bad) {
        clear_scene(scene);
        add_object(scene, make_triangle());
        // The bad easing sits on the last key, which has no key after it to ease towards. It is
        // written to the file all the same, so it must be checked all the same.
        scene.objects[0]->keyframes[1].easing = easing;
        Outcome saved = save_scene(scene, path.c_str());
        EXPECT_FALSE(saved.ok);
        EXPECT_NE(saved.reason.find("key at frame 12: an easing out of range"), std::string::npos) << saved.reason;
        // The kept file is written once, before the loop, so each round also shows that none of
        // the earlier refused saves touched it.
        EXPECT_EQ(read_file(path), TRIANGLE_FILE);
    }
}

}  // namespace
