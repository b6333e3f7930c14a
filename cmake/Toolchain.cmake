# Compiler cache, linker and warnings.
find_program(ZYV_CCACHE ccache)
if(ZYV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${ZYV_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ZYV_CCACHE}")
endif()

find_program(ZYV_MOLD mold)
if(ZYV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra)
# Qt's moc output and our own code should both stay warning-free; these come from system headers.
add_compile_options(-Wno-deprecated-declarations)
