// The Edit Screen's display callback.
#pragma once

void draw_edit_screen();
