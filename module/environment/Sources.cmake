list(APPEND MODULE_SOURCES
  environment/VelmoraINI.cpp
  environment/LibStrs.cpp
  environment/MXERPGeneratorU.cpp
  environment/FieldProps.cpp
  environment/MT_Doc.cpp
  environment/UserDefINI.cpp
  environment/GridLayouts.cpp
  # The code-page fix reads the installation key; it is built with the
  # environment it depends on.
  language/FixWideCharCodepage.cpp
)
