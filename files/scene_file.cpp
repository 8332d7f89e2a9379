// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file: writing it line by line, and reading it back with a small
// scanf-style matcher of our own.
//
//   [reading]  SceneInput: characters with one of look-ahead and the line count
//   [matching] match(): the pattern directives " ", literal, %d, %g, %[^\n]
//   [parsing]  read_scene(): the file's nesting, checked against the limits
//   [entry]    write_scene, save_scene, read_scene, load_scene
//
// Reading follows scanf's rules, so any file that scanf would read line by line
// with these patterns reads the same here, with three differences: nothing is ever
// held in memory beyond one block of 4 KiB (an endless line is skipped block by
// block), a file that breaks the format or the limits is refused as a whole
// instead of half-read, and reading stops at bounds on the length of a line, of a
// run of white space and of the whole file (see MAX_LINE_BYTES).
#include "files/scene_file.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files/atomic_file.h"
#include "files/c_text.h"

namespace {

// ---- [reading] -----------------------------------------------------------------

// What a scene file may make the reader read. The largest scene (10 objects of 10
// keys of 100 vertices) is written in about 450 KB; these bounds leave hand-made
// files plenty of room for extra blanks, blank lines and long numbers, and make a
// hostile file (a gigabyte of blanks, an endless line, binary garbage) cheap: it is
// refused as soon as a bound is crossed, with nothing read beyond the block at hand
// and nothing held but that block. A good scene followed by any amount of trailing
// text is read only as far as its announced data (and the rest of that block).
constexpr long MAX_LINE_BYTES = 1L << 20;    // one line, its line feed not counted
constexpr long MAX_BLANK_RUN = 1L << 20;     // white space in a row, line feeds included
constexpr long MAX_FILE_BYTES = 16L << 20;   // the whole file, as far as it is read

struct SceneInput {
    std::FILE* stream;
    int line = 1;  // 1-based line of the next character
    int read_error = 0;
    long consumed = 0;
    long line_length = 0;
    long blank_run = 0;
    const char* over_limit = nullptr;  // the bound crossed; reading has stopped
    // Characters read from the stream and not yet taken: next..end of `block`.
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    unsigned char block[4096];

    explicit SceneInput(std::FILE* from) : stream(from) {}

    // The next character; EOF at the end, on a read error and once a bound is crossed.
    int peek() {
        if (next != end) return *next;  // only while no bound is crossed
        return refill();
    }

    int refill() {
        if (over_limit != nullptr || read_error != 0) return EOF;
        const std::size_t count = std::fread(block, 1, sizeof block, stream);  // the stream is this reader's alone
        if (count == 0) {
            if (std::ferror(stream)) read_error = errno != 0 ? errno : EIO;
            return EOF;
        }
        next = block;
        end = block + count;
        return *next;
    }

    void advance() {
        const int c = peek();
        if (c == EOF) return;
        ++next;
        ++consumed;
        if (c == '\n') {
            if (line < INT_MAX) ++line;
            line_length = 0;
        } else {
            ++line_length;
        }
        blank_run = is_space(c) ? blank_run + 1 : 0;
        if (blank_run > MAX_BLANK_RUN) stop("more than 1 MiB of white space in a row");
        else if (line_length > MAX_LINE_BYTES) stop("a line longer than 1 MiB");
        else if (consumed > MAX_FILE_BYTES) stop("the file is longer than 16 MiB");
    }

    // Takes the character peek() returned, known to be neither white space nor EOF.
    void take_ordinary() {
        ++next;
        blank_run = 0;
        if (++line_length > MAX_LINE_BYTES) stop("a line longer than 1 MiB");
        else if (++consumed > MAX_FILE_BYTES) stop("the file is longer than 16 MiB");
    }

