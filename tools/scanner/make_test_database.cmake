# Writes OUTPUT: one body signature matching the public EICAR test string at the start
# of a file (what follows it, blanks or a line end, does not matter).
set(eicar [=[X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*]=])
string(LENGTH "${eicar}" length)
if(NOT length EQUAL 68)
  message(FATAL_ERROR "the EICAR test string must be 68 bytes, not ${length}")
endif()
string(HEX "${eicar}" hex)
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(WRITE ${OUTPUT}.tmp "Eicar-Test-Signature:0:0:${hex}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
