# The project's version is the public header's: VANTOR_VERSION_MAJOR, _MINOR,
# _PATCH and _STRING of exports/vantor.h, which the DLL's version resource
# uses too. Sets VANTOR_VERSION before project().
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../exports/vantor.h vantor_version_lines
  REGEX "^#define VANTOR_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(part MAJOR MINOR PATCH STRING)
  if(NOT vantor_version_lines MATCHES "#define VANTOR_VERSION_${part} +([0-9]+|\"[0-9.]+\")")
    message(FATAL_ERROR "exports/vantor.h defines no VANTOR_VERSION_${part}")
  endif()
  string(REPLACE "\"" "" vantor_version_${part} "${CMAKE_MATCH_1}")
endforeach()
set(VANTOR_VERSION ${vantor_version_MAJOR}.${vantor_version_MINOR}.${vantor_version_PATCH})
if(NOT vantor_version_STRING STREQUAL VANTOR_VERSION)
  message(FATAL_ERROR "exports/vantor.h: VANTOR_VERSION_STRING \"${vantor_version_STRING}\" "
    "is not ${VANTOR_VERSION}")
endif()
unset(vantor_version_lines)
