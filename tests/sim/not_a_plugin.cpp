// A shared library that has nothing to do with the plug-in interface.
extern "C" __attribute__((visibility("default"))) int Unrelated_Function(int x) { return x + 1; }
