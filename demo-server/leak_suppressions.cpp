// Under the leak checker (sanitizer builds only): fontconfig, which cairo
// uses to find the fonts of the sample pages, keeps its configuration and
// pattern caches for the life of the process by design. Those are not leaks
// of this program; everything else is still reported.
extern "C" const char* __lsan_default_suppressions();  // NOLINT(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
