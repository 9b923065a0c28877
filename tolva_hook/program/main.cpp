// tolva-hook <agent>: passes one agent hook event from standard input to TOLVA_SOCKET.
#include "tolva_hook/hook_mode.h"

int main(int argc, char** argv) {
    hook::run(hook::program_mode, argc > 1 ? argv[1] : "");
    return 0;
}
