# Windows finds a program's DLLs beside it: the project's DLLs, the tool and the test programs are built into one
# folder, which also gets the DLLs they take from the toolchain, wxBase and zlib; those are installed beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})

set(quarn_runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "quarn: the toolchain has no ${dll}")
  endif()
  list(APPEND quarn_runtime_dlls ${found})
endforeach()
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --exec-prefix OUTPUT_VARIABLE wx_exec_prefix
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(GLOB wx_base_dll ${wx_exec_prefix}/bin/wxbase[0-9]*u_gcc_*.dll)
if(NOT wx_base_dll)
  message(FATAL_ERROR "quarn: no wxBase DLL in ${wx_exec_prefix}/bin")
endif()
list(APPEND quarn_runtime_dlls ${wx_base_dll})
file(COPY ${quarn_runtime_dlls} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${quarn_runtime_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})

if(CMAKE_CROSSCOMPILING)
  # The test programs run under Wine, in a prefix of the build's own, made once here so that the programs that
  # start at the same time do not race to make it.
  set(quarn_wine_prefix ${PROJECT_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${quarn_wine_prefix} WINEDEBUG=-all wine)
  if(NOT EXISTS ${quarn_wine_prefix}/system.reg)
    execute_process(COMMAND env WINEPREFIX=${quarn_wine_prefix} WINEDEBUG=-all wineboot --init
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
