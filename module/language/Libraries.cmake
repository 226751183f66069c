# The simplified/traditional conversion data and the XML parser of the
# language packages and the settings document.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
find_package(pugixml REQUIRED)
list(APPEND MODULE_LIBS PkgConfig::OPENCC pugixml::pugixml)
