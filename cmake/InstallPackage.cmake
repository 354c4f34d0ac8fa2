# What `cmake --install` gives besides headers and libraries: quarnConfig.cmake with its version file and the
# exported targets quarn::quarn and quarn::tavo, and quarn.pc for pkg-config.
include(CMakePackageConfigHelpers)

set(quarn_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quarn)

install(EXPORT quarnTargets NAMESPACE quarn:: DESTINATION ${quarn_config_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quarnConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quarnConfig.cmake INSTALL_DESTINATION ${quarn_config_dir})
# Before 1.0 a minor release may change the API, so a request for 0.1 accepts 0.1.x only; from 1.0 on,
# SameMajorVersion is the rule that fits.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quarnConfig.cmake ${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
        DESTINATION ${quarn_config_dir})

if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian's wxWidgets ships no .pc file, so quarn.pc carries the flags wx-config gives for wxBase.
  foreach(query cxxflags libs)
    execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --${query} base
                    OUTPUT_VARIABLE quarn_wx_${query} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE " +" " " quarn_wx_${query} "${quarn_wx_${query}}")
  endforeach()
  # The prefix is known only when installing (cmake --install --prefix), so the file is written in two steps:
  # everything else now, the prefix at install time.
  set(quarn_pc_prefix "@CMAKE_INSTALL_PREFIX@")
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(quarn_pc_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(quarn_pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn.pc.in ${PROJECT_BINARY_DIR}/quarn.pc.in @ONLY)
  install(CODE "configure_file([[${PROJECT_BINARY_DIR}/quarn.pc.in]] [[${PROJECT_BINARY_DIR}/quarn.pc]] @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/quarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
