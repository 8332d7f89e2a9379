// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile scene files are cheap: an endless line, endless white space, binary
// garbage or a file of many long lines is refused once a bound is crossed, and a
// good scene followed by anything is read only as far as its announced data. The
// files here are endless streams that count the bytes the reader takes from them.
#include "files/scene_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/types.h>

namespace {

// A stream of `prefix` followed by `repeated` over and over, without end (or for
// `total` bytes), counting what it hands out.
struct EndlessSource {
    std::string prefix;
    std::string repeated;
    long long total = -1;  // -1: endless
    long long delivered = 0;

    char at(long long position) const {
        if (position < static_cast<long long>(prefix.size())) return prefix[position];
        return repeated[(position - prefix.size()) % repeated.size()];
    }
};

ssize_t read_endless(void* cookie, char* buffer, size_t size) {
    EndlessSource& source = *static_cast<EndlessSource*>(cookie);
    size_t n = 0;
    while (n < size && (source.total < 0 || source.delivered < source.total))
        buffer[n++] = source.at(source.delivered++);
    return static_cast<ssize_t>(n);
}

LoadResult read_from(EndlessSource& source, Scene& scene) {
    cookie_io_functions_t functions{};
    functions.read = read_endless;
    std::FILE* stream = fopencookie(&source, "r", functions);
    EXPECT_NE(stream, nullptr);
    LoadResult result = read_scene(stream, scene);
    std::fclose(stream);
    return result;
}

constexpr long long MIB = 1 << 20;
constexpr long long SLACK = 64 * 1024;  // what the stream's buffer may read ahead

const std::string TRIANGLE =
    "Number of Objects: 1\n"
    "Object Number: 0\n"
    "Color: r: 200, g: 41, b: 17\n"
    "Number of Vertices: 3\n"
    "Number of Keyframes: 1\n"
    "Keyframe for Frame 1\n"
    "Vertex 0, x: 120, y: 80\n"
    "Vertex 1, x: 260, y: 95.5\n"
    "Vertex 2, x: 180, y: 210\n";

const std::string ONE_BIG_OBJECT =
    "Number of Objects: 1\n"
    "Object Number: 0\n"
    "Color: r: 1, g: 2, b: 3\n"
    "Number of Vertices: 100\n"
    "Number of Keyframes: 10\n"
    "Keyframe for Frame 1\n";

void free_all(Scene& scene) {
    for (int i = 0; i < scene.object_count; ++i) free_scene_object(scene.objects[i]);
    scene = Scene();
}

}  // namespace

