// A shared object that loads fine but is no server: it lacks the entry point.
extern "C" __attribute__((visibility("default"))) int comrt_test_not_a_server() { return 0; }
