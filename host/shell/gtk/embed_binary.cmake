# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_binary.cmake
# Writes the bytes of INPUT as a C++ array in namespace tvr::gtk.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}.\nnamespace tvr::gtk {\nextern const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\nextern const unsigned int ${SYMBOL}Size = ${size};\n}\n")
