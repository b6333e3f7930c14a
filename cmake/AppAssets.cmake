# Assets made in this repository that the application reads from its data folder as they are.
foreach(asset docs/reference/Attribution.txt assets/avatars/zyv_avatar_atlas.png)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${asset}")
    configure_file("${CMAKE_SOURCE_DIR}/${asset}" "${ZYV_DATA_DIR}/${asset}" COPYONLY)
  endif()
endforeach()
