# The GPU transcription program (src/gpu_transcriber): the pinned whisper.cpp
# built a second time with ggml's Vulkan backend, as a project of its own so
# that the application's CPU build stays as it is. The source is copied into
# the build tree and patched there; the tree under third_party/ is never
# changed. The program is placed beside the application's executable.

find_program(ARDEVO_PATCH_PROGRAM patch REQUIRED)
include(ExternalProject)

set(ARDEVO_GPU_PROGRAM_NAME "trelvox-1.0.0")
# Where the application downloads the program when none was built beside it;
# empty means no download source (the download then fails).
set(ARDEVO_GPU_PROGRAM_URL "" CACHE STRING "Download address of the GPU transcription program")
set(ARDEVO_GPU_PROGRAM_SHA256 "" CACHE STRING "SHA-256 (lower-case hex) of the downloaded program")
# A download address without its digest would fetch a program nobody checked.
string(LENGTH "${ARDEVO_GPU_PROGRAM_SHA256}" _gpu_sha256_length)
if(NOT ARDEVO_GPU_PROGRAM_URL STREQUAL "" AND
   (NOT _gpu_sha256_length EQUAL 64 OR NOT ARDEVO_GPU_PROGRAM_SHA256 MATCHES "^[0-9a-f]+$"))
  message(FATAL_ERROR "ARDEVO_GPU_PROGRAM_URL needs ARDEVO_GPU_PROGRAM_SHA256: 64 lower-case hexadecimal characters")
endif()

set(_gpu_source ${CMAKE_BINARY_DIR}/_deps/whisper-vulkan-src)
set(_gpu_patches ${PROJECT_SOURCE_DIR}/patches/ggml-vulkan-layer-settings.patch)
add_custom_command(
  OUTPUT ${_gpu_source}/.patched
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_gpu_source}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARDEVO_WHISPER_SOURCE_DIR} ${_gpu_source}
  COMMAND ${ARDEVO_PATCH_PROGRAM} -d ${_gpu_source} -p1 -s -i ${_gpu_patches}
  COMMAND ${CMAKE_COMMAND} -E touch ${_gpu_source}/.patched
  DEPENDS ${_gpu_patches} ${ARDEVO_WHISPER_SOURCE_DIR}/CMakeLists.txt
  COMMENT "Copying and patching whisper.cpp for the Vulkan build"
  VERBATIM)
add_custom_target(ardevo_whisper_vulkan_source DEPENDS ${_gpu_source}/.patched)

set(ARDEVO_GPU_PROGRAM_DIR ${CMAKE_BINARY_DIR}/_deps/gpu-transcriber)
ExternalProject_Add(ardevo_gpu_transcriber
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/gpu_transcriber
  BINARY_DIR ${ARDEVO_GPU_PROGRAM_DIR}/build
  INSTALL_DIR ${ARDEVO_GPU_PROGRAM_DIR}/bin
  DEPENDS ardevo_whisper_vulkan_source
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             -DWHISPER_SOURCE_DIR=${_gpu_source}
             -DGPU_PROGRAM_NAME=${ARDEVO_GPU_PROGRAM_NAME}
             -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
             ${ARDEVO_SUB_BUILD_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${ARDEVO_SUB_BUILD_JOBS}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ARDEVO_GPU_PROGRAM_DIR}/bin/${ARDEVO_GPU_PROGRAM_NAME}
  USES_TERMINAL_BUILD ON)
set(ARDEVO_GPU_PROGRAM ${ARDEVO_GPU_PROGRAM_DIR}/bin/${ARDEVO_GPU_PROGRAM_NAME})

# Puts the program beside `target`'s executable whenever either is built.
function(ardevo_place_gpu_program_beside target)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  set(placed ${folder}/${ARDEVO_GPU_PROGRAM_NAME})
  add_custom_command(
    OUTPUT ${placed}
    COMMAND ${CMAKE_COMMAND} -E copy ${ARDEVO_GPU_PROGRAM} ${placed}
    DEPENDS ${ARDEVO_GPU_PROGRAM} ardevo_gpu_transcriber
    VERBATIM)
  add_custom_target(${target}_gpu_program DEPENDS ${placed})
  add_dependencies(${target} ${target}_gpu_program)
  set(ARDEVO_GPU_PROGRAM_BESIDE_APP ${placed} PARENT_SCOPE)
endfunction()
