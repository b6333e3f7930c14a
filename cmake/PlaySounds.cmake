# The games' feedback clips (made by tools/sounds, committed under assets/), copied into the data
# folder at the keys the app reads them by.
set(ZYV_PLAY_SOUND_SOURCE "${CMAKE_SOURCE_DIR}/assets")
file(GLOB zyv_play_sfx CONFIGURE_DEPENDS "${ZYV_PLAY_SOUND_SOURCE}/play/sfx/*")
foreach(clip ${zyv_play_sfx})
  get_filename_component(name ${clip} NAME)
  configure_file(${clip} "${ZYV_DATA_DIR}/assets/play/sfx/${name}" COPYONLY)
endforeach()
file(GLOB_RECURSE zyv_sound_effects CONFIGURE_DEPENDS RELATIVE "${ZYV_PLAY_SOUND_SOURCE}/sound_effects"
  "${ZYV_PLAY_SOUND_SOURCE}/sound_effects/*.mp3")
foreach(clip ${zyv_sound_effects})
  configure_file("${ZYV_PLAY_SOUND_SOURCE}/sound_effects/${clip}"
    "${ZYV_DATA_DIR}/server/content/audio/sound_effects/${clip}" COPYONLY)
endforeach()
# The shipped ABAGADA card pack (made by zyv-corpus-build --abagada-pack), the game's fallback folder.
file(GLOB_RECURSE zyv_abagada_pack CONFIGURE_DEPENDS RELATIVE "${ZYV_PLAY_SOUND_SOURCE}/play/abagada/card_pack"
  "${ZYV_PLAY_SOUND_SOURCE}/play/abagada/card_pack/*")
foreach(file ${zyv_abagada_pack})
  configure_file("${ZYV_PLAY_SOUND_SOURCE}/play/abagada/card_pack/${file}"
    "${ZYV_DATA_DIR}/assets/play/abagada/card_pack/${file}" COPYONLY)
endforeach()