    void stop(const char* bound) {
        over_limit = bound;
        next = end;
    }
};

void skip_space(SceneInput& in) {
    while (is_space(in.peek())) in.advance();
}

// ---- [matching] ----------------------------------------------------------------

// Where a converted number goes, and what it may be. An integer outside low..high
// is refused with `what` in the reason; a coordinate must be finite and below
// 1e7 in magnitude as a save would write it (see within_coordinate_limit).
struct Field {
    int* integer = nullptr;
    float* coordinate = nullptr;
    int low = INT_MIN;
    int high = INT_MAX;
    const char* what = nullptr;
};

Field any_integer(int* target) {
    Field field;
    field.integer = target;
    return field;
}

Field integer_within(int* target, int low, int high, const char* what) {
    Field field;
    field.integer = target;
    field.low = low;
    field.high = high;
    field.what = what;
    return field;
}

Field coordinate(float* target) {
    Field field;
    field.coordinate = target;
    return field;
}

constexpr double COORDINATE_LIMIT = 1e7;

// The limit applies to the coordinate as the file would hold it after a save: "%g"
// keeps six significant digits, so 9999995 and above are written as 1e+07. Judging
// the written form keeps every accepted scene loadable again after it is saved.
bool within_coordinate_limit(float value) {
    if (!std::isfinite(value)) return false;
    // Six significant digits move a value by at most 5 in this range: anything below
    // 9999990 is written below 1e7, anything from 1e7 up at or above it.
    const float magnitude = std::fabs(value);
    if (magnitude < 9999990.0f) return true;
    if (magnitude >= 1e7f) return false;
    char written[64];
    std::snprintf(written, sizeof written, "%g", static_cast<double>(value));
    return std::fabs(std::strtod(written, nullptr)) < COORDINATE_LIMIT;
}

enum class MatchOutcome { matched, mismatch, end_of_file, read_error, refused_value, too_long };

struct MatchFailure {
    MatchOutcome outcome = MatchOutcome::matched;
    int line = 0;
    std::string detail;  // for refused values
};

// The first character that stopped a directive: the end of the file, a read
// error, a crossed bound, or a character that does not fit.
MatchOutcome stopped_at(SceneInput& in) {
    if (in.over_limit != nullptr) return MatchOutcome::too_long;
    if (in.peek() != EOF) return MatchOutcome::mismatch;
    return in.read_error != 0 ? MatchOutcome::read_error : MatchOutcome::end_of_file;
}

// %d: white space, an optional sign, at least one digit. A value that does not fit
// an int is refused (scanf's result would be undefined).
MatchOutcome read_integer(SceneInput& in, long long& value, bool& fits) {
    skip_space(in);
    bool negative = false;
    int c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.take_ordinary();
        c = in.peek();
    }
    if (!is_digit(c)) return stopped_at(in);
    long long magnitude = 0;
    for (; is_digit(c); c = in.peek()) {
        // Saturates just past the int range; the digits are still consumed.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (c - '0');
        in.take_ordinary();
    }
    value = negative ? -magnitude : magnitude;
    fits = value >= INT_MIN && value <= INT_MAX;
    return MatchOutcome::matched;
}

// A saturating step for decimal exponents, which an absurd file can push far.
void add_to_exponent(long long& exponent, long long step) {
    constexpr long long LIMIT = 1000000000000LL;
    if ((step > 0 && exponent < LIMIT) || (step < 0 && exponent > -LIMIT)) exponent += step;
}

