# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<constant> -DHEADER=<include> -P embed_text.cmake
# Writes a C++ source defining the constant `NAME` with the text of INPUT.
file(READ ${INPUT} text)
string(FIND "${text}" ")ardevo_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE ${OUTPUT} "#include \"${HEADER}\"\n\nnamespace ardevo {\n\nconst std::string_view ${NAME} = R\"ardevo_text(${text})ardevo_text\";\n\n}  // namespace ardevo\n")
