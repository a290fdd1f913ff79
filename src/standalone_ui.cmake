# The standalone screens: login, dashboard, settings, splash, and the view pieces they share with the
# workspace.
set(VELMORA_SOURCES
  auth/view/auth_footer.cpp
  auth/view/auth_menu_panel.cpp
  auth/view/auth_onboarding.cpp
  auth/view/auth_form.cpp
  auth/view/auth_page.cpp
  auth/view/auth_waiting.cpp
  auth/view/info_mobile_modal.cpp
  auth/view/oauth_form.cpp
  auth/view/oauth_page.cpp
  auth/view/sign_in_browser.cpp
  auth/view/setting_tab_controller.h
  auth/view/settings_modal.cpp
  dash/view/dash_body.cpp
  dash/view/dash_page.cpp
  dash/view/dash_top.cpp
  events/auth_menu.cpp
  sett/view/settings_modal_base.cpp
  sett/view/settings_page.cpp
  splash/splash_page.cpp
  omni/view/widget_vari.cpp
)
