# Assets made in this repository that the application reads from its data folder as they are.
foreach(asset docs/reference/Attribution.txt assets/avatars/zyv_avatar_atlas.png
    assets/content/promotions/banner_ads.json assets/content/promotions/banners/morrowlark_logo_and_name.png
    "assets/images/Morrowlark Logo.png")
  if(EXISTS "${CMAKE_SOURCE_DIR}/${asset}")
    configure_file("${CMAKE_SOURCE_DIR}/${asset}" "${ZYV_DATA_DIR}/${asset}" COPYONLY)
  endif()
endforeach()
# Home's annual reading plans (made by tools/reading_plans), read by the path the plans give.
foreach(plan chronological topical)
  configure_file("${CMAKE_SOURCE_DIR}/assets/Data/reading_plans/${plan}.csv"
    "${ZYV_DATA_DIR}/Data/reading_plans/${plan}.csv" COPYONLY)
endforeach()
# The Play tiles' pictures, drawn by tools/assets (zyv_game_pictures).
file(GLOB zyv_game_pictures CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/assets/play/icons/*.webp")
foreach(picture ${zyv_game_pictures})
  configure_file("${CMAKE_SOURCE_DIR}/${picture}" "${ZYV_DATA_DIR}/${picture}" COPYONLY)
endforeach()
# DIVAV's car sprites, drawn by tools/assets (zyv_divav_cars).
foreach(pose hard_left slight_left center slight_right hard_right)
  configure_file("${CMAKE_SOURCE_DIR}/assets/play/divav/car_${pose}.png"
    "${ZYV_DATA_DIR}/assets/play/divav/car_${pose}.png" COPYONLY)
endforeach()
# VIV-IVA's visual assignments, made with its tables by tools/viv_iva.
configure_file("${CMAKE_SOURCE_DIR}/assets/play/viv_iva/visual_assignments.json"
  "${ZYV_DATA_DIR}/assets/play/viv_iva/visual_assignments.json" COPYONLY)
