# Makes both packages with cpack, as a person would in the build tree, and checks them: the
# control fields that the device's package manager and Debian's read, the version, and that the
# device package holds exactly the staged device tree at the device's own paths, and the host
# package the host, its staged tree, manual page and completion.
#
# cmake -DBUILD=<build tree> -DOUT=<scratch dir> -DVERSION=<x.y.z> -DSTAGE=<staged tree>
#       -DINSTALL_STAGE=<staged tree below the prefix> -P CheckPackages.cmake
set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND cpack -G DEB -B "${OUT}" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

function(field deb name out)
  execute_process(COMMAND dpkg-deb -f "${deb}" ${name} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -f ${deb} failed")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The regular files of a package, as absolute paths ("/usr/bin/zephlo").
function(contents deb out)
  execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --contents ${deb} failed")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^-[^ ]+ [^ ]+ +[0-9]+ [^ ]+ [^ ]+ \\./(.*)$")
      list(APPEND files "/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

file(GLOB debs "${OUT}/*.deb")
set(host "")
set(device "")
foreach(deb IN LISTS debs)
  field("${deb}" Package name)
  if(name STREQUAL "zephlo")
    set(host "${deb}")
  elseif(name STREQUAL "com.tavrin.zephlox")
    set(device "${deb}")
  else()
    fail("an unexpected package ${name} (${deb})")
  endif()
endforeach()
if(NOT host OR NOT device)
  message(FATAL_ERROR "cpack made ${debs}, not the packages zephlo and com.tavrin.zephlox")
endif()

foreach(deb ${host} ${device})
  field("${deb}" Version version)
  if(NOT version STREQUAL VERSION)
    fail("${deb}: Version ${version}, not ${VERSION}")
  endif()
  foreach(name Architecture Section Maintainer Description Depends)
    field("${deb}" ${name} value)
    if(value STREQUAL "")
      fail("${deb}: no ${name} field")
    endif()
  endforeach()
endforeach()

# The device package: its Depends name each loader and the firmware floor, and it holds the
# staged tree, file for file, at the device's paths and nothing else.
field("${device}" Depends depends)
foreach(needed "mobilesubstrate" "preferenceloader" "com.a3tweaks.flipswitch" "libactivator"
               "firmware (>= 10.0)")
  string(FIND "${depends}" "${needed}" at)
  if(at EQUAL -1)
    fail("the device package's Depends (${depends}) lacks ${needed}")
  endif()
endforeach()
field("${device}" Section section)
if(NOT section STREQUAL "Tweaks")
  fail("the device package's Section is ${section}, not Tweaks")
endif()
contents("${device}" device_files)
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
# Besides the staged tree: its copyright, changelog and the overrides of the lintian tags that
# every device package draws (packaging/README).
set(expected /usr/share/doc/com.tavrin.zephlox/copyright
             /usr/share/doc/com.tavrin.zephlox/changelog.gz
             /usr/share/lintian/overrides/com.tavrin.zephlox)
foreach(rel IN LISTS staged)
  list(APPEND expected "/${rel}")
endforeach()
list(SORT expected)
list(SORT device_files)
if(NOT device_files STREQUAL expected)
  string(REPLACE ";" "\n    " shown_got "${device_files}")
  string(REPLACE ";" "\n    " shown_expected "${expected}")
  fail("the device package holds\n    ${shown_got}\n  not the staged tree\n    ${shown_expected}")
endif()
list(FIND device_files "/Library/PreferenceBundles/ZephloSettings.bundle/ZephloSettings" at)
if(at EQUAL -1)
  fail("the device package lacks the settings bundle's module")
endif()

# The host package: both programs, the staged tree with its manifest, the page, the manual page
# and the completion; Depends computed from the libraries the programs link.
contents("${host}" host_files)
foreach(needed /usr/bin/zephlo /usr/lib/zephlo/zephlo-sim /usr/lib/zephlo/libzephlo-platform.so
               /usr/share/doc/zephlo/copyright /usr/share/doc/zephlo/changelog.gz
               /usr/${INSTALL_STAGE}/Library/PreferenceBundles/ZephloSettings.bundle/Info.plist
               /usr/${INSTALL_STAGE}.manifest
               /usr/share/zephlo/web/index.html
               /usr/share/man/man1/zephlo.1.gz
               /usr/share/bash-completion/completions/zephlo)
  list(FIND host_files "${needed}" at)
  if(at EQUAL -1)
    fail("the host package lacks ${needed}")
  endif()
endforeach()
foreach(file IN LISTS host_files)
  if(file MATCHES "^/Library/")
    fail("the host package holds ${file} at a device path")
  endif()
endforeach()
field("${host}" Depends depends)
foreach(needed libc6 libstdc++6 libssl3 fonts-inter)
  string(FIND "${depends}" "${needed}" at)
  if(at EQUAL -1)
    fail("the host package's Depends (${depends}) lacks ${needed}")
  endif()
endforeach()
# pugixml is linked into the platform library and libplist only into the tests: neither is
# loaded by what the package ships.
foreach(unwanted libpugixml libplist)
  string(FIND "${depends}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    fail("the host package's Depends (${depends}) names ${unwanted}")
  endif()
endforeach()

# Debian's checker: no error in either package, and of its warnings only those every device
# package draws (packaging/README says why).
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  fail("lintian is missing (scripts/setup.sh installs it)")
else()
  foreach(deb ${host} ${device})
    execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 "${deb}" OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    string(REPLACE "\n" ";" lines "${said}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[EW]: " AND NOT (deb STREQUAL device AND line MATCHES
           "^W: com\\.tavrin\\.zephlox: (file-in-unusual-dir \\[Library/|unknown-field (Name|Author)$|unknown-section Tweaks$)"))
        fail("lintian: ${line}")
      endif()
    endforeach()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "packages in ${OUT}:\n${failures}")
endif()
message(STATUS "packages in ${OUT}: zephlo and com.tavrin.zephlox as expected")
