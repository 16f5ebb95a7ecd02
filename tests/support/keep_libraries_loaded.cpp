// Linked into the desktop executables of the sanitizer build only. SDL's drivers unload the
// libraries they opened (X11, GL, D-Bus) at shutdown, before the leak check runs, and a leak
// in an unloaded library cannot be named, so it cannot be suppressed by name either. Keeping
// every library loaded lets tests/lsan.supp name exactly the libraries whose leaks it accepts.
extern "C" int dlclose(void*) { return 0; }
