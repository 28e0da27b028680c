/* Forced into every file that scripts/check-portability compiles. The check
 * hides glibc's GNU extensions, so that a call macOS lacks fails to compile;
 * but libc++ itself calls a few functions that glibc declares only as GNU
 * extensions, while macOS declares them by default (vasprintf(3), and the
 * locale-taking conversions of xlocale(3), whose locale comes last). They
 * are declared here as those manual pages give them, and nothing else is. */
#ifndef VANTROSA_MACOS_SHIM_PRELUDE_H
#define VANTROSA_MACOS_SHIM_PRELUDE_H

#include <locale.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

int vasprintf(char** ret, const char* format, va_list ap);
long long strtoll_l(const char* str, char** endptr, int base, locale_t loc);
unsigned long long strtoull_l(const char* str, char** endptr, int base, locale_t loc);
float strtof_l(const char* nptr, char** endptr, locale_t loc);
double strtod_l(const char* nptr, char** endptr, locale_t loc);
long double strtold_l(const char* nptr, char** endptr, locale_t loc);

#ifdef __cplusplus
}

/* On glibc, libc++ waits on a condition variable with pthread_cond_clockwait,
 * which macOS does not have; on macOS it takes another way. Switching that
 * choice off makes libc++ take the macOS way here too, so no declaration of
 * a function macOS lacks is needed. */
#include <__config>
#undef _LIBCPP_HAS_COND_CLOCKWAIT
#endif

#endif
