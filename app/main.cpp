// Program entry of the orthodontic planning suite.
#include <cstdio>

int main(int, char**)
{
    std::puts("kestrel: the application shell is not built yet");
    return 0;
}
