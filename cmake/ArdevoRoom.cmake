# ardevo_room(<room> [DEPS targets...])
# One static library per folder of src/, made of every .cpp in that folder
# (sub-folders included). Headers are included as "<room>/<file>.h".
function(ardevo_room room)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A room of headers alone is an interface library.
    add_library(ardevo_${room} INTERFACE)
    target_include_directories(ardevo_${room} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ardevo_${room} INTERFACE ${ARG_DEPS} nlohmann_json::nlohmann_json)
    return()
  endif()
  add_library(ardevo_${room} STATIC ${sources})
  target_include_directories(ardevo_${room} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ardevo_${room} PUBLIC ${ARG_DEPS} nlohmann_json::nlohmann_json Threads::Threads)
endfunction()

# ardevo_room_tests(<room> [SERIAL] [DEPS targets...])
# One GoogleTest executable per folder of tests/, made of every .cpp in it.
# SERIAL: its tests run alone, for tests that keep every core busy.
function(ardevo_room_tests room)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${room} ${sources})
  target_link_libraries(test_${room} PRIVATE ${ARG_DEPS} ardevo_test_fakes GTest::gtest GTest::gmock GTest::gtest_main)
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(test_${room} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()

# ardevo_embed_text(<target> <input file> <constant> <header>)
# Compiles the text of <input file> into <target> as `const std::string_view
# <constant>`, declared in <header> (included as written), byte for byte.
function(ardevo_embed_text target input constant header)
  string(TOLOWER ${constant} stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}_text.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${constant} -DHEADER=${header}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
