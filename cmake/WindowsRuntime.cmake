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

# tavo's headers include wxBase's, so the installed tree carries what compiling and linking against them takes:
# wxBase's headers, the setup.h of this build of it, and its import library, where quarnConfig.cmake finds them.
# Each include folder keeps its path under wxBase's prefix.
set(QUARN_WXBASE_INCLUDE_DIRS)
foreach(wx_include_dir ${wxWidgets_INCLUDE_DIRS})
  file(RELATIVE_PATH wx_relative_dir ${wx_exec_prefix} ${wx_include_dir})
  get_filename_component(wx_parent_dir ${wx_relative_dir} DIRECTORY)
  install(DIRECTORY ${wx_include_dir} DESTINATION ${wx_parent_dir})
  list(APPEND QUARN_WXBASE_INCLUDE_DIRS ${wx_relative_dir})
endforeach()
file(GLOB wx_base_import_library ${wx_exec_prefix}/lib/libwx_baseu-[0-9]*.dll.a)
if(NOT wx_base_import_library)
  message(FATAL_ERROR "quarn: no wxBase import library in ${wx_exec_prefix}/lib")
endif()
install(FILES ${wx_base_import_library} DESTINATION ${CMAKE_INSTALL_LIBDIR})
get_filename_component(QUARN_WXBASE_IMPORT_LIBRARY ${wx_base_import_library} NAME)
set(QUARN_WXBASE_IMPORT_LIBRARY ${CMAKE_INSTALL_LIBDIR}/${QUARN_WXBASE_IMPORT_LIBRARY})
set(QUARN_WXBASE_DEFINITIONS ${wxWidgets_DEFINITIONS})
separate_arguments(QUARN_WXBASE_COMPILE_OPTIONS UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")

# The folder's README, quarn's licence, and the licence notices of what it ships besides quarn, as Debian's packages
# of them carry them: wxBase, zlib, the GCC runtime (libstdc++ and libgcc, with their runtime library exception) and
# winpthreads (in the mingw-w64 runtime's notice).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licences RENAME quarn.txt)
foreach(notice libwxbase3.2-1:wxWidgets libz-mingw-w64:zlib gcc-mingw-w64-x86-64-posix-runtime:gcc-runtime
               mingw-w64-x86-64-dev:mingw-w64-runtime-and-winpthreads)
  string(REPLACE ":" ";" notice ${notice})
  list(GET notice 0 package)
  list(GET notice 1 name)
  if(NOT EXISTS /usr/share/doc/${package}/copyright)
    message(FATAL_ERROR "quarn: no licence notice of ${package} in /usr/share/doc/${package}")
  endif()
  install(FILES /usr/share/doc/${package}/copyright DESTINATION licences RENAME ${name}.txt)
endforeach()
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

# quarn_version_resource(target description): a version resource in the target's DLL or program, which Windows
# shows in its properties and installers compare.
enable_language(RC)
function(quarn_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(quarn_rc_type VFT_APP)
    set(quarn_rc_file ${target}.exe)
  else()
    set(quarn_rc_type VFT_DLL)
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
      set(output_name ${target})
    endif()
    set(quarn_rc_file lib${output_name}.dll)
  endif()
  set(quarn_rc_target ${target})
  set(quarn_rc_description "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${PROJECT_BINARY_DIR}/version/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/version/${target}.rc)
endfunction()
