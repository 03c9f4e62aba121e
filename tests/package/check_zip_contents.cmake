# Included by run_examples_test.cmake once the zip is unpacked in `prefix`:
# what a shipped library carries, checked from the zip alone. The binaries of
# both widths are there; those of this tree's width (ARCH) are checked with
# its own tools, the other width's in the other tree's run. Arguments:
# SOURCE_DIR, VERSION, OBJDUMP, ADDR2LINE, NM, XMLLINT, DOXYGEN (the
# reference is in the zip when it is given), ARCH.

# The files a user, a packager and a debugger look for.
set(reference "")
if(DOXYGEN)
  set(reference docs/html/index.html docs/html/trace_guide.html)
endif()
set(binaries "")
foreach(width x86 x64)
  foreach(file Vantor.dll vantor.exe Vantor.dll.debug vantor.exe.debug)
    list(APPEND binaries bin/${width}/${file})
  endforeach()
  foreach(file libVantor.dll.a Vantor.lib vantor.def)
    list(APPEND binaries lib/${width}/${file})
  endforeach()
endforeach()
foreach(file LICENSE THIRD-PARTY-NOTICES.txt CHANGELOG.md SHA256SUMS README.md Vantor.nuspec
             build/native/Vantor.targets ${binaries} ${reference})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the zip lacks ${file}")
  endif()
endforeach()

# The notices name both runtimes and carry the exception and the licences.
file(READ ${prefix}/THIRD-PARTY-NOTICES.txt notices)
foreach(text "GCC RUNTIME LIBRARY EXCEPTION" "Version 3.1, 31 March 2009" "License: ZPL-2.1"
             "Lucent Technologies" "winpthreads" "GNU GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007")
  string(FIND "${notices}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt lacks \"${text}\"")
  endif()
endforeach()

# The newest entry of the changelog is this version.
file(STRINGS ${prefix}/CHANGELOG.md headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest STREQUAL "## ${VERSION}")
  message(FATAL_ERROR "CHANGELOG.md's newest entry is \"${newest}\", not ${VERSION}")
endif()

