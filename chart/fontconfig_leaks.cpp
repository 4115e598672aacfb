// Built into every program that may draw a figure, whether cairo is linked
// into it or loaded with the figure's module: the leak checker reads these
// hooks from the program itself.
// Fontconfig 2.14 loses a few blocks while it parses the system's
// configuration, once a process; the leak checker of a sanitizer build is
// told so. Its stack ends in fontconfig's own frames (built without frame
// pointers), so the library is named, not the routine.
#if defined(__SANITIZE_ADDRESS__)
#define ORBITPLOT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBITPLOT_LEAK_CHECKED 1
#endif
#endif
#ifdef ORBITPLOT_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
