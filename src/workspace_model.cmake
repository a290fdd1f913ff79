# The standalone workspace's models (no widgets): signing state, confirmation choices, field geometry
# and the page layout.
set(VELMORA_SOURCES
  omni/bloc/confirm_types.cpp
  omni/bloc/signing_state.cpp
  omni/view/confirm_quota.cpp
  omni/view/field_geometry.cpp
  omni/view/omni_layout.cpp
  pref/font_img_text.cpp
  pref/pattern_di_firma.cpp
  omni/bloc/confirm_cades_type.h
  omni/bloc/omni_onboarding.h
)
