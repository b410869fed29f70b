# CPack, once it has packed: adds to the device package the control fields that the device's
# package manager shows and that CPack cannot write (Name, Author), and gives its modules mode
# 0755, as device packages ship them; drops the host package's maintainer scripts, which CPack
# writes to run ldconfig for any library below /usr/lib, though the private library in
# /usr/lib/zephlo/ is found by the programs' run paths. dpkg-deb unpacks and repacks each.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb -f "${deb}" Package OUTPUT_VARIABLE package
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  if(package STREQUAL "zephlo")
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  else()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\n+$" "" control "${control}")
  # Name and Author after Maintainer, before the Description that ends the paragraph.
  string(REPLACE "\nDescription:"
         "\nName: ${CPACK_ZEPHLO_DEVICE_NAME}\nAuthor: ${CPACK_ZEPHLO_DEVICE_AUTHOR}\nDescription:"
         control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}\n")
  # A module: a .dylib, or the file a bundle is named after (Foo.bundle/Foo).
  file(GLOB_RECURSE files "${tree}/Library/*")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(dir "${dir}" NAME)
    if(name MATCHES "\\.dylib$" OR dir STREQUAL "${name}.bundle")
      file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${deb}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
  endif()
endforeach()
