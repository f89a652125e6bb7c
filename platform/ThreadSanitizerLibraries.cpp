// Reports the sanitizer cannot judge, left out; the station's own code stays
// fully checked:
// - The HTTP library comes from Debian's archive, built without
//   ThreadSanitizer: the sanitizer sees its memory accesses through the C
//   library's interceptors but none of its synchronisation.
// - The C++ library fills ctype<char>'s narrow cache from whichever thread
//   first compiles a regular expression, writing the same bytes each time.

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:std::ctype<char>::narrow\n";
}