# SHA256SUMS lists every other file of the zip, once, with its hash.
file(STRINGS ${prefix}/SHA256SUMS sums)
file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(REMOVE_ITEM members SHA256SUMS)
set(listed "")
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "SHA256SUMS: not a sum line: ${line}")
  endif()
  set(hash ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(NOT EXISTS ${prefix}/${name})
    message(FATAL_ERROR "SHA256SUMS lists ${name}, which the zip lacks")
  endif()
  file(SHA256 ${prefix}/${name} actual)
  if(NOT actual STREQUAL hash)
    message(FATAL_ERROR "SHA256SUMS: ${name} is ${actual}, listed as ${hash}")
  endif()
  list(APPEND listed ${name})
endforeach()
list(SORT members)
set(sorted_listed ${listed})
list(SORT sorted_listed)
if(NOT sorted_listed STREQUAL members)
  message(FATAL_ERROR "SHA256SUMS does not list each file of the zip once:\nlisted: ${listed}\nzip: ${members}")
endif()

# No member carries the path of the tree it was built in, plain or as the
# identifier a tool makes of it.
string(MAKE_C_IDENTIFIER "${SOURCE_DIR}" source_identifier)
foreach(name IN LISTS members)
  file(STRINGS ${prefix}/${name} leaks REGEX "${SOURCE_DIR}|${source_identifier}" LIMIT_COUNT 1)
  if(leaks)
    message(FATAL_ERROR "${name} carries a build path: ${leaks}")
  endif()
endforeach()

# The binaries are stripped and linked to their debug files, which a crash
# address resolves through: an export of the DLL and the tool's main.
function(resolve binary address expected_function expected_file)
  run_step("addr2line ${binary}" ${ADDR2LINE} -f -e ${prefix}/bin/${ARCH}/${binary} ${address})
  if(NOT step_output MATCHES "^${expected_function}[^\n]*\n/vantor/${expected_file}:[0-9]+")
    message(FATAL_ERROR "${binary} at ${address} does not resolve to ${expected_function} in ${expected_file}:\n${step_output}")
  endif()
endfunction()
foreach(binary Vantor.dll vantor.exe)
  run_step("objdump -h ${binary}" ${OBJDUMP} -h ${prefix}/bin/${ARCH}/${binary})
  if(step_output MATCHES "\\.debug_" OR NOT step_output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${binary} is not stripped and linked to its debug file:\n${step_output}")
  endif()
  run_step("objdump -s ${binary}" ${OBJDUMP} -s -j .gnu_debuglink ${prefix}/bin/${ARCH}/${binary})
  string(REGEX REPLACE "[^\n]*  " "" link_text "${step_output}")
  string(REPLACE "\n" "" link_text "${link_text}")
  if(NOT link_text MATCHES "${binary}\\.debug")
    message(FATAL_ERROR "${binary} links to no ${binary}.debug:\n${step_output}")
  endif()
endforeach()
run_step("objdump -p Vantor.dll" ${OBJDUMP} -p ${prefix}/bin/${ARCH}/Vantor.dll)
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" base "${step_output}")
set(image_base ${CMAKE_MATCH_1})
# The export table lists each ordinal's address; the name table gives VantorStartup's ordinal index.
string(REGEX MATCH "\\[ *([0-9]+)\\] VantorStartup\n" entry "${step_output}")
set(index ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[ *${index}\\] \\+base\\[ *[0-9]+\\] ([0-9a-fA-F]+) Export RVA" entry "${step_output}")
set(rva ${CMAKE_MATCH_1})
if(NOT image_base OR NOT rva)
  message(FATAL_ERROR "no address of VantorStartup in the export table:\n${step_output}")
endif()
math(EXPR address "0x${image_base} + 0x${rva}" OUTPUT_FORMAT HEXADECIMAL)
resolve(Vantor.dll ${address} "VantorStartup" "library/lifecycle_exports.cpp")
run_step("nm vantor.exe.debug" ${NM} ${prefix}/bin/${ARCH}/vantor.exe.debug)
# i686 C symbols carry a leading underscore, x64 ones none.
if(NOT step_output MATCHES "([0-9a-f]+) T _?main\n")
  message(FATAL_ERROR "vantor.exe.debug has no main:\n${step_output}")
endif()
resolve(vantor.exe 0x${CMAKE_MATCH_1} "main" "tools/main.cpp")

# The MSBuild file is well-formed XML, lies in build/native, and adds the
# include folder, Vantor.lib and the DLL of the project's platform (Win32:
# x86, x64: x64), every one of them a file of the zip.
set(targets ${prefix}/build/native/Vantor.targets)
run_step("xmllint Vantor.targets" ${XMLLINT} --noout ${targets})
run_step("xmllint Vantor.nuspec" ${XMLLINT} --noout ${prefix}/Vantor.nuspec)
function(xpath what expression)
  run_step("xpath ${what}" ${XMLLINT} --xpath "${expression}" ${targets})
  string(STRIP "${step_output}" value)
  set(${what} "${value}" PARENT_SCOPE)
endfunction()
xpath(root "string(//*[local-name()='VantorRoot'])")
if(NOT root STREQUAL "$([System.IO.Path]::GetFullPath('$(MSBuildThisFileDirectory)..\\..\\'))")
  message(FATAL_ERROR "Vantor.targets: VantorRoot is not two folders above build/native: ${root}")
endif()
# Each platform's width, and with VantorRoot the zip's root, every property
# that names a file of the package.
foreach(platform_width "Win32;x86" "x64;x64")
  list(GET platform_width 0 platform)
  list(GET platform_width 1 width)
  xpath(arch "string(//*[local-name()='VantorArch'][contains(@Condition, \"'${platform}'\")])")
  if(NOT arch STREQUAL width)
    message(FATAL_ERROR "Vantor.targets: the ${platform} platform gets \"${arch}\", not ${width}")
  endif()
  foreach(property VantorIncludeDir VantorImportLibrary VantorDll)
    xpath(value "string(//*[local-name()='${property}'])")
    string(REPLACE "$(VantorRoot)" "${prefix}/" path "${value}")
    string(REPLACE "$(VantorArch)" "${width}" path "${path}")
    string(REPLACE "\\" "/" path "${path}")
    if(NOT value MATCHES "^\\$\\(VantorRoot\\)" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "Vantor.targets: ${property} (${value}) names no file of the zip for ${platform}")
    endif()
    set(${property} "${path}")
  endforeach()
  if(NOT IS_DIRECTORY "${VantorIncludeDir}" OR NOT EXISTS "${VantorIncludeDir}/vantor.h"
     OR NOT VantorImportLibrary MATCHES "/lib/${width}/Vantor\\.lib$" OR NOT VantorDll MATCHES "/bin/${width}/Vantor\\.dll$")
    message(FATAL_ERROR "Vantor.targets names the wrong files for ${platform}: ${VantorIncludeDir} ${VantorImportLibrary} ${VantorDll}")
  endif()
endforeach()
xpath(includes "string(//*[local-name()='ClCompile']/*[local-name()='AdditionalIncludeDirectories'])")
xpath(links "string(//*[local-name()='Link']/*[local-name()='AdditionalDependencies'])")
xpath(copied "string(//*[local-name()='Target'][@Name='VantorCopyDll']/*[local-name()='Copy']/@SourceFiles)")
xpath(destination "string(//*[local-name()='Target'][@Name='VantorCopyDll']/*[local-name()='Copy']/@DestinationFolder)")
if(NOT includes MATCHES "^\\$\\(VantorIncludeDir\\);%\\(AdditionalIncludeDirectories\\)$"
   OR NOT links MATCHES "^\\$\\(VantorImportLibrary\\);%\\(AdditionalDependencies\\)$"
   OR NOT copied STREQUAL "$(VantorDll)" OR NOT destination STREQUAL "$(OutDir)")
  message(FATAL_ERROR "Vantor.targets does not add the include folder, Vantor.lib and the DLL's copy:\n"
    "${includes}\n${links}\n${copied} -> ${destination}")
endif()
# The .nuspec packs the files the targets name, from where they lie.
file(READ ${prefix}/Vantor.nuspec nuspec)
foreach(source "build\\native\\Vantor.targets" "lib\\x86\\Vantor.lib" "bin\\x86\\Vantor.dll" "lib\\x64\\Vantor.lib"
               "bin\\x64\\Vantor.dll" "<version>${VERSION}</version>")
  string(FIND "${nuspec}" "${source}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Vantor.nuspec lacks ${source}")
  endif()
endforeach()
message(STATUS "the zip's licence, notices, changelog, sums, debug files and Visual Studio files check out")