// %g: white space, then an optional sign, digits with an optional decimal point
// (at least one digit), and an optional exponent ('e' or 'E', optional sign, at
// least one digit). The number is rewritten as sign, "0.", its significant digits
// and a decimal exponent, and converted with strtof, so it rounds exactly as scanf
// into a float would. Only the first MAX_SIGNIFICANT digits are kept, followed by a
// '1' when any dropped digit is not zero: no float rounding boundary has that many
// significant digits, so the rounding cannot change, and memory stays bounded.
MatchOutcome read_coordinate(SceneInput& in, float& value) {
    constexpr std::size_t MAX_SIGNIFICANT = 200;
    skip_space(in);
    // The rewritten number: sign, "0.", the digits kept, '1', "e", the exponent.
    char token[MAX_SIGNIFICANT + 32];
    std::size_t length = 0;
    int c = in.peek();
    if (c == '+' || c == '-') {
        if (c == '-') token[length++] = '-';
        in.take_ordinary();
        c = in.peek();
    }
    char significant[MAX_SIGNIFICANT];
    std::size_t significant_count = 0;
    bool dropped_nonzero = false;
    long long exponent = 0;  // the value is 0.<significant> x 10^exponent
    bool any_digit = false;
    auto take_digit = [&](int digit) {
        if (significant_count < MAX_SIGNIFICANT) significant[significant_count++] = static_cast<char>(digit);
        else if (digit != '0') dropped_nonzero = true;
    };
    for (; is_digit(c); c = in.peek()) {
        any_digit = true;
        if (!(significant_count == 0 && c == '0')) {
            take_digit(c);
            add_to_exponent(exponent, 1);
        }
        in.take_ordinary();
    }
    if (c == '.') {
        in.take_ordinary();
        for (c = in.peek(); is_digit(c); c = in.peek()) {
            any_digit = true;
            if (significant_count == 0 && c == '0') add_to_exponent(exponent, -1);
            else take_digit(c);
            in.take_ordinary();
        }
    }
    if (!any_digit) return stopped_at(in);
    if (c == 'e' || c == 'E') {
        in.take_ordinary();
        bool negative = false;
        c = in.peek();
        if (c == '+' || c == '-') {
            negative = c == '-';
            in.take_ordinary();
            c = in.peek();
        }
        if (!is_digit(c)) return stopped_at(in);
        long long written = 0;
        for (; is_digit(c); c = in.peek()) {
            if (written < 1000000000LL) written = written * 10 + (c - '0');
            in.take_ordinary();
        }
        add_to_exponent(exponent, negative ? -written : written);
    }
    // Up to 7 digits and a power of ten up to 10^10 are exact floats, and one float
    // multiplication or division rounds as strtof does: the usual coordinate needs
    // no text at all.
    const long long power = exponent - static_cast<long long>(significant_count);
    if (significant_count > 0 && significant_count <= 7 && !dropped_nonzero && power >= -10 && power <= 10) {
        int32_t digits = 0;
        for (std::size_t i = 0; i < significant_count; ++i) digits = digits * 10 + (significant[i] - '0');
        static const float POWERS_OF_TEN[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const float magnitude = power >= 0 ? static_cast<float>(digits) * POWERS_OF_TEN[power]
                                           : static_cast<float>(digits) / POWERS_OF_TEN[-power];
        value = length > 0 ? -magnitude : magnitude;  // token holds the sign only
        return MatchOutcome::matched;
    }
    if (significant_count == 0) {
        token[length++] = '0';
    } else {
        // Far beyond the float range either way: strtof gives 0 or infinity.
        if (exponent > 100000) exponent = 100000;
        if (exponent < -100000) exponent = -100000;
        token[length++] = '0';
        token[length++] = '.';
        std::memcpy(token + length, significant, significant_count);
        length += significant_count;
        if (dropped_nonzero) token[length++] = '1';
        length += static_cast<std::size_t>(
            std::snprintf(token + length, sizeof token - length, "e%lld", exponent));
    }
    token[length] = '\0';
    value = std::strtof(token, nullptr);
    return MatchOutcome::matched;
}

// "%[^\n]": at least one character, everything up to the next line feed, discarded.
MatchOutcome skip_to_line_feed(SceneInput& in) {
    if (in.peek() == EOF || in.peek() == '\n') return stopped_at(in);
    while (in.peek() != EOF && in.peek() != '\n') in.advance();
    return MatchOutcome::matched;
}

std::string describe_coordinate(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Matches one pattern, filling `fields` in order of the pattern's conversions.
// A blank or line feed in the pattern matches any run of white space, including
// none; any other character must come next in the file exactly.
bool match(SceneInput& in, const char* pattern, std::initializer_list<Field> fields,
           MatchFailure& failure) {
    const Field* field = fields.begin();
    auto fail = [&](MatchOutcome outcome, int line, std::string detail = std::string()) {
        failure.outcome = outcome;
        failure.line = line;
        failure.detail = std::move(detail);
        return false;
    };
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            if (is_space(*p)) {
                skip_space(in);
            } else {
                if (in.peek() != static_cast<unsigned char>(*p)) return fail(stopped_at(in), in.line);
                in.take_ordinary();
            }
        } else if (p[1] == '[') {
            assert(std::strncmp(p, "%[^\n]", 5) == 0 && "the only scan set is %[^\\n]");
            p += 4;
            MatchOutcome outcome = skip_to_line_feed(in);
            if (outcome != MatchOutcome::matched) return fail(outcome, in.line);
            if (in.over_limit) return fail(MatchOutcome::too_long, in.line);
        } else if (p[1] == 'd') {
            ++p;
            assert(field != fields.end() && field->integer != nullptr && "%d needs an integer field");
            long long value = 0;
            bool fits = false;
            MatchOutcome outcome = read_integer(in, value, fits);
            const int line = in.line;
            if (outcome != MatchOutcome::matched) return fail(outcome, line);
            if (in.over_limit) return fail(MatchOutcome::too_long, line);  // cut short by a bound
            if (!fits) return fail(MatchOutcome::refused_value, line, "a number does not fit an int");
            if (value < field->low || value > field->high)
                return fail(MatchOutcome::refused_value, line,
                            std::string(field->what) + " " + std::to_string(value) + " is outside " +
                                std::to_string(field->low) + ".." + std::to_string(field->high));
            *field->integer = static_cast<int>(value);
            ++field;
        } else if (p[1] == 'g') {
            ++p;
            assert(field != fields.end() && field->coordinate != nullptr && "%g needs a coordinate field");
            float value = 0.0f;
            MatchOutcome outcome = read_coordinate(in, value);
            const int line = in.line;
            if (outcome != MatchOutcome::matched) return fail(outcome, line);
            if (in.over_limit) return fail(MatchOutcome::too_long, line);  // cut short by a bound
            if (!within_coordinate_limit(value))
                return fail(MatchOutcome::refused_value, line,
                            "coordinate " + describe_coordinate(value) +
                                " is not a finite number below 1e7 in magnitude (six digits)");
            *field->coordinate = value;
            ++field;
        } else {
            assert(false && "a directive the matcher does not know");
        }
    }
    assert(field == fields.end() && "more fields than conversions");
    return true;
}

