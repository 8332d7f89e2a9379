// SPDX-License-Identifier: GPL-3.0-or-later
// PPM images and the names of frame and list files.
#include "files/image_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "file_test_support.h"
#include "tests/reference/reference_renderer.h"

namespace {

// The header is 30 bytes long: 3 for "P6", 15 for the comment line, 8 for "600 400" and 4 for
// "255", line feeds included. With 3 bytes for each of the 600 x 400 pixels a file comes to 30 +
// 720000 = 720030 bytes, and the tests below find the raster at offset 30.
const std::string PPM_HEADER = "P6\n# Comment Line\n600 400\n255\n";

// `image` only points into `pixels`, so `pixels` must be declared first and must not reallocate
// afterwards. A copy of this struct would still point at the pixels of the one it was copied from.
struct TestImage {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(IMAGE_PIXELS, 0);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
};

// The cast keeps bytes from 0x80 up positive where char is signed: 0xFF reads as 255, not as a
// huge unsigned number. An index past the end throws instead of reading stray memory.
unsigned byte_at(const std::string& bytes, size_t index) {
    return static_cast<unsigned char>(bytes.at(index));
}

TEST(PpmEncoding, BlackImageIsTheHeaderAndZeroBytes) {
    TestImage black;
    const std::string bytes = encode_ppm(black.image);
    ASSERT_EQ(static_cast<long>(bytes.size()), PPM_FILE_SIZE);
    EXPECT_EQ(bytes.size(), 720030u);
    EXPECT_EQ(bytes.substr(0, 30), PPM_HEADER);
    EXPECT_EQ(bytes.find_first_not_of('\0', 30), std::string::npos);
}

// A range encodes every frame into one buffer: each encoding is whole, whatever
// the buffer held (a frame of another size, another frame of the same size).
TEST(PpmEncoding, AReusedBufferHoldsExactlyTheNewFrame) {
    TestImage a, b;
    // Assigning as many pixels as the vector already holds keeps its storage, so the pointer in
    // `a.image` stays valid.
    a.pixels.assign(IMAGE_PIXELS, pack_pixel(200, 100, 50));
    b.pixels[7] = pack_pixel(1, 2, 3);
    std::vector<uint32_t> small_pixels(6, pack_pixel(9, 9, 9));
    const FrameImage small{3, 2, small_pixels.data()};
    std::string buffer = "left over from something else";
    // The order makes the buffer go from unrelated text to a full frame, to another of equal size,
    // down to 3 x 2, up again, then to the same frame twice. Bytes left from a longer frame, or
    // pixels kept from the one before, would show as a difference from the fresh encoding.
    const std::vector<const FrameImage*> frames = {&a.image, &b.image, &small, &a.image, &a.image, &b.image};
    for (const FrameImage* image : frames) {
        encode_ppm(*image, buffer);
        EXPECT_EQ(buffer, encode_ppm(*image)) << image->width << " x " << image->height;
    }
}

TEST(PpmEncoding, PixelsAreRedGreenBlueInMemoryOrder) {
    TestImage test;
    // Red is the lowest byte of a pixel, then green, then blue: 0x00FF8040 gives 0x40, 0x80, 0xFF.
    // The next pixel differs only in its top byte and must encode to the same three bytes.
    test.pixels[0] = 0x00FF8040;                                  // top-left
    test.pixels[1] = 0xFFFF8040;                                  // bits 24-31 set
    // Colour values equal to line feed and carriage return must come out as plain bytes, with no
    // line-end translation.
    test.pixels[IMAGE_WIDTH - 1] = pack_pixel(10, 13, 26);        // end of row 0: line feed, CR
    test.pixels[IMAGE_WIDTH] = pack_pixel(1, 2, 3);               // leftmost of row 1
    test.pixels[IMAGE_PIXELS - 1] = pack_pixel(250, 251, 252);    // bottom-right
    const std::string bytes = encode_ppm(test.image);
    ASSERT_EQ(bytes.size(), 720030u);
    struct Expectation {
        size_t raster_byte;
        unsigned red, green, blue;
    };
    // Offsets count from the start of the raster. Row 0 ends with the pixel at 3 * 599 = 1797, so
    // row 1 starts at 1800 with no padding between rows.
    const Expectation expected[] = {
        {0, 0x40, 0x80, 0xFF},
        {3, 0x40, 0x80, 0xFF},
        {3 * (IMAGE_WIDTH - 1), 10, 13, 26},
        {1800, 1, 2, 3},
        {3 * (IMAGE_PIXELS - 1), 250, 251, 252},
    };
    for (const Expectation& e : expected) {
        const size_t at = 30 + e.raster_byte;
        EXPECT_EQ(byte_at(bytes, at), e.red) << "raster byte " << e.raster_byte;
        EXPECT_EQ(byte_at(bytes, at + 1), e.green) << "raster byte " << e.raster_byte;
        EXPECT_EQ(byte_at(bytes, at + 2), e.blue) << "raster byte " << e.raster_byte;
    }
    EXPECT_EQ(byte_at(bytes, 30 + 6), 0u) << "the third pixel is black";
}

TEST(WritePpm, WritesTheEncodedBytesAndReplacesAnOldFile) {
    TempDirectory dir;
    TestImage test;
    test.pixels[1234] = pack_pixel(7, 8, 9);
    const std::string path = dir / "frame.ppm";
    write_file(path, "old");
    Outcome written = write_ppm(path.c_str(), test.image);
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_EQ(read_file(path), encode_ppm(test.image));
    EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"frame.ppm"});
}

