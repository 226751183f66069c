# The framework's own controls paint through Qt widgets of their own.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
list(APPEND MODULE_LIBS vel_ui Qt6::Widgets)