// ---- [parsing] -----------------------------------------------------------------

// The pattern as a reader would name it: without its final line feed.
std::string shown_pattern(const char* pattern) {
    std::string text(pattern);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

LoadResult refusal(const MatchFailure& failure, const char* pattern, const SceneInput& in) {
    const int read_error = in.read_error;
    LoadResult result;
    result.line = failure.line;
    std::string why;
    switch (failure.outcome) {
    case MatchOutcome::mismatch: why = "does not match \"" + shown_pattern(pattern) + "\""; break;
    case MatchOutcome::end_of_file: why = "the file ends before its announced data"; break;
    case MatchOutcome::read_error: why = std::strerror(read_error); break;
    case MatchOutcome::refused_value: why = failure.detail; break;
    case MatchOutcome::too_long: why = in.over_limit; break;
    case MatchOutcome::matched: break;
    }
    result.reason = "line " + std::to_string(failure.line) + ": " + why;
    return result;
}

const char* const OBJECT_COUNT_LINE = "Number of Objects: %d\n";
const char* const OBJECT_NUMBER_LINE = "Object Number: %d\n";
const char* const OBJECT_NUMBER_SKIP = "%[^\n]\n";
const char* const COLOR_LINE = "Color: r: %d, g: %d, b: %d\n";
const char* const VERTEX_COUNT_LINE = "Number of Vertices: %d\n";
const char* const KEYFRAME_COUNT_LINE = "Number of Keyframes: %d\n";
const char* const KEYFRAME_LINE = "Keyframe for Frame %d\n";
const char* const VERTEX_LINE = "Vertex %d, x: %g, y: %g\n";
const char* const EASING_WORD = "Easing:";

// ---- [easing] ------------------------------------------------------------------

// The optional line after a key's "Keyframe for Frame %d": "Easing: " and one of
// the names, or cubic-bezier(x1, y1, x2, y2). Within the line only blanks and tabs
// separate its parts; the numbers are plain decimals (sign, digits, point,
// exponent), x1 and x2 in 0..1 and y1 and y2 in -5..5.
struct NamedEasing {
    const char* name;
    EasingKind kind;
};
constexpr NamedEasing EASING_NAMES[] = {{"linear", EasingKind::linear},
                                        {"ease-in", EasingKind::ease_in},
                                        {"ease-out", EasingKind::ease_out},
                                        {"ease-in-out", EasingKind::ease_in_out},
                                        {"hold", EasingKind::hold}};
const char* const CUBIC_BEZIER = "cubic-bezier";

const char* easing_name(EasingKind kind) {
    for (const NamedEasing& named : EASING_NAMES)
        if (named.kind == kind) return named.name;
    return CUBIC_BEZIER;
}

// Characters of an easing line kept for parsing and for the message; a longer
// line is no easing, and is named by its first characters.
constexpr std::size_t MAX_EASING_TEXT = 256;
constexpr std::size_t SHOWN_EASING_TEXT = 60;

bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A plain decimal number filling `text` from `at` up to one of the characters that
// may end it (',' or ')' or a blank), or false. `value` is what strtod makes of it.
bool read_plain_number(const std::string& text, std::size_t& at, double& value) {
    const std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digits = false;
    while (at < text.size() && is_digit(text[at])) ++at, digits = true;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, digits = true;
    }
    if (!digits) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (at >= text.size() || !is_digit(text[at])) return false;
        while (at < text.size() && is_digit(text[at])) ++at;
    }
    value = std::strtod(text.substr(start, at - start).c_str(), nullptr);
    return true;
}

