# How the program's code is linked, for a short process's start.
#
# A `zephlo` command lives a few milliseconds, and most of that is the kernel mapping pages of
# code in as they are first run. lld's layout keeps read-only data and code in segments of their
# own (nothing but code is executable) without padding each to a page boundary, so each library
# maps in fewer, fuller pages than with the default linker's separate-code layout.
#
# Placing the functions a start runs first in the code (a symbol ordering file) was tried and
# measured against the same commit without it, in one run: its gain stayed within the run's
# spread, so it is not done (bench/README.md has the figures).
#
# Applied to every link, so that the start-up floor in bench/ is linked exactly as the host is.
option(ZEPHLO_STARTUP_LAYOUT "Link with lld (needs ld.lld)" ON)

if(ZEPHLO_STARTUP_LAYOUT)
  find_program(ZEPHLO_LD_LLD NAMES ld.lld)
  if(NOT ZEPHLO_LD_LLD)
    message(WARNING "ld.lld not found (scripts/setup.sh installs lld): linking with the default "
                    "linker")
  else()
    add_link_options(-fuse-ld=lld)
  endif()
endif()
