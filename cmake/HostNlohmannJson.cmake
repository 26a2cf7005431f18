# nlohmann_json, header-only, from the host for a cross build. Its CMake package is among the
# host's files, which the toolchain's find root hides, and it names /usr/include, which would put
# the host's C library headers before the target's. The package and its headers are reached
# instead through a tree in the build directory that holds nothing else; find_package then
# checks the version as it does natively.
set(host_tree ${CMAKE_BINARY_DIR}/host-nlohmann_json)
file(MAKE_DIRECTORY ${host_tree}/include ${host_tree}/share/cmake)
file(CREATE_LINK /usr/include/nlohmann ${host_tree}/include/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/share/cmake/nlohmann_json ${host_tree}/share/cmake/nlohmann_json SYMBOLIC)
set(nlohmann_json_DIR ${host_tree}/share/cmake/nlohmann_json CACHE PATH
    "The nlohmann_json package; by default the host's, seen through a tree of its own")