void skip_line_blanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && is_line_blank(text[at])) ++at;
}

// The line as a message quotes it: its first SHOWN_EASING_TEXT characters, a byte
// that is not printable ASCII written as \xNN, so that a hostile file can neither
// cut the message short with a NUL nor send control sequences to a terminal.
std::string shown_easing(const std::string& text) {
    std::string shown = "Easing: ";
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        char piece[8];
        if (c >= 0x20 && c < 0x7f) piece[0] = static_cast<char>(c), piece[1] = '\0';
        else std::snprintf(piece, sizeof piece, "\\x%02x", c);
        if (written + std::strlen(piece) > SHOWN_EASING_TEXT) return shown + "...";
        shown += piece;
        written += std::strlen(piece);
    }
    return shown;
}

// Parses the text after "Easing:" (blanks trimmed); on refusal `why` says what is wrong.
bool parse_easing(const std::string& text, Easing& easing, std::string& why) {
    const std::string shown = shown_easing(text);
    const std::string not_a_timing =
        shown + " is not linear, ease-in, ease-out, ease-in-out, hold or cubic-bezier(x1, y1, x2, y2)";
    auto refuse = [&why](std::string reason) {
        why = std::move(reason);
        return false;
    };
    for (const NamedEasing& named : EASING_NAMES) {
        if (text == named.name) {
            easing = Easing{named.kind, 0.0f, 0.0f, 0.0f, 0.0f};
            return true;
        }
    }
    const std::size_t word = std::strlen(CUBIC_BEZIER);
    std::size_t at = word;
    if (text.size() > MAX_EASING_TEXT || text.compare(0, word, CUBIC_BEZIER) != 0) return refuse(not_a_timing);
    skip_line_blanks(text, at);
    if (at >= text.size() || text[at] != '(') return refuse(not_a_timing);
    ++at;
    struct Point {
        const char* name;
        double low, high;
        double value;
    };
    Point points[] = {{"x1", 0.0, 1.0, 0}, {"y1", -EASING_Y_LIMIT, EASING_Y_LIMIT, 0},
                      {"x2", 0.0, 1.0, 0}, {"y2", -EASING_Y_LIMIT, EASING_Y_LIMIT, 0}};
    for (std::size_t n = 0; n < 4; ++n) {
        skip_line_blanks(text, at);
        if (!read_plain_number(text, at, points[n].value)) return refuse(not_a_timing);
        skip_line_blanks(text, at);
        const char follows = n < 3 ? ',' : ')';
        if (at >= text.size() || text[at] != follows) return refuse(not_a_timing);
        ++at;
    }
    if (at != text.size()) return refuse(not_a_timing);
    for (const Point& point : points) {
        if (!std::isfinite(point.value)) return refuse(shown + ": " + point.name + " is not a finite number");
        if (point.value < point.low || point.value > point.high) {
            char range[96];
            std::snprintf(range, sizeof range, ": %s %g is outside %g..%g", point.name, point.value, point.low,
                          point.high);
            return refuse(shown + range);
        }
    }
    easing = Easing{EasingKind::cubic_bezier, static_cast<float>(points[0].value),
                    static_cast<float>(points[1].value), static_cast<float>(points[2].value),
                    static_cast<float>(points[3].value)};
    return true;
}

