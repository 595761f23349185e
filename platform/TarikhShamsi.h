#pragma once
// Today's Solar Hijri date, from the program's own date library.
#ifdef _WIN32
#  ifdef TARIKHSHAMSI_BUILD
#    define TARIKHSHAMSI_API extern "C" __declspec(dllexport)
#  else
#    define TARIKHSHAMSI_API extern "C" __declspec(dllimport)
#  endif
#else
#  define TARIKHSHAMSI_API extern "C" __attribute__((visibility("default")))
#endif

// Fills `date` with today's date as "1405/09/21" (ASCII digits) and `companion` with the
// Persian name of the weekday. Each buffer holds 255 characters and a terminating zero.
TARIKHSHAMSI_API void date_shamsi(char16_t* date, char16_t* companion);

// The same for any day (the library's own tests use it).
TARIKHSHAMSI_API void date_shamsi_for(int gregorianYear, int month, int day, char16_t* date, char16_t* companion);
