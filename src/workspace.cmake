# Subsystem 7: screens of the standalone workspace.
set(VELMORA_SOURCES
  omni/view/field_tosign_settings.cpp
  omni/view/omni_authentication.cpp
  omni/view/omni_body.cpp
  omni/view/omni_footer.cpp
  omni/view/omni_header.cpp
  omni/view/omni_page.cpp
  omni/view/omni_side_bars.cpp
  omni/view/omni_tour.cpp
  omni/view/plain_field_control.cpp
  omni/view/settings_modal.cpp
  omni/view/siganture_details.cpp
  omni/view/signing_field.cpp
  omni/view/tabs_component.cpp
  omni/view/user_details.cpp
  omni/view/widget_vari.cpp
)