// The optional easing line of a key, when the next line begins with 'E'. A line
// that begins otherwise is left for the first vertex line, and one that begins
// with 'E' but not with "Easing:" is refused as that vertex line would refuse it.
bool read_easing(SceneInput& in, Easing& easing, MatchFailure& failure, const char*& pattern) {
    if (in.peek() != EASING_WORD[0]) return true;
    const int line = in.line;
    for (const char* p = EASING_WORD; *p != '\0'; ++p) {
        if (in.peek() != static_cast<unsigned char>(*p)) {
            pattern = VERTEX_LINE;
            failure.outcome = MatchOutcome::mismatch;
            failure.line = line;
            return false;
        }
        in.take_ordinary();
    }
    pattern = EASING_WORD;
    // The line without the blanks before and after it (any number of them, within
    // the bound on a line's length); blanks between its words are kept once a word
    // follows them. Past MAX_EASING_TEXT characters one more is kept: enough to
    // refuse it.
    std::string text;
    std::string blanks;
    while (in.peek() != EOF && in.peek() != '\n') {
        const char c = static_cast<char>(in.peek());
        in.advance();
        if (is_line_blank(c)) {
            if (!text.empty() && blanks.size() <= MAX_EASING_TEXT) blanks.push_back(c);
            continue;
        }
        if (text.size() <= MAX_EASING_TEXT) {
            text += blanks;
            text.push_back(c);
            if (text.size() > MAX_EASING_TEXT + 1) text.resize(MAX_EASING_TEXT + 1);
        }
        blanks.clear();
    }
    if (in.over_limit != nullptr) {
        failure.outcome = MatchOutcome::too_long;
        failure.line = in.line;
        return false;
    }
    std::string why;
    if (!parse_easing(text, easing, why)) {
        failure.outcome = MatchOutcome::refused_value;
        failure.line = line;
        failure.detail = why;
        return false;
    }
    skip_space(in);
    return true;
}

