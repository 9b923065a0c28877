#include <cstdio>

int main() {
    std::puts("tolvad 0.1.0 (protocol 1)");
    return 0;
}
