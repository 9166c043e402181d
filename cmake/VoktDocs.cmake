# vokt_install_readme(<file> <docdir>)
#
# Installs the Markdown <file> into <docdir> with every local page it links
# and every local image it shows, each at the same path relative to <file>,
# and so on for the pages it links, so that no link or image of the
# installed copy points at a file that is missing. Links are found as
# [text](path) and ![alt](path), <a href="path"> and <img src="path">;
# addresses with a scheme, anchors within a page and paths outside the
# folder of <file> are left alone. The pages are read again whenever they
# change.
function(vokt_install_readme file docdir)
  set(root "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(top "${file}" DIRECTORY)
  set(pending "${file}")
  set(seen "${file}")
  while(pending)
    list(POP_FRONT pending page)
    set(source "${root}/${page}")
    get_filename_component(folder "${page}" DIRECTORY)
    file(RELATIVE_PATH destination "${root}/${top}" "${root}/${folder}")
    install(FILES "${source}" DESTINATION "${docdir}/${destination}")
    if(NOT page MATCHES "\\.md$")
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" text)
    # Brackets kept in pairs: a list element with an unpaired one would not
    # be split from the next.
    string(REGEX MATCHALL "\\[[^]]*\\]\\([^) ]+" markdown "${text}")
    string(REGEX MATCHALL "<(img|a)[^>]*(src|href)=\"[^\"]+\"" html "${text}")
    foreach(reference IN LISTS markdown html)
      string(REGEX REPLACE "^\\[[^]]*\\]\\(" "" reference "${reference}")
      string(REGEX REPLACE "^<(img|a)[^>]*(src|href)=\"([^\"]+)\"$" "\\3" reference "${reference}")
      string(REGEX REPLACE "[?#].*$" "" reference "${reference}")
      if(reference MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR reference STREQUAL "" OR reference MATCHES "^/")
        continue()
      endif()
      set(absolute "${root}/${folder}/${reference}")
      cmake_path(NORMAL_PATH absolute)
      file(RELATIVE_PATH target "${root}" "${absolute}")
      file(RELATIVE_PATH inside "${root}/${top}" "${absolute}")
      if(inside MATCHES "^\\.\\./")
        message(WARNING "${page} links ${reference}, outside the folder of ${file}; the installed copy will lack it")
        continue()
      endif()
      if(NOT EXISTS "${root}/${target}" OR IS_DIRECTORY "${root}/${target}")
        message(WARNING "${page} links ${reference}, which is no file; the installed copy will lack it")
        continue()
      endif()
      if(NOT target IN_LIST seen)
        list(APPEND seen "${target}")
        list(APPEND pending "${target}")
      endif()
    endforeach()
  endwhile()
endfunction()
