# The standalone workspace's models (no widgets): signing state, confirmation choices, field geometry
# and the page layout.
set(VELMORA_SOURCES
  workspace_model/confirmation/confirm_types.cpp
  workspace_model/state/signing_state.cpp
  workspace_model/confirmation/confirm_quota.cpp
  workspace_model/layout/field_geometry.cpp
  workspace_model/layout/omni_layout.cpp
  workspace_model/presets/font_img_text.cpp
  workspace_model/presets/pattern_di_firma.cpp
  workspace_model/confirmation/confirm_cades_type.h
  workspace_model/state/omni_onboarding.h
)
