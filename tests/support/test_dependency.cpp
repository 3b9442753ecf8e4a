// The library that one of the unusable test HID libraries needs and cannot find.
#ifdef _WIN32
#define ZEMRO_EXPORT __declspec(dllexport)
#else
#define ZEMRO_EXPORT __attribute__((visibility("default")))
#endif

ZEMRO_EXPORT int zemro_test_dependency() { return 0; }
