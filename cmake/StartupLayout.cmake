# How the program's code is laid out in its files, for a short process's start.
#
# A `zephlo` command lives a few milliseconds, and most of that is the kernel mapping pages of
# code in as they are first run. Two things cut the pages a start touches:
#   - lld, whose layout keeps read-only data and code in segments of their own (nothing but code
#     is executable) without padding each to a page boundary, so each library maps in fewer,
#     fuller pages than with the default linker's separate-code layout;
#   - the start-up order (cmake/startup-order.txt): the functions that a start runs, placed
#     together at the front of the code, so that they share pages instead of being scattered
#     among the code that the command never runs. Each function is a section of its own
#     (-ffunction-sections) so the linker can move it. scripts/startup-order.sh writes the list
#     from a run of the quick commands; a function that is not in it (new, or renamed) is only
#     placed with the rest, so a stale list costs speed, never correctness.
# Applied to every link, so that the start-up floor in bench/ is linked exactly as the host is.
# ZEPHLO_STARTUP_ORDER=OFF keeps lld and drops the order alone, so that `bench/compare
# --startup-order` can time the same commit both ways.
option(ZEPHLO_STARTUP_LAYOUT "Link with lld in the start-up layout (needs ld.lld)" ON)
option(ZEPHLO_STARTUP_ORDER "Place the functions of cmake/startup-order.txt first" ON)
set(ZEPHLO_STARTUP_ORDER_FILE ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt)

if(ZEPHLO_STARTUP_LAYOUT)
  find_program(ZEPHLO_LD_LLD NAMES ld.lld)
  if(NOT ZEPHLO_LD_LLD)
    message(WARNING "ld.lld not found (scripts/setup.sh installs lld): linking with the default "
                    "linker, without the start-up layout")
  else()
    add_link_options(-fuse-ld=lld)
    if(ZEPHLO_STARTUP_ORDER)
      set(ZEPHLO_STARTUP_LAYOUT_LINKED ON)
      add_compile_options(-ffunction-sections)
      add_link_options(LINKER:--symbol-ordering-file=${ZEPHLO_STARTUP_ORDER_FILE}
                       LINKER:--no-warn-symbol-ordering)
    endif()
  endif()
endif()

# Every program and library relinks when the order changes: called once, at the end of the
# top-level CMakeLists.txt, when every target is known.
function(zephlo_startup_layout_link_depends dir)
  if(NOT ZEPHLO_STARTUP_LAYOUT_LINKED)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZEPHLO_STARTUP_ORDER_FILE})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zephlo_startup_layout_link_depends(${sub})
  endforeach()
endfunction()
