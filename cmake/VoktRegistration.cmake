# vokt_install_registration(TARGET <target> DESTINATION <libdir> PROGID <ProgID> CLSID <clsid> NAME <name>)
#
# Installs <name>.registry, the drop-in file that registers the in-process
# server <target>, installed in <prefix>/<libdir>, as class {<clsid>} under
# <ProgID>. The file is written at install time, so that the prefix given to
# `cmake --install --prefix` (or the packaging one) is the one it describes:
#
#   - under /usr (the Debian package) it goes in /usr/lib/comrt/registry.d,
#     the packages' drop-in folder, and names the server by absolute path;
#   - under any other prefix it goes in <prefix>/lib/comrt/registry.d, which
#     the runtime installed in the same prefix reads, and names the server
#     relative to that folder, so that the whole tree can be moved.
#
# Never in etc: whatever a package puts there is a conffile, which dpkg keeps
# after a remove, so the engine would stay registered once it is gone; and
# etc/comrt/registry.d is the administrator's, read before the packages'
# folder so that a line there overrides the package's.
include(GNUInstallDirs)

function(vokt_install_registration)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;DESTINATION;PROGID;CLSID;NAME" "")
  foreach(required TARGET DESTINATION PROGID CLSID NAME)
    if(NOT arg_${required})
      message(FATAL_ERROR "vokt_install_registration: ${required} is missing")
    endif()
  endforeach()
  set(staged "${CMAKE_CURRENT_BINARY_DIR}/registration/${arg_NAME}.registry")
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${prefix}\")
      get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
    endif()
    cmake_path(NORMAL_PATH prefix)
    set(server \"\${prefix}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${arg_TARGET}>\")
    cmake_path(NORMAL_PATH server)
    if(prefix MATCHES \"^/(usr/?)?$\")
      set(folder /usr/lib/comrt/registry.d)
      set(path \"\${server}\")
    else()
      set(folder \"\${prefix}/lib/comrt/registry.d\")
      cmake_path(NORMAL_PATH folder)
      file(RELATIVE_PATH path \"\${folder}\" \"\${server}\")
    endif()
    file(WRITE \"${staged}\" \"${arg_PROGID} {${arg_CLSID}} \${path}\\n\")
    file(INSTALL DESTINATION \"\${folder}\" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${staged}\")
  ")
endfunction()
