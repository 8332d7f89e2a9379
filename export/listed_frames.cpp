// SPDX-License-Identifier: GPL-3.0-or-later
// Reading rendered frames back: the list file of a range and the PPM files it names.
#include "export/listed_frames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

bool is_ppm_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string system_reason(int error) { return std::strerror(error != 0 ? error : EIO); }

std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

struct PpmHeader {
    int width = 0, height = 0, max_value = 0;
    size_t size = 0;  // bytes before the raster
};

// Reads a PPM header through `next` (the next byte, or -1 at the end), up to the one
// white-space byte before the raster. Header numbers have at most 5 digits (frames
// are far smaller than 100000 pixels a side), and the whole header at most
// PPM_MAX_HEADER bytes, so a comment that never ends is not read for ever.
template <class Next>
Outcome read_ppm_header(Next next, PpmHeader& header) {
    size_t count = 0;
    bool too_long = false;
    const auto advance = [&]() -> int {
        if (count == PPM_MAX_HEADER) {
            too_long = true;
            return -1;
        }
        const int c = next();
        if (c >= 0) ++count;
        return c;
    };
    const auto damaged = [&]() {
        return Outcome::failure(too_long ? "PPM header longer than " + std::to_string(PPM_MAX_HEADER) + " bytes"
                                         : "damaged PPM header");
    };
    if (advance() != 'P' || advance() != '6') return Outcome::failure("not a binary PPM image (no P6 at its start)");
    int c = advance();
    for (int* field : {&header.width, &header.height, &header.max_value}) {
        // White space and '#' comments (to the end of their line) come between fields.
        while (c >= 0 && (is_ppm_space(c) || c == '#')) {
            if (c == '#')
                while (c >= 0 && c != '\n') c = advance();
            else
                c = advance();
        }
        int digits = 0;
        *field = 0;
        for (; c >= '0' && c <= '9'; c = advance()) {
            if (++digits > 5) return damaged();
            *field = *field * 10 + (c - '0');
        }
        if (digits == 0) return damaged();
    }
    if (header.width == 0 || header.height == 0)
        return Outcome::failure("empty image (" + std::to_string(header.width) + "x" + std::to_string(header.height) +
                                ")");
    if (header.max_value != 255)
        return Outcome::failure("maximum value " + std::to_string(header.max_value) + ", not 255");
    // Exactly one white-space byte separates the header from the raster.
    if (c < 0 || !is_ppm_space(c)) return damaged();
    header.size = count;
    return Outcome::success();
}

size_t raster_size(const PpmHeader& header) {
    return 3 * static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
}

std::string raster_reason(const std::string& found, const PpmHeader& header) {
    return "raster of " + found + " bytes, not the " + std::to_string(raster_size(header)) + " of a " +
           std::to_string(header.width) + "x" + std::to_string(header.height) + " image";
}

// What `list` allows of a frame, from its header alone: the format's side, tweenly's
// pixel cap, and the size of the first frame. "" when allowed.
std::string header_refusal(const ListedFrames& list, size_t index, const PpmHeader& header) {
    const std::string frame = "frame " + std::to_string(index + 1) + " is ";
    const int side = list.limits.max_side;
    const std::string limit = std::string("; ") + list.limits.format + " holds at most " + std::to_string(side);
    if (side > 0 && header.width > side) return frame + std::to_string(header.width) + " pixels wide" + limit;
    if (side > 0 && header.height > side) return frame + std::to_string(header.height) + " pixels tall" + limit;
    const std::string size = std::to_string(header.width) + "x" + std::to_string(header.height);
    if (static_cast<long>(header.width) * header.height > FRAME_MAX_PIXELS)
        return frame + size + " pixels; tweenly exports frames of at most " + std::to_string(FRAME_MAX_PIXELS) +
               " pixels";
    if (list.width != 0 && (header.width != list.width || header.height != list.height))
        return size + ", but the first frame is " + std::to_string(list.width) + "x" + std::to_string(list.height);
    return "";
}

// The raster of a frame whose header `in` is past: exactly its size, then the end.
// A regular file's size is known before anything is read; any other file (a pipe, a
// device) is read in steps, so one holding less than it declares never costs the
// whole size, and nothing is read past the first byte too many.
Outcome read_raster(std::FILE* in, const PpmHeader& header, std::vector<uint8_t>& rgb) {
    const size_t raster = raster_size(header);
    struct stat status;
    const bool regular = fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode);
    if (regular) {
        const auto size = static_cast<unsigned long long>(std::max<off_t>(status.st_size, 0));
        const unsigned long long rest = size > header.size ? size - header.size : 0;
        if (rest != raster) return Outcome::failure(raster_reason(std::to_string(rest), header));
    }
    constexpr size_t FIRST_STEP = size_t{1} << 20;
    rgb.resize(regular ? raster : std::min(raster, FIRST_STEP));
    size_t have = 0;
    while (have < raster) {
        if (have == rgb.size()) rgb.resize(std::min(raster, 2 * have));
        const size_t wanted = rgb.size() - have;
        const size_t got = std::fread(rgb.data() + have, 1, wanted, in);
        have += got;
        if (got < wanted) break;
    }
    const bool more = have == raster && std::getc(in) != EOF;
    if (std::ferror(in)) return Outcome::failure(system_reason(errno));
    if (have < raster) return Outcome::failure(raster_reason(std::to_string(have), header));
    if (more) return Outcome::failure(raster_reason("more than " + std::to_string(raster), header));
    return Outcome::success();
}

