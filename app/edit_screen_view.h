// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen's display callback.
#pragma once

void draw_edit_screen();
