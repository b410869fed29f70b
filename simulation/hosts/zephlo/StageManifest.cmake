# Writes the manifest of a staged device tree: one line per file, "<SHA-256>  <path below the
# tree>", sorted, as sha256sum prints them. The file is replaced only when a line changes, so
# that its modification time changes with the build and only then: the installer tells a new
# build by that time (simulation/hosts/zephlo/Device.h).
#
# cmake -DTREE=<staged tree> -DMANIFEST=<manifest file> -P StageManifest.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${TREE}" "${TREE}/*")
list(SORT files)
set(text "")
foreach(rel IN LISTS files)
  file(SHA256 "${TREE}/${rel}" hash)
  string(APPEND text "${hash}  ${rel}\n")
endforeach()
file(WRITE "${MANIFEST}.new" "${text}")
file(COPY_FILE "${MANIFEST}.new" "${MANIFEST}" ONLY_IF_DIFFERENT)
file(REMOVE "${MANIFEST}.new")
