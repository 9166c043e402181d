// A shared library that loads fine but is no in-process server: it has no
// DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int ComrtTestNotAServer(void) { return 0; }
