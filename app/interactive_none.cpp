// Built when the editor is left out (TWEENLY_GUI off): only batch mode works.
#include <cstdio>

#include "app/interactive.h"

int run_interactive(int, char**) {
    std::fprintf(stderr, "tweenly: this build has no editor; give arguments for batch mode "
                         "(tweenly -help)\n");
    return 1;
}
