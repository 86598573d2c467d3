// A library named like the solver plug-in that lacks its export.
extern "C" __attribute__((visibility("default"))) int createSomethingElse()
{
    return 1;
}
