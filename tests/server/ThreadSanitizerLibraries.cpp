// The HTTP library comes from Debian's archive, built without ThreadSanitizer:
// the sanitizer sees its memory accesses through the C library's interceptors
// but none of its synchronisation, so it cannot judge them. Reports that arise
// inside it are left out; the station's own code stays fully checked.

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
