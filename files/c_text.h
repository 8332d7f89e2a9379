// SPDX-License-Identifier: GPL-3.0-or-later
// Characters as the C library sees them in the C locale, for the scene reader and
// the command line's numbers (so neither depends on the process's locale).
#pragma once

// White space as isspace and scanf see it.
inline bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
