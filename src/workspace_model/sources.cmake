# The standalone workspace's models (no widgets): signing state, confirmation choices, field geometry
# and the page layout.
set(VELMORA_SOURCES
  confirmation/confirm_types.cpp
  state/signing_state.cpp
  confirmation/confirm_quota.cpp
  layout/field_geometry.cpp
  layout/omni_layout.cpp
  presets/font_img_text.cpp
  presets/pattern_di_firma.cpp
  confirmation/confirm_cades_type.h
  state/omni_onboarding.h
  workspace_model_reset.cpp
)
