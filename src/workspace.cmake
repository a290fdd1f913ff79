# Subsystem 7: screens of the standalone workspace.
set(VELMORA_SOURCES
  omni/view/omni_page.cpp
  omni/view/plain_field_control.cpp
  omni/view/widget_vari.cpp
)
