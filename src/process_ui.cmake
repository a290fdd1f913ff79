# Subsystem 5: screens of the process interface.
set(VELMORA_SOURCES
  v3/designer_pages/designer_page.cpp
  v3/signing_pages/command_row.cpp
  v3/signing_pages/signing_bars.cpp
  v3/signing_pages/signing_body.cpp
  v3/signing_pages/signing_body_error.cpp
  v3/signing_pages/signing_complete.cpp
  v3/signing_pages/signing_complete_state.cpp
  v3/signing_pages/signing_field_lists.cpp
  v3/signing_pages/signing_failure_page.cpp
  v3/signing_pages/signing_loading.cpp
  v3/signing_pages/signing_page.cpp
  v3/widgets/field_outline_view.cpp
  v3/widgets/manipulating_draw.cpp
  v3/widgets/pdf_viewer_buttom_thumb.cpp
  v3/widgets/process_views.cpp
)