TEST(HostileFiles, EndlessInputIsRefusedAfterABoundedRead) {
    struct Case {
        const char* name;
        std::string prefix;
        std::string repeated;
        const char* reason;          // part of the refusal's reason
        long long most_bytes_read;   // before the stream's read-ahead
    };
    const Case cases[] = {
        {"blanks after the count's label", "Number of Objects:", " ", "line 1: a line longer than 1 MiB", MIB},
        {"blank lines after the count", "Number of Objects: 1\n", "\n", "more than 1 MiB of white space",
         21 + MIB},
        {"CR LF pairs after the count", "Number of Objects: 1\r\n", "\r\n", "more than 1 MiB of white space",
         22 + MIB},
        {"an endless object-number line", "Number of Objects: 1\nObject Number: ", "7",
         "line 2: a line longer than 1 MiB", 21 + MIB},
        {"an endless count", "Number of Objects: 1", "0", "line 1: a line longer than 1 MiB", MIB},
        {"endless digits in a coordinate", TRIANGLE.substr(0, TRIANGLE.size() - 10) + "1", "0",
         "line 9: a line longer than 1 MiB", static_cast<long long>(TRIANGLE.size()) + MIB},
        {"binary garbage", "", std::string("\x7f\x45\x4c\x46\x02\x01\x00\xff\x13", 9), "line 1: does not match",
         0},
        // The object-number line may hold anything; the colour line may not.
        {"garbage after the first line", "Number of Objects: 3\n", std::string("\x00\x9c\xfe\n", 4),
         "line 3: does not match", 0},
        {"an endless easing line", TRIANGLE.substr(0, TRIANGLE.find("Vertex 0")) + "Easing: cubic-bezier(", "0",
         "line 7: a line longer than 1 MiB", static_cast<long long>(TRIANGLE.size()) + MIB},
        {"endless blanks in an easing line", TRIANGLE.substr(0, TRIANGLE.find("Vertex 0")) + "Easing: hold", " ",
         "line 7: a line longer than 1 MiB", static_cast<long long>(TRIANGLE.size()) + MIB},
        // Every line within its bound, but lines of 300 KB without end: the file bound.
        {"many long lines", ONE_BIG_OBJECT, "Vertex 0, x: " + std::string(300000, '0') + "1, y: 2\n",
         "the file is longer than 16 MiB", 16 * MIB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessSource source{c.prefix, c.repeated};
        Scene scene;
        LoadResult result = read_from(source, scene);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        EXPECT_EQ(scene.object_count, 0);
        EXPECT_LE(source.delivered, c.most_bytes_read + SLACK);
    }
}

// A good scene is read as far as its announced data and no further, whatever follows.
TEST(HostileFiles, AGoodSceneFollowedByAnythingIsReadOnlyAsFarAsItsData) {
    const std::string tails[] = {"garbage", std::string("\x00\xff", 2), " ", "\n", "7"};
    for (const std::string& tail : tails) {
        EndlessSource source{TRIANGLE, tail};
        Scene scene;
        LoadResult result = read_from(source, scene);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(scene.object_count, 1);
        EXPECT_EQ(scene.objects[0]->keyframes[0].points[2].y, 210.0f);
        EXPECT_LE(source.delivered, static_cast<long long>(TRIANGLE.size()) + MIB + SLACK);
        free_all(scene);
    }
}

// Easing lines that a bound does not stop: long, or with absurd numbers. Each is
// refused on its own line with a reason of bounded length that names what it saw.
TEST(HostileFiles, AbsurdEasingLinesAreRefusedWithAShortReason) {
    const std::string before = TRIANGLE.substr(0, TRIANGLE.find("Vertex 0"));
    const std::string after = TRIANGLE.substr(TRIANGLE.find("Vertex 0"));
    struct Case {
        const char* name;
        std::string line;
        const char* reason;
    };
    const Case cases[] = {
        {"a line of just under a megabyte", "Easing: " + std::string(MIB - 9, 'x'), "Easing: xxxxx"},
        {"a megabyte of digits", "Easing: cubic-bezier(0." + std::string(MIB - 40, '1') + ", 0, 1, 1)",
         "Easing: cubic-bezier(0.111"},
        {"a huge exponent", "Easing: cubic-bezier(0, 1e99999999999999999999, 1, 1)", "y1 is not a finite number"},
        {"a number of 400 digits", "Easing: cubic-bezier(0, 0, " + std::string(400, '9') + ", 1)",
         "is not linear, ease-in"},
        {"a huge number", "Easing: cubic-bezier(0, 0, 1, -" + std::string(200, '9') + "e200)", "y2 is not a finite number"},
        {"a missing parenthesis", "Easing: cubic-bezier(0, 0, 1, 1", "is not linear, ease-in"},
        {"a NUL in the name", std::string("Easing: ho\0ld", 13), "Easing: ho\\x00ld is not linear, ease-in"},
        {"terminal control sequences", "Easing: \x1b]0;owned\a\x1b[2J\x1b[31mhold", "Easing: \\x1b]0;owned\\x07"},
        {"a megabyte of control bytes", "Easing: " + std::string(MIB - 9, '\x1b'), "Easing: \\x1b\\x1b"},
        {"a line with every byte", [] {
             std::string line = "Easing: cubic-bezier(";
             for (int c = 1; c < 256; ++c)
                 if (c != '\n') line += static_cast<char>(c);
             return line;
         }(),
         "Easing: cubic-bezier(\\x01\\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = before + c.line + "\n" + after;
        EndlessSource source{text, " ", static_cast<long long>(text.size())};
        Scene scene;
        LoadResult result = read_from(source, scene);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.line, 7);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        EXPECT_LT(result.reason.size(), 200u) << result.reason.substr(0, 200);
        for (char c : result.reason)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(static_cast<unsigned char>(c)) << " in the reason";
        EXPECT_EQ(scene.object_count, 0);
    }
}

// The bounds sit exactly where they are documented: a line of 1 MiB (its line feed
// not counted) and a run of 1 MiB of white space (here blank lines) still load; one
// byte more does not.
TEST(HostileFiles, BoundsAreExact) {
    const std::string label = "Object Number: ";
    const std::string after_object_line = TRIANGLE.substr(TRIANGLE.find("Color:"));
    const std::string longest_line = label + std::string(MIB - label.size(), '9');
    const std::string first_line = "Number of Objects: 1";
    const std::string before_vertices = TRIANGLE.substr(0, TRIANGLE.find("Vertex 0"));
    const std::string vertices = TRIANGLE.substr(TRIANGLE.find("Vertex 0"));
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // nullptr: it loads
    };
    const Case cases[] = {
        {"an object-number line of 1 MiB", first_line + "\n" + longest_line + "\n" + after_object_line, nullptr},
        {"one byte longer", first_line + "\n" + longest_line + "9\n" + after_object_line,
         "line 2: a line longer than 1 MiB"},
        {"1 MiB of blank lines", first_line + std::string(MIB, '\n') + "Object Number: 0\n" + after_object_line,
         nullptr},
        {"one line feed more",
         first_line + std::string(MIB + 1, '\n') + "Object Number: 0\n" + after_object_line,
         "more than 1 MiB of white space"},
        // The easing line has the same bound: a hold padded with blanks to 1 MiB.
        {"an easing line of 1 MiB", before_vertices + "Easing: hold" + std::string(MIB - 12, ' ') + "\n" + vertices,
         nullptr},
        {"an easing line one byte longer",
         before_vertices + "Easing: hold" + std::string(MIB - 11, ' ') + "\n" + vertices,
         "line 7: a line longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessSource source{c.text, " ", static_cast<long long>(c.text.size())};
        Scene scene;
        LoadResult result = read_from(source, scene);
        EXPECT_EQ(result.ok, c.refusal == nullptr) << result.reason;
        if (c.refusal != nullptr) {
            EXPECT_NE(result.reason.find(c.refusal), std::string::npos) << result.reason;
        } else if (result.ok) {
            EXPECT_EQ(scene.objects[0]->keyframes[0].points[2].y, 210.0f);
        }
        free_all(scene);
    }
}
