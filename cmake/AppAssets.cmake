# Assets made in this repository that the application reads from its data folder as they are.
foreach(asset docs/reference/Attribution.txt assets/avatars/zyv_avatar_atlas.png
    assets/content/promotions/banner_ads.json assets/content/promotions/banners/morrowlark_logo_and_name.png)
  if(EXISTS "${CMAKE_SOURCE_DIR}/${asset}")
    configure_file("${CMAKE_SOURCE_DIR}/${asset}" "${ZYV_DATA_DIR}/${asset}" COPYONLY)
  endif()
endforeach()
# The Play tiles' pictures, drawn by tools/assets (zyv_game_pictures).
file(GLOB zyv_game_pictures CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/assets/play/icons/*.webp")
foreach(picture ${zyv_game_pictures})
  configure_file("${CMAKE_SOURCE_DIR}/${picture}" "${ZYV_DATA_DIR}/${picture}" COPYONLY)
endforeach()
