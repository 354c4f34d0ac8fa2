# Warnings, warnings-as-errors and sanitizers, applied to every target of the project.
if(MSVC)
  add_compile_options(/W4)
  if(QUARN_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
  if(QUARN_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# Start-up work of the libraries and programs: hash tables sized for fast lookups (-O1), and no dependency on a
# library that nothing is taken from (--as-needed), which the loader would otherwise map and relocate.
if(UNIX AND NOT APPLE)
  add_link_options(-Wl,-O1 -Wl,--as-needed)
endif()

if(QUARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# wxBase as targets whose headers count as system headers, so that their warnings never fail our build:
# quarn_wxbase_headers for code that is compiled against wxBase but links it elsewhere, quarn_wxbase for what links
# the shared wxBase, and quarn_wxbase_static for the tools, which link the static wxBase where one was built
# (cmake/StaticWxBase.cmake) and the shared one otherwise. The static wxBase was configured so that these same
# headers describe it.
function(quarn_wxbase_target)
  if(NOT TARGET quarn_wxbase)
    add_library(quarn_wxbase_headers INTERFACE)
    target_include_directories(quarn_wxbase_headers SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(quarn_wxbase_headers INTERFACE ${wxWidgets_DEFINITIONS})
    separate_arguments(wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
    target_compile_options(quarn_wxbase_headers INTERFACE ${wx_flags})
    add_library(quarn_wxbase INTERFACE)
    target_link_libraries(quarn_wxbase INTERFACE quarn_wxbase_headers ${wxWidgets_LIBRARIES})
    add_library(quarn_wxbase_static INTERFACE)
    if(QUARN_WXBASE_STATIC_LIBRARIES)
      target_link_libraries(quarn_wxbase_static INTERFACE quarn_wxbase_headers ${QUARN_WXBASE_STATIC_LIBRARIES})
    else()
      target_link_libraries(quarn_wxbase_static INTERFACE quarn_wxbase)
    endif()
  endif()
endfunction()
