# Subsystem 7: standalone workspace models: progress and presets (no widgets).
set(VELMORA_SOURCES
  omni/bloc/confirm_types.cpp
  omni/bloc/selectiong_status.cpp
  omni/bloc/sign_progress_status.cpp
  omni/bloc/signing_state.cpp
  omni/bloc/uploading_status.cpp
  omni/view/confirm_quota.cpp
  omni/view/field_geometry.cpp
  omni/view/omni_layout.cpp
  pref/font_img_text.cpp
  pref/pattern_di_firma.cpp
  pref/signature_layout.cpp
  pref/signature_preference.cpp
  pref/signature_selected.cpp
  pref/signature_settings.cpp
)
