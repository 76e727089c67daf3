
/*
 * Defines the macros that mark library symbols as exported, hidden or deprecated for a shared
 * build. Defining VANTREL_STATIC_DEFINE turns the visibility marks into nothing, and any macro the
 * includer already defined is left as it is.
 */
#ifndef VANTREL_EXPORT_H
#define VANTREL_EXPORT_H

#ifdef VANTREL_STATIC_DEFINE
#  define VANTREL_EXPORT
#  define VANTREL_NO_EXPORT
#else
#  ifndef VANTREL_EXPORT
#    ifdef vantrel_EXPORTS
        /* We are building this library */
#      define VANTREL_EXPORT __attribute__((visibility("default")))
#    else
        /* We are using this library */
#      define VANTREL_EXPORT __attribute__((visibility("default")))
#    endif
#  endif

#  ifndef VANTREL_NO_EXPORT
/* Hidden visibility keeps a symbol out of the shared library's exported table while it stays
   usable inside the library. */
#    define VANTREL_NO_EXPORT __attribute__((visibility("hidden")))
#  endif
#endif

#ifndef VANTREL_DEPRECATED
#  define VANTREL_DEPRECATED __attribute__ ((__deprecated__))
#endif

#ifndef VANTREL_DEPRECATED_EXPORT
/* Joins both marks, so that one macro exports a symbol and warns at every use of it. */
#  define VANTREL_DEPRECATED_EXPORT VANTREL_EXPORT VANTREL_DEPRECATED
#endif

#ifndef VANTREL_DEPRECATED_NO_EXPORT
#  define VANTREL_DEPRECATED_NO_EXPORT VANTREL_NO_EXPORT VANTREL_DEPRECATED
#endif

#if 0 /* DEFINE_NO_DEPRECATED */
#  ifndef VANTREL_NO_DEPRECATED
#    define VANTREL_NO_DEPRECATED
#  endif
#endif

#endif /* VANTREL_EXPORT_H */
