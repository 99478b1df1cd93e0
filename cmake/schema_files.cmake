# The schema scripts and industry profiles compiled into the back end, as
# ${SCHEMA_CPP}; shared by the program's tree and the fuzz targets' tree.
get_filename_component(qalix_schema_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB_RECURSE SCHEMA_FILES CONFIGURE_DEPENDS ${qalix_schema_root}/schema/*.sql ${qalix_schema_root}/schema/*.toml)
list(SORT SCHEMA_FILES)
# The list travels as one "|"-joined argument (a ";" would split it).
string(REPLACE ";" "|" SCHEMA_FILES_ARG "${SCHEMA_FILES}")
set(SCHEMA_CPP ${CMAKE_BINARY_DIR}/generated/schema_files.cpp)
add_custom_command(
  OUTPUT ${SCHEMA_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${SCHEMA_CPP} -DNAMESPACE=qalix::schema_files
          -DBASE=${qalix_schema_root}/schema "-DFILES=${SCHEMA_FILES_ARG}" -P ${qalix_schema_root}/cmake/embed.cmake
  DEPENDS ${SCHEMA_FILES} ${qalix_schema_root}/cmake/embed.cmake
  COMMENT "Embedding the schema"
  VERBATIM)