// One object's block after its object-number line, into a zero-filled record.
bool read_object(SceneInput& in, SceneObject& record, MatchFailure& failure, const char*& pattern) {
    pattern = COLOR_LINE;
    if (!match(in, pattern,
               {integer_within(&record.red, 0, 255, "colour component"),
                integer_within(&record.green, 0, 255, "colour component"),
                integer_within(&record.blue, 0, 255, "colour component")},
               failure))
        return false;
    pattern = VERTEX_COUNT_LINE;
    if (!match(in, pattern,
               {integer_within(&record.vertex_count, 1, MAX_VERTICES, "vertex count")}, failure))
        return false;
    pattern = KEYFRAME_COUNT_LINE;
    if (!match(in, pattern,
               {integer_within(&record.keyframe_count, 1, MAX_KEYFRAMES, "keyframe count")},
               failure))
        return false;
    for (int k = 0; k < record.keyframe_count; ++k) {
        Keyframe& key = record.keyframes[k];
        pattern = KEYFRAME_LINE;
        if (!match(in, pattern, {any_integer(&key.frame)}, failure)) return false;
        if (!read_easing(in, key.easing, failure, pattern)) return false;
        for (int v = 0; v < record.vertex_count; ++v) {
            int index_as_written = 0;  // not read back: vertices go by their order
            pattern = VERTEX_LINE;
            if (!match(in, pattern,
                       {any_integer(&index_as_written), coordinate(&key.points[v].x),
                        coordinate(&key.points[v].y)},
                       failure))
                return false;
        }
    }
    return true;
}

void free_records(Scene& scene) {
    for (int i = 0; i < scene.object_count; ++i) free_scene_object(scene.objects[i]);
    scene = Scene();
}

}  // namespace

// ---- [entry] -------------------------------------------------------------------

namespace {

// A linear key writes no line: a scene without easing is written as it always was.
void write_easing(const Easing& easing, std::FILE* stream) {
    if (easing.kind == EasingKind::linear) return;
    if (easing.kind != EasingKind::cubic_bezier) {
        std::fprintf(stream, "%s %s\n", EASING_WORD, easing_name(easing.kind));
        return;
    }
    // Each number in the shortest text that reads back as the same float: a curve
    // shaped by dragging its handles comes back from the file as it was saved.
    std::string numbers;
    for (const float value : {easing.x1, easing.y1, easing.x2, easing.y2}) {
        char text[32];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
        if (!numbers.empty()) numbers += ", ";
        numbers.append(text, written.ptr);
    }
    std::fprintf(stream, "%s %s(%s)\n", EASING_WORD, CUBIC_BEZIER, numbers.c_str());
}

}  // namespace

void write_scene(const Scene& scene, std::FILE* stream) {
    std::fprintf(stream, OBJECT_COUNT_LINE, scene.object_count);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        std::fprintf(stream, OBJECT_NUMBER_LINE, i);
        std::fprintf(stream, COLOR_LINE, record.red, record.green, record.blue);
        std::fprintf(stream, VERTEX_COUNT_LINE, record.vertex_count);
        std::fprintf(stream, KEYFRAME_COUNT_LINE, record.keyframe_count);
        for (int k = 0; k < record.keyframe_count; ++k) {
            const Keyframe& key = record.keyframes[k];
            std::fprintf(stream, KEYFRAME_LINE, key.frame);
            write_easing(key.easing, stream);
            for (int v = 0; v < record.vertex_count; ++v)
                std::fprintf(stream, VERTEX_LINE, v, static_cast<double>(key.points[v].x),
                             static_cast<double>(key.points[v].y));
        }
    }
}

