// Process entry of QeloZy (placeholder until the shell lands): prints how to start it.
#include <cstdio>

int main(int /*argc*/, char** /*argv*/) {
    std::puts("Usage: QeloZy [menu]\n  no argument: player process; any argument: menu process");
    return 0;
}
