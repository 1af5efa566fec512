# Run by cpack after it made the package (CPACK_POST_BUILD_SCRIPTS). CPack
# gives the members of the .deb's outer ar archive the modes that its
# temporary files got from the umask; dpkg-deb writes 100644 for every
# member, whatever the umask. This writes the same into the member headers
# (the 8-byte mode field at offset 40 of each 60-byte header), so that the
# package's bytes do not depend on the umask of whoever built it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND python3 -c [=[
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
assert data[:8] == b"!<arch>\n", path
offset = 8
while offset < len(data):
    size = int(data[offset + 48:offset + 58])
    data[offset + 40:offset + 48] = b"100644  "
    offset += 60 + size + (size & 1)
open(path, "wb").write(data)
]=] ${package} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not set the member modes of ${package}")
  endif()
endforeach()
