// A library named like the solver plug-in whose export creates nothing.
extern "C" __attribute__((visibility("default"))) void* createClassInstance()
{
    return nullptr;
}
