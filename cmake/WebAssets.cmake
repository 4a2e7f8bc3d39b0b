# ardevo_embedded_assets(<target>)
# Bundles the pages of web/ with esbuild into <build>/web-dist under the exact
# asset paths of the configuration, compresses them with brotli and compiles
# them into the static library <target>. Needs web/node_modules: run
# `npm ci --prefix web` (or `npm ci` inside web/) first.
function(ardevo_embedded_assets target)
  find_program(ARDEVO_NODE node REQUIRED)
  set(web_dir ${PROJECT_SOURCE_DIR}/web)
  set(config_header ${PROJECT_SOURCE_DIR}/src/config/app_config.h)
  set(dist_dir ${CMAKE_BINARY_DIR}/web-dist)
  set(dist_stamp ${CMAKE_BINARY_DIR}/web-dist.stamp)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded_asset_data.cpp)

  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
       ${web_dir}/src/* ${web_dir}/*.html ${web_dir}/scripts/*.mjs)
  add_custom_command(
    OUTPUT ${dist_stamp}
    COMMAND ${ARDEVO_NODE} ${web_dir}/scripts/build.mjs --config ${config_header} --out ${dist_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${dist_stamp}
    DEPENDS ${web_sources} ${config_header} ${web_dir}/package-lock.json
    WORKING_DIRECTORY ${web_dir}
    COMMENT "Bundling the pages with esbuild"
    VERBATIM)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${ARDEVO_NODE} ${PROJECT_SOURCE_DIR}/cmake/embed_assets.mjs
            --config ${config_header} --dist ${dist_dir} --out ${generated}
    DEPENDS ${dist_stamp} ${PROJECT_SOURCE_DIR}/cmake/embed_assets.mjs
    COMMENT "Compressing and embedding the pages"
    VERBATIM)

  add_library(${target} STATIC ${generated})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
