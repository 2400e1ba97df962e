# Writes a file from TEMPLATE with @DIGEST@ set to a digest of the files LIST names (their paths and
# SHA-256) and of EXTRA, and @VERSION@ to VERSION. Run at build time whenever one of them changes; the
# file is left untouched when its text stays the same, so nothing recompiles for nothing.
# In: LIST (a file naming the files, one a line), ROOT, EXTRA, VERSION, LENGTH (hex digits), TEMPLATE, OUT.
file(STRINGS "${LIST}" files)
set(text "${EXTRA}\n")
foreach(f IN LISTS files)
  file(SHA256 "${f}" h)
  file(RELATIVE_PATH rel "${ROOT}" "${f}")
  string(APPEND text "${rel} ${h}\n")
endforeach()
string(SHA256 DIGEST "${text}")
string(SUBSTRING "${DIGEST}" 0 ${LENGTH} DIGEST)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