// Ends line `number` of the list: a name, joined to the list's directory unless it is
// absolute.
Outcome add_list_line(std::string& line, size_t number, const std::string& list_path, const std::string& directory,
                      ListedFrames& list) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return Outcome::failure(list_path + ": line " + std::to_string(number) + " is blank");
    if (list.paths.size() == FRAME_LIST_MAX_FRAMES)
        return Outcome::failure(list_path + ": names more than " + std::to_string(FRAME_LIST_MAX_FRAMES) +
                                " frames, the most an export takes");
    list.paths.push_back(line[0] == '/' ? line : directory + line);
    line.clear();
    return Outcome::success();
}

// The names in the list file, read byte by byte so that a file without end (a device,
// a pipe) is refused as soon as it passes a limit.
Outcome read_list_names(const std::string& list_path, ListedFrames& list) {
    std::FILE* in = std::fopen(list_path.c_str(), "rb");
    if (in == nullptr) return Outcome::failure(list_path + ": " + system_reason(errno));
    const FileCloser closer{in};
    const std::string directory = directory_of(list_path);
    std::string line;
    size_t number = 1, total = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (++total > FRAME_LIST_MAX_BYTES)
            return Outcome::failure(list_path + ": longer than " + std::to_string(FRAME_LIST_MAX_BYTES) +
                                    " bytes, the most a list file may hold");
        if (c == '\n') {
            const Outcome added = add_list_line(line, number++, list_path, directory, list);
            if (!added.ok) return added;
            continue;
        }
        // No file name holds one: a binary file, not a list.
        if (c == '\0')
            return Outcome::failure(list_path + ": line " + std::to_string(number) +
                                    " holds a zero byte; a list file names one frame file per line");
        if (line.size() == FRAME_LIST_MAX_LINE)
            return Outcome::failure(list_path + ": line " + std::to_string(number) + " is longer than " +
                                    std::to_string(FRAME_LIST_MAX_LINE) + " bytes");
        line += static_cast<char>(c);
    }
    if (std::ferror(in)) return Outcome::failure(list_path + ": " + system_reason(errno));
    if (!line.empty()) {
        const Outcome added = add_list_line(line, number, list_path, directory, list);
        if (!added.ok) return added;
    }
    if (list.paths.empty()) return Outcome::failure(list_path + ": the list names no frames");
    return Outcome::success();
}

}  // namespace

Outcome decode_ppm(const std::string& bytes, RgbFrame& frame) {
    size_t at = 0;
    const auto next = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; };
    PpmHeader header;
    const Outcome header_read = read_ppm_header(next, header);
    if (!header_read) return header_read;
    const size_t rest = bytes.size() - header.size;
    if (rest != raster_size(header)) return Outcome::failure(raster_reason(std::to_string(rest), header));
    frame.width = header.width;
    frame.height = header.height;
    frame.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header.size), bytes.end());
    return Outcome::success();
}

Outcome read_frame(const ListedFrames& list, size_t index, RgbFrame& frame) {
    const std::string& path = list.paths[index];
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return Outcome::failure(path + ": " + system_reason(errno));
    const FileCloser closer{in};
    PpmHeader header;
    const Outcome header_read = read_ppm_header([in] { return std::getc(in); }, header);
    if (std::ferror(in)) return Outcome::failure(path + ": " + system_reason(errno));
    if (!header_read) return Outcome::failure(path + ": " + header_read.reason);
    const std::string refusal = header_refusal(list, index, header);
    if (!refusal.empty()) return Outcome::failure(path + ": " + refusal);
    const Outcome raster_read = read_raster(in, header, frame.rgb);
    if (!raster_read) return Outcome::failure(path + ": " + raster_read.reason);
    frame.width = header.width;
    frame.height = header.height;
    return Outcome::success();
}

Outcome read_frame_list(const std::string& list_path, const FrameLimits& limits, ListedFrames& list) {
    list = ListedFrames();
    list.limits = limits;
    Outcome result = read_list_names(list_path, list);
    if (!result.ok) return result;
    RgbFrame frame;
    for (size_t index = 0; index < list.paths.size(); ++index) {
        result = read_frame(list, index, frame);
        if (!result.ok) return result;
        if (index == 0) {
            list.width = frame.width;
            list.height = frame.height;
        }
    }
    return result;
}