// Every pixel a different pattern, every byte value in every channel (the top byte
// too): the file is the one that writing the pixels byte by byte gives.
TEST(WritePpm, SameFileAsWritingEveryByteInTurn) {
    TempDirectory dir;
    TestImage test;
    // A fixed seed gives the same image on each run. The arithmetic wraps at 32 bits, and with an
    // odd increment and a multiplier one above a multiple of 4 no value repeats within 2^32 steps,
    // far more than the pixels here.
    uint32_t state = 12345;
    for (uint32_t& pixel : test.pixels) {
        state = state * 1664525u + 1013904223u;
        pixel = state;
    }
    const std::string fast = dir / "fast.ppm", slow = dir / "slow.ppm";
    ASSERT_TRUE(write_ppm(fast.c_str(), test.image).ok);
    reference::write_ppm(slow.c_str(), test.image);
    const std::string bytes = read_file(fast);
    EXPECT_EQ(bytes.size(), 720030u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(bytes == read_file(slow));
}

TEST(WritePpm, FailedWriteLeavesTheOldFileByteIdentical) {
    TempDirectory dir;
    TestImage test;
    const std::string old_content = "an older frame";
    write_file(dir / "old.ppm", old_content);
    std::filesystem::create_directory(dir / "folder.ppm");
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        bool limit_file_size;
    };
    const Case cases[] = {
        {"target is a directory", dir / "folder.ppm", "Is a directory", false},
        {"directory missing", dir / "missing/frame.ppm", "No such file or directory", false},
        {"write error part-way", dir / "old.ppm", "File too large", true},
    };
    // Taken once the old file and the folder exist, so any extra name found after a case was left
    // behind by the failed write.
    const std::set<std::string> files_before = files_in(dir.path());
    for (const Case& c : cases) {
        Outcome written;
        if (c.limit_file_size) {
            // 100000 bytes hold the header and part of the raster but not all 720030, so the write
            // starts and then fails. The limit ends with this block, before the checks below run.
            FileSizeLimit limit(100000);
            written = write_ppm(c.path.c_str(), test.image);
        } else {
            written = write_ppm(c.path.c_str(), test.image);
        }
        EXPECT_FALSE(written.ok) << c.name;
        EXPECT_EQ(written.reason, c.reason) << c.name;
        EXPECT_EQ(files_in(dir.path()), files_before) << c.name << ": a temporary file is left";
        EXPECT_EQ(read_file(dir / "old.ppm"), old_content) << c.name;
    }
}

// A symbolic link in the target's place is followed: the file it points to gets the
// frame and the link stays, as a shell's ">" would do.
TEST(WritePpm, WritesThroughASymbolicLink) {
    TempDirectory dir;
    TestImage test;
    write_file(dir / "elsewhere", "old frame");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "frame.ppm");
    Outcome written = write_ppm((dir / "frame.ppm").c_str(), test.image);
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "frame.ppm"));
    EXPECT_EQ(read_file(dir / "elsewhere"), encode_ppm(test.image));
    std::set<std::string> names;  // by name: files_in would see the link as its target
    // The entry's own name is taken without resolving the link, so the link and its target count
    // as two names.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"elsewhere", "frame.ppm"}));
}

// A name near the file system's 255-byte limit leaves no room for a temporary
// suffix; the write still succeeds, through a shorter temporary name.
TEST(WritePpm, WritesATargetWhoseNameIsNearTheLimit) {
    TempDirectory dir;
    TestImage test;
    // 250 + 4 = 254 bytes, which leaves room for a single byte more.
    const std::string name = std::string(250, 'x') + ".ppm";
    Outcome written = write_ppm((dir / name).c_str(), test.image);
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_EQ(files_in(dir.path()), std::set<std::string>{name});
    EXPECT_EQ(read_file(dir / name).size(), 720030u);
}

TEST(FileNames, StripDirectoryKeepsTheTextAfterTheLastSlash) {
    // Only "/" separates directories: a backslash or a drive prefix stays part of the name, and a
    // path ending in "/" gives an empty name.
    const std::pair<std::string, std::string> cases[] = {
        {"renders/walk", "walk"}, {"walk", "walk"},         {"a/b/", ""},
        {"/abs/path/x", "x"},     {"renders\\walk", "renders\\walk"}, {"C:walk", "C:walk"},
        {"", ""},                 {"./walk.obs", "walk.obs"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(strip_directory(path), expected) << path;
}

// The directory part of a label is kept, and the frame number is written without padding, its sign
// included. An empty label still gives a name.
TEST(FileNames, FramesListsAndSingleFramesFromTheLabel) {
    EXPECT_EQ(frame_file_name("walk", 1), "walk.1.ppm");
    EXPECT_EQ(frame_file_name("renders/walk", 12), "renders/walk.12.ppm");
    EXPECT_EQ(frame_file_name("walk", -3), "walk.-3.ppm");
    EXPECT_EQ(frame_file_name("walk", 2147483647), "walk.2147483647.ppm");
    EXPECT_EQ(frame_file_name("", 0), ".0.ppm");
    EXPECT_EQ(single_frame_file_name("out/walk"), "out/walk.ppm");
    EXPECT_EQ(list_file_name("out/walk"), "out/walk.list");
    // A label of 5000 characters must come through whole, not cut to some fixed length. Only the
    // names are built here; no file is created.
    const std::string long_label(5000, 'x');
    EXPECT_EQ(list_file_name(long_label), long_label + ".list");
    EXPECT_EQ(frame_file_name(long_label, 100), long_label + ".100.ppm");
}

}  // namespace
