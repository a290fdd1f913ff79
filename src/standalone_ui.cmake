# The standalone screens: login, dashboard, settings, splash, and the view pieces they share with the
# workspace.
set(VELMORA_SOURCES
  standalone_screens/login/auth_footer.cpp
  standalone_screens/login/auth_menu_panel.cpp
  standalone_screens/login/auth_onboarding.cpp
  standalone_screens/login/auth_form.cpp
  standalone_screens/login/auth_page.cpp
  standalone_screens/login/auth_waiting.cpp
  standalone_screens/login/info_mobile_modal.cpp
  standalone_screens/login/oauth_form.cpp
  standalone_screens/login/oauth_page.cpp
  standalone_screens/login/sign_in_browser.cpp
  standalone_screens/login/setting_tab_controller.h
  standalone_screens/login/settings_modal.cpp
  standalone_screens/dashboard/dash_body.cpp
  standalone_screens/dashboard/dash_page.cpp
  standalone_screens/dashboard/dash_top.cpp
  standalone_screens/login/auth_menu.cpp
  standalone_screens/settings/settings_modal_base.cpp
  standalone_screens/settings/settings_page.cpp
  standalone_screens/splash/splash_page.cpp
  standalone_screens/shared_views/widget_vari.cpp
)
