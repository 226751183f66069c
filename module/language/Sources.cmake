list(APPEND MODULE_SOURCES
  language/LangCommon.cpp
  language/TranslatorU.cpp
  language/CodeConverter.cpp
  language/LanguageController.cpp
)