namespace {

// Whether an easing is one the reader takes back: a known kind, and for a curve
// finite points within their ranges.
bool writable_easing(const Easing& easing) {
    switch (easing.kind) {
    case EasingKind::linear:
    case EasingKind::ease_in:
    case EasingKind::ease_out:
    case EasingKind::ease_in_out:
    case EasingKind::hold: return true;
    case EasingKind::cubic_bezier:
        return easing.x1 >= 0.0f && easing.x1 <= 1.0f && easing.x2 >= 0.0f && easing.x2 <= 1.0f &&
               std::fabs(easing.y1) <= EASING_Y_LIMIT && std::fabs(easing.y2) <= EASING_Y_LIMIT;
    }
    return false;
}

// What load_scene would refuse in a scene, named for a message; empty if nothing.
// Edits can take an object where no file may go (scaling up again and again), and a
// file that cannot be loaded again must not replace a good one.
std::string unloadable_part(const Scene& scene) {
    if (scene.object_count < 0 || scene.object_count > MAX_OBJECTS)
        return "object count " + std::to_string(scene.object_count);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& o = *scene.objects[i];
        const std::string object = "object " + std::to_string(i) + ": ";
        if (o.vertex_count < 1 || o.vertex_count > MAX_VERTICES)
            return object + "vertex count " + std::to_string(o.vertex_count);
        if (o.keyframe_count < 1 || o.keyframe_count > MAX_KEYFRAMES)
            return object + "keyframe count " + std::to_string(o.keyframe_count);
        for (int c : {o.red, o.green, o.blue})
            if (c < 0 || c > 255) return object + "colour component " + std::to_string(c);
        for (int k = 0; k < o.keyframe_count; ++k)
            if (!writable_easing(o.keyframes[k].easing))
                return object + "key at frame " + std::to_string(o.keyframes[k].frame) + ": an easing out of range";
        for (int k = 0; k < o.keyframe_count; ++k)
            for (int v = 0; v < o.vertex_count; ++v)
                for (float value : {o.keyframes[k].points[v].x, o.keyframes[k].points[v].y})
                    if (!within_coordinate_limit(value))
                        return object + "key at frame " + std::to_string(o.keyframes[k].frame) + ", vertex " +
                               std::to_string(v) + ": coordinate " + describe_coordinate(value) +
                               " is not a finite number below 1e7 in magnitude";
    }
    return std::string();
}

}  // namespace

std::string unsaveable_part(const Scene& scene) { return unloadable_part(scene); }

// A scene that a load would refuse is not written: the file stays as it was.
Outcome save_scene(const Scene& scene, const char* path) {
    const std::string unloadable = unloadable_part(scene);
    if (!unloadable.empty()) return Outcome::failure("the scene could not be loaded again (" + unloadable + ")");
    AtomicFile file;
    const Outcome opened = open_atomic_file(path, file);
    if (!opened) return opened;
    write_scene(scene, file.stream);
    return commit_atomic_file(file);
}

std::string scene_file_text(const Scene& scene) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) return std::string();
    write_scene(scene, stream);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

LoadResult read_scene(std::FILE* stream, Scene& out) {
    out = Scene();
    SceneInput in{stream};
    MatchFailure failure;
    int object_count = 0;
    if (!match(in, OBJECT_COUNT_LINE,
               {integer_within(&object_count, 0, MAX_OBJECTS, "object count")}, failure))
        return refusal(failure, OBJECT_COUNT_LINE, in);
    for (int i = 0; i < object_count; ++i) {
        out.objects[i] = new_scene_object();
        out.object_count = i + 1;
        const char* pattern = OBJECT_NUMBER_SKIP;
        // The object number is not read back: objects go by their order in the file.
        if (!match(in, pattern, {}, failure) ||
            !read_object(in, *out.objects[i], failure, pattern)) {
            LoadResult result = refusal(failure, pattern == OBJECT_NUMBER_SKIP ? OBJECT_NUMBER_LINE
                                                                             : pattern,
                                        in);
            free_records(out);
            return result;
        }
    }
    LoadResult result;
    result.ok = true;
    return result;
}

LoadResult load_scene(Scene& scene, const char* path) {
    std::FILE* stream = std::fopen(path, "r");
    if (stream == nullptr) {
        LoadResult result;
        result.reason = std::strerror(errno);
        return result;
    }
    Scene loaded;
    LoadResult result = read_scene(stream, loaded);
    std::fclose(stream);
    if (!result.ok) return result;
    clear_scene(scene);
    scene = loaded;
    return result;
}
