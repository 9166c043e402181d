# vokt_engine_clsid(<target> <clsid> HEADER <name.h> NAMESPACE <ns> CONSTANT <kName>
#                   [REGISTRY <file>])
#
# Makes <clsid> (the 36 characters between the braces) the one source of an
# engine's class identifier. It writes <name.h> declaring `ns::kName` as a
# CLSID, into an INTERFACE target <target>_clsid that the engine and its
# tests link; sets the property VOKT_CLSID ("{...}") on <target> for the
# tests' compile definitions ($<TARGET_PROPERTY:<target>,VOKT_CLSID>); and
# with REGISTRY writes a one-line runtime registry naming the built engine
# by absolute path under "VOKT_COM.VOKT".
# Functions are global, variables are not: the template's place travels as a
# global property.
set_property(GLOBAL PROPERTY VOKT_ENGINE_CLSID_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/engine_clsid.h.in")

function(vokt_engine_clsid target clsid)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "HEADER;NAMESPACE;CONSTANT;REGISTRY" "")
  set(hex "[0-9A-Fa-f]")
  if(NOT clsid MATCHES "^${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}-(${hex}${hex}${hex}${hex}-)(${hex}${hex}${hex}${hex}-)(${hex}${hex}${hex}${hex}-)${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}${hex}$")
    message(FATAL_ERROR "vokt_engine_clsid: \"${clsid}\" is not a class identifier like 01234567-89AB-CDEF-0123-456789ABCDEF")
  endif()
  foreach(required HEADER NAMESPACE CONSTANT)
    if(NOT arg_${required})
      message(FATAL_ERROR "vokt_engine_clsid: ${required} is required")
    endif()
  endforeach()
  string(TOUPPER "${clsid}" clsid)
  string(SUBSTRING "${clsid}" 0 8 d1)
  string(SUBSTRING "${clsid}" 9 4 d2)
  string(SUBSTRING "${clsid}" 14 4 d3)
  string(SUBSTRING "${clsid}" 19 4 d4a)
  string(SUBSTRING "${clsid}" 24 12 d4b)
  string(REGEX REPLACE "(..)" "0x\\1, " d4 "${d4a}${d4b}")
  string(REGEX REPLACE ", $" "" d4 "${d4}")
  string(MAKE_C_IDENTIFIER "VOKT_GENERATED_${arg_HEADER}" guard)
  string(TOUPPER "${guard}" guard)

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_clsid")
  get_property(template GLOBAL PROPERTY VOKT_ENGINE_CLSID_TEMPLATE)
  configure_file("${template}" "${dir}/${arg_HEADER}" @ONLY)
  add_library(${target}_clsid INTERFACE)
  target_include_directories(${target}_clsid INTERFACE "${dir}")
  target_link_libraries(${target}_clsid INTERFACE vokt::com)
  target_link_libraries(${target} PRIVATE ${target}_clsid)
  set_target_properties(${target} PROPERTIES VOKT_CLSID "{${clsid}}")
  if(arg_REGISTRY)
    file(GENERATE OUTPUT "${arg_REGISTRY}" CONTENT "VOKT_COM.VOKT {${clsid}} $<TARGET_FILE:${target}>\n")
  endif()
endfunction()
