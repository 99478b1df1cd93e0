# The front end, built with npm and compressed into the program's file table.
#
# Included from CMakeLists.txt: sets QALIX_ASSET_SOURCES to the generated
# table (qalix::frontend_files::files()) and the program's icon.
# Run as a script (cmake -DFRONTEND_DIR=… -DNPM=… -P frontend.cmake): installs
# the npm packages when node_modules is missing, then runs the build.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT EXISTS "${FRONTEND_DIR}/node_modules")
    execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${FRONTEND_DIR}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
    endif()
  endif()
  execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the front end did not build (npm run build in ${FRONTEND_DIR})")
  endif()
  return()
endif()

set(QALIX_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(QALIX_FRONTEND_CPP ${CMAKE_BINARY_DIR}/generated/frontend_files.cpp)

add_executable(qalix_embed_frontend ${CMAKE_SOURCE_DIR}/tools/embed_frontend.cpp)
target_link_libraries(qalix_embed_frontend PRIVATE PkgConfig::BROTLI)

if(QALIX_FRONTEND AND NOT EXISTS ${QALIX_FRONTEND_DIR}/package.json)
  message(WARNING "QALIX_FRONTEND is ON but ${QALIX_FRONTEND_DIR}/package.json is missing: embedding the built-in page")
endif()

if(QALIX_FRONTEND AND EXISTS ${QALIX_FRONTEND_DIR}/package.json)
  find_program(QALIX_NPM npm REQUIRED)
  file(GLOB_RECURSE frontend_inputs CONFIGURE_DEPENDS
    ${QALIX_FRONTEND_DIR}/src/* ${QALIX_FRONTEND_DIR}/public/*)
  foreach(f index.html package.json package-lock.json vite.config.ts vite.config.js tsconfig.json tsconfig.app.json
            tsconfig.node.json)
    if(EXISTS ${QALIX_FRONTEND_DIR}/${f})
      list(APPEND frontend_inputs ${QALIX_FRONTEND_DIR}/${f})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${QALIX_FRONTEND_CPP}
    COMMAND ${CMAKE_COMMAND} -DFRONTEND_DIR=${QALIX_FRONTEND_DIR} -DNPM=${QALIX_NPM} -P ${CMAKE_SOURCE_DIR}/cmake/frontend.cmake
    COMMAND qalix_embed_frontend ${QALIX_FRONTEND_CPP} ${QALIX_FRONTEND_DIR}/dist
    DEPENDS ${frontend_inputs} qalix_embed_frontend ${CMAKE_SOURCE_DIR}/cmake/frontend.cmake
    WORKING_DIRECTORY ${QALIX_FRONTEND_DIR}
    COMMENT "Building and embedding the front end"
    USES_TERMINAL
    VERBATIM)
else()
  add_custom_command(
    OUTPUT ${QALIX_FRONTEND_CPP}
    COMMAND qalix_embed_frontend ${QALIX_FRONTEND_CPP}
    DEPENDS qalix_embed_frontend
    COMMENT "Embedding the built-in page"
    VERBATIM)
endif()

# The front end compiles against the generated command bindings: build them
# first. The target may be declared after this file is read, so look at the
# end of the directory.
add_custom_target(qalix_frontend DEPENDS ${QALIX_FRONTEND_CPP})
function(qalix_frontend_order)
  if(TARGET qalix_bindings)
    add_dependencies(qalix_frontend qalix_bindings)
  endif()
  add_dependencies(qalix qalix_frontend)
endfunction()
cmake_language(DEFER CALL qalix_frontend_order)

# The window icon: 32 x 32 pixels, raw 8-bit RGBA, rows from the top.
set(QALIX_ICON_CPP ${CMAKE_BINARY_DIR}/generated/icon_files.cpp)
add_custom_command(
  OUTPUT ${QALIX_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${QALIX_ICON_CPP} -DNAMESPACE=qalix::icon_files -DBASE=${CMAKE_SOURCE_DIR}/data
          -DFILES=${CMAKE_SOURCE_DIR}/data/icon-32.rgba -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/data/icon-32.rgba ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the window icon")

set(QALIX_ASSET_SOURCES ${QALIX_FRONTEND_CPP} ${QALIX_ICON_CPP})
