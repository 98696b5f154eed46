# The version and the commit the build is made from, for `--version`.
# The commit is read when CMake configures; CMake configures again
# whenever HEAD or the branch it names moves, so a rebuild after a commit
# reports the new one. Outside a git checkout of this tree it is
# "unknown" (a source tarball unpacked inside some other repository must
# not report that repository's commit).
set(VOX_COMMIT unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${CMAKE_SOURCE_DIR}" src)
  endif()
  if(rc EQUAL 0 AND top STREQUAL src)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --abbrev=12
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND described)
      set(VOX_COMMIT "${described}")
    endif()
    # The files whose change means a new commit: HEAD, and the branch
    # it points at when that is a loose ref.
    set(watched HEAD)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(ref MATCHES "^refs/")
      list(APPEND watched ${ref} packed-refs)
    endif()
    foreach(name ${watched})
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${name}
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(path)
        get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
        if(EXISTS "${path}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endif()
    endforeach()
  endif()
endif()

configure_file(${CMAKE_SOURCE_DIR}/platform/version.cpp.in
               ${CMAKE_BINARY_DIR}/generated/version.cpp @ONLY)
