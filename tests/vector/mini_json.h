// SPDX-License-Identifier: GPL-3.0-or-later
// A small, strict JSON reader for the tests: enough to walk a Lottie file and to see
// that it is JSON at all. Numbers keep their text, so a test can read them back as
// floats or doubles itself.
#pragma once

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Parses a JSON text into a tree of values that a test walks by member name or index.
// read_document reads one value, with read_value calling itself for nested arrays and objects, and
// then accepts nothing but space behind it. The reading methods share one position in the text and
// move it past what they accept. Bad syntax and a lookup that misses both throw
// std::runtime_error, so a test stops there instead of going on with an empty value.
struct Json {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    std::string text;  // a number's text, a string's characters, "true"/"false"
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& key) const {
        const auto found = members.find(key);
        if (kind != object || found == members.end()) throw std::runtime_error("no member " + key);
        return found->second;
    }
    const Json& operator[](size_t index) const {
        if (kind != array || index >= items.size()) throw std::runtime_error("no item " + std::to_string(index));
        return items[index];
    }
    // Asks without throwing, for members that may be absent; a value that is no object gives
    // false.
    bool has(const std::string& key) const { return kind == object && members.count(key) != 0; }
    double number_value() const { return std::stod(text); }
    // Converts the text straight to float: going through a double could round twice and give a
    // neighbouring float.
    float float_value() const { return std::stof(text); }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json read_document() {
        Json value = read_value();
        skip_space();
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("JSON at byte " + std::to_string(at_) + ": " + why);
    }
    void skip_space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
    }
    // Skips space first, even when c then turns out not to be there, so a take that returns false
    // may still have moved at_.
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    std::string read_string() {
        expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            // Escapes are refused, not decoded, so the result is the very bytes between the
            // quotes. The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as negative.
            if (text_[at_] == '\\' || static_cast<unsigned char>(text_[at_]) < 0x20) fail("escape or control character");
            out += text_[at_++];
        }
        if (at_ >= text_.size()) fail("unterminated string");
        ++at_;
        return out;
    }
    Json read_value() {
        skip_space();
        Json value;
        if (at_ >= text_.size()) fail("expected a value");
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::object;
            ++at_;
            if (take('}')) return value;
            do {
                skip_space();
                const std::string key = read_string();
                expect(':');
                // emplace refuses a key it already holds, so {"a":1,"a":2} fails once the second
                // value is read.
                if (!value.members.emplace(key, read_value()).second) fail("member " + key + " twice");
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = Json::array;
            ++at_;
            if (take(']')) return value;
            // A comma must be followed by a value: [1,] reaches the number branch at the bracket
            // and fails there.
            do value.items.push_back(read_value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Json::string;
            value.text = read_string();
        } else if (text_.compare(at_, 4, "true") == 0 || text_.compare(at_, 5, "false") == 0) {
            value.kind = Json::boolean;
            value.text = text_[at_] == 't' ? "true" : "false";
            at_ += value.text.size();
        } else if (text_.compare(at_, 4, "null") == 0) {
            at_ += 4;
        } else {
            // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
            const size_t start = at_;
            if (text_[at_] == '-') ++at_;
            const auto digits = [&] {
                const size_t from = at_;
                while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
                if (at_ == from) fail("expected a digit");
            };
            // A leading 0 ends the whole part: 01 reads as the number 0, and read_document then
            // fails at byte 1.
            if (at_ < text_.size() && text_[at_] == '0') ++at_;
            else digits();
            if (at_ < text_.size() && text_[at_] == '.') ++at_, digits();
            if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
                ++at_;
                if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
                digits();
            }
            value.kind = Json::number;
            value.text = text_.substr(start, at_ - start);
        }
        return value;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};
