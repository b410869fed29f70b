# CPack, before it packs: the device package's files all live at the device's own paths
# (/Library/...), but CPack makes the packaging prefix (usr/) in every component's tree. Left
# empty there, it would be the device package's one directory outside Library/.
set(prefix "${CPACK_TEMPORARY_DIRECTORY}/device/usr")
if(IS_DIRECTORY "${prefix}")
  file(GLOB_RECURSE inside LIST_DIRECTORIES false "${prefix}/*")
  if(NOT inside)
    file(REMOVE_RECURSE "${prefix}")
  endif()
endif()
