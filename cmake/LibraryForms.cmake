# Each library's sources are compiled once, into the object library <name>_objects, from which the shared library
# <name> is made and, where quarn-inspect links statically, the static form <name>_static. The objects are compiled
# as the shared library needs them (position-independent, hidden visibility, the library's export definition),
# which the static form takes as it is: the tool's own link does not export anything.
if(UNIX AND NOT APPLE)
  set(QUARN_STATIC_FORMS ON)
else()
  set(QUARN_STATIC_FORMS OFF)
endif()

# quarn_split_sections(target): each function and object of target in a section of its own on Linux, so that a
# static link keeps only what it reaches (--gc-sections). A shared library keeps what it exports either way.
function(quarn_split_sections target)
  if(QUARN_STATIC_FORMS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# quarn_library_objects(name sources...): the object library name_objects of sources. Its caller gives the
# includes and definitions; an object library that links another takes only its usage requirements, no objects.
function(quarn_library_objects name)
  add_library(${name}_objects OBJECT ${ARGN})
  quarn_split_sections(${name}_objects)
endfunction()

# quarn_library_forms(name include_dir): the shared library name and, with QUARN_STATIC_FORMS, name_static (built
# only for a target that links it), both of name_objects' objects, both with include_dir as their public include
# folder in the build tree. Their link dependencies are their caller's to give: a static form links the other
# libraries' static forms.
function(quarn_library_forms name include_dir)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON VERSION ${PROJECT_VERSION}
                                           SOVERSION ${QUARN_SOVERSION})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${include_dir}>)
  if(QUARN_STATIC_FORMS)
    add_library(${name}_static STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${name}_static PUBLIC ${include_dir})
  endif()
endfunction()

# quarn_link_tool_runtime(target): wxBase and the C++ runtime as a command-line tool links them. With
# QUARN_STATIC_FORMS the static wxBase where one was built (else the shared one) and the C++ runtime linked in,
# with sections nothing reaches dropped: a process that starts once per disk spends much of its life in the dynamic
# loader, and a library it does not map costs it no relocations and no start-up. Otherwise the shared wxBase.
function(quarn_link_tool_runtime target)
  if(QUARN_STATIC_FORMS)
    target_link_libraries(${target} PRIVATE quarn_wxbase_static)
    target_link_options(${target} PRIVATE -Wl,--gc-sections -static-libstdc++ -static-libgcc)
  else()
    target_link_libraries(${target} PRIVATE quarn_wxbase)
  endif()
endfunction()

# quarn_link_tool_libraries(target): the project's libraries as a command-line tool links them, over the tool's
# runtime. With QUARN_STATIC_FORMS their static forms: the tool then loads no library of the project and needs no
# RUNPATH, whose every entry the loader would search first. Otherwise the shared libraries, with the document
# makers beside them, since the shared library exports only their C interface.
function(quarn_link_tool_libraries target)
  quarn_link_tool_runtime(${target})
  if(QUARN_STATIC_FORMS)
    target_link_libraries(${target} PRIVATE quarn_static tavo_static winapi_static)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "" SKIP_BUILD_RPATH ON
                                               RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
  else()
    target_link_libraries(${target} PRIVATE quarn_documents quarn tavo winapi)
  endif()
endfunction()
