# The static wxBase that the tools link, built once into deps/wxbase of the build folder by
# cmake/static-wxbase.sh (a later configure finds it there). Where it could not be built, the tools link the shared
# wxBase, and the script has said why.
set(quarn_wxbase_prefix ${PROJECT_BINARY_DIR}/deps/wxbase)
if(NOT EXISTS ${quarn_wxbase_prefix}/.done)
  message(STATUS "quarn: building the static wxBase for the tools into ${quarn_wxbase_prefix}")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/static-wxbase.sh ${quarn_wxbase_prefix})
endif()
set(QUARN_WXBASE_STATIC_LIBRARIES "")
if(EXISTS ${quarn_wxbase_prefix}/.done)
  execute_process(COMMAND ${quarn_wxbase_prefix}/bin/wx-config --static --libs base
                  OUTPUT_VARIABLE quarn_wxbase_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(QUARN_WXBASE_STATIC_LIBRARIES UNIX_COMMAND "${quarn_wxbase_libs}")
endif()
